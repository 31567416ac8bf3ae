// The one grid component every view uses: a read-only view over a korvena::Table
// with column kinds, a footer with counts and sums, header filter buttons,
// incremental search, a column chooser, sorting, grouping with group footers
// and the weight layout of columns.
//
// The table is not owned. While attached, the grid follows the table's change
// notifications (on the user interface thread only); a table that is being
// filled elsewhere must be detached first.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include <QString>
#include <QWidget>

#include "client/controls/cell_icons.h"

class QMenu;
class QPainter;
class QStyleOptionViewItem;
class QTableView;

namespace korvena {

class Table;
class GridModel;
class GridView;
class GridHeader;
class GridFooter;

enum class CellKind {
  Text,      // the value as text; numbers with their column's display format
  Number,    // as Text, right-aligned
  Status,    // DURUM 0..5 as an availability icon, other values nothing
  YesNo,     // 1 and 0 as two icons ("Evet", "Hayır"), other values nothing
  Picture,   // 1 shows a picture icon ("Var"), other values nothing
  Check,     // 1 checked, anything else unchecked; a click asks for a toggle through checkToggled
  Image,     // a blob holding an image file (PNG, JPEG, ...), scaled to fit
  Progress,  // a progress bar from 0 to GridColumn::maximum
  Button,    // a push button in every row; a click gives buttonClicked
  Custom,    // drawn by GridColumn::paint
};

struct GridColumn {
  QString field{};     // the table column; may be empty for a Custom column
  QString caption{};   // header text; empty shows the field name
  bool visible = true;
  bool offered = true;  // the user may show and hide it in the column chooser
  int weight = 1;       // share of the width in applyWeights()
  // Never narrower than its caption and content in applyWeights() (codes).
  // Amounts, numbers and dates (Number cells, numeric and date table columns)
  // are kept whole without it.
  bool whole = false;
  Qt::Alignment alignment = {};  // empty: numbers right, icons centred, text left
  CellKind kind = CellKind::Text;
  int width = 0;            // starting width in pixels; 0 leaves the default
  bool multiLine = false;   // text wraps within the cell
  bool filterable = true;   // shows a filter button in the header
  int maximum = 100;        // Progress: the value of a full bar
  YesMark yesMark = YesMark::Check;  // YesNo: the icon of 1
  QString buttonText{};     // Button: text on the button; empty uses the caption
  // Custom: paints the cell content over the row background already drawn
  // (selection or alternating colour); `rect` is the cell rectangle.
  std::function<void(QPainter&, const QRect& rect, const QStyleOptionViewItem& option,
                     const Table& table, int row)> paint{};
  // Custom: the cell as text, for export, search, filters and best fit.
  std::function<QString(const Table& table, int row)> text{};
  // A note on the row shown as the cell's tooltip; a cell with a note is drawn
  // in italics (a light marker). Empty text: no note. None: the default tooltip.
  std::function<QString(const Table& table, int row)> note{};
};

// How a column of a view's column table starts.
enum class Shown {
  Yes,         // shown, offered in the column chooser
  Fixed,       // shown, not offered (the user cannot hide it)
  Hidden,      // hidden, offered
  Never,       // hidden, not offered
  WideOnly,    // shown only while the layout is wide (the view decides), not offered
  NarrowOnly,  // shown only while the layout is narrow, not offered
};

// Customer types as a set, for the rules of a column table: forCustomerTypes({1, 2}).
constexpr unsigned forCustomerTypes(std::initializer_list<int> types) {
  unsigned bits = 0;
  for (int t : types) bits |= 1u << t;
  return bits;
}

// One row of a view's column table: every grid's columns are declared so.
struct ColumnDef {
  const char* field;    // ASCII column name
  const char* caption;  // UTF-8 header text; empty shows the field name
  Shown shown;
  int weight;
  CellKind kind = CellKind::Text;
  unsigned shownFor = 0;   // customer types that see the column (shown and offered)
  unsigned hiddenFor = 0;  // customer types that never see it (hidden, not offered)
  int width = 0;           // starting width in pixels; 0 leaves the default
  bool multiLine = false;
};

// Grid columns from a view's column table, in its order, with its customer
// type rules applied for `musteriTipi` (0: no rule applies).
std::vector<GridColumn> gridColumns(std::span<const ColumnDef> table, int musteriTipi = 0);

enum class Summary { Count, Sum };

// A footer cell: the count of rows or the sum of a column's values, shown under
// the grid column with `field`. An empty format uses the column's display
// format for sums (plain numbers without one) and plain integers for counts.
struct FooterItem {
  QString field{};
  Summary kind = Summary::Sum;
  std::string format{};
};

// Which rows the footer counts: the rows the grid shows (after its header
// filters) or every row of the table.
enum class FooterRows { Shown, All };

class Grid : public QWidget {
  Q_OBJECT

