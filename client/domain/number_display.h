// Numbers as the user reads them: the display format of money and quantity
// columns and the user's grouping and decimal separators (no widgets).
#pragma once

#include <string_view>

#include <QString>

#include "protocol/number_format.h"

namespace korvena {
class Table;
}  // namespace korvena

// The display format of floating-point money and quantity columns.
inline constexpr std::string_view kOndalikBicim = "#,###,##0.00";

// Gives exactly the Double columns of `t` the display format kOndalikBicim;
// integer, currency and other columns keep theirs.
void OndalikBicimAyarla(korvena::Table& t);

// The user's grouping and decimal separators, from the default QLocale (the
// system locale unless the program set another default). Every number the
// client formats goes through these.
korvena::NumberSeparators userSeparators();

// `value` formatted with a picture pattern and the user's separators.
QString formatForUser(double value, std::string_view pattern = kOndalikBicim);
