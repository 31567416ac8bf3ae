/*
 * Keeps an in-memory table: typed columns, every cell in one row-major vector, an optional row
 * filter and a cursor. Public row numbers count visible rows. With a filter they index `visible`,
 * and stored() maps them to stored rows. Each change brings cells to their column type, keeps
 * `visible` and the cursor consistent, and then notifies listeners, usually with a single Reset. A
 * counter suppresses notifications until the last enable call.
 */
#include "protocol/table.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "protocol/row_filter_p.h"

namespace korvena {

namespace {

// A static null, so field() can return a reference that stays valid when there is no current row.
const Value kNull;

using detail::iequals;

// Brings a cell to the alternative its column type holds (or null), so that
// readers, the filter and the wire form can rely on it.
void coerce(Value& v, FieldType type) {
  // A null cell stays null whatever the column type.
  if (isNull(v)) return;
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
      if (!std::holds_alternative<std::int64_t>(v)) v = toInt(v);
      return;
    case FieldType::Double:
    case FieldType::Currency:
      if (!std::holds_alternative<double>(v)) v = toDouble(v);
      return;
    case FieldType::Date:
    case FieldType::DateTime:
      if (!std::holds_alternative<double>(v)) {
        double d = 0;
        if (const auto* s = std::get_if<std::string>(&v); s && dateFromIso(*s, d)) v = d;
        else v = toDouble(v);
      }
      return;
    case FieldType::Text:
      if (!std::holds_alternative<std::string>(v)) v = toText(v);
      return;
    case FieldType::Boolean:
      if (!std::holds_alternative<bool>(v)) v = toBool(v);
      return;
    case FieldType::Blob:
      // Non-blob values become the bytes of their text form.
      if (!std::holds_alternative<Bytes>(v)) {
        std::string s = toText(v);
        v = Bytes(s.begin(), s.end());
      }
      return;
  }
}

// Equality used by locate: numbers compare by value (2.5 is not 2 or 3), texts
// exactly; other wanted values are first brought to the column's type.
bool cellEquals(const Value& cell, const Value& wanted, FieldType type) {
  // Null equals only null.
  if (isNull(cell) || isNull(wanted)) return isNull(cell) && isNull(wanted);
  const bool numericWanted = std::holds_alternative<std::int64_t>(wanted) || std::holds_alternative<double>(wanted);
  const bool numericCell = std::holds_alternative<std::int64_t>(cell) || std::holds_alternative<double>(cell);
  // Two integers compare exactly. Any other numeric pair compares as doubles, so an integer cell 2
  // and a wanted 2.5 compare as 2.0 against 2.5 and differ.
  if (numericWanted && numericCell) {
    if (std::holds_alternative<std::int64_t>(wanted) && std::holds_alternative<std::int64_t>(cell))
      return std::get<std::int64_t>(wanted) == std::get<std::int64_t>(cell);
    return toDouble(wanted) == toDouble(cell);
  }
  if (numericCell) {
    double w = 0;
    const auto* s = std::get_if<std::string>(&wanted);
    if (!(s && (type == FieldType::Date || type == FieldType::DateTime) && dateFromIso(*s, w))) w = toDouble(wanted);
    return w == toDouble(cell);
  }
  // For a non-numeric cell, the wanted value is coerced to the column type. Wanted 5 in a text
  // column thus becomes text, and variant equality compares it exactly and case-sensitively.
  Value w = wanted;
  coerce(w, type);
  return w == cell;
}

}  // namespace

struct Table::Impl {
  // Data holds all the state that copying and moving transfer. Listeners and the notification
  // counter stay with their own Table object.
  struct Data {
    std::vector<Column> columns;
    std::vector<Value> cells;  // row-major, columns.size() cells per stored row
    int rows = 0;
    bool active = false;
    std::string filterText;
    std::shared_ptr<const detail::RowFilter> filter;
    // Always empty when there is no filter.
    std::vector<int> visible;  // stored rows passing the filter (only with a filter)
    int pos = -1;              // current row, -1 when there are none
    // Set by next() on the last row. pos stays on that row, so recNo() reports one past it.
    bool eof = false;
  };

  Data data;
  std::vector<std::pair<int, std::shared_ptr<Listener>>> listeners;
  int nextListenerId = 1;
  int disabled = 0;

  int cc() const { return static_cast<int>(data.columns.size()); }
  int rowCount() const { return data.filter ? static_cast<int>(data.visible.size()) : data.rows; }
  int stored(int row) const { return data.filter ? data.visible[static_cast<std::size_t>(row)] : row; }
  const Value* rowCells(int storedRow) const {
    return data.cells.data() + static_cast<std::size_t>(storedRow) * data.columns.size();
  }
  bool passes(int storedRow) const { return !data.filter || data.filter->matches(rowCells(storedRow)); }

