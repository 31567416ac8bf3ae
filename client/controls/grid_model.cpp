/*
 * Presents the rows of a Table through per-column exact-text filters, an optional sort column and
 * an optional group column, as a QAbstractTableModel. Every structural setter resets the model
 * around rebuild(), which either keeps an identity mapping (no filter, sort or grouping) or builds
 * shown_ (filtered, sorted data rows) and rows_ (view rows, with negative entries for group header
 * and footer rows). Each grid column is bound to a table column in bound_ by resolveColumns(),
 * which runs when columns or the table change; rebuild() only refreshes the bound display formats.
 * The reverse row map, footer sums and decoded images are computed on demand and dropped by the
 * flags and cache that rebuild() and valueChanged() reset.
 */
#include "client/controls/grid_model.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include <QCollator>
#include <QHash>
#include <QSet>

#include "client/controls/cell_icons.h"
#include "client/controls/cells.h"
#include "protocol/table.h"

namespace korvena {

namespace {

// Group rows in rows_: group g has a header entry -1 - 2g and a footer entry -2 - 2g.
constexpr int headerRef(int g) { return -1 - 2 * g; }
// Group 0 uses -1 for its header and -2 for its footer, group 1 uses -3 and -4, and so on, so
// every negative entry names exactly one group row.
constexpr int footerRef(int g) { return -2 - 2 * g; }
// Integer division folds both rows of a group together: -3 gives (3-1)/2 = 1 and -4 gives (4-1)/2
// = 1.
constexpr int refGroup(int ref) { return (-ref - 1) / 2; }
// Footers are the even negatives: -4 gives 3 % 2 = 1 (footer), while -3 gives 2 % 2 = 0 (header).
constexpr bool refIsFooter(int ref) { return (-ref - 1) % 2 == 1; }

// Used by alignment() so that a Text cell bound to a numeric field is right-aligned; dates are not
// counted as numeric here.
bool isNumeric(FieldType t) {
  switch (t) {
    case FieldType::Integer:
    case FieldType::Int64:
    case FieldType::Double:
    case FieldType::Currency:
      return true;
    default:
      return false;
  }
}

// Chooses an integer rendering over the 15-digit plain number, both for cell text without a format
// and for rounding summaries.
bool isIntegral(FieldType t) { return t == FieldType::Integer || t == FieldType::Int64; }

// Texts sort in Turkish alphabetical order whatever the user's locale
// (A B C Ç D ... G Ğ H I İ ... O Ö ... S Ş ... U Ü ...), letters of either
// case alike, numbers in a text by their value.
QCollator turkishCollator() {
  // A new collator is built on each call, so sortRows() builds one per sort pass and
  // distinctTexts() one per call.
  QCollator collator(QLocale(QLocale::Turkish, QLocale::Turkey));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  return collator;
}

bool sortsAsText(const GridColumn& c, FieldType t) {
  if (c.kind == CellKind::Custom) return true;
  return t == FieldType::Text || t == FieldType::Blob;
}

QString plainNumber(double d, const NumberSeparators& sep) {
  // Up to 15 significant digits in 'g' form: 0.1 gives "0.1", or "0,1" when the decimal separator
  // is ","; very large or very small values come out in exponent form.
  QString s = QString::number(d, 'g', 15);
  if (sep.decimal != ".") s.replace(QLatin1Char('.'), QString::fromStdString(sep.decimal));
  return s;
}

}  // namespace

// The cache's total cost limit is 64 * 1024; image() charges each entry its size in KiB, so
// decoded images are held up to about 64 MiB.
GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), images_(64 * 1024) {}

void GridModel::setColumns(std::vector<GridColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  // Filters, sort column and group column are column indices, so they are dropped along with the
  // old columns.
  filters_.clear();
  sortColumn_ = -1;
  groupColumn_ = -1;
  // Binding must come before rebuild(), which filters and sorts through bound_.
  resolveColumns();
  rebuild();
  endResetModel();
}

void GridModel::setTable(Table* table) {
  beginResetModel();
  // Unlike setColumns(), filters, sorting and grouping are kept; only the binding to the new table
  // is redone.
  table_ = table;
  resolveColumns();
  rebuild();
  endResetModel();
}

