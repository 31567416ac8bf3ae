/*
 * Turns line edits into upper-case boxes by rewriting each changed text through a rule, which is
 * Turkish-locale upper case by default.
 */
#include "client/controls/capital_box.h"

#include <algorithm>

#include <QLineEdit>
#include <QLocale>

namespace korvena {

QString turkishUpper(const QString& text) { return QLocale(QLocale::Turkish).toUpper(text); }

void makeCapitalBox(QLineEdit* box, std::function<QString(const QString&)> rule) {
  QObject::connect(box, &QLineEdit::textChanged, box, [box, rule = std::move(rule)](const QString& text) {
    const QString upper = rule(text);
    // The setText below fires textChanged again; that second pass finds nothing to change and
    // stops here.
    if (upper == text) return;
    const int cursor = box->cursorPosition();
    box->setText(upper);
    box->setCursorPosition(std::min<int>(cursor, upper.size()));
  });
}

}  // namespace korvena