  // Re-evaluates every stored row, so it costs a full pass over the table.
  void rebuildVisible() {
    data.visible.clear();
    if (!data.filter) return;
    for (int r = 0; r < data.rows; ++r)
      if (passes(r)) data.visible.push_back(r);
  }

  // Keeps the cursor on an existing row after rows went away.
  void clampCursor() {
    const int n = rowCount();
    if (n == 0) {
      data.pos = -1;
      data.eof = false;
    } else if (data.pos < 0) {
      data.pos = 0;
    } else if (data.pos >= n) {
      data.pos = n - 1;
    }
  }

  void checkRow(int row) const {
    if (row < 0 || row >= rowCount())
      throw std::out_of_range("Satır numarası aralık dışında: " + std::to_string(row));
  }
  void checkColumn(int column) const {
    if (column < 0 || column >= cc())
      throw std::out_of_range("Sütun numarası aralık dışında: " + std::to_string(column));
  }

  void notify(Change change, int row, int column) {
    if (disabled > 0 || listeners.empty()) return;
    // The shared_ptr copies keep a listener alive while it runs, even if it removes itself.
    // Listeners added during this loop are not called this time.
    const auto snapshot = listeners;  // a listener may add or remove listeners
    for (const auto& entry : snapshot) (*entry.second)(change, row, column);
  }
  void reset() { notify(Change::Reset, -1, -1); }
};

Table::Table() : d(std::make_unique<Impl>()) {}
Table::~Table() = default;

// Listeners are not copied, and no Reset is sent because the new table has no listeners.
Table::Table(const Table& other) : d(std::make_unique<Impl>()) { d->data = other.d->data; }

Table& Table::operator=(const Table& other) {
  if (this != &other) {
    // Copying into a local first means an exception during the copy leaves this table as it was.
    Impl::Data copy = other.d->data;  // a failed copy leaves this table as it was
    d->data = std::move(copy);
    d->reset();
  }
  return *this;
}

Table::Table(Table&& other) noexcept : d(std::make_unique<Impl>()) {
  d->data = std::move(other.d->data);
  // The moved-from table is reset to an empty, closed state and sends Reset to its own listeners,
  // which stay attached to it.
  other.d->data = Impl::Data();
  other.d->reset();
}

Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    d->data = std::move(other.d->data);
    other.d->data = Impl::Data();
    other.d->reset();
    d->reset();
  }
  return *this;
}

int Table::addColumn(std::string name, FieldType type) {
  if (name.empty()) throw std::invalid_argument("Sütun adı boş olamaz.");
  // columnIndex ignores ASCII case, so "Ad" and "AD" count as duplicates.
  if (columnIndex(name) >= 0) throw std::invalid_argument("Sütun iki kez tanımlanmış: " + name);
  auto& data = d->data;
  const std::size_t oldCount = data.columns.size();
  // Each stored row is rebuilt with a null appended. For example, 2 rows of 3 cells become 8
  // cells, with the nulls at indexes 3 and 7. The new column goes last, so a filter that is
  // already parsed keeps valid column indexes.
  if (data.rows > 0) {  // widen every stored row by one null cell
    std::vector<Value> cells;
    cells.reserve(static_cast<std::size_t>(data.rows) * (oldCount + 1));
    for (int r = 0; r < data.rows; ++r) {
      auto begin = data.cells.begin() + static_cast<std::ptrdiff_t>(r * oldCount);
      cells.insert(cells.end(), std::make_move_iterator(begin),
                   std::make_move_iterator(begin + static_cast<std::ptrdiff_t>(oldCount)));
      cells.emplace_back();
    }
    data.cells = std::move(cells);
  }
  data.columns.push_back(Column{std::move(name), type, {}});
  d->reset();
  return static_cast<int>(oldCount);
}

int Table::columnCount() const { return d->cc(); }

const Column& Table::column(int index) const {
  d->checkColumn(index);
  return d->data.columns[static_cast<std::size_t>(index)];
}

int Table::columnIndex(std::string_view name) const {
  const auto& cols = d->data.columns;
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (iequals(cols[i].name, name)) return static_cast<int>(i);
  return -1;
}

void Table::setDisplayFormat(int column, std::string format) {
  d->checkColumn(column);
  d->data.columns[static_cast<std::size_t>(column)].displayFormat = std::move(format);
  d->reset();
}

bool Table::active() const { return d->data.active; }

