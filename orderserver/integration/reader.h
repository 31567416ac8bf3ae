// Rows of one kind from a file (CSV, XLSX, JSON Lines) or from records; a
// source can be read again from the start (validation first, then the writes).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orderserver/integration/model.h"

namespace korvena::server::integration {

// The file cannot be read as rows at all (the line it stopped at, when known).
struct FileFault : std::runtime_error {
  FileFault(long line, std::string column, const std::string& what)
      : std::runtime_error(what), row(line), column(std::move(column)) {}
  long row;
  std::string column;
};

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual void rewind() = 0;
  // The next row; false at the end. Throws FileFault.
  virtual bool next(RawRow& row) = 0;
  // Faults of the header (unknown or doubled columns, a missing key column):
  // row 1; with any of them no row is read.
  std::vector<Problem> headerProblems;
  std::string encoding;
};

std::unique_ptr<RowSource> recordSource(const KindDef& def, const std::vector<Record>& records);
// Throws FileFault (missing file, not the format, a wrong encoding).
std::unique_ptr<RowSource> fileSource(const KindDef& def, const std::string& path, FileFormat format);

// Text of a file's bytes as UTF-8: valid UTF-8 stays (a BOM dropped); else it
// is read as Windows-1254. Throws FileFault for UTF-16 and for bytes neither
// encoding has. `encoding` is set to the one used.
std::string decodeText(std::string bytes, std::string& encoding);

}  // namespace korvena::server::integration
