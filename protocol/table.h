// The in-memory table every view shows: named, typed columns, rows loaded whole
// from the server, a cursor, a row filter, locate, per-column display formats and
// change notifications that can be switched off while the table is filled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value.h"

namespace korvena {

struct Column {
  std::string name;
  FieldType type = FieldType::Text;
  std::string displayFormat;  // e.g. "#,###,##0.00"; empty = plain
};

class Table {
 public:
  enum class Change { Reset, Value, Cursor };
  using Listener = std::function<void(Change, int row, int column)>;

  Table();
  ~Table();
  Table(const Table&);
  Table& operator=(const Table&);
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;

  // Schema. Column lookups ignore ASCII case; -1 when there is no such column.
  // addColumn throws std::invalid_argument for an empty or duplicate name.
  int addColumn(std::string name, FieldType type);
  int columnCount() const;
  const Column& column(int index) const;
  int columnIndex(std::string_view name) const;
  void setDisplayFormat(int column, std::string format);

  // A closed table has no rows; open() makes it usable, close() drops the rows.
  bool active() const;
  void open();
  void close();

  // Rows. Row indexes address the rows that pass the filter, in load order.
  int rowCount() const;
  int totalRowCount() const;                      // ignoring the filter
  // Appends a row at the end of the load order; cells are converted to their
  // column's type. Returns its row index, or -1 when the filter hides it.
  // Throws std::logic_error on a closed table, std::invalid_argument for more
  // cells than columns.
  int appendRow(std::vector<Value> cells);        // missing trailing cells are null
  void reserveRows(int count);                    // capacity hint before a bulk load
  // A row in load order ignoring the filter (0 .. totalRowCount()-1).
  const Value& storedValue(int storedRow, int column) const;
  void clearRows();
  void removeRow(int row);
  // Row and column out of range, or an unknown column name, throw std::out_of_range.
  const Value& value(int row, int column) const;
  const Value& value(int row, std::string_view column) const;
  void setValue(int row, int column, Value v);
  void setValue(int row, std::string_view column, Value v);

  // Filter: "" (none) or comparisons "COLUMN=literal" (also <>, <, >, <=, >=)
  // joined by AND / OR, as in "Y=1", "K=1", "Y=1 OR K=1". Throws
  // std::invalid_argument on a malformed expression or an unknown column.
  // Literals: numbers, 'text' ('' for a quote), TRUE/FALSE; a date column also
  // takes 'YYYY-MM-DD'. NOT and parentheses are allowed, AND binds tighter than
  // OR. A null cell satisfies no comparison. Setting a filter moves to the first row.
  void setFilter(std::string expression);
  const std::string& filter() const;

  // Cursor over the filtered rows. recNo() is -1 on an empty table and
  // rowCount() after next() has passed the last row (eof).
  int recNo() const;
  void first();
  void next();
  bool eof() const;
  void moveTo(int row);  // clamped to the rows there are
  // Moves the cursor to the first row whose column equals v; false (cursor
  // unchanged) when none does.
  bool locate(std::string_view column, const Value& v);
  // Cell of the current row (of the last row at eof; null on an empty table).
  const Value& field(std::string_view column) const;

  // Notifications: Reset(-1, -1) after any change of schema, rows, filter or
  // open state (and when a copy or move replaces the content), Value(row, column)
  // after setValue, Cursor(recNo(), -1) after a move. Disabling nests; nothing is
  // reported while disabled and the last enable reports one Reset. Listeners
  // belong to the object: copies and moves carry the content only.
  int addListener(Listener listener);
  void removeListener(int id);
  void disableNotifications();
  void enableNotifications();
  bool notificationsEnabled() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// True when the table is open and has at least one row.
bool KayitVarMi(const Table& t);
// True when a row has SEC = 1; the cursor then stands on the first such row.
// False without moving the cursor when the table has no rows; otherwise false
// with the cursor past the last row.
bool SeciliVarMi(Table& t);

}  // namespace korvena
