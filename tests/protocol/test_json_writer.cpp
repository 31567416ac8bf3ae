// The streamed wire form of a table equals the document tree's dump byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/json_writer.h"
#include "protocol/wire.h"

using namespace korvena;

namespace {

std::string treeText(const Table& t) {
  return tableToJson(t).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string allControls() {
  std::string s;
  for (int c = 0; c < 0x20; ++c) s += static_cast<char>(c);
  return s + "\x7f\"\\/";
}

Table everyCellType() {
  Table t;
  const FieldType types[] = {FieldType::Integer, FieldType::Int64,   FieldType::Double,
                             FieldType::Currency, FieldType::Text,   FieldType::Date,
                             FieldType::DateTime, FieldType::Boolean, FieldType::Blob};
  const char* names[] = {"TAMSAYI", "BUYUK", "ORAN", "TUTAR", "ADI \"tırnak\"", "TARIH", "ZAMAN", "AKTIF", "RESIM"};
  for (int i = 0; i < 9; ++i) t.addColumn(names[i], types[i]);
  t.open();
  Bytes all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  t.appendRow({std::int64_t{std::numeric_limits<std::int32_t>::max()}, std::int64_t{9'007'199'254'740'993}, 0.1,
               1234567.89, std::string("İĞÜŞÖÇ ığüşöç \"tırnak\" \\ / satır\nsonu\t€ 😀"), encodeDate(2026, 12, 12),
               encodeDateTime(2026, 12, 12, 9, 30, 0), true, all});
  t.appendRow({std::int64_t{std::numeric_limits<std::int32_t>::min()}, std::int64_t{std::numeric_limits<std::int64_t>::min()},
               -2.5e-300, -0.0, std::string(), encodeDate(1, 1, 1), encodeDateTime(1899, 12, 29, 6, 0, 0), false,
               Bytes{}});
  t.appendRow({});  // all null
  t.appendRow({std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<double>::quiet_NaN(),
               std::numeric_limits<double>::infinity(), allControls(), encodeDate(9999, 12, 31),
               encodeDateTime(2000, 2, 29, 23, 59, 59), true, Bytes{0}});
  // Numbers at the edges of the fixed and exponent forms.
  const double numbers[] = {1.0,  100.0,   1e15,   1e16,  1e17, 123456789012345678.0, 0.001, 0.0001, 1e-5,
                            1e-7, 1e300,   5e-324, 2.675, 19.99, 1.0 / 3.0, 12.3456789, -7.5, 42.0};
  for (double d : numbers) t.appendRow({std::int64_t{1}, std::int64_t{2}, d, -d, std::string("x"), {}, {}, false, {}});
  // Day counts with times, before day 0 and rounding up to the next midnight.
  for (double d : {0.0, 0.5, -1.25, 46000.9999999999, 46000.123456, 2958465.0})
    t.appendRow({{}, {}, {}, {}, {}, d, d, {}, {}});
  // Text in other columns is converted as the table converts it.
  t.appendRow({std::string("12"), 3.6, std::int64_t{7}, true, 2.5, {}, {}, std::string("true"), std::string("abc")});
  return t;
}

TEST(JsonWriter, StreamedTableEqualsTheTreeDump) {
  const Table t = everyCellType();
  const std::string streamed = tableJsonText(t);
  EXPECT_EQ(streamed, treeText(t));
  // And it reads back as the same table.
  EXPECT_EQ(tableToJson(tableFromJson(nlohmann::json::parse(streamed))), tableToJson(t));
}

TEST(JsonWriter, EmptyTables) {
  Table none;
  none.open();
  EXPECT_EQ(tableJsonText(none), treeText(none));
  EXPECT_EQ(tableJsonText(none), R"({"columns":[],"rows":[]})");

  Table noRows;
  noRows.addColumn("STOKNO", FieldType::Integer);
  noRows.addColumn("ADI", FieldType::Text);
  noRows.open();
  EXPECT_EQ(tableJsonText(noRows), treeText(noRows));
  EXPECT_EQ(tableJsonText(noRows),
            R"({"columns":[{"name":"STOKNO","type":"integer"},{"name":"ADI","type":"text"}],"rows":[]})");
}

TEST(JsonWriter, TextCasesMatchTheTreeDump) {
  const std::vector<std::string> texts = {
      "",
      "FREN DİSKİ ÖN Ş Ğ Ü Ö Ç ı",
      "\"", "\\", "\\\"", "a\"b\\c",
      std::string("nul\0inside", 10),
      "\x01\x1f\x7f",
      // Invalid UTF-8: stray continuation, truncated sequences, overlong forms,
      // surrogates, past U+10FFFF; each replaced the way nlohmann replaces it.
      "\x80", "ab\xC3", "\xC3(", "\xE2\x82", "\xE2\x28\xA1", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
      "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF\xFE", "ok \xC5\x9F \xC5 sonra ş",
      // Well-formed edges: U+0080, U+07FF, U+0800, U+FFFF, U+10000, U+10FFFF.
      "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
  };
  for (const std::string& s : texts) {
    Table t;
    t.addColumn("ADI", FieldType::Text);
    t.open();
    t.appendRow({s});
    EXPECT_EQ(tableJsonText(t), treeText(t)) << "text of " << s.size() << " bytes";
  }
}

// Amounts written from kuruş read as the float printer writes kurus / 100.0:
// every amount up to ±20,000 lira, the edges of the fast form, and a spread
// of large ones.
TEST(JsonWriter, KurusAmountsAreWrittenAsTheirLiraNumbers) {
  std::vector<std::int64_t> amounts = {0, 1, -1, 10, -10, 99, 100, 101, 105, 110, 999'999'999'999'999,
                                       -999'999'999'999'999, 1'000'000'000'000'000, -1'000'000'000'000'000,
                                       std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::min() + 1};
  for (std::int64_t k = -2'000'000; k <= 2'000'000; ++k) amounts.push_back(k);
  std::uint64_t x = 88172645463325252ull;  // xorshift: the same spread on every run
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    amounts.push_back(static_cast<std::int64_t>(x % 4'000'000'000'000'000ull) - 2'000'000'000'000'000);
  }
  std::size_t differing = 0;
  for (std::int64_t k : amounts) {
    std::string fast, plain;
    appendJsonKurus(fast, k);
    appendJsonDouble(plain, static_cast<double>(k) / 100.0);
    if (fast != plain && ++differing <= 5) ADD_FAILURE() << k << ": " << fast << " instead of " << plain;
  }
  EXPECT_EQ(differing, 0u);
}

TEST(JsonWriter, CellByCellWriterEqualsTheTableForm) {
  // The form a server method uses: cells written straight from its rows.
  std::string out = "prefix:";
  JsonTableWriter w(out);
  w.column("STOKNO", FieldType::Integer);
  w.column("ADI", FieldType::Text);
  w.column("FIYAT", FieldType::Double);
  w.column("TARIH", FieldType::Date);
  w.beginRow();
  w.integer(7);
  w.text("Şanzıman");
  w.number(12.5);
  w.date(encodeDate(2026, 1, 2));
  w.endRow();
  w.beginRow();
  w.null();
  w.null();
  w.number(std::nan(""));
  w.null();
  w.endRow();
  w.finish();

  Table t;
  t.addColumn("STOKNO", FieldType::Integer);
  t.addColumn("ADI", FieldType::Text);
  t.addColumn("FIYAT", FieldType::Double);
  t.addColumn("TARIH", FieldType::Date);
  t.open();
  t.appendRow({std::int64_t{7}, std::string("Şanzıman"), 12.5, encodeDate(2026, 1, 2)});
  t.appendRow({});
  EXPECT_EQ(out, "prefix:" + treeText(t));
}

}  // namespace
