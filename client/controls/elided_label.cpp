/*
 * A one-line label that paints its text cut to the current width, with an ellipsis. setText stores
 * the text, tool tip and size hint, and paintEvent draws shownText inside the frame.
 */
#include "client/controls/elided_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvena {

ElidedLabel::ElidedLabel(QWidget* parent) : QFrame(parent) {
  // With an ignored horizontal policy, layouts may shrink it below its text width, so long text
  // never widens the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setToolTip(text);
  updateGeometry();
  update();
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text_, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  return {fm.horizontalAdvance(text_) + 2, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace korvena