void GridModel::setSeparators(const NumberSeparators& sep, const QLocale& locale) {
  beginResetModel();
  sep_ = sep;
  locale_ = locale;
  rebuild();
  endResetModel();
}

void GridModel::setFilter(int column, const QString& text) {
  // An out-of-range column is ignored without a reset; a filter keeps only rows whose cell text
  // equals `text` exactly.
  if (column < 0 || column >= int(columns_.size())) return;
  beginResetModel();
  filters_[column] = text;
  rebuild();
  endResetModel();
}

void GridModel::clearFilter(int column) {
  // Nothing to clear: returns without resetting the model.
  if (!filters_.count(column)) return;
  beginResetModel();
  filters_.erase(column);
  rebuild();
  endResetModel();
}

void GridModel::clearFilters() {
  if (filters_.empty()) return;
  beginResetModel();
  filters_.clear();
  rebuild();
  endResetModel();
}

void GridModel::setSort(int column, Qt::SortOrder order) {
  beginResetModel();
  // Any index outside the columns falls back to -1, the table's own order.
  sortColumn_ = (column >= 0 && column < int(columns_.size())) ? column : -1;
  sortOrder_ = order;
  rebuild();
  endResetModel();
}

void GridModel::setGroupColumn(int column) {
  beginResetModel();
  groupColumn_ = (column >= 0 && column < int(columns_.size())) ? column : -1;
  // Groups are cleared first so that rebuild() does not carry the previous grouping's expanded
  // states over to groups of the new column.
  groups_.clear();
  rebuild();
  endResetModel();
}

void GridModel::setAllExpanded(bool expanded) {
  beginResetModel();
  // rebuild() then picks these states up by group text.
  for (Group& g : groups_) g.expanded = expanded;
  rebuild();
  endResetModel();
}

void GridModel::toggleGroup(int viewRow) {
  // groupOf() gives -1 for data rows and in identity mode, so toggling there does nothing and
  // causes no reset.
  const int g = groupOf(viewRow);
  if (g < 0) return;
  beginResetModel();
  groups_[g].expanded = !groups_[g].expanded;
  rebuild();
  endResetModel();
}

void GridModel::refresh() {
  beginResetModel();
  resolveColumns();
  rebuild();
  endResetModel();
}

void GridModel::valueChanged(int tableRow) {
  // Footer sums are recomputed on next use; the image cache is emptied entirely since it cannot
  // tell which row's bytes changed.
  footerValid_ = false;
  images_.clear();
  const int last = columnCount() - 1;
  if (last < 0 || rowCount() == 0) return;
  // With grouping, one changed value can change any group footer, so the whole range is redrawn.
  if (groupColumn_ >= 0) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, last));
    return;
  }
  // viewRow() is -1 for a row that is filtered out or inside a collapsed group, and then nothing
  // is emitted.
  const int vr = viewRow(tableRow);
  if (vr >= 0) emit dataChanged(index(vr, 0), index(vr, last));
}

void GridModel::resolveColumns() {
  // Every column starts unbound (table column -1, Text type, no format); columns with an empty
  // field or a field the table lacks stay so.
  bound_.assign(columns_.size(), Bound{});
  if (!table_) return;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].field.isEmpty()) continue;
    const int tc = table_->columnIndex(columns_[i].field.toStdString());
    if (tc < 0) continue;
    const Column& c = table_->column(tc);
    bound_[i] = Bound{tc, c.type, c.displayFormat};
  }
}

