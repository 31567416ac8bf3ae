// A multi-line box that takes no more than the server accepts: what goes past
// the limit (typed or pasted) is cut off at once, and a label beside it shows
// how many characters are used ("125 / 4000").
#pragma once

class QLabel;
class QPlainTextEdit;
class QString;

namespace korvena {

// Limits `box` to `maxCharacters` characters (Unicode code points, as the
// server counts them) and keeps `counter` showing "used / max", in red at the
// limit. The characters over the limit are removed just before the caret, so
// that a paste is cut and the text before and after it stays.
void limitPlainText(QPlainTextEdit* box, int maxCharacters, QLabel* counter);

// The number of characters (code points) of a text.
int characterCount(const QString& text);

}  // namespace korvena
