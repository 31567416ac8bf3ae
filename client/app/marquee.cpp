#include "client/app/marquee.h"

#include <QEvent>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace korvena {

namespace {

// A document that never loads what the markup points at.
class ClosedDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

Marquee::Marquee(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  timer_.setInterval(30);
  connect(&timer_, &QTimer::timeout, this, &Marquee::tick);
}

void Marquee::start() {
  running_ = true;
  offset_ = width();
  enterOnShow_ = !isVisible();  // the width is known only once shown
  timer_.start();
  update();
}

void Marquee::stop() {
  running_ = false;
  timer_.stop();
  update();
}

void Marquee::clear() {
  items_.clear();
  offset_ = width();
  update();
}

void Marquee::addItem(const QString& text, bool html) {
  Item item{text, html, {}};
  render(item);
  items_.push_back(std::move(item));
  update();
}

void Marquee::setSpacing(int pixels) {
  spacing_ = pixels;
  update();
}

void Marquee::setSpeed(int pixelsPerTick, int intervalMs) {
  step_ = pixelsPerTick;
  timer_.setInterval(intervalMs);
}

void Marquee::render(Item& item) const {
  ClosedDocument doc;
  doc.setDefaultFont(font());
  doc.setDocumentMargin(0);
  doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(palette().color(QPalette::WindowText).name()));
  if (item.html)
    doc.setHtml(item.text);
  else
    doc.setPlainText(QString(item.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  doc.setTextWidth(-1);  // one line: the document is as wide as its text
  const QSizeF size = doc.size();
  const qreal dpr = devicePixelRatioF();
  QPixmap picture((size * dpr).toSize().expandedTo({1, 1}));
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  QPalette pal = palette();
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette = pal;
  ctx.palette.setColor(QPalette::Text, pal.color(QPalette::WindowText));
  doc.documentLayout()->draw(&p, ctx);
  item.picture = picture;
}

int Marquee::totalWidth() const {
  int w = 0;
  for (const Item& it : items_) w += int(it.picture.deviceIndependentSize().width()) + spacing_;
  return w;
}

void Marquee::tick() {
  if (items_.empty()) return;
  offset_ -= step_;
  if (offset_ + totalWidth() < 0) offset_ = width();
  update();
}

void Marquee::paintEvent(QPaintEvent*) {
  QPainter p(this);
  int x = offset_;
  for (const Item& it : items_) {
    const QSizeF s = it.picture.deviceIndependentSize();
    if (x + s.width() >= 0 && x <= width()) p.drawPixmap(QPointF(x, (height() - s.height()) / 2.0), it.picture);
    x += int(s.width()) + spacing_;
  }
}

void Marquee::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) {
    for (Item& it : items_) render(it);
    update();
  }
}

void Marquee::resizeEvent(QResizeEvent*) {
  if (!running_ || enterOnShow_) offset_ = width();
}

void Marquee::showEvent(QShowEvent*) {
  if (enterOnShow_) offset_ = width();
  enterOnShow_ = false;
}

}  // namespace korvena