// Rebuilds the row mapping from the table, filters, sort order and grouping.
// Callers wrap it in beginResetModel()/endResetModel().
void GridModel::rebuild() {
  // Cached images are keyed by table row and column, and the table behind them may have changed.
  images_.clear();
  footerValid_ = false;
  reverseValid_ = false;
  rows_.clear();
  shown_.clear();
  // The display formats may have changed since the columns were resolved.
  if (table_) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      // The range check keeps a binding from reading past a table that now has fewer columns.
      if (bound_[i].tableColumn >= 0 && bound_[i].tableColumn < table_->columnCount())
        bound_[i].format = table_->column(bound_[i].tableColumn).displayFormat;
    }
  }
  // An inactive table counts as having no rows.
  const int n = (table_ && table_->active()) ? table_->rowCount() : 0;
  // Identity mode: rows_ and shown_ stay empty, rowCount() is the table's row count and view row
  // equals table row.
  if (filters_.empty() && sortColumn_ < 0 && groupColumn_ < 0) {
    identity_ = true;
    identityCount_ = n;
    groups_.clear();
    return;
  }
  identity_ = false;
  identityCount_ = 0;

  shown_.reserve(n);
  // All filters must match (AND across columns). An empty filter text keeps exactly the rows whose
  // cell text is empty, which includes null and unbound cells.
  for (int r = 0; r < n; ++r) {
    bool pass = true;
    for (const auto& [col, text] : filters_) {
      if (cellText(r, col) != text) {
        pass = false;
        break;
      }
    }
    if (pass) shown_.push_back(r);
  }

  // Keys are computed once per row, an index permutation is sorted, and the rows are permuted
  // afterwards, so the comparator never formats text or converts values.
  auto sortRows = [this](std::vector<int>& rows, int col, Qt::SortOrder order) {
    const std::size_t m = rows.size();
    std::vector<int> idx(m);
    std::iota(idx.begin(), idx.end(), 0);
    const bool desc = order == Qt::DescendingOrder;
    if (sortsAsText(columns_[col], bound_[col].type)) {
      const QCollator collator = turkishCollator();
      std::vector<QCollatorSortKey> keys;
      keys.reserve(m);
      for (int r : rows) keys.push_back(collator.sortKey(cellText(r, col)));
      // The stable sort keeps table order among equal keys; descending flips the comparison, so
      // equal keys still stay in table order.
      std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        const int c = keys[a].compare(keys[b]);
        return desc ? c > 0 : c < 0;
      });
    } else {
      std::vector<double> keys(m);
      std::vector<char> nulls(m);
      for (std::size_t i = 0; i < m; ++i) {
        const Value* v = cellValue(rows[i], col);
        // Null values and unbound columns (cellValue() returns nullptr) sort first in ascending
        // order and last in descending order.
        nulls[i] = !v || isNull(*v);
        keys[i] = nulls[i] ? 0.0 : toDouble(*v);
      }
      std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        if (nulls[a] != nulls[b]) return desc ? bool(nulls[b]) : bool(nulls[a]);
        return desc ? keys[a] > keys[b] : keys[a] < keys[b];
      });
    }
    std::vector<int> sorted(m);
    for (std::size_t i = 0; i < m; ++i) sorted[i] = rows[idx[i]];
    rows.swap(sorted);
  };

  // The user's sort runs first; the grouping below is a stable sort by the group column, so within
  // each group this order survives.
  if (sortColumn_ >= 0) sortRows(shown_, sortColumn_, sortOrder_);

  if (groupColumn_ < 0) {
    groups_.clear();
    rows_ = shown_;
    return;
  }

  // Expanded states are carried across rebuilds by group text; a group whose text is new starts
  // expanded.
  QHash<QString, bool> expanded;
  for (const Group& g : groups_) expanded[g.text] = g.expanded;
  groups_.clear();
  std::vector<int> grouped = shown_;
  // Groups are always ordered ascending, whatever sortOrder_ says.
  sortRows(grouped, groupColumn_, Qt::AscendingOrder);
  for (int r : grouped) {
    const QString text = cellText(r, groupColumn_);
    // A new group starts wherever the text differs from the previous row's, so grouping depends on
    // the sort above having brought rows of equal text together.
    if (groups_.empty() || groups_.back().text != text) {
      Group g;
      g.text = text;
      g.expanded = expanded.value(text, true);
      groups_.push_back(std::move(g));
    }
    groups_.back().rows.push_back(r);
  }
  // shown_ takes the grouped order, so dataRows() and the footer follow the display order,
  // collapsed groups included.
  shown_ = std::move(grouped);
  for (int g = 0; g < int(groups_.size()); ++g) {
    rows_.push_back(headerRef(g));
    // A collapsed group still has its header and footer rows, just no data rows between them.
    if (groups_[g].expanded) rows_.insert(rows_.end(), groups_[g].rows.begin(), groups_[g].rows.end());
    rows_.push_back(footerRef(g));
  }
}

