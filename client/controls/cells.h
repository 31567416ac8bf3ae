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

}  // namespace korvena
