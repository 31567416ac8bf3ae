/*
 * Counts characters as Unicode code points by skipping the second half of each surrogate pair.
 * limitPlainText connects a check to the box's textChanged: over the limit it removes the excess
 * code points just before the caret, or at the end when too few lie before it; within the limit it
 * refreshes the counter.
 */
#include "client/controls/text_limit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

namespace korvena {

int characterCount(const QString& text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!text[i].isLowSurrogate()) ++n;
  return n;
}

namespace {

// The position in UTF-16 units that lies `characters` code points before `from`.
int unitsBack(const QString& text, int from, int characters) {
  int at = from;
  while (characters > 0 && at > 0) {
    --at;
    // Steps over a whole pair, so a cut never splits one.
    if (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()) --at;
    --characters;
  }
  return at;
}

void writeCounter(QLabel* counter, int used, int max) {
  counter->setText(QStringLiteral("%1 / %2").arg(used).arg(max));
  // Red and bold at or over the limit, the normal colour below it.
  counter->setStyleSheet(used >= max ? QStringLiteral("QLabel { color: #c0392b; font-weight: bold; }")
                                     : QStringLiteral("QLabel { color: #5a4a6a; }"));
}

}  // namespace

void limitPlainText(QPlainTextEdit* box, int maxCharacters, QLabel* counter) {
  const auto check = [box, maxCharacters, counter] {
    const QString text = box->toPlainText();
    int used = characterCount(text);
    if (used > maxCharacters) {
      QTextCursor c = box->textCursor();
      const int caret = c.position();
      // Example: limit 10, a paste leaves 12 characters with the caret at unit 12, so units 10 to
      // 12 are removed.
      int start = unitsBack(text, caret, used - maxCharacters);
      int end = caret;
      // E.g. the caret at 1 with 3 too many: only one character lies before it.
      if (characterCount(text.left(caret)) < used - maxCharacters) {
        // Not enough before the caret (a text set whole): cut the end instead.
        start = unitsBack(text, static_cast<int>(text.size()), used - maxCharacters);
        end = static_cast<int>(text.size());
      }
      c.setPosition(start);
      c.setPosition(end, QTextCursor::KeepAnchor);
      c.removeSelectedText();  // emits textChanged again, now within the limit
      box->setTextCursor(c);
      // The counter is written by the run that the removal sets off, once the text is within the
      // limit.
      return;
    }
    if (counter) writeCounter(counter, used, maxCharacters);
  };
  QObject::connect(box, &QPlainTextEdit::textChanged, box, check);
  // A first run trims text already in the box and fills the counter.
  check();
}

}  // namespace korvena
