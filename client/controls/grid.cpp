/*
 * Grid puts a GridView over a GridModel, with a custom header, a row indicator and a footer, and
 * binds it to a Table. While attached, a listener on the table passes changes to onTableChanged,
 * which refreshes, updates values or moves the current row. User moves travel back to the table
 * through moveTo, and syncingCursor_ stops each direction from echoing the other. beginUpdate and
 * endUpdate batch changes into one refresh at the outermost end. Column widths come either from
 * weights (applyWeights) or from best-fit widths scaled to the width (fitColumnsToWidth), and both
 * can re-run on every resize.
 */
#include "client/controls/grid.h"

#include <QThread>

#include <QEvent>
#include <QFrame>
#include <QListView>
#include <QMenu>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include "client/controls/grid_fit.h"
#include "client/controls/grid_model.h"
#include "client/controls/grid_view.h"
#include "client/server/thread_check.h"
#include "protocol/table.h"

namespace korvena {

namespace {

constexpr int kDefaultRowHeight = 40;

NumberSeparators separatorsOf(const QLocale& locale) {
  NumberSeparators sep;
  // A locale that omits group separators gives an empty thousands string.
  sep.thousands = (locale.numberOptions() & QLocale::OmitGroupSeparator) ? std::string()
                                                                          : locale.groupSeparator().toStdString();
  sep.decimal = locale.decimalPoint().toStdString();
  return sep;
}

// Grid lines in a chosen colour without a style sheet (which would slow every cell).
class GridLineStyle : public QProxyStyle {
 public:
  explicit GridLineStyle(const QColor& color) : color_(color) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Only the grid line colour hint is replaced; every other hint goes to the base style.
    if (hint == SH_Table_GridLineColor) return int(color_.rgba());
    return QProxyStyle::styleHint(hint, option, widget, data);
  }

 private:
  QColor color_;
};

}  // namespace

