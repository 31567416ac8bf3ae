/*
 * Provides the widgets that display a GridModel: a table view, a horizontal header, a
 * row-indicator header, a footer strip and an item delegate, each reading row kinds, cell values
 * and footer texts from the same model. The view adds incremental search over one column, toggles
 * check cells by click, space or Enter through a checkRequested signal rather than editing the
 * model, and expands or collapses groups by clicks on group header rows. The header wraps or
 * replaces captions that do not fit and draws filter buttons that report clicks by signal; the
 * footer lines its summaries up under the header's sections. An application-wide press watcher
 * lets the view ignore double-clicks whose first press went to another window.
 */
#include "client/controls/grid_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QIcon>
#include <QStyle>
#include <QStyleOption>

#include "client/controls/cell_icons.h"
#include "client/controls/grid_model.h"
#include "protocol/table.h"

namespace korvena {

namespace {

// Case folding for incremental search: every dotted and dotless i is the same
// letter, so "ISTANBUL", "İstanbul" and "istanbul" all match.
QString fold(QString s) {
  // Dotted and dotless forms are replaced before toLower(), so all of them and plain 'i' compare
  // equal whatever toLower() makes of them.
  for (QChar& c : s) {
    const char16_t u = c.unicode();
    if (u == u'I' || u == u'İ' || u == u'ı') c = QLatin1Char('i');
  }
  return s.toLower();
}

// Width of the strip at the left of a group header row that holds the triangle; a press inside it
// toggles the group, a double-click outside it does.
constexpr int kGroupIndicatorWidth = 20;

// `down` draws a triangle about 8 px wide pointing down (an expanded group); otherwise it points
// right (a collapsed group, or the current-row marker).
void drawTriangle(QPainter* p, const QRect& box, bool down, const QColor& color) {
  const QPointF c = QRectF(box).center();
  QPolygonF tri;
  if (down)
    tri << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2) << QPointF(c.x(), c.y() + 3);
  else
    tri << QPointF(c.x() - 2, c.y() - 4) << QPointF(c.x() + 3, c.y()) << QPointF(c.x() - 2, c.y() + 4);
  // Saved and restored so that antialiasing, pen and brush do not leak into the caller's painting.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  p->setBrush(color);
  p->drawPolygon(tri);
  p->restore();
}

// The latest mouse press of the whole application: its window and time. A
// double-click whose first press went to another window (a dialog button that
// closed under the mouse) belongs to that window, not to a grid under it.
class PressWatcher : public QObject {
 public:
  static PressWatcher& instance() {
    // Created once on first use, parented to the application so it lives as long as it does, and
    // installed as an application-wide filter so it sees every press before its target.
    static PressWatcher* watcher = [] {
      auto* w = new PressWatcher(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(w);
      return w;
    }();
    return *watcher;
  }

  // Whether the press that began the double-click `event` on `target` landed
  // in another window.
  bool startedElsewhere(const QWidget* target, const QMouseEvent* event) const {
    // Without a recorded press, or when the last press is older than the double-click interval,
    // the double-click is not treated as begun elsewhere.
    if (!known_ || event->timestamp() - time_ > quint64(QApplication::doubleClickInterval())) return false;
    // A window destroyed since the press leaves the QPointer null, and that also counts as another
    // window.
    return window_.isNull() || window_ != target->window();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every press on any widget records that widget's top-level window.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
      window_ = static_cast<QWidget*>(watched)->window();
      time_ = static_cast<QMouseEvent*>(event)->timestamp();
      known_ = true;
    }
    // Returns false so every press still reaches its target.
    return false;
  }

 private:
  using QObject::QObject;
  QPointer<QWidget> window_;
  quint64 time_ = 0;
  bool known_ = false;
};

}  // namespace

// GridView

GridView::GridView(GridModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  // The watcher is set up with the first view, and only when an application object exists, since
  // instance() installs itself on that object.
  if (QCoreApplication::instance()) PressWatcher::instance();
}

int GridView::firstVisibleColumn() const {
  // Walks the columns in visual order and returns the logical index of the first one not hidden,
  // or -1.
  for (int v = 0; v < horizontalHeader()->count(); ++v) {
    const int l = horizontalHeader()->logicalIndex(v);
    if (!isColumnHidden(l)) return l;
  }
  return -1;
}

