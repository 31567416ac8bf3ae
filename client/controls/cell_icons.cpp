/*
 * Paints the small cell pixmaps of the grids: stock-state discs, yes/no marks, a "new" burst, a
 * campaign tag and a picture sign. Each is drawn at the requested pixel size onto a transparent
 * square and kept in one process-wide cache keyed by icon kind, code and size. Repeated calls
 * therefore reuse the same pixmap. Codes outside a kind's range give a null pixmap.
 */
#include "client/controls/cell_icons.h"

#include <cmath>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace korvena {

namespace {

// Paints a filled disc with a white symbol on a transparent square.
using Symbol = void (*)(QPainter&, double s);

// A transparent square of `size` pixels painted by `draw` (antialiased).
template <class Draw>
QPixmap drawn(int size, Draw draw) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p, double(size));
  return pm;
}

QPixmap disc(const QColor& color, int size, Symbol symbol) {
  return drawn(size, [&](QPainter& p, double s) {
    p.setPen(QPen(color.darker(130), 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, s - 1.0, s - 1.0));
    // The symbol stroke scales with size, e.g. 18 pixels gives max(1.5, 2) = 2; below 13.5 pixels
    // it stays at 1.5.
    QPen white(Qt::white, std::max(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    symbol(p, s);
  });
}

void checkMark(QPainter& p, double s) {
  p.drawPolyline(QPolygonF({{s * 0.27, s * 0.52}, {s * 0.44, s * 0.69}, {s * 0.74, s * 0.33}}));
}
void cross(QPainter& p, double s) {
  p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
  p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
}
void exclamation(QPainter& p, double s) {
  p.drawLine(QPointF(s * 0.5, s * 0.24), QPointF(s * 0.5, s * 0.58));
  p.drawPoint(QPointF(s * 0.5, s * 0.74));
}
void arrow(QPainter& p, double s) {
  p.drawLine(QPointF(s * 0.26, s * 0.5), QPointF(s * 0.72, s * 0.5));
  p.drawPolyline(QPolygonF({{s * 0.54, s * 0.32}, {s * 0.72, s * 0.5}, {s * 0.54, s * 0.68}}));
}
// A star of `points` tips between radii `outer` and `inner` around (cx, cy).
QPolygonF starShape(int points, double outer, double inner, double cx, double cy) {
  QPolygonF pts;
  for (int i = 0; i < 2 * points; ++i) {
    const double r = (i % 2 == 0) ? outer : inner;
    // Starts at the top (−π/2) and steps π/points, alternating outer and inner radius; 5 points
    // give 10 vertices 36° apart.
    const double a = -M_PI / 2 + i * M_PI / points;
    pts << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return pts;
}

void star(QPainter& p, double s) {
  const QPolygonF pts = starShape(5, s * 0.3, s * 0.13, s * 0.5, s * 0.52);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawPolygon(pts);
}
void clock(QPainter& p, double s) {
  p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.26));
  p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.68, s * 0.6));
}
void dash(QPainter& p, double s) { p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5)); }

QPixmap cached(int key, int size, QPixmap (*make)(int code, int size), int code) {
  static QHash<qint64, QPixmap> cache;
  // Packs the kind into the upper 32 bits and the low 16 bits of code and size below, e.g. kind 1,
  // code 2, size 16 gives 0x100020010.
  const qint64 k = (qint64(key) << 32) | (qint64(code & 0xffff) << 16) | (size & 0xffff);
  auto it = cache.find(k);
  // The pixmap is made once per key and returned from the cache afterwards.
  if (it == cache.end()) it = cache.insert(k, make(code, size));
  return *it;
}

QPixmap makeDurum(int code, int size) {
  switch (code) {
    // Codes 0–5 match the texts of durumAciklama.
    case 0: return disc(QColor(214, 48, 49), size, cross);
    case 1: return disc(QColor(39, 174, 96), size, checkMark);
    case 2: return disc(QColor(230, 126, 34), size, exclamation);
    case 3: return disc(QColor(41, 128, 185), size, arrow);
    case 4: return disc(QColor(142, 68, 173), size, star);
    case 5: return disc(QColor(212, 172, 13), size, clock);
    default: return {};
  }
}

