/*
 * Draws a button-like widget by hand and tracks its normal, hover and pressed states. The face is
 * a flat colour blended from the widget colour toward the ground colour, with a gradient over its
 * lower half, then an optional picture and a caption, then an optional border. Enter, leave, press
 * and release events move the state and repaint, and click() emits clicked(). The caption's
 * mnemonic installs a shortcut that also calls click(). Each setter stores its value and schedules
 * a repaint, and most skip equal values.
 */
#include "client/controls/parcalitus.h"

#include <algorithm>
#include <cmath>

#include <QBitmap>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>

namespace korvena {

namespace {

// Linear interpolation from a (x = 0) to b (x = 1). For example, a = 0, b = 255, x = 0.5 gives
// 127.5, which rounds to the even 128.
int channel(double a, double b, double x) {
  // nearbyint under the default rounding mode rounds halves to the even neighbour.
  return std::clamp(int(std::nearbyint(a + x * (b - a))), 0, 255);
}

// One channel of gradient row y: s + (y - t) × (f − s) div (h − t), truncated
// towards zero and clamped.
int gradientChannel(int s, int f, int y, int t, int h) {
  // Row t gives s, and the last row h − 1 falls just short of f. For example, s = 100, f = 200, t
  // = 10, h = 20, y = 15 gives 100 + 5 × 100 / 10 = 150.
  return std::clamp(s + (y - t) * (f - s) / (h - t), 0, 255);
}

// The caption as drawn: "&x" marks x, "&&" is a literal "&".
QString withoutMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    // An '&' with a following character is dropped and that character is kept. So "&File" becomes
    // "File", "a&&b" becomes "a&b", and a trailing lone '&' is dropped.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    else if (text[i] == QLatin1Char('&')) continue;
    out += text[i];
  }
  return out;
}

}  // namespace

// The face colour defaults to the palette's button colour. With NoFocus, the keyboard reaches the
// control only through its mnemonic shortcut.
TParcaliTus::TParcaliTus(QWidget* parent) : QWidget(parent) {
  renk_ = palette().color(QPalette::Button);
  QFont f(QStringLiteral("Tahoma"));
  f.setBold(true);
  setFont(f);
  setFocusPolicy(Qt::NoFocus);
}

TParcaliTus::~TParcaliTus() = default;

QColor TParcaliTus::blend(const QColor& a, const QColor& b, double x) {
  return QColor(channel(a.red(), b.red(), x), channel(a.green(), b.green(), x), channel(a.blue(), b.blue(), x));
}

// The hover state blends uzeriRenk_ toward zeminRenk_ by uzeriBlend_. The normal and pressed
// states both use renk_ and normalBlend_.
QColor TParcaliTus::flatColor(TDurum state) const {
  return state == dUzerinde ? blend(uzeriRenk_, zeminRenk_, uzeriBlend_) : blend(renk_, zeminRenk_, normalBlend_);
}

QColor TParcaliTus::gradientStart(TDurum state) const { return state == dUzerinde ? uzeriRenk_ : renk_; }

QSize TParcaliTus::sizeHint() const { return QSize(100, 33); }

// Setters

#define KORVENA_SET_(member, value)  \
  do {                               \
    if (member == (value)) return;   \
    member = (value);                \
    update();                        \
  } while (0)

// Each setter returns early on an equal value, so it schedules no repaint.
void TParcaliTus::setRenk(const QColor& c) { KORVENA_SET_(renk_, c); }
void TParcaliTus::setZeminRenk(const QColor& c) { KORVENA_SET_(zeminRenk_, c); }
void TParcaliTus::setUzeriRenk(const QColor& c) { KORVENA_SET_(uzeriRenk_, c); }
void TParcaliTus::setPenRenk(const QColor& c) { KORVENA_SET_(penRenk_, c); }
void TParcaliTus::setNormalBlend(double x) { KORVENA_SET_(normalBlend_, x); }
void TParcaliTus::setUzeriBlend(double x) { KORVENA_SET_(uzeriBlend_, x); }
// The comparison is made against the clamped width, so setting −3 when the width is already 0
// changes nothing.
void TParcaliTus::setCerceveKalinligi(int width) { KORVENA_SET_(cerceve_, std::max(0, width)); }
void TParcaliTus::setResimYeri(TResimYeri r) { KORVENA_SET_(resimYeri_, r); }

