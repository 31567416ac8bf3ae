// Boxes that take capital letters only. Every text that reaches the box
// (typed, pasted or set) is rewritten at once, the cursor kept in place.
#pragma once

#include <functional>

#include <QString>

class QLineEdit;

namespace korvena {

// Upper case as a Turkish keyboard user means it: i -> İ, ı -> I.
QString turkishUpper(const QString& text);

// Makes `box` a capital-letter box with `rule` (Turkish upper case unless given).
void makeCapitalBox(QLineEdit* box, std::function<QString(const QString&)> rule = turkishUpper);

}  // namespace korvena