 public:
  explicit Grid(QWidget* parent = nullptr);
  ~Grid() override;

  // Columns, in display order. Replaces any earlier set, clears filters,
  // sorting and grouping.
  void setColumns(std::vector<GridColumn> columns);
  const std::vector<GridColumn>& columns() const;
  int columnIndex(const QString& field) const;  // -1 when none

  void setColumnVisible(const QString& field, bool visible);
  bool isColumnVisible(const QString& field) const;
  void setColumnWidth(const QString& field, int width);
  int columnWidth(const QString& field) const;
  // Also decides what the column chooser offers.
  void setColumnOffered(const QString& field, bool offered);
  void setColumnCaption(const QString& field, const QString& caption);
  // Indexes into columns() of the visible columns, in the order on screen.
  std::vector<int> shownColumns() const;

  // Binding. attachTable() after detachTable() shows the table's rows again in
  // one redraw; while detached the grid shows no rows and ignores the table.
  void setTable(Table* table);
  Table* table() const;
  void detachTable();
  void attachTable();
  bool isAttached() const;

  // Suspends repainting and change handling; the last endUpdate() applies
  // whatever changed meanwhile in one redraw. Calls nest.
  void beginUpdate();
  void endUpdate();

  // Footer.
  void setFooter(std::vector<FooterItem> items, FooterRows rows = FooterRows::Shown);
  void setFooterVisible(bool visible);
  bool isFooterVisible() const;
  QString footerText(const QString& field) const;  // "" when the field has no footer
  double footerValue(const QString& field) const;

  // Looks.
  void setRowHeight(int pixels);  // every row; 40 by default
  int rowHeight() const;
  void setHeaderHeight(int pixels);  // 40 by default
  void setHeaderVisible(bool visible);
  void setRowIndicatorVisible(bool visible);  // a narrow strip marking the current row
  void setPixelScrolling(bool on);
  void setGridLineColor(const QColor& color);

  // Layout: unit = (width() - 30) div the sum of the visible columns' weights;
  // each visible column becomes weight × unit pixels wide. A column kept whole
  // (see GridColumn::whole) whose share would cut its caption or content gets
  // its full width instead, and the others share what remains by the same rule.
  void applyWeights();
  // The width that shows a column's caption (with its filter button), content
  // and footer uncut.
  int naturalWidth(const QString& field) const;
  // Applies the weights on every resize.
  void setWeightsOnResize(bool on);
  // Sizes every visible column to its content, caption and footer.
  void bestFit();
  // After each bestFit() and resize, the visible columns are widened in
  // proportion to their best-fit widths until they fill the width. When those
  // widths do not fit, the text columns (not kept whole) give up what they show
  // beyond their caption, in proportion, so that the columns fit; only when even
  // that does not fit do the best-fit widths stay and the grid scrolls
  // sideways. (After applyWeights, korvena::widenCutColumns of grid_fit.h
  // gives the unused room to cut text.)
  void setFitToWidth(bool on);