#undef KORVENA_SET_

QColor TParcaliTus::fontRenk() const { return palette().color(QPalette::ButtonText); }

// The font colour lives in the palette's ButtonText role, not in a member. The resulting
// PaletteChange triggers the repaint in changeEvent.
void TParcaliTus::setFontRenk(const QColor& c) {
  if (c == fontRenk()) return;
  QPalette p = palette();
  p.setColor(QPalette::ButtonText, c);
  setPalette(p);  // PaletteChange redraws
}

void TParcaliTus::setTipi(TTipi t) {
  if (tipi_ == t) return;
  tipi_ = t;
  update();
  // The shape changes which corners are transparent, so the parent must also repaint the area
  // beneath the control.
  if (parentWidget()) parentWidget()->update(geometry());
}

void TParcaliTus::setKose(int diameter) {
  if (kose_ == diameter) return;
  kose_ = diameter;
  update();
  if (parentWidget()) parentWidget()->update(geometry());
}

// The pixmap is never compared, so it always repaints. For a pixmap without alpha, the colour of
// its bottom-left pixel is masked out as transparent.
void TParcaliTus::setResim(const QPixmap& picture) {
  QPixmap copy = picture.copy();
  if (!copy.isNull() && !copy.hasAlphaChannel()) {
    const QImage img = copy.toImage();
    copy.setMask(copy.createMaskFromColor(img.pixelColor(0, img.height() - 1), Qt::MaskInColor));
  }
  resim_ = copy;
  update();
}

void TParcaliTus::setCaption(const QString& text) {
  if (caption_ == text) return;
  caption_ = text;
  updateShortcut();
  update();
}

// The previous shortcut is deleted first. A caption without a mnemonic ("&x") leaves no shortcut.
// When the shortcut is triggered it calls click(), which emits only if the control is visible and
// enabled.
void TParcaliTus::updateShortcut() {
  delete shortcut_;
  shortcut_ = nullptr;
  const QKeySequence seq = QKeySequence::mnemonic(caption_);
  if (seq.isEmpty()) return;
  shortcut_ = new QShortcut(seq, this);
  connect(shortcut_, &QShortcut::activated, this, &TParcaliTus::click);
}

// Painting

void TParcaliTus::paintEvent(QPaintEvent*) {
  // This guard stops a nested paint while the face is being drawn into the image.
  if (ciziliyor_) return;
  ciziliyor_ = true;
  const qreal dpr = devicePixelRatioF();
  // Transparent outside the face: the parent beneath shows in the corners.
  QImage picture(size() * dpr, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    paintFace(p);
  }
  QPainter screen(this);
  screen.drawImage(0, 0, picture);
  ciziliyor_ = false;
}