QPixmap makeYesNo(int yes, int size) {
  return yes ? disc(QColor(39, 174, 96), size, checkMark) : disc(QColor(160, 160, 160), size, dash);
}

// A white letter or sign centred in `box`.
void sign(QPainter& p, const QRectF& box, const QString& text, double pixels) {
  QFont f;
  f.setBold(true);
  // The font is never smaller than 6 pixels, whatever the icon size.
  f.setPixelSize(std::max(6, int(pixels)));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, text);
}

void newBurst(QPainter& p, double s) {
  const QPolygonF burst = starShape(12, s * 0.49, s * 0.36, s * 0.5, s * 0.5);
  p.setPen(QPen(QColor(0, 105, 160), 1));
  p.setBrush(QColor(0, 150, 215));
  p.drawPolygon(burst);
  sign(p, QRectF(0, 0, s, s), QStringLiteral("Y"), s * 0.5);
}

// A tag pointing left, with its hole.
void campaignTag(QPainter& p, double s) {
  QPolygonF tag({{s * 0.04, s * 0.5}, {s * 0.34, s * 0.14}, {s * 0.96, s * 0.14}, {s * 0.96, s * 0.86},
                 {s * 0.34, s * 0.86}});
  p.setPen(QPen(QColor(170, 50, 0), 1));
  p.setBrush(QColor(235, 94, 20));
  p.drawPolygon(tag);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(s * 0.27, s * 0.5), s * 0.06, s * 0.06);
  sign(p, QRectF(s * 0.34, s * 0.14, s * 0.62, s * 0.72), QStringLiteral("%"), s * 0.5);
}

QPixmap makeNew(int, int size) { return drawn(size, newBurst); }
QPixmap makeCampaign(int, int size) { return drawn(size, campaignTag); }

void picture(QPainter& p, double s) {
  const QRectF frame(s * 0.08, s * 0.18, s * 0.84, s * 0.64);
  p.setPen(QPen(QColor(52, 73, 94), std::max(1.0, s / 14)));
  p.setBrush(QColor(236, 240, 241));
  p.drawRoundedRect(frame, s * 0.08, s * 0.08);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(39, 174, 96));
  p.drawPolygon(QPolygonF({{s * 0.14, s * 0.76}, {s * 0.40, s * 0.44}, {s * 0.58, s * 0.64},
                           {s * 0.68, s * 0.54}, {s * 0.86, s * 0.76}}));
  p.setBrush(QColor(241, 196, 15));
  p.drawEllipse(QPointF(s * 0.70, s * 0.34), s * 0.07, s * 0.07);
}

QPixmap makePicture(int, int size) { return drawn(size, picture); }

}  // namespace

QString durumAciklama(int code) {
  switch (code) {
    case 0: return QStringLiteral("Yok");
    case 1: return QStringLiteral("Var");
    case 2: return QStringLiteral("Telefon Açınız");
    case 3: return QStringLiteral("Yolda");
    case 4: return QStringLiteral("Özel Sipariş");
    case 5: return QStringLiteral("Tedarik Sürecinde");
    default: return {};
  }
}

QPixmap durumIcon(int code, int size) {
  // Out-of-range codes are rejected before the cache, so no empty entries are stored.
  if (code < 0 || code > 5) return {};
  return cached(1, size, makeDurum, code);
}

QPixmap yesNoIcon(bool yes, int size, YesMark mark) {
  // The New and Campaign marks apply only to "yes"; "no" always gets the grey dash.
  if (yes && mark == YesMark::New) return cached(4, size, makeNew, 0);
  if (yes && mark == YesMark::Campaign) return cached(5, size, makeCampaign, 0);
  return cached(2, size, makeYesNo, yes ? 1 : 0);
}

QPixmap pictureIcon(int size) { return cached(3, size, makePicture, 0); }

}  // namespace korvena