GridModel::RowKind GridModel::rowKind(int viewRow) const {
  // In identity mode, and for any out-of-range row, every row counts as a data row.
  if (identity_ || viewRow < 0 || viewRow >= int(rows_.size()) || rows_[viewRow] >= 0) return DataRow;
  return refIsFooter(rows_[viewRow]) ? GroupFooterRow : GroupHeaderRow;
}

int GridModel::tableRow(int viewRow) const {
  // Identity mode maps view row to table row one to one, -1 outside the table.
  if (identity_) return (viewRow >= 0 && viewRow < identityCount_) ? viewRow : -1;
  if (viewRow < 0 || viewRow >= int(rows_.size())) return -1;
  return rows_[viewRow] >= 0 ? rows_[viewRow] : -1;
}

int GridModel::groupOf(int viewRow) const {
  if (identity_ || viewRow < 0 || viewRow >= int(rows_.size()) || rows_[viewRow] >= 0) return -1;
  return refGroup(rows_[viewRow]);
}

// Rows that no view row shows (filtered out or in a collapsed group) keep -1 in reverse_.
void GridModel::rebuildReverse() const {
  const int n = (table_ && table_->active()) ? table_->rowCount() : 0;
  reverse_.assign(n, -1);
  for (int i = 0; i < int(rows_.size()); ++i)
    if (rows_[i] >= 0 && rows_[i] < n) reverse_[rows_[i]] = i;
  reverseValid_ = true;
}

int GridModel::viewRow(int tableRow) const {
  if (identity_) return (tableRow >= 0 && tableRow < identityCount_) ? tableRow : -1;
  // Built on first use after each rebuild(), which clears reverseValid_.
  if (!reverseValid_) rebuildReverse();
  return (tableRow >= 0 && tableRow < int(reverse_.size())) ? reverse_[tableRow] : -1;
}

std::vector<int> GridModel::dataRows() const {
  // Outside identity mode this includes the rows of collapsed groups, in grouped order.
  if (!identity_) return shown_;
  std::vector<int> all(identityCount_);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

const Value* GridModel::cellValue(int tableRow, int column) const {
  // No table, a column outside the list or an unbound column all give nullptr, as does a table row
  // outside the table.
  if (!table_ || column < 0 || column >= int(bound_.size()) || bound_[column].tableColumn < 0) return nullptr;
  if (tableRow < 0 || tableRow >= table_->rowCount()) return nullptr;
  return &table_->value(tableRow, bound_[column].tableColumn);
}

FieldType GridModel::cellType(int column) const {
  return (column >= 0 && column < int(bound_.size())) ? bound_[column].type : FieldType::Text;
}

std::string GridModel::displayFormat(int column) const {
  return (column >= 0 && column < int(bound_.size())) ? bound_[column].format : std::string();
}

QString GridModel::valueText(const Value& v, FieldType type, const std::string& format) const {
  // A null value shows as empty text whatever its type.
  if (isNull(v)) return {};
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
    case FieldType::Double:
    case FieldType::Currency:
      // formatNumber() throws std::invalid_argument for a pattern it rejects; the catch falls
      // through to the plain forms below.
      if (!format.empty()) {
        try {
          return QString::fromStdString(formatNumber(toDouble(v), format, sep_));
        } catch (const std::invalid_argument&) {
          // A pattern numfmt does not know: show the plain number.
        }
      }
      // Integer and Int64 values without a usable format use the integer value; Double and
      // Currency use plainNumber().
      if (isIntegral(type)) return QString::number(toInt(v));
      return plainNumber(toDouble(v), sep_);
    case FieldType::Date:
    case FieldType::DateTime:
      // Date and DateTime values are read as numbers and handed to dateText(), with the time shown
      // only for DateTime.
      return dateText(toDouble(v), type == FieldType::DateTime);
    case FieldType::Boolean:
      return toBool(v) ? QStringLiteral("Evet") : QStringLiteral("Hayır");
    case FieldType::Text:
      // A value already held as a string is used directly; any other variant goes through
      // toText().
      if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
      return QString::fromStdString(toText(v));
    case FieldType::Blob:
      return {};
  }
  return {};
}

