/*
 * Tests Table, an in-memory table with typed columns whose names ignore case. A table is open or
 * closed, shows only the rows that pass its filter expression, keeps a cursor over those visible
 * rows and reports changes to registered listeners. Row indices given to value and setValue, and
 * those returned by appendRow, recNo and locate, count visible rows only, while totalRowCount
 * counts every row. Most tests start from stockTable's five rows. The free functions KayitVarMi
 * and SeciliVarMi are checked on small basket tables.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/table.h"

using namespace korvena;

namespace {

// STOKNO, KOD, Y (new), K (campaign), FIYAT, TARIH.
Table stockTable() {
  Table t;
  t.addColumn("STOKNO", FieldType::Integer);
  t.addColumn("KOD", FieldType::Text);
  t.addColumn("Y", FieldType::Integer);
  t.addColumn("K", FieldType::Integer);
  t.addColumn("FIYAT", FieldType::Double);
  t.addColumn("TARIH", FieldType::Date);
  t.open();
  // Dates are day counts from encodeDate, so jan - 1 and jan + 1 are neighbouring days. The first
  // row falls before the bound used by the TARIH filter.
  const double jan = encodeDate(2026, 1, 1);
  t.appendRow({std::int64_t{1}, std::string("A"), std::int64_t{1}, std::int64_t{0}, 1.5, jan - 1});
  t.appendRow({std::int64_t{2}, std::string("B"), std::int64_t{0}, std::int64_t{1}, 2.5, jan});
  t.appendRow({std::int64_t{3}, std::string("C"), std::int64_t{1}, std::int64_t{1}, 3.5, jan + 1});
  t.appendRow({std::int64_t{4}, std::string("O'Brien"), std::int64_t{0}, std::int64_t{0}, 10.0, jan + 2});
  t.appendRow({std::int64_t{5}});  // every other cell null
  return t;
}

// Reads STOKNO through visible indices, so it lists only the rows the filter shows, in table
// order.
std::vector<int> visibleStokNos(const Table& t) {
  std::vector<int> out;
  for (int r = 0; r < t.rowCount(); ++r) out.push_back(static_cast<int>(toInt(t.value(r, "STOKNO"))));
  return out;
}

TEST(Table, SchemaLookupIgnoresCaseAndRejectsDuplicates) {
  Table t = stockTable();
  EXPECT_EQ(t.columnIndex("kod"), 1);
  EXPECT_EQ(t.columnIndex("Kod"), 1);
  EXPECT_EQ(t.columnIndex("YOK"), -1);
  EXPECT_THROW(t.addColumn("stokno", FieldType::Integer), std::invalid_argument);
  EXPECT_THROW(t.addColumn("", FieldType::Integer), std::invalid_argument);
  // Unknown column names and row indices outside 0..rowCount()-1 throw std::out_of_range. Here 5
  // is one past the last of five rows.
  EXPECT_THROW(t.value(0, "YOK"), std::out_of_range);
  EXPECT_THROW(t.value(5, 0), std::out_of_range);
  EXPECT_THROW(t.value(-1, 0), std::out_of_range);

  // A column added to a filled table is null in every existing row.
  const int sec = t.addColumn("SEC", FieldType::Integer);
  EXPECT_EQ(t.columnCount(), 7);
  for (int r = 0; r < t.rowCount(); ++r) EXPECT_TRUE(isNull(t.value(r, sec)));
  EXPECT_EQ(t.value(3, "KOD"), Value(std::string("O'Brien")));
  EXPECT_EQ(toInt(t.value(4, "STOKNO")), 5);
}

// setValue converts the value to the column's type. An integer becomes 7.0 in a Double column and
// "12" in a Text one, the text "1" becomes an integer, and ISO date text becomes its encodeDate
// value.
TEST(Table, CellsTakeTheirColumnsType) {
  Table t = stockTable();
  t.setValue(0, "FIYAT", std::int64_t{7});
  t.setValue(0, "KOD", std::int64_t{12});
  t.setValue(0, "Y", std::string("1"));
  t.setValue(0, "TARIH", std::string("2026-12-12"));
  EXPECT_EQ(t.value(0, "FIYAT"), Value(7.0));
  EXPECT_EQ(t.value(0, "KOD"), Value(std::string("12")));
  EXPECT_EQ(t.value(0, "Y"), Value(std::int64_t{1}));
  EXPECT_EQ(t.value(0, "TARIH"), Value(encodeDate(2026, 12, 12)));
  // A row with more values than columns throws. Shorter rows are padded with nulls, as
  // stockTable's fifth row shows.
  EXPECT_THROW(t.appendRow(std::vector<Value>(7)), std::invalid_argument);
}

// Closing drops the rows but keeps the schema, and appending while closed throws std::logic_error.
// After reopening the table is empty, so the new row's index is 0.
TEST(Table, ClosedTableHasNoRowsAndTakesNone) {
  Table t = stockTable();
  t.close();
  EXPECT_FALSE(t.active());
  EXPECT_EQ(t.rowCount(), 0);
  EXPECT_EQ(t.columnCount(), 6);
  EXPECT_THROW(t.appendRow({}), std::logic_error);
  t.open();
  EXPECT_EQ(t.appendRow({std::int64_t{9}}), 0);
}

TEST(Table, Filters) {
  struct Case {
    const char* filter;
    std::vector<int> stokNos;
  };
  // Keywords and column names ignore case and AND binds tighter than OR. A quote inside a text
  // literal is doubled, Date columns compare against ISO text, and an empty or blank filter shows
  // every row.
  const Case cases[] = {
      {"Y=1", {1, 3}},
      {"K=1", {2, 3}},
      {"Y=1 OR K=1", {1, 2, 3}},
      {"Y=1 AND K=1", {3}},
      {"y = 1 or k = 1", {1, 2, 3}},
      {"Y=1 OR K=1 AND STOKNO>2", {1, 3}},  // AND binds tighter
      {"(Y=1 OR K=1) AND STOKNO>2", {3}},
      {"KOD='B'", {2}},
      {"KOD<>'B'", {1, 3, 4}},  // the null cell satisfies no comparison
      {"KOD='O''Brien'", {4}},
      {"KOD>='C'", {3, 4}},
      {"FIYAT>=2.5 AND FIYAT<10", {2, 3}},
      {"FIYAT<=-1", {}},
      {"STOKNO<>3", {1, 2, 4, 5}},
      {"TARIH>='2026-01-01'", {2, 3, 4}},
      {"NOT Y=1", {2, 4, 5}},
      {"[KOD]='A'", {1}},
      {"", {1, 2, 3, 4, 5}},
      {"   ", {1, 2, 3, 4, 5}},
  };
  // Row 5 is null in every column but STOKNO, so it fails each comparison yet passes NOT Y=1.
  // After each setFilter, totalRowCount stays 5 and the cursor sits on the first visible row, or
  // at -1 when no row passes.
  Table t = stockTable();
  for (const auto& c : cases) {
    t.setFilter(c.filter);
    EXPECT_EQ(visibleStokNos(t), c.stokNos) << c.filter;
    EXPECT_EQ(t.totalRowCount(), 5);
    EXPECT_EQ(t.recNo(), c.stokNos.empty() ? -1 : 0) << c.filter;
  }
}

// setFilter throws std::invalid_argument for unknown columns, type mismatches such as a number
// against a Text column or an unreadable date, stray tokens and unbalanced parentheses. The
// previous filter and its view stay in force.
TEST(Table, MalformedFiltersThrowAndLeaveTheFilterAsItWas) {
  const char* bad[] = {"X=1",      "Y=",          "Y=1 OR",    "Y 1",   "=1",     "KOD=1", "Y='a'",
                       "(Y=1",     "Y=1)",        "KOD='abc",  "Y==1",  "Y=1 K=1", "TARIH='dün'",
                       "Y=1.2.3",  "Y=1 AND AND K=1", "Y=1;",  "Y=TRUEX"};
  Table t = stockTable();
  t.setFilter("Y=1");
  for (const char* f : bad) {
    EXPECT_THROW(t.setFilter(f), std::invalid_argument) << f;
    EXPECT_EQ(t.filter(), "Y=1");
    EXPECT_EQ(visibleStokNos(t), (std::vector<int>{1, 3}));
  }
  // The error message must name the unknown column.
  try {
    t.setFilter("YOKSUTUN=1");
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("YOKSUTUN"), std::string::npos);
  }
  // Five hundred nested parentheses are rejected with std::invalid_argument rather than parsed.
  const std::string deep = std::string(500, '(') + "Y=1" + std::string(500, ')');
  EXPECT_THROW(t.setFilter(deep), std::invalid_argument);
}

// appendRow returns the new row's visible index, or -1 when the filter hides it. setValue works on
// visible indices, so index 1 is STOKNO 3 here, and setting its Y to 0 removes it from the view at
// once.
TEST(Table, FilterFollowsAppendAndSetValue) {
  Table t = stockTable();
  t.setFilter("Y=1");
  EXPECT_EQ(t.appendRow({std::int64_t{6}, std::string("F"), std::int64_t{1}}), 2);
  EXPECT_EQ(t.appendRow({std::int64_t{7}, std::string("G"), std::int64_t{0}}), -1);
  EXPECT_EQ(visibleStokNos(t), (std::vector<int>{1, 3, 6}));

  t.setValue(1, "Y", std::int64_t{0});  // STOKNO 3 leaves the view
  EXPECT_EQ(visibleStokNos(t), (std::vector<int>{1, 6}));
  t.setValue(1, "KOD", std::string("F2"));  // still passes
  EXPECT_EQ(t.value(1, "KOD"), Value(std::string("F2")));

  // Removing STOKNO 1 takes the table from seven rows to six. Clearing the filter then shows the
  // remaining rows in insertion order.
  t.removeRow(0);
  EXPECT_EQ(visibleStokNos(t), (std::vector<int>{6}));
  EXPECT_EQ(t.totalRowCount(), 6);

  t.setFilter("");
  EXPECT_EQ(visibleStokNos(t), (std::vector<int>{2, 3, 4, 5, 6, 7}));
}

// locate searches the visible rows from the first one, not from the cursor, and moves the cursor
// to the first match. The column name ignores case, numbers match across integer and double, and a
// null Value finds a null cell.
TEST(Table, Locate) {
  Table t = stockTable();
  t.moveTo(1);
  EXPECT_TRUE(t.locate("kod", std::string("C")));
  EXPECT_EQ(t.recNo(), 2);
  EXPECT_TRUE(t.locate("STOKNO", std::int64_t{4}));
  EXPECT_EQ(t.recNo(), 3);
  EXPECT_TRUE(t.locate("STOKNO", 2.0));
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_TRUE(t.locate("FIYAT", std::int64_t{10}));
  EXPECT_EQ(t.recNo(), 3);
  EXPECT_TRUE(t.locate("KOD", Value()));  // the null cell
  EXPECT_EQ(t.recNo(), 4);

  // Texts compare case-sensitively, and a failed search leaves the cursor where it was. An unknown
  // column throws.
  t.moveTo(2);
  EXPECT_FALSE(t.locate("KOD", std::string("c")));  // texts compare exactly
  EXPECT_FALSE(t.locate("STOKNO", std::int64_t{99}));
  EXPECT_FALSE(t.locate("STOKNO", 2.5));
  EXPECT_EQ(t.recNo(), 2);
  EXPECT_THROW(t.locate("YOK", std::int64_t{1}), std::out_of_range);

  // Under a filter locate sees only the visible rows, and recNo is the match's place among them.
  t.setFilter("K=1");  // rows 2, 3
  EXPECT_FALSE(t.locate("STOKNO", std::int64_t{1}));
  EXPECT_TRUE(t.locate("STOKNO", std::int64_t{3}));
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_EQ(t.field("KOD"), Value(std::string("C")));
}

// An empty open table has recNo -1, reports eof, ignores navigation and reads null fields. The
// first appended row becomes current.
TEST(Table, CursorRules) {
  Table empty;
  empty.addColumn("A", FieldType::Integer);
  empty.open();
  EXPECT_EQ(empty.recNo(), -1);
  EXPECT_TRUE(empty.eof());
  empty.first();
  empty.next();
  empty.moveTo(3);
  EXPECT_EQ(empty.recNo(), -1);
  EXPECT_TRUE(isNull(empty.field("A")));

  empty.appendRow({std::int64_t{1}});  // the first row becomes current
  EXPECT_EQ(empty.recNo(), 0);
  EXPECT_FALSE(empty.eof());

  Table t = stockTable();
  t.first();
  std::vector<int> walked;
  while (!t.eof()) {
    walked.push_back(static_cast<int>(toInt(t.field("STOKNO"))));
    t.next();
  }
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4, 5}));
  // next from the last row moves recNo to rowCount(), which is eof. Further next calls stay there,
  // and field still reads the last row.
  EXPECT_EQ(t.recNo(), 5);  // past the last row
  t.next();
  EXPECT_EQ(t.recNo(), 5);
  EXPECT_EQ(toInt(t.field("STOKNO")), 5);  // the last row stays readable

  // moveTo clamps its argument into 0..rowCount()-1.
  t.moveTo(99);
  EXPECT_EQ(t.recNo(), 4);
  EXPECT_FALSE(t.eof());
  t.moveTo(-3);
  EXPECT_EQ(t.recNo(), 0);

  t.moveTo(3);
  // Removing a row before the cursor shifts recNo down by one, so the cursor stays on STOKNO 4.
  // Removing the last row while the cursor is on it moves the cursor to the new last row.
  t.removeRow(1);  // a row before the cursor
  EXPECT_EQ(t.recNo(), 2);
  EXPECT_EQ(toInt(t.field("STOKNO")), 4);
  t.moveTo(3);
  t.removeRow(3);  // the last row, under the cursor
  EXPECT_EQ(t.recNo(), 2);

  // setFilter puts the cursor on the first visible row, or at -1 with eof when nothing passes.
  // clearRows leaves the table open with no current row.
  t.setFilter("Y=1");
  EXPECT_EQ(t.recNo(), 0);
  t.setFilter("STOKNO>100");
  EXPECT_EQ(t.recNo(), -1);
  EXPECT_TRUE(t.eof());

  t.setFilter("");
  t.clearRows();
  EXPECT_EQ(t.recNo(), -1);
  EXPECT_TRUE(t.active());
}

// Builds an open table whose rows hold SIRANO 1, 2, ... and the given SEC values.
Table basket(const std::vector<int>& sec) {
  Table t;
  t.addColumn("SIRANO", FieldType::Integer);
  t.addColumn("SEC", FieldType::Integer);
  t.open();
  for (std::size_t i = 0; i < sec.size(); ++i)
    t.appendRow({static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(sec[i])});
  return t;
}

// KayitVarMi is false for a never-opened, empty or closed table.
TEST(Table, KayitVarMi) {
  Table t = basket({});
  EXPECT_FALSE(KayitVarMi(Table()));
  EXPECT_FALSE(KayitVarMi(t));
  t.appendRow({std::int64_t{1}, std::int64_t{0}});
  EXPECT_TRUE(KayitVarMi(t));
  t.setFilter("SEC=1");
  EXPECT_FALSE(KayitVarMi(t));  // counts the rows the filter shows
  t.setFilter("");
  t.close();
  EXPECT_FALSE(KayitVarMi(t));
}

// SeciliVarMi scans for SEC = 1 from the first row, wherever the cursor started. On a match it
// stops there; otherwise it leaves the cursor at eof (recNo 3 for three rows). A null SEC does not
// count as selected, and an empty or closed table leaves recNo at -1.
TEST(Table, SeciliVarMi) {
  Table none = basket({0, 0, 0});
  none.moveTo(1);
  EXPECT_FALSE(SeciliVarMi(none));
  EXPECT_EQ(none.recNo(), 3);
  EXPECT_TRUE(none.eof());

  Table one = basket({0, 0, 1, 0});
  EXPECT_TRUE(SeciliVarMi(one));
  EXPECT_EQ(one.recNo(), 2);
  EXPECT_EQ(toInt(one.field("SIRANO")), 3);

  Table two = basket({0, 1, 1});
  two.moveTo(2);
  EXPECT_TRUE(SeciliVarMi(two));
  EXPECT_EQ(two.recNo(), 1);  // the first selected line

  Table nulls = basket({});
  nulls.appendRow({std::int64_t{1}});  // SEC null
  EXPECT_FALSE(SeciliVarMi(nulls));

  Table empty = basket({});
  EXPECT_FALSE(SeciliVarMi(empty));
  EXPECT_EQ(empty.recNo(), -1);

  Table closed = basket({1, 1});
  closed.moveTo(1);
  closed.close();
  EXPECT_FALSE(SeciliVarMi(closed));
  EXPECT_EQ(closed.recNo(), -1);
}

// Records every (change, row, column) a table reports. The listener captures this, so the Recorder
// must outlive the table's use of it.
struct Recorder {
  std::vector<std::tuple<Table::Change, int, int>> events;
  Table::Listener listener() {
    return [this](Table::Change c, int row, int column) { events.emplace_back(c, row, column); };
  }
  int count(Table::Change c) const {
    int n = 0;
    for (const auto& e : events) n += std::get<0>(e) == c;
    return n;
  }
};

// disableNotifications nests like a counter. Nothing is reported until the outermost
// enableNotifications, which sends one Reset however many changes were made. Y = i % 2 is 1 for
// half of the 1000 rows, so 500 pass the filter.
TEST(Table, NotificationsOffWhileFillingThenOneReset) {
  Table t = stockTable();
  Recorder rec;
  t.addListener(rec.listener());

  t.disableNotifications();
  EXPECT_FALSE(t.notificationsEnabled());
  t.clearRows();
  for (int i = 0; i < 1000; ++i) t.appendRow({std::int64_t{i}, std::string("X"), std::int64_t{i % 2}});
  t.setValue(0, "KOD", std::string("Y"));
  t.setFilter("Y=1");
  t.first();
  t.next();
  t.disableNotifications();  // nested
  t.enableNotifications();
  EXPECT_TRUE(rec.events.empty());
  t.enableNotifications();
  EXPECT_TRUE(t.notificationsEnabled());
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0], std::make_tuple(Table::Change::Reset, -1, -1));
  EXPECT_EQ(t.rowCount(), 500);

  t.enableNotifications();  // unbalanced: nothing happens
  EXPECT_EQ(rec.events.size(), 1u);
}

// setValue reports Value with the visible row and the column index (KOD is column 1). Cursor moves
// report Cursor with the new recNo, and setFilter and clearRows each report Reset with -1, -1.
TEST(Table, NotificationKinds) {
  Table t = stockTable();
  Recorder rec;
  const int id = t.addListener(rec.listener());

  t.setValue(2, "KOD", std::string("Z"));
  t.moveTo(3);
  t.first();
  t.next();
  t.setFilter("Y=1");
  t.clearRows();
  using C = Table::Change;
  const std::vector<std::tuple<C, int, int>> expected = {
      {C::Value, 2, 1}, {C::Cursor, 3, -1}, {C::Cursor, 0, -1}, {C::Cursor, 1, -1}, {C::Reset, -1, -1},
      {C::Reset, -1, -1}};
  EXPECT_EQ(rec.events, expected);

  // After removeListener with the id that addListener returned, nothing more reaches the Recorder.
  t.removeListener(id);
  t.setFilter("");
  EXPECT_EQ(rec.events.size(), expected.size());
}

// Assigning into a table replaces its content and reports Reset to the table's own listeners,
// which stay registered. A copy takes the rows and the cursor but no listeners, and a move takes
// the rows and the filter.
TEST(Table, CopiesAndMovesCarryContentNotListeners) {
  Table t;
  Recorder rec;
  t.addListener(rec.listener());

  t = stockTable();  // the content is replaced, the listener stays
  EXPECT_EQ(rec.count(Table::Change::Reset), 1);
  EXPECT_EQ(t.rowCount(), 5);
  t.moveTo(1);
  EXPECT_EQ(rec.count(Table::Change::Cursor), 1);

  Table copy = t;
  copy.setValue(0, "KOD", std::string("kopya"));
  EXPECT_EQ(t.value(0, "KOD"), Value(std::string("A")));
  EXPECT_EQ(rec.count(Table::Change::Value), 0);
  EXPECT_EQ(copy.recNo(), 1);

  t.setFilter("K=1");
  Table moved = std::move(t);
  EXPECT_EQ(moved.rowCount(), 2);
  EXPECT_EQ(moved.filter(), "K=1");
  EXPECT_FALSE(t.active());  // NOLINT: a moved-from table is closed and empty
  EXPECT_EQ(t.columnCount(), 0);
}

}  // namespace
