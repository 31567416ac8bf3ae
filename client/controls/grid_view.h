// The widgets inside korvena::Grid: the table view with incremental search,
// the header with filter buttons, the row indicator, the footer and the cell
// delegate. Internal to the grid component.
#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

namespace korvena {

class GridModel;

class GridView : public QTableView {
  Q_OBJECT

 public:
  GridView(GridModel* model, QWidget* parent);

  // Incremental search on the current column: the typed text so far.
  QString searchText() const { return search_; }
  void clearSearch() { search_.clear(); }
  void keyboardSearch(const QString& text) override;

  // The width the content of a column needs (the rows the view measures).
  int contentWidth(int column) const { return sizeHintForColumn(column); }

  // Enter and Return on a data row act as a double-click on the current cell.
  void setEnterActivates(bool on) { enterActivates_ = on; }
  bool enterActivates() const { return enterActivates_; }

 signals:
  void dataRowDoubleClicked(const QModelIndex& index);
  void checkRequested(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  bool isCheckCell(const QModelIndex& index) const;
  int firstVisibleColumn() const;
  void activate(const QModelIndex& index);

  GridModel* model_;
  QString search_;
  bool searching_ = false;
  bool enterActivates_ = false;
  // A left press on a check-box cell, toggled by the release on the same cell.
  QPersistentModelIndex checkPress_;
  // The last toggle by a click, so that the double-click it starts toggles no more.
  QPersistentModelIndex clickToggled_;
  quint64 clickToggledAt_ = 0;
};

// Column headers: captions, sort indicator and a filter button at the right
// end of each filterable section. A section narrower than its caption shows
// the caption on two lines (split at a space), or, for an icon column, the
// column's icon with the caption as tooltip; the size hint is the narrowest
// of these, so that a caption is never cut where the room holds the hints.
class GridHeader : public QHeaderView {
  Q_OBJECT

 public:
  GridHeader(GridModel* model, QWidget* parent);

  void setFilterButtonsVisible(bool visible);
  bool filterButtonsVisible() const { return filterButtons_; }
  void setFixedSectionHeight(int pixels);
  // The filter button of a section in header coordinates; empty when none.
  QRect filterButtonRect(int logical) const;
  QSize sizeHint() const override;

 signals:
  void filterButtonClicked(int logical, const QPoint& globalPos);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
  QSize sectionSizeFromContents(int logical) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool hasFilterButton(int logical) const;
  QString caption(int logical) const;
  int oneLineWidth(int logical) const;  // the caption on one line, with the filter button
  QPixmap captionIcon(int logical) const;

  GridModel* model_;
  bool filterButtons_ = true;
  int height_ = 40;
  bool swallowRelease_ = false;
};

// A narrow vertical header that marks the current row with a triangle.
class RowIndicator : public QHeaderView {
 public:
  explicit RowIndicator(QTableView* view);
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

 private:
  QTableView* view_;
};

// The row of summaries under the grid, aligned with the header's sections.
class GridFooter : public QWidget {
 public:
  GridFooter(GridModel* model, QTableView* view, QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GridModel* model_;
  QTableView* view_;
};

// Paints a cell by its column's kind; group rows span the width.
class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(GridModel* model, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void paintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  GridModel* model_;
};

}  // namespace korvena
