// Counted tab captions: a caption is a plain title ("Sepet") or a decimal count,
// "=" and the title ("7=Sepet"). Every tab strip of the program draws the title
// and, for a count above zero, the count as a badge "(7)" at the top right.
// Use TabWidget (or TabBar in a QTabWidget subclass) for every tab strip.
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QTabBar>
#include <QTabWidget>

namespace korvena {

struct TabCaption {
  int count = 0;
  QString title;
};

// count: the whole number before the first "=" (0 when that text is not a
// whole number); title: at most 100 characters after it. Without "=" the whole
// caption is the title and the count is 0.
TabCaption parseTabCaption(const QString& caption);

// The badge's colour.
inline const QColor kTabBadgeColor{30, 180, 223};

// A tab bar drawing counted captions: the style's tab background and the tab's
// icon, the title centred and word-wrapped in the text rectangle (5 px in at the
// top and bottom), and for a count above zero "(count)" right-aligned at the
// top of that rectangle (2 px in at the sides, 3 px out at the top and bottom).
class TabBar : public QTabBar {
  Q_OBJECT
 public:
  explicit TabBar(QWidget* parent = nullptr);

  // Every tab this size, narrower (down to 96 px) when the strip is too narrow
  // for all of them (an invalid size: sized from the title).
  void setFixedTabSize(const QSize& size);
  QSize fixedTabSize() const { return fixedTabSize_; }

  // Title colours for the normal, hot (under the mouse) and selected tab; an
  // invalid colour takes the palette's button text colour.
  void setTextColors(const QColor& normal, const QColor& hot, const QColor& selected);

  // The badge area of tab `index` in tab bar coordinates (empty without a badge).
  QRect badgeRect(int index) const;
  // Where the title of tab `index` is drawn; it leaves the badge's text free.
  QRect titleRect(int index) const;

 protected:
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Layout {
    QRect icon, text, badge, title;  // title: where the title is drawn
  };
  Layout layoutOf(int index, const QRect& tabRect) const;
  QColor textColor(bool selected, bool hot) const;

  QSize fixedTabSize_;
  QColor normal_, hot_, selected_;
};

// A QTabWidget with a TabBar.
class TabWidget : public QTabWidget {
  Q_OBJECT
 public:
  explicit TabWidget(QWidget* parent = nullptr);
  TabBar* captionBar() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace korvena
