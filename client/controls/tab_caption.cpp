#include "client/controls/tab_caption.h"

#include <algorithm>

#include <QFontInfo>

#include <QCursor>
#include <QIcon>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace korvena {

namespace {
constexpr int kMaxTitle = 100;
constexpr int kIconMargin = 6;
constexpr int kTextInset = 5;   // text rectangle, top and bottom
constexpr int kBadgeInsetX = 2;
constexpr int kBadgeOutsetY = 3;
constexpr int kSmallestTitlePixels = 7;
constexpr int kNarrowestFixedTab = 96;  // a fixed-size tab shrinks to this to fit the strip
}  // namespace

TabCaption parseTabCaption(const QString& caption) {
  TabCaption result;
  result.title = caption;
  const qsizetype p = caption.indexOf(QLatin1Char('='));
  if (p < 0) return result;
  result.title = caption.mid(p + 1, kMaxTitle);
  bool ok = false;
  const int count = caption.left(p).toInt(&ok);
  if (ok) result.count = count;
  return result;
}

TabBar::TabBar(QWidget* parent) : QTabBar(parent) {
  setElideMode(Qt::ElideNone);
  setUsesScrollButtons(true);
  setExpanding(false);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

void TabBar::setFixedTabSize(const QSize& size) {
  fixedTabSize_ = size;
  updateGeometry();
  // QTabBar caches its layout; a text change is the way to make it ask again.
  for (int i = 0; i < count(); ++i) setTabText(i, tabText(i));
  update();
}

void TabBar::setTextColors(const QColor& normal, const QColor& hot, const QColor& selected) {
  normal_ = normal;
  hot_ = hot;
  selected_ = selected;
  update();
}

QColor TabBar::textColor(bool selected, bool hot) const {
  const QColor& chosen = selected ? selected_ : (hot ? hot_ : normal_);
  return chosen.isValid() ? chosen : palette().color(QPalette::ButtonText);
}

QSize TabBar::tabSizeHint(int index) const {
  if (fixedTabSize_.isValid()) {
    // Narrower when the strip cannot show every tab at the fixed width.
    QSize size = fixedTabSize_;
    if (parentWidget() && count() > 0) {
      const int share = (parentWidget()->width() - 4) / count();
      size.setWidth(std::clamp(share, std::min(kNarrowestFixedTab, size.width()), size.width()));
    }
    return size;
  }
  const TabCaption c = parseTabCaption(tabText(index));
  const QFontMetrics fm = fontMetrics();
  int width = fm.horizontalAdvance(c.title) + 2 * kIconMargin + 8;
  // The title is centred between two badge columns (see layoutOf).
  if (!tabIcon(index).isNull()) width += iconSize().width() + kIconMargin;
  if (c.count > 0) width += 2 * (fm.horizontalAdvance(QStringLiteral("(%1)").arg(c.count)) + kBadgeInsetX);
  const int height = std::max({QTabBar::tabSizeHint(index).height(), iconSize().height() + 2 * kTextInset,
                               fm.height() * 2 + 2 * kTextInset});
  return {width, height};
}

QSize TabBar::minimumTabSizeHint(int index) const { return tabSizeHint(index); }

TabBar::Layout TabBar::layoutOf(int index, const QRect& r) const {
  Layout l;
  int left = r.left() + 4;
  if (!tabIcon(index).isNull()) {
    const QSize is = iconSize();
    l.icon = QRect(QPoint(r.left() + kIconMargin, r.top() + (r.height() - is.height()) / 2), is);
    left = l.icon.right() + 3;
  }
  l.text = QRect(QPoint(left, r.top() + kTextInset), QPoint(r.right() - 4, r.bottom() - kTextInset));
  l.title = l.text;
  if (const int count = parseTabCaption(tabText(index)).count; count > 0) {
    l.badge = l.text.adjusted(kBadgeInsetX, -kBadgeOutsetY, -kBadgeInsetX, kBadgeOutsetY);
    // The title keeps clear of the badge's column on both sides, so it stays
    // centred and the two never overlap; a fixed tab too narrow for that gives
    // the title everything left of the badge (drawn smaller where needed).
    const int badge = fontMetrics().horizontalAdvance(QStringLiteral("(%1)").arg(count)) + kBadgeInsetX;
    const QRect centred = l.text.adjusted(badge, 0, -badge, 0);
    const QString title = parseTabCaption(tabText(index)).title;
    const bool fits = fontMetrics().boundingRect(centred, Qt::AlignCenter | Qt::TextWordWrap, title).width() <=
                      centred.width();
    // Else a one-word title, which wrapping cannot narrow, takes the full
    // width below the badge's line; a longer one everything left of the badge
    // (either drawn smaller where needed).
    const QRect below = l.text.adjusted(0, fontMetrics().height() - kBadgeOutsetY + 1, 0, 0);
    const bool oneWord = !title.trimmed().contains(QLatin1Char(' '));
    l.title = fits                                                  ? centred
              : oneWord && below.height() >= fontMetrics().height() ? below
                                                                    : l.text.adjusted(0, 0, -badge, 0);
  }
  return l;
}

QRect TabBar::titleRect(int index) const {
  if (index < 0 || index >= count()) return {};
  return layoutOf(index, tabRect(index)).title;
}

QRect TabBar::badgeRect(int index) const {
  if (index < 0 || index >= count()) return {};
  return layoutOf(index, tabRect(index)).badge;
}

void TabBar::paintEvent(QPaintEvent* event) {
  QStylePainter p(this);
  const int current = currentIndex();
  const QPoint mouse = mapFromGlobal(QCursor::pos());
  const bool mouseInside = underMouse();

  auto drawTab = [&](int i) {
    QStyleOptionTab opt;
    initStyleOption(&opt, i);
    if (!opt.rect.intersects(event->rect())) return;
    const bool selected = i == current;
    const bool hot = mouseInside && opt.rect.contains(mouse) && isTabEnabled(i);
    if (hot) opt.state |= QStyle::State_MouseOver;
    p.drawControl(QStyle::CE_TabBarTabShape, opt);

    const Layout l = layoutOf(i, opt.rect);
    const QIcon icon = tabIcon(i);
    if (!icon.isNull())
      icon.paint(&p, l.icon, Qt::AlignCenter, isTabEnabled(i) ? QIcon::Normal : QIcon::Disabled,
                 selected ? QIcon::On : QIcon::Off);

    const TabCaption c = parseTabCaption(tabText(i));
    p.setFont(font());
    p.setPen(isTabEnabled(i) ? textColor(selected, hot) : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.save();
    // A title too long for a fixed tab is drawn smaller, never cut or run into the badge.
    QFont titleFont = font();
    const int fullSize = titleFont.pixelSize() > 0 ? titleFont.pixelSize() : QFontInfo(titleFont).pixelSize();
    for (int size = fullSize; size > kSmallestTitlePixels; --size) {
      titleFont.setPixelSize(size);
      const QRect need = QFontMetrics(titleFont).boundingRect(l.title, Qt::AlignCenter | Qt::TextWordWrap, c.title);
      if (need.width() <= l.title.width() && need.height() <= l.title.height()) break;
    }
    p.setFont(titleFont);
    p.setClipRect(l.title);
    p.drawText(l.title, Qt::AlignCenter | Qt::TextWordWrap, c.title);
    p.restore();
    if (c.count > 0) {
      p.setPen(kTabBadgeColor);
      p.drawText(l.badge, Qt::AlignRight | Qt::AlignTop, QStringLiteral("(%1)").arg(c.count));
    }
    if (selected && hasFocus()) {  // keyboard focus: a dashed frame inside the current tab
      p.save();
      p.setPen(QPen(textColor(true, false), 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(opt.rect.adjusted(3, 3, -4, -4));
      p.restore();
    }
  };

  for (int i = 0; i < count(); ++i)
    if (i != current) drawTab(i);
  if (current >= 0) drawTab(current);
}

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new TabBar(this)); }

void TabWidget::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  TabBar* bar = captionBar();
  if (bar->fixedTabSize().isValid()) bar->setFixedTabSize(bar->fixedTabSize());
}

TabBar* TabWidget::captionBar() const { return static_cast<TabBar*>(tabBar()); }

}  // namespace korvena
