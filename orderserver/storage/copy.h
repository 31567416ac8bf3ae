// Moving a seller's data: a SQLite database copied, table by table, into a new
// database of either dialect (a PostgreSQL one, usually), in one transaction,
// then checked by row counts and money sums on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvena::server {

struct CopiedTable {
  std::string name;
  std::int64_t rows = 0;
  std::int64_t kurus = 0;  // the sum of its money (_KURUS) columns
};

// Copies the SQLite database `from` into `to`, whose schema is made first and
// which must hold no data yet. Throws std::runtime_error, leaving `to` without
// any of the rows, when a table cannot be copied or a check differs.
std::vector<CopiedTable> copyDatabase(const std::string& from, const std::string& to);

}  // namespace korvena::server