bool GridView::isCheckCell(const QModelIndex& index) const {
  // Group header and footer rows never count as check cells.
  if (!index.isValid() || model_->rowKind(index.row()) != GridModel::DataRow) return false;
  return model_->columns()[index.column()].kind == CellKind::Check;
}

void GridView::keyboardSearch(const QString& text) {
  const int n = model_->rowCount();
  if (n == 0 || text.isEmpty()) return;
  const QModelIndex cur = currentIndex();
  // Search runs in the current column, or in the first visible column when there is no current
  // cell.
  const int col = cur.isValid() ? cur.column() : firstVisibleColumn();
  if (col < 0) return;
  // Typed characters accumulate: with "an" already matched and "k" typed, rows are searched for
  // text starting with "ank".
  const QString candidate = search_ + text;
  const QString needle = fold(candidate);
  // The scan starts at the current row itself and wraps: with 10 rows and row 7 current it tries
  // 7, 8, 9, 0 through 6, so a row that still matches the longer text stays current.
  const int start = cur.isValid() ? cur.row() : 0;
  for (int i = 0; i < n; ++i) {
    const int r = (start + i) % n;
    const int tr = model_->tableRow(r);
    // Group rows have no table row and are skipped.
    if (tr < 0) continue;
    if (fold(model_->cellText(tr, col)).startsWith(needle)) {
      // searching_ keeps currentChanged() from clearing the search text while this move is made.
      searching_ = true;
      setCurrentIndex(model_->index(r, col));
      scrollTo(model_->index(r, col));
      searching_ = false;
      // The search text grows only when a row matched it.
      search_ = candidate;
      return;
    }
  }
  // No row matches the longer text: the character is not taken.
}

void GridView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape with pending search text only clears it and is consumed; otherwise it goes on to
      // the default handling.
      if (!search_.isEmpty()) {
        search_.clear();
        event->accept();
        return;
      }
      break;
    case Qt::Key_Backspace:
      // Backspace shortens the search text without moving the current row.
      if (!search_.isEmpty()) {
        search_.chop(1);
        event->accept();
        return;
      }
      break;
    case Qt::Key_Space:
      // Space toggles a check cell only while no search text is pending; otherwise it goes to the
      // default handling, where it can become part of the search.
      if (search_.isEmpty() && isCheckCell(currentIndex())) {
        emit checkRequested(currentIndex());
        event->accept();
        return;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter activates only when enterActivates_ is set and the current row is a data row.
      if (enterActivates_ && currentIndex().isValid() && model_->rowKind(currentIndex().row()) == GridModel::DataRow) {
        activate(currentIndex());
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QTableView::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first, so the press has moved the current cell before the press is
  // recorded.
  QTableView::mousePressEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  // A persistent index becomes invalid if the model resets between press and release, which
  // cancels the toggle.
  checkPress_ = (event->button() == Qt::LeftButton && isCheckCell(index)) ? QPersistentModelIndex(index)
                                                                           : QPersistentModelIndex();
  // A press inside the triangle strip of a group header row toggles the group at once;
  // toggleGroup() resets the model.
  if (event->button() == Qt::LeftButton && index.isValid() &&
      model_->rowKind(index.row()) == GridModel::GroupHeaderRow &&
      event->position().x() < visualRect(index).left() + kGroupIndicatorWidth)
    model_->toggleGroup(index.row());
}

// A click (press and release on the same check-box cell) toggles it.
void GridView::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // Decided before the base release handler runs, and checkPress_ is cleared for every release.
  const bool toggle = event->button() == Qt::LeftButton && checkPress_.isValid() && index == checkPress_;
  checkPress_ = QPersistentModelIndex();
  QTableView::mouseReleaseEvent(event);
  if (!toggle) return;
  // Recorded so that the double-click which may follow this click does not toggle the same cell
  // again.
  clickToggled_ = index;
  clickToggledAt_ = event->timestamp();
  emit checkRequested(index);
}

