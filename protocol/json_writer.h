// The table wire form written straight from the rows, without a JSON document
// tree: the text is byte for byte what tableToJson(t) dumps (keys in order,
// numbers as nlohmann writes them, invalid UTF-8 replaced by U+FFFD), so a
// server method can stream its rows while the client reads the same packet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/table.h"

namespace korvena {

// Appends one JSON value to `out`.
void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonDouble(std::string& out, double v);  // null when not finite
void appendJsonInt(std::string& out, std::int64_t v);
// An amount in kuruş as the number of lira: the text appendJsonDouble writes
// for kurus / 100.0, without its float printing.
void appendJsonKurus(std::string& out, std::int64_t kurus);

// Writes {"columns":[...],"rows":[[...],...]} into `out` (appending).
// Order of calls: column()* then, per row, beginRow(), one cell call per
// column, endRow(); finally finish(). Cells are written as valueToJson would
// for the column's type.
class JsonTableWriter {
 public:
  explicit JsonTableWriter(std::string& out) : out_(out) {}

  void column(std::string_view name, FieldType type);

  void beginRow();
  void endRow() { out_ += ']'; }

  void null();
  void integer(std::int64_t v);
  void number(double v);  // Double, Currency
  void kurus(std::int64_t v);  // number(v / 100.0), from the integer amount
  void text(std::string_view v);
  void boolean(bool v);
  void date(double dayCount);      // "2026-12-12"
  void dateTime(double dayCount);  // "2026-12-12T09:30:00"
  void blob(const std::uint8_t* data, std::size_t size);
  // A cell held as a Value, converted as the table converts it for `type`.
  void value(const Value& v, FieldType type);

  void finish();
  std::string& out() { return out_; }

 private:
  // A date as "YYYY-MM-DD", with "THH:MM:SS" when `withTime`, quoted.
  void calendarValue(double dayCount, bool withTime);
  void cell() {
    if (!firstCell_) out_ += ',';
    firstCell_ = false;
  }
  void closeColumns();

  std::string& out_;
  bool started_ = false;
  bool firstColumn_ = true;
  bool columnsClosed_ = false;
  bool firstRow_ = true;
  bool firstCell_ = true;
};

// The wire form of a whole table: equal to tableToJson(t).dump() with invalid
// UTF-8 replaced.
std::string tableJsonText(const Table& t);

}  // namespace korvena
