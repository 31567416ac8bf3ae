// The one way views read a cell of a table row by its column name. The
// contract: a column the table does not have, or a row outside it, reads as
// the empty value ("" or 0), never as an error; a value of another kind is
// converted (numbers to text, numeric text to numbers).
#pragma once

#include <string_view>

#include <QString>

namespace korvena {

class Table;

QString cellText(const Table& t, int row, std::string_view field);
double cellNumber(const Table& t, int row, std::string_view field);
int cellInt(const Table& t, int row, std::string_view field);

// A day-count date as the program shows it: "31.12.2026", with " 09:30:00"
// when `withTime` and the value has a time of day; "" when not a valid date.
QString dateText(double dayCount, bool withTime = false);

// A cell as text for a label: dates as dateText (by the column's type), the
// rest as cellText.
QString cellLabelText(const Table& t, int row, std::string_view field);

}  // namespace korvena