void GridView::activate(const QModelIndex& index) {
  // Check cells are toggled; every other cell reports the activation through dataRowDoubleClicked,
  // for Enter as well as double-click.
  if (isCheckCell(index))
    emit checkRequested(index);
  else
    emit dataRowDoubleClicked(index);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The double-click is consumed with no further handling.
  if (PressWatcher::instance().startedElsewhere(this, event)) {
    event->accept();
    return;
  }
  // The click that began this double-click toggled the cell already: one
  // double-click is one toggle.
  const bool toggledByItsClick = clickToggled_.isValid() && index == clickToggled_ &&
                                 event->timestamp() - clickToggledAt_ <= quint64(QApplication::doubleClickInterval());
  // Cleared whatever the outcome, so the recorded click counts for one double-click at most.
  clickToggled_ = QPersistentModelIndex();
  QTableView::mouseDoubleClickEvent(event);
  // Cleared so that the release ending the double-click never counts as a toggling click.
  checkPress_ = QPersistentModelIndex();
  if (event->button() != Qt::LeftButton || !index.isValid()) return;
  switch (model_->rowKind(index.row())) {
    case GridModel::GroupHeaderRow:
      // Inside the strip the press has toggled the group already, so only a double-click outside
      // it toggles here.
      if (event->position().x() >= visualRect(index).left() + kGroupIndicatorWidth) model_->toggleGroup(index.row());
      return;
    case GridModel::GroupFooterRow:
      return;
    case GridModel::DataRow:
      // A check cell whose click already toggled it is left alone; every other data cell is
      // activated.
      if (!(toggledByItsClick && isCheckCell(index))) activate(index);
      return;
  }
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Any move not made by keyboardSearch() drops the search text.
  if (!searching_) search_.clear();
  // The row indicator is repainted so its marker follows the current row.
  if (verticalHeader()->isVisible()) verticalHeader()->viewport()->update();
}

// GridHeader

GridHeader::GridHeader(GridModel* model, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), model_(model) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSortIndicatorShown(false);
  setSortIndicatorClearable(true);
}

void GridHeader::setFilterButtonsVisible(bool visible) {
  filterButtons_ = visible;
  viewport()->update();
}

// The height is applied through sizeHint(); updateGeometry() makes the layout ask for it again.
void GridHeader::setFixedSectionHeight(int pixels) {
  height_ = pixels;
  updateGeometry();
}

QSize GridHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(height_);
  return s;
}

bool GridHeader::hasFilterButton(int logical) const {
  // A button needs the header's flag, a column inside the model and a filterable column; the cell
  // kind decides the rest.
  if (!filterButtons_ || logical < 0 || logical >= int(model_->columns().size())) return false;
  const GridColumn& c = model_->columns()[logical];
  if (!c.filterable) return false;
  switch (c.kind) {
    case CellKind::Image:
    case CellKind::Button:
      return false;
    case CellKind::Custom:
      // A Custom column qualifies only with a text callback, since filters compare cell texts.
      return bool(c.text);
    default:
      return true;
  }
}

QRect GridHeader::filterButtonRect(int logical) const {
  if (!hasFilterButton(logical) || isSectionHidden(logical)) return {};
  const int w = sectionSize(logical);
  // Sections narrower than 28 px get no button; paintSection() uses the same threshold.
  if (w < 28) return {};
  const int x = sectionViewportPosition(logical);
  // A 16 x 16 box ending 2 px from the section's right edge, centred in height: a section at x 100
  // of width 80 in a 40 px header gives (162, 12, 16, 16).
  return QRect(x + w - 18, (height() - 16) / 2, 16, 16);
}

namespace {

// A caption split at the space that makes its longer line the shortest; empty
// for a caption without a space.
QStringList ikiSatir(const QString& caption, const QFontMetrics& fm) {
  // Tries each space as the break: "Unit net price" gives "Unit" / "net price" and "Unit net" /
  // "price", and the pair whose wider line is narrower wins.
  QStringList best;
  int bestWidth = 0;
  for (int i = caption.indexOf(QLatin1Char(' ')); i > 0; i = caption.indexOf(QLatin1Char(' '), i + 1)) {
    const QString left = caption.left(i).trimmed(), right = caption.mid(i + 1).trimmed();
    const int w = std::max(fm.horizontalAdvance(left), fm.horizontalAdvance(right));
    // The strict comparison keeps the earliest break when two are equally wide.
    if (best.isEmpty() || w < bestWidth) best = QStringList{left, right}, bestWidth = w;
  }
  return best;
}

}  // namespace

QString GridHeader::caption(int logical) const {
  // Read through the model's header data, so an empty caption shows as the field name.
  return model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
}

