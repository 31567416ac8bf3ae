/*
 * Turns server-supplied HTML into a small formatting-only subset and scrolls items across a strip.
 * sadeHtml scans the markup once, copying text, rebuilding allowed inline tags through safeTag and
 * safeStyle, and turning block tags into blanks. Each item is drawn once, at addItem or on a font
 * or palette change, into a pixmap through a ClosedDocument, so no resources are fetched. A timer
 * lowers offset_ each tick, and paintEvent draws the pixmaps left to right from offset_. start,
 * resizeEvent and showEvent agree on when the strip re-enters from the right edge.
 */
#include "client/app/marquee.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextDocument>

namespace korvena {

namespace {

// Exact, case-sensitive comparison; callers lower-case the name first.
bool among(const QString& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == QLatin1String(n)) return true;
  return false;
}

// A value that could point somewhere or escape its attribute.
bool safeValue(const QString& value) {
  // Lower-cased first, so "URL(" or "Expression" are caught too; "red" passes, while any value
  // holding a quote, a backslash, "<", ">" or "@" is refused.
  const QString v = value.toLower();
  return !v.contains(QLatin1String("url")) && !v.contains(QLatin1String("expression")) &&
         !v.contains(QLatin1Char('\\')) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('<')) &&
         !v.contains(QLatin1Char('>')) && !v.contains(QLatin1Char('@'));
}

// Example: "Color:red; position:fixed; font-weight: bold" gives "color: red; font-weight: bold";
// parts without a colon, with an empty or refused value, or naming another property are dropped.
QString safeStyle(const QString& style) {
  QStringList kept;
  for (const QString& part : style.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const int colon = part.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QString property = part.left(colon).trimmed().toLower();
    const QString value = part.mid(colon + 1).trimmed();
    if (value.isEmpty() || !safeValue(value)) continue;
    if (among(property, {"color", "background-color", "font-weight", "font-style", "font-size", "font-family",
                         "text-decoration"}))
      kept << property + QStringLiteral(": ") + value;
  }
  return kept.join(QStringLiteral("; "));
}

// The tag rebuilt with its allowed attributes only.
QString safeTag(const QString& name, bool closing, const QString& attributes) {
  // A closing tag is rebuilt from its name alone, so anything after the name is discarded.
  if (closing) return QStringLiteral("</%1>").arg(name);
  // Matches an attribute name with an optional value in double quotes, single quotes or bare.
  static const QRegularExpression attribute(
      QStringLiteral(R"(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*(?:=\s*("[^"]*"|'[^']*'|[^\s"'>]+))?)"));
  QString tag = QLatin1Char('<') + name;
  for (auto it = attribute.globalMatch(attributes); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString key = m.captured(1).toLower();
    QString value = m.captured(2);
    // Strips the surrounding quotes; the pattern guarantees the matching closing quote is the last
    // character.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
      value = value.mid(1, value.size() - 2);
    // Only span's style and font's color, size and face survive; every attribute of the other tags
    // is skipped.
    if (name == QLatin1String("span") && key == QLatin1String("style")) value = safeStyle(value);
    else if (!(name == QLatin1String("font") && among(key, {"color", "size", "face"})) || !safeValue(value))
      continue;
    // An attribute whose value filtered down to nothing is left out; values reaching here hold no
    // double quote, as safeValue refuses them.
    if (!value.isEmpty()) tag += QStringLiteral(" %1=\"%2\"").arg(key, value);
  }
  return tag + QLatin1Char('>');
}

// A document that never loads what the markup points at.
class ClosedDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  // Returning an empty value means images or style sheets named in the markup are never loaded.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

