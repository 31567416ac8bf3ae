/*
 * A scroll area holding one label whose pixmap is the image, fitted to the viewport and multiplied
 * by the zoom percent. render rebuilds it on every image, zoom or resize change. One event filter
 * on both the viewport and the label turns a left-button drag into scrolling and a release without
 * a drag into clicked.
 */
#include "client/announcements/picture_box.h"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

namespace korvena::announcements {

namespace {
constexpr int kDragDistance = 4;  // pixels a press may move and still count as a click
}

ResimKutusu::ResimKutusu(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setAlignment(Qt::AlignCenter);
  setWidgetResizable(false);
  setFocusPolicy(Qt::NoFocus);
  label_ = new QLabel;
  label_->setAlignment(Qt::AlignCenter);
  setWidget(label_);
  viewport()->setCursor(Qt::PointingHandCursor);
  label_->setCursor(Qt::PointingHandCursor);
  // Filtering both catches a press wherever it lands in the box.
  viewport()->installEventFilter(this);
  label_->installEventFilter(this);
}

void ResimKutusu::setImage(const QImage& image) {
  image_ = image;
  render();
}

void ResimKutusu::setZoom(int percent) {
  const int z = std::clamp(percent, kEnAz, kEnCok);
  if (z == zoom_) return;
  // The point in the middle of the box stays there.
  auto middle = [](const QScrollBar* b) {
    const double whole = b->maximum() + b->pageStep();
    return whole > 0 ? (b->value() + b->pageStep() / 2.0) / whole : 0.5;
  };
  const double mx = middle(horizontalScrollBar());
  const double my = middle(verticalScrollBar());
  zoom_ = z;
  render();
  auto keep = [](QScrollBar* b, double at) {
    // Applies the saved fraction to the new range after render; setValue clamps the result to the
    // bar's range.
    b->setValue(int(at * (b->maximum() + b->pageStep()) - b->pageStep() / 2.0));
  };
  keep(horizontalScrollBar(), mx);
  keep(verticalScrollBar(), my);
}

void ResimKutusu::render() {
  if (image_.isNull()) {
    label_->clear();
    label_->resize(viewport()->size());
    return;
  }
  // Fitted: the whole picture inside the box, its proportions kept.
  const QSize fitted = image_.size().scaled(viewport()->size(), Qt::KeepAspectRatio);
  // E.g. a 1000x500 image in an 800x800 viewport fits at 800x400, and zoom 150 shows it at
  // 1200x600.
  const QSize shown = fitted * zoom_ / 100;
  const qreal dpr = devicePixelRatioF();
  // Scaled in device pixels and tagged with the ratio, so it stays sharp at `shown` logical size
  // on high-density screens.
  QPixmap picture = QPixmap::fromImage(image_.scaled(shown * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  picture.setDevicePixelRatio(dpr);
  label_->setPixmap(picture);
  // Never smaller than the viewport, so a small picture stays centred.
  label_->resize(shown.expandedTo(viewport()->size()));
}

void ResimKutusu::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  render();
}

bool ResimKutusu::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      pressed_ = true;
      dragged_ = false;
      pressAt_ = e->globalPosition().toPoint();
      scrollAtPress_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
      return true;
    }
    case QEvent::MouseMove: {
      if (!pressed_) break;
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint moved = e->globalPosition().toPoint() - pressAt_;
      // Past four pixels of Manhattan distance the press stays a drag even if the pointer comes
      // back. Panning is measured from the scroll position saved at the press.
      if (moved.manhattanLength() > kDragDistance) dragged_ = true;
      horizontalScrollBar()->setValue(scrollAtPress_.x() - moved.x());
      verticalScrollBar()->setValue(scrollAtPress_.y() - moved.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || !pressed_) break;
      pressed_ = false;
      if (!dragged_) emit clicked();
      return true;
    }
    default:
      break;
  }
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace korvena::announcements
