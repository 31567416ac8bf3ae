/*
 * Sets up the application's look from built-in resources. applyTheme sets the font and the window
 * icon, and then, only if the style sheet resource opens, the Fusion style, the purple palette and
 * the sheet. themeIcon and themePicture both resolve names under the :/korvena resource prefix.
 */
#include "client/ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QSvgRenderer>

namespace korvena {

namespace {

const QString kFamily = QStringLiteral("DejaVu Sans");

QPalette purplePalette() {
  QPalette p;
  const QColor window(0xf3, 0xee, 0xf8), text(0x2b, 0x1a, 0x3a), base(Qt::white);
  const QColor button(0xe6, 0xdb, 0xf2), highlight(0x7b, 0x4c, 0xbf), muted(0x9a, 0x90, 0xa6);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf2, 0xfc));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::Link, highlight);
  // All three disabled text roles share the muted colour, so disabled widgets read as greyed out.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, muted);
  return p;
}

}  // namespace

bool applyTheme(QApplication& app) {
  QFont font(kFamily);
  font.setPointSize(10);
  app.setFont(font);
  app.setWindowIcon(themeIcon(QStringLiteral("uygulama")));

  QFile qss(QStringLiteral(":/korvena/theme.qss"));
  // The font and icon set above remain even when this returns false.
  if (!qss.open(QIODevice::ReadOnly)) return false;
  // The Fusion style is applied only when the factory creates it.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(purplePalette());
  app.setStyleSheet(QString::fromUtf8(qss.readAll()));
  return true;
}

QIcon themeIcon(const QString& name) { return QIcon(QStringLiteral(":/korvena/icons/%1.svg").arg(name)); }

QPixmap themePicture(const QString& path, const QSize& size) {
  QSvgRenderer renderer(QStringLiteral(":/korvena/%1").arg(path));
  QPixmap pm(size);
  // The pixmap is filled transparent first, so an invalid SVG gives a blank picture of the
  // requested size.
  pm.fill(Qt::transparent);
  if (!renderer.isValid()) return pm;
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // render scales the SVG to fill the whole pixmap.
  renderer.render(&p);
  return pm;
}

QFont mainWindowFont() {
  QFont f(kFamily);
  // A pixel size, unlike applyTheme's point size, does not scale with the screen's DPI.
  f.setPixelSize(13);
  f.setBold(true);
  return f;
}

}  // namespace korvena