  // Header filters: only rows whose cell text equals the chosen text are shown.
  // An empty cell is chosen with the text "". The header's filter buttons set
  // and clear these.
  void setColumnFilter(const QString& field, const QString& text);
  void clearColumnFilter(const QString& field);
  void clearFilters();
  bool hasColumnFilter(const QString& field) const;
  void setFilterButtonsVisible(bool visible);
  // The distinct cell texts of a column over the table's rows, sorted.
  QStringList filterValues(const QString& field) const;

  // Sorting by a header click (on by default); sortBy("") restores table order.
  void setSortingAllowed(bool allowed);
  void sortBy(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);

  // Grouping by a column's value, groups ascending, each group headed by a
  // group row and closed by a group footer with the footer's summaries.
  // An empty field ends the grouping. Groups start expanded.
  void setGroupColumn(const QString& field);
  QString groupColumn() const;
  void setUserGrouping(bool allowed);  // the header menu offers grouping
  void expandAll();
  void collapseAll();
  int groupCount() const;
  // Number of table rows in each group, in group order (tests, views).
  std::vector<int> groupRowCounts() const;

  // Current row as a table row (-1 when none or on a group row) and the field
  // of the current column.
  int currentTableRow() const;
  QString currentField() const;
  void setCurrentTableRow(int row);

  // Rows as shown: view rows map to table rows, or -1 on group rows.
  int shownRowCount() const;
  int tableRowAt(int viewRow) const;
  // Text of a cell as the grid shows it (formatted numbers, icon descriptions).
  QString cellText(int tableRow, int column) const;

  // Enter (and Return) on a data row acts as a double-click on the current
  // cell: rowDoubleClicked, or checkToggled on a check-box cell. Off by default.
  void setEnterActivates(bool on);
  bool enterActivates() const;

  // A menu shown on a right click on a row (not owned); the row is made current
  // first. contextMenuRequested is emitted either way.
  void setPopupMenu(QMenu* menu);
  // The header menu for a column (column chooser, best fit, sorting, grouping).
  // The caller owns and shows it.
  QMenu* createHeaderMenu(int column, QWidget* parent);

  QTableView* view() const;

 signals:
  void currentRowChanged(int tableRow);
  // A double-click on a data row (not on a check-box cell, see checkToggled),
  // or Enter with setEnterActivates. A double-click whose first press landed
  // in another window (a dialog button that closed under the mouse) is ignored.
  void rowDoubleClicked(int tableRow);
  // A click on a check-box cell (a double-click counts once), or Space on a
  // focused one. The grid itself never changes the value.
  void checkToggled(int tableRow, const QString& field);
  void buttonClicked(int tableRow, const QString& field);
  void contextMenuRequested(int tableRow, const QPoint& globalPos);
  void resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void onCurrentChanged(int viewRow);
  void onTableChanged(int change, int row, int column);
  void restoreCurrent();
  void showFilterPopup(int column, const QPoint& globalPos);
  void showHeaderMenu(const QPoint& pos);
  void showContextMenu(const QPoint& pos);
  void updateSectionVisibility();
  bool keptWhole(int column) const;
  int naturalWidth(int column) const;
  int footerWidth(int column) const;
  void connectTable();
  void disconnectTable();
  void refresh();

  GridModel* model_ = nullptr;
  GridView* view_ = nullptr;
  GridHeader* header_ = nullptr;
  GridFooter* footer_ = nullptr;
  Table* table_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  int listenerId_ = -1;
  std::shared_ptr<Grid*> self_;  // lets a table listener outlive the grid safely
  bool attached_ = true;
  int updateDepth_ = 0;
  bool dirty_ = false;
  bool weightsOnResize_ = false;
  bool fitToWidth_ = false;
  std::vector<int> fitWidths_;  // best-fit widths by column, the base of fitToWidth
  void fitColumnsToWidth();
  bool syncingCursor_ = false;
  bool userGrouping_ = false;
  bool sortingAllowed_ = true;
};

}  // namespace korvena