// A caption too long for its section's width goes on two lines (the header
// is two lines high) when it has a space: so a narrow column shows its
// caption whole.
void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
  // The style leaves an empty clip behind when the painter had none: keep our own state.
  painter->save();
  // A caption of two lines of its own is drawn so too.
  const QString text = caption(logical);
  // Empty `lines` means the caption fits on one line and the base class paints it.
  QString lines;
  if (text.contains(QLatin1Char('\n')))
    lines = text;
  else if (rect.width() < oneLineWidth(logical))
    lines = ikiSatir(text, fontMetrics()).join(QLatin1Char('\n'));
  // The icon replaces the caption only when it is too narrow and has no two-line form, and only
  // for kinds captionIcon() has an icon for.
  const QPixmap icon = rect.width() < oneLineWidth(logical) && lines.isEmpty() ? captionIcon(logical) : QPixmap();
  if (!lines.isEmpty() || !icon.isNull()) {
    // A hand-built option carries the two lines or the icon and turns eliding off, which the base
    // paint would apply.
    QStyleOptionHeaderV2 opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logical);
    opt.rect = rect;
    opt.text = lines;
    if (!icon.isNull()) opt.icon = QIcon(icon);
    opt.textElideMode = Qt::ElideNone;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
  } else {
    QHeaderView::paintSection(painter, rect, logical);
  }
  painter->restore();
  // The funnel is drawn after the painter's state is restored, on top of the section.
  if (!hasFilterButton(logical) || rect.width() < 28) return;
  const QRect box(rect.right() - 17, rect.center().y() - 8, 16, 16);
  // The funnel is filled when the column has an active filter, outlined otherwise.
  const bool active = model_->filters().count(logical) > 0;
  QPolygonF funnel;
  funnel << QPointF(box.left() + 3, box.top() + 4) << QPointF(box.right() - 2, box.top() + 4)
         << QPointF(box.center().x() + 1.5, box.center().y() + 1) << QPointF(box.center().x() + 1.5, box.bottom() - 2)
         << QPointF(box.center().x() - 1.5, box.bottom() - 3.5) << QPointF(box.center().x() - 1.5, box.center().y() + 1);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QColor color = active ? QColor(0, 90, 200) : QColor(110, 110, 110);
  painter->setPen(QPen(color, 1));
  painter->setBrush(active ? QBrush(color) : Qt::NoBrush);
  painter->drawPolygon(funnel);
  painter->restore();
}

int GridHeader::oneLineWidth(int logical) const {
  // The base one-line width plus 18 px for the filter button when the column has one.
  QSize s = QHeaderView::sectionSizeFromContents(logical);
  if (hasFilterButton(logical)) s.rwidth() += 18;
  return s.width();
}

// An icon column's own icon, shown instead of a caption its width cannot hold
// (the caption is the tooltip); none for other columns.
QPixmap GridHeader::captionIcon(int logical) const {
  if (logical < 0 || logical >= int(model_->columns().size())) return {};
  switch (model_->columns()[logical].kind) {
    case CellKind::Status:
      // A Status column's caption icon is durumIcon() for value 1.
      return durumIcon(1, 16);
    case CellKind::Picture:
      return pictureIcon(16);
    case CellKind::YesNo:
      return yesNoIcon(true, 16, model_->columns()[logical].yesMark);
    default:
      return {};
  }
}

// The narrower of the caption on one line and on two; for an icon column,
// its icon.
QSize GridHeader::sectionSizeFromContents(int logical) const {
  QSize s = QHeaderView::sectionSizeFromContents(logical);
  if (hasFilterButton(logical)) s.rwidth() += 18;
  const QString text = caption(logical);
  if (!captionIcon(logical).isNull()) {
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // Icon columns are held to the icon plus margins: with a margin of 4 that is 16 + 16 = 32 px,
    // or 50 px with a filter button, unless the caption needs less.
    s.setWidth(std::min(s.width(), 16 + 4 * margin + (hasFilterButton(logical) ? 18 : 0)));
    return s;
  }
  if (text.contains(QLatin1Char('\n'))) return s;
  const QStringList lines = ikiSatir(text, fontMetrics());
  if (!lines.isEmpty()) {
    const int saved = fontMetrics().horizontalAdvance(text) -
                      std::max(fontMetrics().horizontalAdvance(lines[0]), fontMetrics().horizontalAdvance(lines[1]));
    if (saved > 0) s.rwidth() -= saved;
  }
  return s;
}

void GridHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
    // A press on a filter button reports the column and the global point under the section's left
    // edge at the header's bottom, instead of the base handling.
    if (logical >= 0 && filterButtonRect(logical).contains(pos)) {
      // The matching release is consumed as well, so the base class never sees half a click on the
      // section.
      swallowRelease_ = true;
      event->accept();
      emit filterButtonClicked(logical, mapToGlobal(QPoint(sectionViewportPosition(logical), height())));
      return;
    }
  }
  QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (swallowRelease_) {
    swallowRelease_ = false;
    event->accept();
    return;
  }
  QHeaderView::mouseReleaseEvent(event);
}

// RowIndicator

RowIndicator::RowIndicator(QTableView* view) : QHeaderView(Qt::Vertical, view), view_(view) {
  setSectionsClickable(false);
  setHighlightSections(false);
}

QSize RowIndicator::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  // The indicator column is always 16 px wide.
  s.setWidth(16);
  return s;
}

void RowIndicator::paintSection(QPainter* painter, const QRect& rect, int logical) const {
  painter->fillRect(rect, palette().button());
  painter->setPen(palette().color(QPalette::Mid));
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  // The current row gets a right-pointing triangle in the text colour.
  if (view_->currentIndex().isValid() && view_->currentIndex().row() == logical)
    drawTriangle(painter, rect, false, palette().color(QPalette::Text));
}

// GridFooter

GridFooter::GridFooter(GridModel* model, QTableView* view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Tall enough for one line of text plus the 3 px insets and boxes drawn in paintEvent().
QSize GridFooter::sizeHint() const { return QSize(100, fontMetrics().height() + 14); }

void GridFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window().color().darker(104));
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(rect().topLeft(), rect().topRight());
  const QHeaderView* h = view_->horizontalHeader();
  // The view's viewport rectangle in this widget's coordinates, found by moving it by the offset
  // between the two widgets' geometries; this holds when both share a parent.
  const QRect vp = view_->viewport()->geometry().translated(view_->geometry().topLeft() - geometry().topLeft());
  // Clipped to the viewport's width, so columns scrolled out to the side draw nothing beyond it.
  p.setClipRect(QRect(vp.left(), 0, vp.width(), height()));
  // Sections are visited in logical order; sectionViewportPosition() places each under its column,
  // moved or scrolled.
  for (int l = 0; l < h->count(); ++l) {
    if (h->isSectionHidden(l)) continue;
    const int w = h->sectionSize(l);
    // Sections of 4 px or less are skipped, since the box is inset 1 px on each side.
    if (w <= 4) continue;
    const QString text = model_->footerText(l);
    if (text.isEmpty()) continue;
    const QRect cell(vp.left() + h->sectionViewportPosition(l) + 1, 3, w - 2, height() - 6);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().base());
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Text));
    const QRect textRect = cell.adjusted(4, 0, -4, 0);
    const Qt::Alignment align = (model_->alignment(l) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    // Text too long for its box is elided at the right.
    p.drawText(textRect, int(align), fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
  }
}

// GridDelegate