void Table::open() {
  // Opening an already open table does nothing and sends no notification. Opening keeps any stored
  // rows.
  if (d->data.active) return;
  d->data.active = true;
  d->clampCursor();
  d->reset();
}

void Table::close() {
  // Rows are dropped even if the table is already closed. Columns and the filter are kept.
  auto& data = d->data;
  data.cells.clear();
  data.rows = 0;
  data.visible.clear();
  data.active = false;
  d->clampCursor();
  d->reset();
}

int Table::rowCount() const { return d->rowCount(); }
int Table::totalRowCount() const { return d->data.rows; }

int Table::appendRow(std::vector<Value> cells) {
  auto& data = d->data;
  if (!data.active) throw std::logic_error("Kapalı tabloya satır eklenemez.");
  if (cells.size() > data.columns.size())
    throw std::invalid_argument("Satırda sütun sayısından fazla hücre var: " + std::to_string(cells.size()));
  // A short row is padded with nulls, and each cell is then coerced to its column type.
  cells.resize(data.columns.size());
  for (std::size_t c = 0; c < cells.size(); ++c) coerce(cells[c], data.columns[c].type);
  data.cells.insert(data.cells.end(), std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
  const int storedRow = data.rows++;
  int row = storedRow;
  // The return value is the new row's visible index, or -1 when the filter hides it.
  if (data.filter) {
    row = -1;
    if (d->passes(storedRow)) {
      data.visible.push_back(storedRow);
      row = static_cast<int>(data.visible.size()) - 1;
    }
  }
  // On the first visible row the cursor moves from -1 to 0.
  d->clampCursor();
  d->reset();
  return row;
}

void Table::reserveRows(int count) {
  // The reservation uses the current column count, and a later addColumn rebuilds the cells
  // anyway.
  if (count > 0) d->data.cells.reserve(static_cast<std::size_t>(count) * d->data.columns.size());
}

// Ignores the filter. storedRow ranges over 0 to totalRowCount()-1.
const Value& Table::storedValue(int storedRow, int column) const {
  if (storedRow < 0 || storedRow >= d->data.rows)
    throw std::out_of_range("Satır numarası aralık dışında: " + std::to_string(storedRow));
  d->checkColumn(column);
  return d->rowCells(storedRow)[column];
}

void Table::clearRows() {
  auto& data = d->data;
  // The table stays active and keeps its columns and filter.
  data.cells.clear();
  data.rows = 0;
  data.visible.clear();
  d->clampCursor();
  d->reset();
}

// `row` is a visible index. Stored indexes after the removed row shift down by one: visible
// [0,3,5] minus row 1 (stored 3) becomes [0,4].
void Table::removeRow(int row) {
  d->checkRow(row);
  auto& data = d->data;
  const int storedRow = d->stored(row);
  const auto width = static_cast<std::ptrdiff_t>(data.columns.size());
  auto begin = data.cells.begin() + storedRow * width;
  data.cells.erase(begin, begin + width);
  --data.rows;
  if (data.filter) {
    data.visible.erase(data.visible.begin() + row);
    for (int& r : data.visible)
      if (r > storedRow) --r;
  }
  // Removing a row before the cursor keeps the same record current. Removing the cursor row leaves
  // the cursor on the row that followed it, clamped at the end.
  if (data.pos > row) --data.pos;
  data.eof = false;
  d->clampCursor();
  d->reset();
}

const Value& Table::value(int row, int column) const {
  d->checkRow(row);
  d->checkColumn(column);
  return d->rowCells(d->stored(row))[column];
}

const Value& Table::value(int row, std::string_view column) const {
  const int c = columnIndex(column);
  if (c < 0) throw std::out_of_range("Bilinmeyen sütun: " + std::string(column));
  return value(row, c);
}

void Table::setValue(int row, int column, Value v) {
  d->checkRow(row);
  d->checkColumn(column);
  auto& data = d->data;
  coerce(v, data.columns[static_cast<std::size_t>(column)].type);
  const int storedRow = d->stored(row);
  data.cells[static_cast<std::size_t>(storedRow) * data.columns.size() + static_cast<std::size_t>(column)] =
      std::move(v);
  // Only visible rows can be set, so a row can leave the view here but never join it.
  if (data.filter && !d->passes(storedRow)) {  // the row leaves the filtered view
    data.visible.erase(data.visible.begin() + row);
    if (data.pos > row) --data.pos;
    d->clampCursor();
    d->reset();
    return;
  }
  d->notify(Change::Value, row, column);
}

void Table::setValue(int row, std::string_view column, Value v) {
  const int c = columnIndex(column);
  if (c < 0) throw std::out_of_range("Bilinmeyen sütun: " + std::string(column));
  setValue(row, c, std::move(v));
}

void Table::setFilter(std::string expression) {
  const bool blank = expression.find_first_not_of(" \t\r\n") == std::string::npos;
  std::shared_ptr<const detail::RowFilter> parsed;
  // The filter binds column indexes at parse time.
  if (!blank) parsed = detail::RowFilter::parse(expression, d->data.columns);  // may throw: nothing changed yet
  auto& data = d->data;
  data.filterText = blank ? std::string() : std::move(expression);
  data.filter = std::move(parsed);
  d->rebuildVisible();
  // A new filter, or clearing it, always puts the cursor on the first row.
  data.pos = d->rowCount() > 0 ? 0 : -1;
  data.eof = false;
  d->reset();
}

const std::string& Table::filter() const { return d->data.filterText; }

int Table::recNo() const {
  const int n = d->rowCount();
  if (n == 0) return -1;
  // At eof this returns n, for example 3 for a three-row view.
  return d->data.eof ? n : d->data.pos;
}

void Table::first() {
  d->data.pos = d->rowCount() > 0 ? 0 : -1;
  d->data.eof = false;
  d->notify(Change::Cursor, recNo(), -1);
}

void Table::next() {
  auto& data = d->data;
  const int n = d->rowCount();
  if (n == 0 || data.eof) return;
  // On the last row the cursor stays put and eof is set. Further calls do nothing until the cursor
  // moves.
  if (data.pos + 1 < n) ++data.pos;
  else data.eof = true;
  d->notify(Change::Cursor, recNo(), -1);
}

bool Table::eof() const { return d->rowCount() == 0 || d->data.eof; }

void Table::moveTo(int row) {
  const int n = d->rowCount();
  if (n == 0) return;
  // Out-of-range rows are clamped, so moveTo(10) on three rows goes to row 2.
  d->data.pos = std::clamp(row, 0, n - 1);
  d->data.eof = false;
  d->notify(Change::Cursor, recNo(), -1);
}

bool Table::locate(std::string_view column, const Value& v) {
  const int c = columnIndex(column);
  if (c < 0) throw std::out_of_range("Bilinmeyen sütun: " + std::string(column));
  const FieldType type = d->data.columns[static_cast<std::size_t>(c)].type;
  const int n = d->rowCount();
  // Only visible rows are searched, from the first. The cursor moves to the first match, and when
  // nothing matches it stays and no notification is sent.
  for (int row = 0; row < n; ++row) {
    if (cellEquals(d->rowCells(d->stored(row))[c], v, type)) {
      d->data.pos = row;
      d->data.eof = false;
      d->notify(Change::Cursor, row, -1);
      return true;
    }
  }
  return false;
}

const Value& Table::field(std::string_view column) const {
  const int c = columnIndex(column);
  if (c < 0) throw std::out_of_range("Bilinmeyen sütun: " + std::string(column));
  // With rows, pos is always valid, so at eof this reads the last row.
  if (d->rowCount() == 0) return kNull;
  return d->rowCells(d->stored(d->data.pos))[c];
}

int Table::addListener(Listener listener) {
  // IDs start at 1 and are never reused, so removing a stale ID cannot hit a newer listener.
  const int id = d->nextListenerId++;
  d->listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
  return id;
}

void Table::removeListener(int id) {
  // An unknown ID is ignored.
  std::erase_if(d->listeners, [id](const auto& entry) { return entry.first == id; });
}

// Calls nest: each one needs a matching enableNotifications.
void Table::disableNotifications() { ++d->disabled; }

void Table::enableNotifications() {
  // Extra enable calls are ignored. Reaching zero sends one Reset in place of the changes that
  // were suppressed.
  if (d->disabled == 0) return;
  if (--d->disabled == 0) d->reset();
}

bool Table::notificationsEnabled() const { return d->disabled == 0; }

bool KayitVarMi(const Table& t) { return t.active() && t.rowCount() > 0; }

// Moves the cursor to the first visible row whose SEC cell converts to 1 with toInt. The SEC
// column is required only when there are rows.
bool SeciliVarMi(Table& t) {
  if (!KayitVarMi(t)) return false;
  const int sec = t.columnIndex("SEC");
  if (sec < 0) throw std::out_of_range("Bilinmeyen sütun: SEC");
  const int n = t.rowCount();
  for (int row = 0; row < n; ++row) {
    if (toInt(t.value(row, sec)) == 1) {
      t.moveTo(row);
      return true;
    }
  }
  // Past the last row, as a walk with next() leaves it.
  t.moveTo(n - 1);
  t.next();
  return false;
}

}  // namespace korvena