// self_ holds this in a shared cell. Table listeners keep a weak copy, and the destructor nulls
// the cell, so a late callback does nothing.
Grid::Grid(QWidget* parent) : QWidget(parent), self_(std::make_shared<Grid*>(this)) {
  model_ = new GridModel(this);
  model_->setSeparators(separatorsOf(locale()), locale());
  view_ = new GridView(model_, this);
  header_ = new GridHeader(model_, view_);
  view_->setHorizontalHeader(header_);
  view_->setVerticalHeader(new RowIndicator(view_));
  view_->setModel(model_);
  view_->setItemDelegate(new GridDelegate(model_, view_));
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setAlternatingRowColors(true);
  view_->setWordWrap(false);
  view_->setTabKeyNavigation(false);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  QHeaderView* rows = view_->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(kDefaultRowHeight);
  rows->setVisible(false);
  header_->setFixedSectionHeight(40);
  header_->setStretchLastSection(false);
  header_->setContextMenuPolicy(Qt::CustomContextMenu);
  header_->setMinimumSectionSize(0);

  footer_ = new GridFooter(model_, view_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);
  layout->addWidget(footer_);
  setFocusProxy(view_);

  // The view reports view rows; onCurrentChanged maps them to table rows, with -1 for no current
  // index.
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { onCurrentChanged(current.isValid() ? current.row() : -1); });
  // Spans are rebuilt before the current row is restored, because a reset can move group header
  // rows.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    updateSectionVisibility();
    restoreCurrent();
    footer_->update();
  });
  connect(model_, &QAbstractItemModel::dataChanged, footer_, qOverload<>(&QWidget::update));
  connect(view_, &GridView::dataRowDoubleClicked, this,
          [this](const QModelIndex& index) { emit rowDoubleClicked(model_->tableRow(index.row())); });
  connect(view_, &GridView::checkRequested, this, [this](const QModelIndex& index) {
    emit checkToggled(model_->tableRow(index.row()), model_->columns()[index.column()].field);
  });
  // Button cells emit only on data rows; clicks on group header rows are ignored.
  connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (model_->rowKind(index.row()) != GridModel::DataRow) return;
    const GridColumn& c = model_->columns()[index.column()];
    if (c.kind == CellKind::Button) emit buttonClicked(model_->tableRow(index.row()), c.field);
  });
  connect(view_, &QWidget::customContextMenuRequested, this, &Grid::showContextMenu);
  connect(header_, &QWidget::customContextMenuRequested, this, &Grid::showHeaderMenu);
  connect(header_, &GridHeader::filterButtonClicked, this, &Grid::showFilterPopup);
  // Clicking the column sorted ascending turns it descending. Any other click, including on a
  // descending column, sorts ascending.
  connect(header_, &QHeaderView::sectionClicked, this, [this](int logical) {
    if (!sortingAllowed_) return;
    const bool same = model_->sortColumn() == logical;
    const Qt::SortOrder order =
        same && model_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortBy(model_->columns()[logical].field, order);
  });
  connect(header_, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
  connect(header_, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
}

Grid::~Grid() {
  // The table may already be gone (windows often destroy their tables before
  // their child widgets): never touch it here, just silence the listener.
  *self_ = nullptr;
}

// Columns

void Grid::setColumns(std::vector<GridColumn> columns) {
  model_->setColumns(std::move(columns));
  header_->setSortIndicatorShown(false);
  for (int c = 0; c < int(model_->columns().size()); ++c) {
    const GridColumn& col = model_->columns()[c];
    header_->setSectionHidden(c, !col.visible);
    // A width of 0 or less leaves the section at its current size.
    if (col.width > 0) header_->resizeSection(c, col.width);
  }
  updateSectionVisibility();
}

const std::vector<GridColumn>& Grid::columns() const { return model_->columns(); }

int Grid::columnIndex(const QString& field) const {
  const auto& cols = model_->columns();
  for (int c = 0; c < int(cols.size()); ++c)
    if (cols[c].field.compare(field, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

void Grid::setColumnVisible(const QString& field, bool visible) {
  const int c = columnIndex(field);
  if (c < 0) return;
  // The model's visible flag is kept in step with the header's hidden state.
  model_->columns()[c].visible = visible;
  header_->setSectionHidden(c, !visible);
  updateSectionVisibility();
  footer_->update();
}

bool Grid::isColumnVisible(const QString& field) const {
  const int c = columnIndex(field);
  return c >= 0 && !header_->isSectionHidden(c);
}

void Grid::setColumnWidth(const QString& field, int width) {
  const int c = columnIndex(field);
  if (c >= 0) header_->resizeSection(c, std::max(0, width));
}

int Grid::columnWidth(const QString& field) const {
  const int c = columnIndex(field);
  return c >= 0 ? header_->sectionSize(c) : 0;
}

void Grid::setColumnOffered(const QString& field, bool offered) {
  const int c = columnIndex(field);
  if (c >= 0) model_->columns()[c].offered = offered;
}

void Grid::setColumnCaption(const QString& field, const QString& caption) {
  const int c = columnIndex(field);
  if (c < 0) return;
  model_->columns()[c].caption = caption;
  emit model_->headerDataChanged(Qt::Horizontal, c, c);
}

// Visual order, as the user may have dragged sections, with hidden sections skipped; entries are
// logical indices.
std::vector<int> Grid::shownColumns() const {
  std::vector<int> out;
  for (int v = 0; v < header_->count(); ++v) {
    const int l = header_->logicalIndex(v);
    if (!header_->isSectionHidden(l)) out.push_back(l);
  }
  return out;
}

// Binding

void Grid::setTable(Table* table) {
  KORVENA_CHECK_THREAD(this);
  if (table == table_) return;
  disconnectTable();
  table_ = table;
  // A detached grid only remembers the table; attachTable connects it later.
  if (attached_) {
    connectTable();
    model_->setTable(table_);
  }
}

Table* Grid::table() const { return table_; }

void Grid::connectTable() {
  // A listener id of 0 or more means one is already registered, so repeated calls never add a
  // second.
  if (!table_ || listenerId_ >= 0) return;
  std::weak_ptr<Grid*> weak = self_;
  listenerId_ = table_->addListener([weak](Table::Change change, int row, int column) {
    if (auto grid = weak.lock(); grid && *grid) (*grid)->onTableChanged(int(change), row, column);
  });
}

void Grid::disconnectTable() {
  if (table_ && listenerId_ >= 0) table_->removeListener(listenerId_);
  listenerId_ = -1;
}

void Grid::detachTable() {
  if (!attached_) return;
  attached_ = false;
  disconnectTable();
  // The model drops the table while detached, but table_ is kept for attachTable.
  model_->setTable(nullptr);
}

void Grid::attachTable() {
  KORVENA_CHECK_THREAD(this);
  if (attached_) return;
  attached_ = true;
  connectTable();
  model_->setTable(table_);
}

bool Grid::isAttached() const { return attached_; }

void Grid::beginUpdate() {
  // Calls nest; only the outermost call stops painting.
  if (updateDepth_++ == 0) view_->setUpdatesEnabled(false);
}

void Grid::endUpdate() {
  // An endUpdate without a matching beginUpdate is ignored.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  // Changes held back while frozen are replayed as one full refresh, whatever their kind.
  if (dirty_) {
    dirty_ = false;
    refresh();
  }
  view_->setUpdatesEnabled(true);
  footer_->update();
}

void Grid::refresh() { model_->refresh(); }

void Grid::onTableChanged(int change, int row, int column) {
  // Tables bound to a grid change on the user interface thread only.
  KORVENA_CHECK_THREAD(this);
  if (!attached_) return;
  const auto kind = Table::Change(change);
  // While frozen, cursor moves are dropped and any other change marks the grid dirty. Example:
  // beginUpdate, three value changes, endUpdate leads to one refresh.
  if (updateDepth_ > 0) {
    if (kind != Table::Change::Cursor) dirty_ = true;
    return;
  }
  switch (kind) {
    case Table::Change::Reset:
      refresh();
      break;
    case Table::Change::Value:
      model_->valueChanged(row);
      footer_->update();
      break;
    case Table::Change::Cursor:
      // The move is skipped when the grid itself moved the table. It is also skipped when the row
      // has no view row, for instance when filtered out, and then the view's current index stays.
      if (!syncingCursor_) {
        const int vr = model_->viewRow(row);
        if (vr >= 0) {
          syncingCursor_ = true;
          const QModelIndex cur = view_->currentIndex();
          // The view keeps its current column, or column 0 when there is none.
          view_->setCurrentIndex(model_->index(vr, cur.isValid() ? cur.column() : 0));
          syncingCursor_ = false;
        }
      }
      break;
  }
}

// Keeps the table's cursor row current after the rows were rebuilt.
void Grid::restoreCurrent() {
  // With no table, a detached grid or an inactive table, rec is -1. Any record with no view row
  // ends in currentRowChanged(-1).
  const int rec = (table_ && attached_ && table_->active()) ? table_->recNo() : -1;
  const int vr = model_->viewRow(rec);
  if (vr < 0) {
    emit currentRowChanged(-1);
    return;
  }
  const std::vector<int> shown = shownColumns();
  // The guard stops the view's move from sending the table back to the row it came from.
  syncingCursor_ = true;
  view_->setCurrentIndex(model_->index(vr, shown.empty() ? 0 : shown.front()));
  syncingCursor_ = false;
}

void Grid::onCurrentChanged(int viewRow) {
  const int tr = model_->tableRow(viewRow);
  // When the grid follows the table's cursor, the cursor is already there.
  if (!syncingCursor_ && tr >= 0 && table_ && attached_) {
    syncingCursor_ = true;
    table_->moveTo(tr);
    syncingCursor_ = false;
  }
  emit currentRowChanged(tr);
}

// Footer

void Grid::setFooter(std::vector<FooterItem> items, FooterRows rows) {
  model_->setFooter(std::move(items), rows);
  footer_->update();
}

void Grid::setFooterVisible(bool visible) { footer_->setVisible(visible); }

bool Grid::isFooterVisible() const { return !footer_->isHidden(); }

QString Grid::footerText(const QString& field) const { return model_->footerText(columnIndex(field)); }

double Grid::footerValue(const QString& field) const { return model_->footerValue(columnIndex(field)); }

// Looks

void Grid::setRowHeight(int pixels) { view_->verticalHeader()->setDefaultSectionSize(std::max(1, pixels)); }

int Grid::rowHeight() const { return view_->verticalHeader()->defaultSectionSize(); }

void Grid::setHeaderHeight(int pixels) { header_->setFixedSectionHeight(pixels); }

void Grid::setHeaderVisible(bool visible) { header_->setVisible(visible); }

void Grid::setRowIndicatorVisible(bool visible) { view_->verticalHeader()->setVisible(visible); }

void Grid::setPixelScrolling(bool on) {
  view_->setVerticalScrollMode(on ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem);
}

void Grid::setGridLineColor(const QColor& color) {
  auto* style = new GridLineStyle(color);
  // Parented to the view, the style is deleted with it.
  style->setParent(view_);
  view_->setStyle(style);
}

// Layout

bool Grid::keptWhole(int column) const { return korvena::keptWhole(model_->columns()[column], table_); }

int Grid::naturalWidth(int column) const {
  // The widest of caption, contents and footer, so no part of the column is cut.
  return std::max({header_->sectionSizeHint(column), view_->contentWidth(column), footerWidth(column)});
}

// The footer cell's text with its frame and padding; 0 without a footer text.
int Grid::footerWidth(int column) const {
  if (footer_->isHidden()) return 0;
  const QString text = model_->footerText(column);
  return text.isEmpty() ? 0 : footer_->fontMetrics().horizontalAdvance(text) + 12;
}

int Grid::naturalWidth(const QString& field) const {
  const int c = columnIndex(field);
  return c < 0 ? 0 : naturalWidth(c);
}

// Shares the width among shown columns by weight. A column whose share falls short of its need is
// fixed at that need, and the rest share again. Example: width 630 leaves room 600, and weights
// 1,1,1 give a unit of 200. A kept-whole column needing 300 is fixed, so room is 300 and sum 2,
// giving unit 150. Two columns whose captions need 80 then get 150 each.
void Grid::applyWeights() {
  const auto& cols = model_->columns();
  const int n = int(cols.size());
  int total = 0;
  for (int c = 0; c < n; ++c)
    if (!header_->isSectionHidden(c)) total += std::max(0, cols[c].weight);
  if (total <= 0) return;
  // Columns whose share is too small take what they need out of the room, one
  // round at a time, until every share fits: whole columns their natural
  // width, the others their caption's (when the room holds every caption).
  const int width = this->width() - 30;
  std::vector<int> fixed;
  int sum = 0, room = 0;
  // The first pass also fixes non-whole columns at their caption width. If that overdraws the
  // room, the second pass fixes only whole columns and the rest share what is left, possibly
  // nothing.
  for (const bool captions : {true, false}) {
    fixed.assign(n, -1);
    sum = total;
    room = width;
    for (bool changed = true; changed;) {
      changed = false;
      // Integer division: the room % sum leftover pixels stay unused.
      const int unit = sum > 0 ? std::max(0, room / sum) : 0;
      for (int c = 0; c < n; ++c) {
        if (header_->isSectionHidden(c) || fixed[c] >= 0 || cols[c].weight <= 0) continue;
        const bool whole = keptWhole(c);
        if (!whole && !captions) continue;
        const int need = whole ? naturalWidth(c) : header_->sectionSizeHint(c);
        if (cols[c].weight * unit >= need) continue;
        fixed[c] = need;
        room -= need;
        sum -= cols[c].weight;
        changed = true;
      }
    }
    if (room >= 0) break;
  }
  // Shown columns with weight 0 or less, never fixed, end at width 0.
  const int unit = sum > 0 ? std::max(0, room / sum) : 0;
  for (int c = 0; c < n; ++c)
    if (!header_->isSectionHidden(c))
      header_->resizeSection(c, fixed[c] >= 0 ? fixed[c] : std::max(0, cols[c].weight) * unit);
}

void Grid::setWeightsOnResize(bool on) {
  weightsOnResize_ = on;
  if (on) applyWeights();
}

// fitWidths_ records each shown column's best-fit width, widened to its footer text, as the base
// fitColumnsToWidth scales from. Hidden columns keep 0 and are skipped there.
void Grid::bestFit() {
  view_->resizeColumnsToContents();
  fitWidths_.assign(header_->count(), 0);
  for (int c = 0; c < header_->count(); ++c) {
    if (header_->isSectionHidden(c)) continue;
    if (footerWidth(c) > header_->sectionSize(c)) header_->resizeSection(c, footerWidth(c));
    fitWidths_[c] = header_->sectionSize(c);
  }
  if (fitToWidth_) fitColumnsToWidth();
}

void Grid::setFitToWidth(bool on) {
  fitToWidth_ = on;
  if (on) fitColumnsToWidth();
}

void Grid::fitColumnsToWidth() {
  // Before bestFit has run, fitWidths_ is empty, the total stays 0 and nothing is resized.
  const int n = std::min<int>(header_->count(), int(fitWidths_.size()));
  std::int64_t total = 0;
  int last = -1;
  for (int c = 0; c < n; ++c)
    if (!header_->isSectionHidden(c) && fitWidths_[c] > 0) total += fitWidths_[c], last = c;
  const int room = columnRoom(*this);
  if (total <= 0) return;
  // Example: best fits 100 and 300 with caption hints 60 and 100, and room 350. Spare is 40 and
  // 200, over is 50, and each column gives up ceil(spare * 50 / 240), which is 9 and 42, for
  // widths 91 and 258. Kept-whole columns have no spare.
  if (total >= room) {
    // Too wide: the text columns give up what they show beyond their caption,
    // each in proportion to that, when so the columns fit the width; else the
    // best-fit widths stay and the grid scrolls sideways.
    std::vector<std::int64_t> spare(n, 0);
    std::int64_t spareSum = 0;
    for (int c = 0; c < n; ++c) {
      if (header_->isSectionHidden(c) || fitWidths_[c] <= 0 || keptWhole(c)) continue;
      spare[c] = std::max(0, fitWidths_[c] - header_->sectionSizeHint(c));
      spareSum += spare[c];
    }
    const std::int64_t over = total - room;
    for (int c = 0; c < n; ++c) {
      if (header_->isSectionHidden(c) || fitWidths_[c] <= 0) continue;
      std::int64_t w = fitWidths_[c];
      // Rounding up may cut a few pixels more than `over`; min keeps each cut within the column's
      // spare.
      if (over <= spareSum && spare[c] > 0) w -= std::min(spare[c], (spare[c] * over + spareSum - 1) / spareSum);
      header_->resizeSection(c, int(w));
    }
    return;
  }
  int used = 0;
  for (int c = 0; c < n; ++c) {
    if (header_->isSectionHidden(c) || fitWidths_[c] <= 0) continue;
    // The last shown column takes the rounding remainder. Example: best fits 100 and 300 with room
    // 800 give 200, then 800 - 200 = 600.
    const int w = c == last ? room - used : int(fitWidths_[c] * room / total);
    header_->resizeSection(c, w);
    used += w;
  }
}

void Grid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // When both are on, the weights run first and the fit-to-width result is the one that stays.
  if (weightsOnResize_) applyWeights();
  if (fitToWidth_) fitColumnsToWidth();
  emit resized();
}

void Grid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The number separators follow the widget's locale whenever it changes.
  if (event->type() == QEvent::LocaleChange) model_->setSeparators(separatorsOf(locale()), locale());
}

// Filters

void Grid::setColumnFilter(const QString& field, const QString& text) {
  const int c = columnIndex(field);
  if (c < 0) return;
  model_->setFilter(c, text);
  header_->viewport()->update();
}

void Grid::clearColumnFilter(const QString& field) {
  model_->clearFilter(columnIndex(field));
  header_->viewport()->update();
}

void Grid::clearFilters() {
  model_->clearFilters();
  header_->viewport()->update();
}

bool Grid::hasColumnFilter(const QString& field) const { return model_->filters().count(columnIndex(field)) > 0; }

void Grid::setFilterButtonsVisible(bool visible) { header_->setFilterButtonsVisible(visible); }

QStringList Grid::filterValues(const QString& field) const {
  const int c = columnIndex(field);
  return c < 0 ? QStringList() : model_->distinctTexts(c);
}

void Grid::showFilterPopup(int column, const QPoint& globalPos) {
  const QString field = model_->columns()[column].field;
  const QStringList values = model_->distinctTexts(column);
  QStringList shown;
  shown.reserve(values.size() + 1);
  // Row 0 of the popup is "(Tümü)", so row i > 0 maps to values[i - 1]. An empty value shown as
  // "(Boş)" still filters by the empty text.
  shown << QStringLiteral("(Tümü)");
  for (const QString& v : values) shown << (v.isEmpty() ? QStringLiteral("(Boş)") : v);

  // As a Qt::Popup it closes on a click outside, and WA_DeleteOnClose frees it then or after a
  // choice.
  auto* popup = new QFrame(this, Qt::Popup);
  popup->setObjectName(QStringLiteral("gridFilterPopup"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(1, 1, 1, 1);
  auto* list = new QListView(popup);
  list->setObjectName(QStringLiteral("gridFilterList"));
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setModel(new QStringListModel(shown, list));
  layout->addWidget(list);
  connect(list, &QListView::clicked, popup, [this, popup, field, values](const QModelIndex& index) {
    if (index.row() == 0)
      clearColumnFilter(field);
    else
      setColumnFilter(field, values[index.row() - 1]);
    popup->close();
  });
  const int rowH = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : fontMetrics().height() + 4;
  // The width is at least 180 or the column's width. The height grows with the rows up to 320, for
  // instance 10 rows of 20 px give min(320, 208) = 208.
  popup->resize(std::max(180, header_->sectionSize(column)), std::min(320, int(shown.size()) * rowH + 8));
  popup->move(globalPos);
  popup->show();
  list->setFocus();
}

// Sorting and grouping

void Grid::setSortingAllowed(bool allowed) {
  sortingAllowed_ = allowed;
  // Turning sorting off also removes any current sort.
  if (!allowed) sortBy(QString());
}

void Grid::sortBy(const QString& field, Qt::SortOrder order) {
  // An empty or unknown field gives -1, which unsorts and hides the indicator.
  const int c = field.isEmpty() ? -1 : columnIndex(field);
  model_->setSort(c, order);
  header_->setSortIndicatorShown(c >= 0);
  header_->setSortIndicator(c, order);
}

void Grid::setGroupColumn(const QString& field) {
  model_->setGroupColumn(field.isEmpty() ? -1 : columnIndex(field));
}

QString Grid::groupColumn() const {
  const int c = model_->groupColumn();
  return c >= 0 ? model_->columns()[c].field : QString();
}

void Grid::setUserGrouping(bool allowed) { userGrouping_ = allowed; }

void Grid::expandAll() { model_->setAllExpanded(true); }

void Grid::collapseAll() { model_->setAllExpanded(false); }

int Grid::groupCount() const { return int(model_->groups().size()); }

std::vector<int> Grid::groupRowCounts() const {
  std::vector<int> out;
  for (const auto& g : model_->groups()) out.push_back(int(g.rows.size()));
  return out;
}

// Rows

int Grid::currentTableRow() const {
  const QModelIndex cur = view_->currentIndex();
  return cur.isValid() ? model_->tableRow(cur.row()) : -1;
}

QString Grid::currentField() const {
  const QModelIndex cur = view_->currentIndex();
  return cur.isValid() ? model_->columns()[cur.column()].field : QString();
}

void Grid::setCurrentTableRow(int row) {
  const int vr = model_->viewRow(row);
  if (vr < 0) return;
  const QModelIndex cur = view_->currentIndex();
  const std::vector<int> shown = shownColumns();
  // The current column is kept; without one, the first column in visual order is used.
  const int col = cur.isValid() ? cur.column() : (shown.empty() ? 0 : shown.front());
  view_->setCurrentIndex(model_->index(vr, col));
  view_->scrollTo(model_->index(vr, col));
}

int Grid::shownRowCount() const { return model_->rowCount(); }

int Grid::tableRowAt(int viewRow) const { return model_->tableRow(viewRow); }

QString Grid::cellText(int tableRow, int column) const { return model_->cellText(tableRow, column); }

void Grid::setEnterActivates(bool on) { view_->setEnterActivates(on); }

bool Grid::enterActivates() const { return view_->enterActivates(); }

// Menus

void Grid::setPopupMenu(QMenu* menu) { popupMenu_ = menu; }

void Grid::showContextMenu(const QPoint& pos) {
  const QModelIndex index = view_->indexAt(pos);
  // A right click on a row makes it current before the signal and the menu.
  if (index.isValid()) view_->setCurrentIndex(index);
  const QPoint global = view_->viewport()->mapToGlobal(pos);
  // The row is -1 when the click hit no cell.
  emit contextMenuRequested(index.isValid() ? model_->tableRow(index.row()) : -1, global);
  if (popupMenu_) popupMenu_->popup(global);
}

void Grid::showHeaderMenu(const QPoint& pos) {
  QMenu* menu = createHeaderMenu(header_->logicalIndexAt(pos), this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(header_->mapToGlobal(pos));
}

QMenu* Grid::createHeaderMenu(int column, QWidget* parent) {
  auto* menu = new QMenu(parent);
  const auto& cols = model_->columns();
  // Column -1, a click outside any section, gives only the whole-grid entries and the column
  // chooser.
  const bool valid = column >= 0 && column < int(cols.size());
  const QString field = valid ? cols[column].field : QString();
  if (valid)
    menu->addAction(QStringLiteral("En Uygun Genişlik"), this, [this, column] { view_->resizeColumnToContents(column); });
  menu->addAction(QStringLiteral("Tüm Sütunlar En Uygun Genişlik"), this, &Grid::bestFit);
  if (valid && sortingAllowed_) {
    menu->addSeparator();
    menu->addAction(QStringLiteral("Artan Sırala"), this, [this, field] { sortBy(field, Qt::AscendingOrder); });
    menu->addAction(QStringLiteral("Azalan Sırala"), this, [this, field] { sortBy(field, Qt::DescendingOrder); });
    // "Sıralamayı Kaldır" appears only while a sort is active.
    if (model_->sortColumn() >= 0) menu->addAction(QStringLiteral("Sıralamayı Kaldır"), this, [this] { sortBy({}); });
  }
  if (valid && hasColumnFilter(field))
    menu->addAction(QStringLiteral("Filtreyi Kaldır"), this, [this, field] { clearColumnFilter(field); });
  if (userGrouping_) {
    menu->addSeparator();
    if (valid)
      menu->addAction(QStringLiteral("Bu Sütuna Göre Grupla"), this, [this, field] { setGroupColumn(field); });
    if (model_->groupColumn() >= 0) {
      menu->addAction(QStringLiteral("Gruplamayı Kaldır"), this, [this] { setGroupColumn({}); });
      menu->addAction(QStringLiteral("Tümünü Aç"), this, &Grid::expandAll);
      menu->addAction(QStringLiteral("Tümünü Kapat"), this, &Grid::collapseAll);
    }
  }
  menu->addSeparator();
  QMenu* chooser = menu->addMenu(QStringLiteral("Sütun Seçimi"));
  chooser->setObjectName(QStringLiteral("columnChooser"));
  // Only offered columns are listed; each toggle shows or hides its column through
  // setColumnVisible.
  for (int c = 0; c < int(cols.size()); ++c) {
    if (!cols[c].offered) continue;
    QAction* a = chooser->addAction(cols[c].caption.isEmpty() ? cols[c].field : cols[c].caption);
    a->setCheckable(true);
    a->setChecked(!header_->isSectionHidden(c));
    a->setData(cols[c].field);
    const QString f = cols[c].field;
    connect(a, &QAction::toggled, this, [this, f](bool on) { setColumnVisible(f, on); });
  }
  return menu;
}

void Grid::updateSectionVisibility() {
  // Group header rows span from the first shown column; refresh them when
  // visibility changes.
  view_->clearSpans();
  if (model_->groupColumn() < 0) return;
  const std::vector<int> shown = shownColumns();
  if (shown.empty()) return;
  const int first = shown.front();
  // A group header spans from the first shown column to the end. Example: with 6 columns and
  // column 1 shown first, the span covers 5 columns.
  const int span = model_->columnCount() - first;
  if (span > 1)
    for (int r = 0; r < model_->rowCount(); ++r)
      if (model_->rowKind(r) == GridModel::GroupHeaderRow) view_->setSpan(r, first, 1, span);
}

QTableView* Grid::view() const { return view_; }

std::vector<GridColumn> gridColumns(std::span<const ColumnDef> table, int musteriTipi) {
  // musteriTipi 1..31 selects bit 1 << musteriTipi, and any other value gives 0. Example:
  // musteriTipi 3 gives mask 8.
  const unsigned type = musteriTipi > 0 && musteriTipi < 32 ? 1u << musteriTipi : 0u;
  std::vector<GridColumn> list;
  list.reserve(table.size());
  for (const ColumnDef& d : table) {
    GridColumn c;
    c.field = QString::fromLatin1(d.field);
    c.caption = QString::fromUtf8(d.caption);
    // Layout-dependent columns start visible; the view's layout rule corrects them.
    c.visible = d.shown == Shown::Yes || d.shown == Shown::Fixed || d.shown == Shown::WideOnly ||
                d.shown == Shown::NarrowOnly;
    // Fixed, WideOnly and NarrowOnly columns start visible but are never offered in the column
    // chooser.
    c.offered = d.shown == Shown::Yes || d.shown == Shown::Hidden;
    // A non-zero shownFor decides both flags by the type's bit, so with type 0 such a column is
    // hidden and not offered. A hiddenFor bit, applied after, always wins.
    if (d.shownFor) c.visible = c.offered = (d.shownFor & type) != 0;
    if (d.hiddenFor & type) c.visible = c.offered = false;
    c.weight = d.weight;
    c.kind = d.kind;
    c.width = d.width;
    c.multiLine = d.multiLine;
    list.push_back(std::move(c));
  }
  return list;
}

}  // namespace korvena