QString sadeHtml(const QString& html) {
  QString out;
  out.reserve(html.size());
  // Counts nested script, style, head and title tags; text is copied only while it is zero.
  int hidden = 0;  // depth inside script, style, head or title
  const int n = int(html.size());
  int i = 0;
  while (i < n) {
    if (html[i] != QLatin1Char('<')) {
      if (!hidden) out += html[i];
      ++i;
      continue;
    }
    if (html.mid(i, 4) == QLatin1String("<!--")) {
      const int end = int(html.indexOf(QLatin1String("-->"), i + 4));
      // An unterminated comment swallows the rest of the input.
      i = end < 0 ? n : end + 3;
      continue;
    }
    // The tag's end, quotes respected.
    int j = i + 1;
    QChar quote;
    // Tracks quotes so a ">" inside a quoted attribute value does not end the tag; j reaches n
    // when no ">" follows.
    for (; j < n; ++j) {
      const QChar c = html[j];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        quote = c;
      } else if (c == QLatin1Char('>')) {
        break;
      }
    }
    const QString inner = html.mid(i + 1, j - i - 1).trimmed();
    const bool closing = inner.startsWith(QLatin1Char('/'));
    int k = closing ? 1 : 0;
    while (k < inner.size() && inner[k].isLetterOrNumber()) ++k;
    const QString name = inner.mid(closing ? 1 : 0, k - (closing ? 1 : 0)).toLower();
    // An unterminated tag, or a "<" not followed by a name, "!" or "?", becomes "&lt;". Only that
    // one character is consumed, so "3 < 4" gives "3 &lt; 4".
    if (j >= n || (name.isEmpty() && !inner.startsWith(QLatin1Char('!')) && !inner.startsWith(QLatin1Char('?')))) {
      // A "<" that opens no tag is text.
      if (!hidden) out += QStringLiteral("&lt;");
      ++i;
      continue;
    }
    i = j + 1;
    if (among(name, {"script", "style", "head", "title"})) {
      // A closing tag never takes the depth below zero; an unclosed script hides all later text.
      hidden = closing ? std::max(0, hidden - 1) : hidden + 1;
      continue;
    }
    // Declarations such as "<!DOCTYPE ...>" have an empty name and are dropped.
    if (hidden || name.isEmpty()) continue;
    if (among(name, {"b", "strong", "i", "em", "u", "s", "strike", "del", "sub", "sup", "small", "big", "font",
                     "span"}))
      out += safeTag(name, closing, inner.mid(k));
    else if (among(name, {"br", "p", "div", "li", "tr", "td", "th", "hr", "table", "ul", "ol", "blockquote", "pre",
                          "h1", "h2", "h3", "h4", "h5", "h6"}))
      out += QLatin1Char(' ');
  }
  return out;
}

Marquee::Marquee(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  timer_.setInterval(30);
  connect(&timer_, &QTimer::timeout, this, &Marquee::tick);
}

void Marquee::start() {
  running_ = true;
  // Places the first item just past the right edge.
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
  // The next items added enter from the right edge again.
  offset_ = width();
  update();
}

// The picture is made once here and reused on every frame.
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

// The text takes the WindowText colour through both the default style sheet and the paint context.
void Marquee::render(Item& item) const {
  ClosedDocument doc;
  doc.setDefaultFont(font());
  doc.setDocumentMargin(0);
  doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(palette().color(QPalette::WindowText).name()));
  if (item.html)
    doc.setHtml(sadeHtml(item.text));
  else
    doc.setPlainText(QString(item.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  // With no width limit the document is one line as wide as its text; the pixmap is sized in
  // device pixels, at least 1×1 for empty text.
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
  // Spacing is added after every item, the last included.
  for (const Item& it : items_) w += int(it.picture.deviceIndependentSize().width()) + spacing_;
  return w;
}

void Marquee::tick() {
  if (items_.empty()) return;
  offset_ -= step_;
  // Example: width 400, total 300, step 2; offset_ falls from 400 until −302 gives −2 < 0, then it
  // is reset to 400.
  if (offset_ + totalWidth() < 0) offset_ = width();
  update();
}

void Marquee::paintEvent(QPaintEvent*) {
  QPainter p(this);
  int x = offset_;
  for (const Item& it : items_) {
    const QSizeF s = it.picture.deviceIndependentSize();
    // Skips items wholly off-screen and centres each one vertically.
    if (x + s.width() >= 0 && x <= width()) p.drawPixmap(QPointF(x, (height() - s.height()) / 2.0), it.picture);
    x += int(s.width()) + spacing_;
  }
}

void Marquee::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Pictures bake in font and colours, so every item is drawn again.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) {
    for (Item& it : items_) render(it);
    update();
  }
}

void Marquee::resizeEvent(QResizeEvent*) {
  // While running, a resize does not move the text; only a stopped strip, or one started before
  // being shown, re-anchors at the right edge.
  if (!running_ || enterOnShow_) offset_ = width();
}

void Marquee::showEvent(QShowEvent*) {
  if (enterOnShow_) offset_ = width();
  enterOnShow_ = false;
}

}  // namespace korvena