GridDelegate::GridDelegate(GridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

void GridDelegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  // Draws only the item background (selection, focus, hover): text, icon and check indicator are
  // removed so the cell's own content can be painted on top.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text.clear();
  opt.icon = QIcon();
  opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                    QStyleOptionViewItem::HasDecoration);
  const QWidget* w = opt.widget;
  QStyle* style = w ? w->style() : nullptr;
  // Without a widget there is no style to draw with, and no background is drawn.
  if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  const int col = index.column();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : nullptr;
  const auto kind = model_->rowKind(row);

  if (kind == GridModel::GroupHeaderRow) {
    const bool selected = option.state & QStyle::State_Selected;
    // A selected group header uses the highlight; otherwise a slightly darker window colour, with
    // a bold caption after the triangle strip.
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.window().color().darker(110));
    const int g = model_->groupOf(row);
    // A header row without a valid group draws its triangle collapsed.
    const bool expanded = g >= 0 && model_->groups()[g].expanded;
    const QColor fg = selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text);
    drawTriangle(painter, QRect(option.rect.left(), option.rect.top(), kGroupIndicatorWidth, option.rect.height()),
                 expanded, fg);
    QFont f = option.font;
    f.setBold(true);
    painter->save();
    painter->setFont(f);
    painter->setPen(fg);
    painter->drawText(option.rect.adjusted(kGroupIndicatorWidth + 2, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    return;
  }
  if (kind == GridModel::GroupFooterRow) {
    // Every footer row is shaded; a boxed cell is drawn only where there is summary text.
    painter->fillRect(option.rect, option.palette.window().color().darker(103));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
      painter->save();
      const QRect cell = option.rect.adjusted(1, 3, -2, -4);
      painter->setPen(option.palette.color(QPalette::Mid));
      painter->drawRect(cell);
      painter->setPen(option.palette.color(QPalette::Text));
      const Qt::Alignment align = (model_->alignment(col) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
      painter->drawText(cell.adjusted(4, 0, -4, 0), int(align), text);
      painter->restore();
    }
    return;
  }

  const GridColumn& c = model_->columns()[col];
  if (c.kind == CellKind::Text || c.kind == CellKind::Number) {
    QStyleOptionViewItem opt = option;
    // Multi-line Text and Number cells wrap; the standard delegate paints them.
    if (c.multiLine) opt.features |= QStyleOptionViewItem::WrapText;
    QStyledItemDelegate::paint(painter, opt, index);
    return;
  }

  paintBackground(painter, option, index);
  const int tr = model_->tableRow(row);
  const Value* v = model_->cellValue(tr, col);
  const Qt::Alignment align = model_->alignment(col);
  const QRect rect = option.rect;
  auto drawPixmap = [&](const QPixmap& pm) {
    if (pm.isNull()) return;
    painter->drawPixmap(QStyle::alignedRect(option.direction, align, pm.size(), rect.adjusted(2, 0, -2, 0)), pm);
  };
  // The icon is the row height minus 4, kept between 8 and 20: a 30 px row gives 20, 18 px gives
  // 14, 10 px gives 8.
  const int iconSize = std::max(8, std::min(20, rect.height() - 4));

  switch (c.kind) {
    case CellKind::Status:
      if (v && !isNull(*v)) drawPixmap(durumIcon(int(toInt(*v)), iconSize));
      break;
    case CellKind::YesNo:
      // Only the values 0 and 1 get an icon; any other value leaves the cell empty.
      if (v && !isNull(*v) && (toInt(*v) == 0 || toInt(*v) == 1)) drawPixmap(yesNoIcon(toInt(*v) == 1, iconSize, c.yesMark));
      break;
    case CellKind::Picture:
      if (v && !isNull(*v) && toInt(*v) == 1) drawPixmap(pictureIcon(iconSize));
      break;
    case CellKind::Check: {
      if (!style) break;
      QStyleOptionButton box;
      // Drawn as the style's check-box indicator, always enabled, on only for the value 1.
      box.state = QStyle::State_Enabled | ((v && toInt(*v) == 1) ? QStyle::State_On : QStyle::State_Off);
      const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                       style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
      box.rect = QStyle::alignedRect(option.direction, align, size, rect);
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
      break;
    }
    case CellKind::Image: {
      const QImage* img = model_->image(tr, col);
      if (!img || img->isNull()) break;
      const QRect area = rect.adjusted(2, 2, -2, -2);
      // Scaled to fit the inset area with its aspect ratio kept, and never enlarged beyond its own
      // size.
      const QSize size = img->size().scaled(area.size(), Qt::KeepAspectRatio).boundedTo(img->size());
      painter->save();
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawImage(QStyle::alignedRect(option.direction, align, size, area), *img);
      painter->restore();
      break;
    }
    case CellKind::Progress: {
      // A rounded track filled in the theme's colour, the percentage centred.
      const int maximum = std::max(1, c.maximum);
      const int value = std::clamp(v ? int(toInt(*v)) : 0, 0, maximum);
      const int h = std::min(22, rect.height() - 4);
      const QRectF track(rect.x() + 6.5, rect.y() + (rect.height() - h) / 2 + 0.5, rect.width() - 13, h);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(QPen(QColor(0x9d, 0x7c, 0xc4), 1));
      painter->setBrush(QColor(0xf4, 0xef, 0xfa));
      painter->drawRoundedRect(track, 4, 4);
      if (value > 0) {
        QRectF fill = track.adjusted(1, 1, -1, -1);
        fill.setWidth(fill.width() * value / maximum);
        QLinearGradient g(fill.topLeft(), fill.bottomLeft());
        g.setColorAt(0, QColor(0x9b, 0x6b, 0xd0));
        g.setColorAt(1, QColor(0x6a, 0x3d, 0xa8));
        painter->setPen(Qt::NoPen);
        painter->setBrush(g);
        painter->drawRoundedRect(fill, 3, 3);
      }
      // Integer percentage with the sign before the number.
      const QString text = QStringLiteral("%%1").arg(value * 100 / maximum);
      // White text once the bar is more than half full, dark text otherwise: value 50 of 200 gives
      // 100, not more than 200, so dark.
      painter->setPen(value * 2 > maximum ? QColor(Qt::white) : QColor(0x2b, 0x1a, 0x3a));
      painter->drawText(track, Qt::AlignCenter, text);
      painter->restore();
      break;
    }
    case CellKind::Button: {
      // Drawn like the theme's push buttons (a style sheet does not reach a
      // button that is only painted).
      const QString text = c.buttonText.isEmpty() ? c.caption : c.buttonText;
      // The text's width plus 36 px, capped at the cell width minus 10; the height is capped at 32
      // px and at the cell height minus 8.
      const int w = std::min(rect.width() - 10, option.fontMetrics.horizontalAdvance(text) + 36);
      const int h = std::min(rect.height() - 8, 32);
      const QRectF b(rect.x() + (rect.width() - w) / 2 + 0.5, rect.y() + (rect.height() - h) / 2 + 0.5, w, h);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      QLinearGradient g(b.topLeft(), b.bottomLeft());
      const bool enabled = option.state & QStyle::State_Enabled;
      g.setColorAt(0, QColor(0xff, 0xff, 0xff));
      g.setColorAt(1, QColor(0xe6, 0xdb, 0xf2));
      painter->setPen(QPen(enabled ? QColor(0x9d, 0x7c, 0xc4) : QColor(0xcf, 0xc4, 0xdc), 1));
      painter->setBrush(g);
      painter->drawRoundedRect(b, 4, 4);
      painter->setPen(enabled ? QColor(0x2b, 0x1a, 0x3a) : QColor(0x9a, 0x90, 0xa6));
      painter->drawText(b, Qt::AlignCenter, text);
      painter->restore();
      break;
    }
    case CellKind::Custom:
      // The column's paint callback gets the painter with the item's text colour and font set;
      // save and restore undo whatever the callback changes.
      if (c.paint && model_->table() && tr >= 0) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        painter->save();
        painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                : QPalette::Text));
        painter->setFont(opt.font);
        c.paint(*painter, rect, opt, *model_->table(), tr);
        painter->restore();
      }
      break;
    default:
      break;
  }
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Group rows ask for one line of height and no width, so they never widen a column.
  if (model_->rowKind(index.row()) != GridModel::DataRow) return QSize(0, option.fontMetrics.height() + 6);
  const GridColumn& c = model_->columns()[index.column()];
  switch (c.kind) {
    case CellKind::Status:
    case CellKind::YesNo:
    case CellKind::Picture:
    case CellKind::Check:
      return QSize(28, 24);
    case CellKind::Progress:
      return QSize(80, 22);
    case CellKind::Button:
      // Button text, or the caption when it is empty, plus 28 px.
      return QSize(option.fontMetrics.horizontalAdvance(c.buttonText.isEmpty() ? c.caption : c.buttonText) + 28, 26);
    case CellKind::Image: {
      const QImage* img = model_->image(model_->tableRow(index.row()), index.column());
      return img && !img->isNull() ? img->size() + QSize(4, 4) : QSize(40, 24);
    }
    case CellKind::Custom: {
      QString text = model_->cellText(model_->tableRow(index.row()), index.column());
      text.remove(QLatin1Char('\r'));
      // Carriage returns are removed so a CRLF line break counts once; the text's bounding box
      // inside a 4000 px square is padded by 24 x 6.
      const QRect r = option.fontMetrics.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::AlignTop, text);
      return r.size() + QSize(24, 6);
    }
    default:
      return QStyledItemDelegate::sizeHint(option, index);
  }
}

}  // namespace korvena