QString GridModel::cellText(int tableRow, int column) const {
  if (column < 0 || column >= int(columns_.size())) return {};
  const GridColumn& c = columns_[column];
  // Custom columns ignore the bound value and take their text from the column's callback; without
  // a callback, or for a row outside the table, the text is empty.
  if (c.kind == CellKind::Custom) {
    if (!c.text || !table_ || tableRow < 0 || tableRow >= table_->rowCount()) return {};
    return c.text(*table_, tableRow);
  }
  const Value* v = cellValue(tableRow, column);
  if (!v) return {};
  switch (c.kind) {
    case CellKind::Status:
      // A non-null status value is shown through durumAciklama() with its integer value.
      return isNull(*v) ? QString() : durumAciklama(int(toInt(*v)));
    case CellKind::YesNo: {
      if (isNull(*v)) return {};
      const auto i = toInt(*v);
      // Only the exact values 1 and 0 get a text; any other value shows as empty.
      return i == 1 ? QStringLiteral("Evet") : i == 0 ? QStringLiteral("Hayır") : QString();
    }
    case CellKind::Picture: {
      if (isNull(*v)) return {};
      const auto i = toInt(*v);
      return i == 1 ? QStringLiteral("Var") : i == 0 ? QStringLiteral("Yok") : QString();
    }
    // Image and Button cells have no text, so a filter on them matches only an empty filter text.
    case CellKind::Image:
    case CellKind::Button:
      return {};
    default:
      // Text, Number, Check and Progress cells show their bound value formatted by its field type
      // and display format.
      return valueText(*v, bound_[column].type, bound_[column].format);
  }
}

const QImage* GridModel::image(int tableRow, int column) const {
  // The table row fills the high bits and the low 16 bits of the column the rest: row 3, column 5
  // gives 3 * 65536 + 5 = 196613.
  const qint64 key = (qint64(tableRow) << 16) | qint64(column & 0xffff);
  if (const QImage* img = images_.object(key)) return img;
  const Value* v = cellValue(tableRow, column);
  if (!v) return nullptr;
  // A value that is not Bytes, or bytes that fail to decode, still caches an empty image, so the
  // decode is not retried until the cache is cleared.
  auto* img = new QImage;
  if (const auto* bytes = std::get_if<Bytes>(v)) {
    img->loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()));
  }
  // Cost in KiB, at least 1, so even an empty image takes a share of the cache.
  const qint64 cost = std::max<qint64>(1, img->sizeInBytes() / 1024);
  images_.insert(key, img, cost);
  // Read back from the cache rather than returning `img`: QCache deletes an object on insert when
  // its cost exceeds the limit, and then this returns nullptr instead of a deleted pointer.
  return images_.object(key);
}

Qt::Alignment GridModel::alignment(int column) const {
  if (column < 0 || column >= int(columns_.size())) return Qt::AlignLeft | Qt::AlignVCenter;
  const GridColumn& c = columns_[column];
  // The column's own alignment wins axis by axis; only the axis it leaves unset is filled in
  // below.
  Qt::Alignment a = c.alignment;
  if (!(a & Qt::AlignHorizontal_Mask)) {
    switch (c.kind) {
      case CellKind::Number:
        a |= Qt::AlignRight;
        break;
      case CellKind::Text:
        // Text cells follow their bound field: numeric fields to the right, everything else, dates
        // included, to the left.
        a |= isNumeric(bound_[column].type) ? Qt::AlignRight : Qt::AlignLeft;
        break;
      case CellKind::Custom:
        a |= Qt::AlignLeft;
        break;
      default:
        // Status, YesNo, Picture, Check, Image, Progress and Button cells are centred
        // horizontally.
        a |= Qt::AlignHCenter;
    }
  }
  if (!(a & Qt::AlignVertical_Mask)) a |= Qt::AlignVCenter;
  return a;
}