void TParcaliTus::paintFace(QPainter& p) {
  const int w = width();
  const int h = height();
  // A zero-sized control paints nothing.
  if (w <= 0 || h <= 0) return;
  // A disabled control always looks normal, whatever durum_ holds.
  const TDurum state = isEnabled() ? durum_ : dNormal;
  const QColor f = flatColor(state);
  const QColor s = gradientStart(state);

  if (tipi_ == tKoseli) {
    QPainterPath shape;
    // kose_ is a diameter, so kose_ = 10 gives corners of radius 5. Only tKoseli is clipped.
    shape.addRoundedRect(QRectF(0, 0, w, h), kose_ / 2.0, kose_ / 2.0);
    p.setClipPath(shape);
  }
  p.fillRect(QRect(0, 0, w, h), f);

  // The gradient covers the rows from the middle to the bottom. For h = 33, rows 16 to 32 run from
  // s toward f.
  const int t = h / 2;
  for (int y = t; y < h; ++y) {
    p.setPen(QColor(gradientChannel(s.red(), f.red(), y, t, h), gradientChannel(s.green(), f.green(), y, t, h),
                    gradientChannel(s.blue(), f.blue(), y, t, h)));
    p.drawLine(0, y, w - 1, y);
  }

  // Picture and caption. In the pressed state the layout rectangle is the
  // client rectangle moved 1 px right and down, and everything is drawn a
  // further 1 px right and down.
  const bool pressed = state == dBasildi;
  const int lw = pressed ? w + 1 : w;
  const int lh = pressed ? h + 1 : h;
  const QSize picSize = resim_.isNull() ? QSize(0, 0) : (resim_.deviceIndependentSize().toSize());
  const int pw = picSize.width();
  const int ph = picSize.height();
  p.setFont(font());
  const QFontMetrics fm(font());
  const QString shown = withoutMnemonic(caption_);
  const int tw = fm.horizontalAdvance(shown);
  const int th = fm.height();
  int px, py, tx, ty;
  // The picture sits left of the caption, and the pair is centred on w without counting the 5 px
  // gap. For w = 100, pw = 16, tw = 40, this gives px = 22 and tx = 43.
  if (resimYeri_ == rSol) {
    px = (w - pw - tw) / 2;
    py = (lh - ph) / 2;
    tx = px + pw + (pw > 0 ? 5 : 0);
    ty = (lh - th) / 2;
  } else {
    // The picture is centred 3 px left of the middle, and the caption starts directly below it.
    // For lw = 100 and pw = 16, px = 39.
    px = (lw - pw) / 2 - 3;
    py = (lh - (ph + th)) / 2;
    tx = (lw - tw) / 2;
    ty = py + ph;
  }
  if (pressed) {
    ++px, ++py, ++tx, ++ty;
  }
  if (!resim_.isNull()) p.drawPixmap(px, py, resim_);
  if (!caption_.isEmpty()) {
    p.setPen(fontRenk());
    // TextShowMnemonic underlines the marked letter. The width tw was measured on the caption
    // without its '&' marks.
    p.drawText(QRect(tx, ty, tw + 1, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic |
                                              Qt::TextDontClip, caption_);
  }

  // The border is drawn unclipped, over the full w − 1 × h − 1 rectangle.
  p.setClipping(false);
  if (cerceve_ > 0) {
    QPen pen(penRenk_, cerceve_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (tipi_ == tKoseli)
      p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), kose_ / 2.0, kose_ / 2.0);
    else
      p.drawRect(QRect(0, 0, w - 1, h - 1));
  }
}

// States

void TParcaliTus::setDurumAndPaint(TDurum d) {
  durum_ = d;
  // repaint() draws immediately, rather than on the next update cycle.
  repaint();
}

void TParcaliTus::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!isEnabled() || !isVisible() || (parentWidget() && !parentWidget()->isVisible())) return;
  icinde_ = true;
  setDurumAndPaint(dUzerinde);
}

void TParcaliTus::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  icinde_ = false;
  setDurumAndPaint(dNormal);
}

void TParcaliTus::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
  durum_ = dBasildi;
  update();
}

void TParcaliTus::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // A handler of clicked() may destroy the widget, so the state is set only if the widget still
  // exists.
  QPointer<TParcaliTus> self(this);
  // A release inside is the platform's click; a release outside raises the
  // click here. Either way the press gives exactly one click.
  if (durum_ == dBasildi) click();
  if (!self) return;
  setDurumAndPaint(icinde_ ? dUzerinde : dNormal);
}

void TParcaliTus::click() {
  const TDurum before = durum_;
  // durum_ is reset to normal before the emit, so that handlers see the normal state.
  durum_ = dBasildi;
  if (isVisible() && isEnabled()) {
    durum_ = dNormal;
    emit clicked();
    return;
  }
  // No click: keep the look it had (a hidden or disabled control never stays pressed).
  durum_ = before == dBasildi ? dNormal : before;
}

void TParcaliTus::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  switch (event->type()) {
    case QEvent::EnabledChange:
      // A disabled control drops any hover or pressed state, so it is re-enabled looking normal.
      if (!isEnabled()) durum_ = dNormal;
      update();
      break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
      update();
      break;
    default:
      break;
  }
}

}  // namespace korvena
