#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/wire.h"

using namespace korvena;
using nlohmann::json;

namespace {

// Builds an opened table with one column per field type and three rows: one of large values with a
// text holding Turkish letters, quotes, a backslash, a slash and a newline; one of minimum or
// empty values; and one entirely null.
Table everyType() {
  Table t;
  const FieldType types[] = {FieldType::Integer, FieldType::Int64,   FieldType::Double,
                             FieldType::Currency, FieldType::Text,   FieldType::Date,
                             FieldType::DateTime, FieldType::Boolean, FieldType::Blob};
  const char* names[] = {"TAMSAYI", "BUYUK", "ORAN", "TUTAR", "ADI", "TARIH", "ZAMAN", "AKTIF", "RESIM"};
  for (int i = 0; i < 9; ++i) t.addColumn(names[i], types[i]);
  t.open();
  Bytes all;
  // A blob holding all 256 byte values, so the base64 form of every byte is exercised.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  // 9,007,199,254,740,993 is 2^53+1, the first integer a double cannot hold, so this cell shows
  // whether Int64 travels as an exact integer.
  t.appendRow({std::int64_t{std::numeric_limits<std::int32_t>::max()}, std::int64_t{9'007'199'254'740'993},
               0.1, 1234567.89, std::string("İğüşöç \"tırnak\" \\ / satır\nsonu"), encodeDate(2026, 12, 12),
               encodeDateTime(2026, 12, 12, 9, 30, 0), true, all});
  // encodeDateTime(1899, 12, 29, 6, 0, 0) is -1.25, a negative day count that still carries a
  // time, as the date test below confirms.
  t.appendRow({std::int64_t{std::numeric_limits<std::int32_t>::min()}, std::int64_t{std::numeric_limits<std::int64_t>::min()},
               -2.5e-300, 0.0, std::string(), encodeDate(1, 1, 1), encodeDateTime(1899, 12, 29, 6, 0, 0), false,
               Bytes{}});
  // An empty initializer gives a row whose every cell is null, which the round trip expects as
  // JSON nulls.
  t.appendRow({});  // all null
  return t;
}

TEST(Wire, TableWithEveryColumnTypeRoundTrips) {
  const Table original = everyType();
  const json j = tableToJson(original);

  // The type is written by its lower-case name, the same text fieldTypeName gives.
  EXPECT_EQ(j["columns"][0], (json{{"name", "TAMSAYI"}, {"type", "integer"}}));
  EXPECT_EQ(j["columns"][8]["type"], "blob");
  const json& row = j["rows"][0];
  EXPECT_EQ(row[0], 2147483647);
  EXPECT_EQ(row[1], 9'007'199'254'740'993LL);  // beyond double precision, kept exact
  EXPECT_EQ(row[5], "2026-12-12");
  EXPECT_EQ(row[6], "2026-12-12T09:30:00");
  EXPECT_EQ(row[7], true);
  EXPECT_EQ(j["rows"][1][6], "1899-12-29T06:00:00");
  // An empty blob is written as the empty base64 text, not as null.
  EXPECT_EQ(j["rows"][1][8], "");
  for (const auto& cell : j["rows"][2]) EXPECT_TRUE(cell.is_null());

  // Dumping to text and parsing again makes the round trip pass through real JSON text, not only
  // the in-memory json object.
  const Table back = tableFromJson(json::parse(j.dump()));
  ASSERT_EQ(back.columnCount(), original.columnCount());
  ASSERT_EQ(back.rowCount(), original.rowCount());
  // A table read from JSON comes back opened, with its cursor on the first row.
  EXPECT_TRUE(back.active());
  EXPECT_EQ(back.recNo(), 0);
  for (int c = 0; c < original.columnCount(); ++c) {
    EXPECT_EQ(back.column(c).name, original.column(c).name);
    EXPECT_EQ(back.column(c).type, original.column(c).type);
    for (int r = 0; r < original.rowCount(); ++r)
      EXPECT_EQ(back.value(r, c), original.value(r, c)) << "row " << r << " column " << original.column(c).name;
  }
}

// Serialising sends every row, even those the filter hides: rowCount sees only the one row with
// AKTIF true, while the packet still carries all three.
TEST(Wire, FilteredRowsStillTravel) {
  Table t = everyType();
  t.setFilter("AKTIF=TRUE");
  ASSERT_EQ(t.rowCount(), 1);
  EXPECT_EQ(tableToJson(t)["rows"].size(), 3u);
}

// Each packet breaks one rule: the root must be an object with a "columns" array of objects having
// a non-empty name and a known type name, names must differ even ignoring case, "rows" must be an
// array of arrays as long as the columns, and each cell must have its column's JSON kind and
// range, such as a date-only text with a valid month, an hour below 24, or valid base64.
TEST(Wire, MalformedPacketsAreRejected) {
  const char* packets[] = {
      R"([])",
      R"({"rows":[]})",
      R"({"columns":[]})",
      R"({"columns":{},"rows":[]})",
      R"({"columns":[{"type":"integer"}],"rows":[]})",
      R"({"columns":[{"name":"","type":"integer"}],"rows":[]})",
      R"({"columns":[{"name":"A","type":"decimal"}],"rows":[]})",
      R"({"columns":[{"name":"A","type":5}],"rows":[]})",
      R"({"columns":["A"],"rows":[]})",
      R"({"columns":[{"name":"A","type":"integer"},{"name":"a","type":"text"}],"rows":[]})",
      R"({"columns":[{"name":"A","type":"integer"}],"rows":{}})",
      R"({"columns":[{"name":"A","type":"integer"}],"rows":[1]})",
      R"({"columns":[{"name":"A","type":"integer"},{"name":"B","type":"text"}],"rows":[[1]]})",
      R"({"columns":[{"name":"A","type":"integer"}],"rows":[[1,2]]})",
      R"({"columns":[{"name":"A","type":"integer"}],"rows":[["1"]]})",
      R"({"columns":[{"name":"A","type":"integer"}],"rows":[[1.5]]})",
      R"({"columns":[{"name":"A","type":"integer"}],"rows":[[2147483648]]})",
      R"({"columns":[{"name":"A","type":"integer"}],"rows":[[-2147483649]]})",
      R"({"columns":[{"name":"A","type":"int64"}],"rows":[[18446744073709551615]]})",
      R"({"columns":[{"name":"A","type":"int64"}],"rows":[[1e300]]})",
      R"({"columns":[{"name":"A","type":"double"}],"rows":[["1.5"]]})",
      R"({"columns":[{"name":"A","type":"text"}],"rows":[[5]]})",
      R"({"columns":[{"name":"A","type":"text"}],"rows":[[["nested"]]]})",
      R"({"columns":[{"name":"A","type":"date"}],"rows":[["2026-13-01"]]})",
      R"({"columns":[{"name":"A","type":"date"}],"rows":[["2026-12-12T10:00:00"]]})",
      R"({"columns":[{"name":"A","type":"date"}],"rows":[[46000]]})",
      R"({"columns":[{"name":"A","type":"datetime"}],"rows":[["2026-12-12T24:00:00"]]})",
      R"({"columns":[{"name":"A","type":"boolean"}],"rows":[[1]]})",
      R"({"columns":[{"name":"A","type":"blob"}],"rows":[["@@@@"]]})",
      R"({"columns":[{"name":"A","type":"blob"}],"rows":[["QUJD="]]})",
  };
  for (const char* p : packets) EXPECT_THROW(tableFromJson(json::parse(p)), std::invalid_argument) << p;

  // The third row is one cell short; the error must name it, here as "3.", counting rows from one.
  try {
    tableFromJson(json::parse(R"({"columns":[{"name":"A","type":"integer"},{"name":"B","type":"text"}],
                                  "rows":[[1,"x"],[2,"y"],[3]]})"));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("3."), std::string::npos) << e.what();  // names the bad row
  }
}

// Accepted edges: exactly the int32 minimum, an unsigned JSON number equal to the int64 maximum, a
// whole number in a currency column, a date-only text in a datetime column, null for any type, and
// a NaN double, which is written as JSON null.
TEST(Wire, ValueEdgesAreAccepted) {
  EXPECT_EQ(valueFromJson(json(-2147483648LL), FieldType::Integer), Value(std::int64_t{-2147483648LL}));
  EXPECT_EQ(valueFromJson(json(9223372036854775807ULL), FieldType::Int64),
            Value(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(valueFromJson(json(3), FieldType::Currency), Value(3.0));
  EXPECT_EQ(valueFromJson(json("2026-12-12"), FieldType::DateTime), Value(encodeDate(2026, 12, 12)));
  EXPECT_EQ(valueFromJson(json(nullptr), FieldType::Blob), Value());
  EXPECT_TRUE(valueToJson(std::numeric_limits<double>::quiet_NaN(), FieldType::Double).is_null());
}

// loadTable swaps in new columns and rows on an existing table, keeps its display format and a
// filter the new columns still hold, and fires a single Reset instead of per-row changes.
TEST(Wire, LoadTableReplacesContentWithOneReset) {
  Table into;
  into.addColumn("Y", FieldType::Integer);
  into.addColumn("FIYAT", FieldType::Double);
  into.setDisplayFormat(1, "#,###,##0.00");
  into.open();
  into.setFilter("Y=1");
  int resets = 0, others = 0;
  // The listener counts Reset apart from every other kind of change.
  into.addListener([&](Table::Change c, int, int) { (c == Table::Change::Reset ? resets : others)++; });

  json packet = {{"columns", {{{"name", "Y"}, {"type", "integer"}}, {{"name", "FIYAT"}, {"type", "double"}}}},
                 {"rows", json::array()}};
  // i % 2 makes Y alternate between 0 and 1, so the Y=1 filter keeps 50 of the 100 rows.
  for (int i = 0; i < 100; ++i) packet["rows"].push_back({i % 2, i * 1.5});
  loadTable(into, packet);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(into.totalRowCount(), 100);
  EXPECT_EQ(into.rowCount(), 50);  // the filter still applies
  EXPECT_EQ(into.column(1).displayFormat, "#,###,##0.00");
  EXPECT_EQ(into.recNo(), 0);

  // A bad packet leaves the table as it was.
  json bad = packet;
  // Row 40 now has one cell for two columns, so the packet fails partway through; the load must
  // throw with no partial change and no extra Reset.
  bad["rows"][40] = {1};
  EXPECT_THROW(loadTable(into, bad), std::invalid_argument);
  EXPECT_EQ(into.totalRowCount(), 100);
  EXPECT_EQ(resets, 1);

  // A filter the new columns cannot hold is dropped.
  loadTable(into, json::parse(R"({"columns":[{"name":"KOD","type":"text"}],"rows":[["a"],["b"]]})"));
  EXPECT_EQ(into.filter(), "");
  EXPECT_EQ(into.rowCount(), 2);
  EXPECT_EQ(resets, 2);
}

TEST(Wire, Base64) {
  // Inputs of lengths 0 to 4 cover both padding forms, "==" and "=", as well as the unpadded case.
  const std::pair<std::string, std::string> known[] = {
      {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Mana", "TWFuYQ=="}};
  for (const auto& [plain, coded] : known) {
    EXPECT_EQ(base64Encode(Bytes(plain.begin(), plain.end())), coded);
    // The output starts non-empty to show that a successful decode replaces its content instead of
    // appending to it.
    Bytes out{1, 2, 3};
    ASSERT_TRUE(base64Decode(coded, out)) << coded;
    EXPECT_EQ(std::string(out.begin(), out.end()), plain);
  }
  // Rejected: lengths that are not a multiple of four, wrong or excess padding, padding before
  // data, inner blanks, data after padding, characters outside the alphabet, and a trailing
  // newline.
  for (const char* bad : {"T", "TQ=", "TQ===", "T===", "TW=u", "TWFu TWFu", "TQ==TWFu", "!!!!", "TWF\n"}) {
    Bytes out{7};
    EXPECT_FALSE(base64Decode(bad, out)) << bad;
    EXPECT_EQ(out, Bytes{7});  // untouched on failure
  }
}

// A date is a double counting days from 1899-12-30, with the time of day as its fraction; for
// example, 2000-01-01 is 36526 and noon adds 0.5.
TEST(Values, DayCountsMatchTheClassicDateValue) {
  EXPECT_EQ(encodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(encodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(encodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(encodeDate(2026, 12, 12), 46368.0);
  EXPECT_EQ(encodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(encodeDate(9999, 12, 31), 2958465.0);
  EXPECT_EQ(encodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
  // Before day zero the integer part still gives the day and the fraction's magnitude the time:
  // day -1 at 06:00, a quarter day, is -1.25, not -0.75.
  EXPECT_EQ(encodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);  // the fraction counts forward from midnight
  EXPECT_EQ(dateTimeToIso(-1.25), "1899-12-29T06:00:00");
  // 0.99999999999 of a day is less than a microsecond short of midnight, so rounding to whole
  // seconds carries into the next day.
  EXPECT_EQ(dateTimeToIso(36526.0 + 0.99999999999), "2000-01-02T00:00:00");  // rounding carries the day

  // A leap day, the day after February of 1900 (which is not a leap year), and a leap day in 1600,
  // a century year divisible by 400.
  for (const auto& [y, m, d] : {std::tuple{2024, 2, 29}, std::tuple{1900, 3, 1}, std::tuple{1600, 2, 29}}) {
    int yy, mm, dd, h, mi, s;
    decodeDateTime(encodeDateTime(y, m, d, 23, 59, 59), yy, mm, dd, h, mi, s);
    EXPECT_EQ(std::tuple(yy, mm, dd, h, mi, s), std::tuple(y, m, d, 23, 59, 59));
  }
  EXPECT_THROW(encodeDate(2023, 2, 29), std::invalid_argument);
  EXPECT_THROW(encodeDate(0, 1, 1), std::invalid_argument);
  EXPECT_THROW(encodeDateTime(2023, 1, 1, 24, 0, 0), std::invalid_argument);
  // 1e12 days lies far beyond 9999-12-31, which is day 2958465, so that count and NaN are both
  // refused.
  EXPECT_THROW(dateToIso(1e12), std::invalid_argument);
  EXPECT_THROW(dateToIso(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
}

// dateFromIso takes a date alone or followed by a time after "T" or a blank, with fixed-width
// fields; it refuses a zone suffix, trailing text, out-of-range fields and impossible dates.
TEST(Values, IsoTexts) {
  double d = 0;
  EXPECT_TRUE(dateFromIso("2026-12-12", d));
  EXPECT_EQ(d, 46368.0);
  EXPECT_TRUE(dateFromIso("2026-12-12T09:30:00", d));
  EXPECT_EQ(dateTimeToIso(d), "2026-12-12T09:30:00");
  EXPECT_TRUE(dateFromIso("2026-12-12 09:30:00", d));
  for (const char* bad : {"", "2026-12-1", "2026-2-03", "26-12-12", "2026/12/12", "2026-02-30", "2026-12-12T",
                          "2026-12-12T9:30:00", "2026-12-12T09:60:00", "2026-12-12T09:30:00Z", "2026-12-12x"})
    EXPECT_FALSE(dateFromIso(bad, d)) << bad;
}

// Text is trimmed and parsed, fractions round half away from zero (2.5 to 3, -2.5 to -3), an
// out-of-range double clamps to the int64 maximum, and text that does not parse gives 0, while
// null gives 0 or "".
TEST(Values, LenientReaders) {
  EXPECT_EQ(toInt(Value(std::string(" 12 "))), 12);
  EXPECT_EQ(toInt(Value(std::string("2.5"))), 3);
  EXPECT_EQ(toInt(Value(std::string("abc"))), 0);
  EXPECT_EQ(toInt(Value(-2.5)), -3);
  EXPECT_EQ(toInt(Value(1e300)), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(toInt(Value(true)), 1);
  EXPECT_EQ(toInt(Value()), 0);
  EXPECT_EQ(toDouble(Value(std::string("1.25"))), 1.25);
  EXPECT_EQ(toDouble(Value(std::int64_t{3})), 3.0);
  EXPECT_TRUE(toBool(Value(std::string("True"))));
  EXPECT_FALSE(toBool(Value(std::string("0"))));
  EXPECT_TRUE(toBool(Value(2.0)));
  EXPECT_EQ(toText(Value(1.5)), "1.5");
  EXPECT_EQ(toText(Value(0.1)), "0.1");
  EXPECT_EQ(toText(Value(std::int64_t{-7})), "-7");
  EXPECT_EQ(toText(Value()), "");
  FieldType t;
  // Every type's name must map back to that same type.
  for (FieldType ft : {FieldType::Integer, FieldType::Int64, FieldType::Double, FieldType::Currency, FieldType::Text,
                       FieldType::Date, FieldType::DateTime, FieldType::Boolean, FieldType::Blob}) {
    ASSERT_TRUE(fieldTypeFromName(fieldTypeName(ft), t));
    EXPECT_EQ(t, ft);
  }
  EXPECT_FALSE(fieldTypeFromName("decimal", t));
}

}  // namespace
