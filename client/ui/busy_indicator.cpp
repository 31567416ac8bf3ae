/*
 * Draws a spinner of ten dots on a circle and moves its head one dot every 90 ms, so one turn
 * takes 900 ms; the timer runs only between show and hide events.
 */
#include "client/ui/busy_indicator.h"

#include <cmath>

#include <QPainter>

namespace korvena {

namespace {
constexpr int kDots = 10;
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  // Mouse events pass through to the widget underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setToolTip(QStringLiteral("Yükleniyor..."));
  timer_.setInterval(90);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kDots;
    update();
  });
}

void BusyIndicator::setColor(const QColor& color) {
  color_ = color;
  update();
}

void BusyIndicator::showEvent(QShowEvent*) { timer_.start(); }
void BusyIndicator::hideEvent(QHideEvent*) { timer_.stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QPointF centre = QRectF(rect()).center();
  // At the 24×24 size hint the dots sit on a radius of 9, leaving room for their own 2.3 radius.
  const double radius = std::min(width(), height()) / 2.0 - 3.0;
  for (int i = 0; i < kDots; ++i) {
    // The dot at step_ is the head; the others fade behind it.
    const int age = (step_ - i + kDots) % kDots;
    QColor c = color_;
    // Alpha falls linearly from 1.0 at the head (age 0) to 0.15 at age 9.
    c.setAlphaF(1.0 - 0.85 * age / double(kDots - 1));
    p.setBrush(c);
    // Dot 0 sits at the top; with y pointing down, rising i and step_ go clockwise.
    const double angle = 2 * M_PI * i / kDots - M_PI / 2;
    const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
    p.drawEllipse(at, 2.3, 2.3);
  }
}

}  // namespace korvena