QString GridModel::groupCaption(int group) const {
  if (group < 0 || group >= int(groups_.size()) || groupColumn_ < 0) return {};
  const GridColumn& c = columns_[groupColumn_];
  const QString title = c.caption.isEmpty() ? c.field : c.caption;
  // A caption "City" with group text "Ankara" and 12 rows gives "City: Ankara (12)"; the count is
  // of the group's rows, whether the group is expanded or not.
  return QStringLiteral("%1: %2 (%3)").arg(title, groups_[group].text).arg(groups_[group].rows.size());
}

QStringList GridModel::distinctTexts(int column) const {
  const int n = (table_ && table_->active()) ? table_->rowCount() : 0;
  QSet<QString> seen;
  // Goes over every table row, ignoring filters; rows of empty text add one empty entry.
  for (int r = 0; r < n; ++r) seen.insert(cellText(r, column));
  QStringList list(seen.begin(), seen.end());
  const QCollator collator = turkishCollator();
  // Sorted with the same collator as text sorting, so the list shows in the grid's sort order.
  std::sort(list.begin(), list.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return list;
}

// Footer.

void GridModel::setFooter(std::vector<FooterItem> items, FooterRows rows) {
  // No reset: the new items are summed on next use by ensureFooter().
  footer_ = std::move(items);
  footerRows_ = rows;
  footerValid_ = false;
  // Only a grouped view has footer rows in the model, so only then is the whole range redrawn.
  if (groupColumn_ >= 0 && rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

const FooterItem* GridModel::footerFor(int column) const {
  if (column < 0 || column >= int(columns_.size())) return nullptr;
  for (const FooterItem& item : footer_)
    if (item.field.compare(columns_[column].field, Qt::CaseInsensitive) == 0) return &item;
  return nullptr;
}

double GridModel::summarize(const FooterItem& item, int column, const std::vector<int>* rows) const {
  const int n = (table_ && table_->active()) ? table_->rowCount() : 0;
  // Count is the number of given rows, or of every table row when no row list is given.
  if (item.kind == Summary::Count) return rows ? double(rows->size()) : double(n);
  // Every kind other than Count is computed as a sum; an unbound column sums to 0.
  if (column < 0 || bound_[column].tableColumn < 0) return 0;
  const int tc = bound_[column].tableColumn;
  double sum = 0;
  if (rows) {
    // The mapping may lag behind a table changed during beginUpdate().
    for (int r : *rows)
      if (r < n) sum += toDouble(table_->value(r, tc));
  } else {
    // Without a row list, all table rows are summed, whatever the filters.
    for (int r = 0; r < n; ++r) sum += toDouble(table_->value(r, tc));
  }
  return sum;
}

void GridModel::ensureFooter() const {
  if (footerValid_) return;
  footerValues_.assign(footer_.size(), 0.0);
  groupValues_.assign(groups_.size(), std::vector<double>(footer_.size(), 0.0));
  for (std::size_t i = 0; i < footer_.size(); ++i) {
    int column = -1;
    for (int c = 0; c < int(columns_.size()); ++c)
      if (footer_[i].field.compare(columns_[c].field, Qt::CaseInsensitive) == 0) column = c;
    // In identity mode shown_ is empty, so the sums must run over all table rows instead.
    const bool all = footerRows_ == FooterRows::All || identity_;
    footerValues_[i] = summarize(footer_[i], column, all ? nullptr : &shown_);
    for (std::size_t g = 0; g < groups_.size(); ++g)
      groupValues_[g][i] = summarize(footer_[i], column, &groups_[g].rows);
  }
  footerValid_ = true;
}

QString GridModel::summaryText(const FooterItem& item, int column, double value) const {
  // Counts are shown as integers, without any format.
  if (item.kind == Summary::Count) return QString::number(qint64(value));
  // The footer item's own format takes precedence over the column's display format.
  const std::string format = item.format.empty() ? bound_[column].format : item.format;
  if (!format.empty()) {
    try {
      return QString::fromStdString(formatNumber(value, format, sep_));
    } catch (const std::invalid_argument&) {
    }
  }
  // Sums over Integer or Int64 fields without a usable format are rounded to the nearest integer.
  if (isIntegral(bound_[column].type)) return QString::number(std::llround(value));
  return plainNumber(value, sep_);
}

QString GridModel::footerText(int column) const {
  const FooterItem* item = footerFor(column);
  if (!item) return {};
  ensureFooter();
  // The item's position in footer_ is found by pointer difference and indexes the matching
  // footerValues_ entry.
  return summaryText(*item, column, footerValues_[item - footer_.data()]);
}

double GridModel::footerValue(int column) const {
  const FooterItem* item = footerFor(column);
  if (!item) return 0;
  ensureFooter();
  return footerValues_[item - footer_.data()];
}

QString GridModel::groupFooterText(int group, int column) const {
  const FooterItem* item = footerFor(column);
  if (!item || group < 0 || group >= int(groups_.size())) return {};
  ensureFooter();
  return summaryText(*item, column, groupValues_[group][item - footer_.data()]);
}

// QAbstractTableModel

int GridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Identity mode has exactly the table's rows; otherwise one row per rows_ entry, group header
  // and footer rows included.
  return identity_ ? identityCount_ : int(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  // Out-of-range indexes get an empty variant before any mapping is done.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const int row = index.row();
  const int col = index.column();
  const RowKind kind = rowKind(row);
  // RowKindRole is answered for every kind of row before the row kind decides the rest.
  if (role == RowKindRole) return int(kind);
  if (kind == GroupHeaderRow) {
    if (role == Qt::DisplayRole) return groupCaption(groupOf(row));
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    // Group rows give -1 for TableRowRole, so callers can tell them from data rows.
    if (role == TableRowRole) return -1;
    return {};
  }
  if (kind == GroupFooterRow) {
    if (role == Qt::DisplayRole) return groupFooterText(groupOf(row), col);
    if (role == Qt::TextAlignmentRole) return int(alignment(col));
    if (role == TableRowRole) return -1;
    return {};
  }
  const int tr = tableRow(row);
  const GridColumn& c = columns_[col];
  switch (role) {
    // Only Text, Number and Custom cells give display text; the other kinds give none for
    // DisplayRole, while CellTextRole below gives the text for every kind.
    case Qt::DisplayRole:
      switch (c.kind) {
        case CellKind::Text:
        case CellKind::Number:
        case CellKind::Custom:
          return cellText(tr, col);
        default:
          return {};
      }
    case CellTextRole:
      return cellText(tr, col);
    case Qt::TextAlignmentRole:
      return int(alignment(col));
    case Qt::ToolTipRole:
      // A non-empty note from the column's callback becomes the tooltip, and below also makes the
      // cell italic.
      if (c.note && table_) {
        const QString note = c.note(*table_, tr);
        if (!note.isEmpty()) return note;
      }
      // Without a note, Status, YesNo and Picture cells and multi-line cells show their text as
      // the tooltip.
      if (c.kind == CellKind::Status || c.kind == CellKind::YesNo || c.kind == CellKind::Picture || c.multiLine)
        return cellText(tr, col);
      return {};
    case Qt::FontRole:
      // The note callback runs again here, once per font request.
      if (c.note && table_ && !c.note(*table_, tr).isEmpty()) {
        QFont italic;
        italic.setItalic(true);
        return italic;
      }
      return {};
    case Qt::CheckStateRole:
      if (c.kind == CellKind::Check) {
        const Value* v = cellValue(tr, col);
        // Only the value 1 is checked; null, unbound and every other value show as unchecked.
        return int(v && toInt(*v) == 1 ? Qt::Checked : Qt::Unchecked);
      }
      return {};
    case TableRowRole:
      return tr;
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
  const GridColumn& c = columns_[section];
  // An empty caption falls back to the field name, here and in the tooltip.
  if (role == Qt::DisplayRole) return c.caption.isEmpty() ? c.field : c.caption;
  // The whole caption, also where a narrow icon column shows its icon instead.
  if (role == Qt::ToolTipRole) {
    QString caption = c.caption.isEmpty() ? c.field : c.caption;
    // Line breaks of a two-line caption become spaces in the tooltip.
    return caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Neither ItemIsEditable nor ItemIsUserCheckable is set, so the view itself never edits or
  // toggles a cell.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace korvena
