/*
 * Reads a table cell by column name for views and formats day-count dates as text. Every reader
 * goes through the shared lookup `cell`, so an unknown column or an out-of-range row becomes the
 * empty result.
 */
#include "client/controls/cells.h"

#include <stdexcept>

#include "protocol/table.h"

namespace korvena {
namespace {

// Null when the column name is unknown or `row` lies outside 0..rowCount()-1. Each caller turns
// null into its own empty value ("" or 0).
const Value* cell(const Table& t, int row, std::string_view field) {
  const int c = t.columnIndex(field);
  if (c < 0 || row < 0 || row >= t.rowCount()) return nullptr;
  return &t.value(row, c);
}

}  // namespace

QString cellText(const Table& t, int row, std::string_view field) {
  const Value* v = cell(t, row, field);
  return v ? QString::fromStdString(toText(*v)) : QString();
}

double cellNumber(const Table& t, int row, std::string_view field) {
  const Value* v = cell(t, row, field);
  return v ? toDouble(*v) : 0.0;
}

int cellInt(const Table& t, int row, std::string_view field) {
  const Value* v = cell(t, row, field);
  return v ? static_cast<int>(toInt(*v)) : 0;
}

QString dateText(double dayCount, bool withTime) {
  int y, mo, d, h, mi, s;
  // A day count that decodeDateTime rejects by throwing yields "" instead of an error reaching the
  // view.
  try {
    decodeDateTime(dayCount, y, mo, d, h, mi, s);
  } catch (const std::exception&) {
    return {};
  }
  QString text = QStringLiteral("%1.%2.%3")
                     .arg(d, 2, 10, QLatin1Char('0'))
                     .arg(mo, 2, 10, QLatin1Char('0'))
                     .arg(y, 4, 10, QLatin1Char('0'));
  // A value whose time is exactly 00:00:00 shows the date alone, even when withTime is set.
  if (withTime && (h || mi || s))
    text += QStringLiteral(" %1:%2:%3")
                .arg(h, 2, 10, QLatin1Char('0'))
                .arg(mi, 2, 10, QLatin1Char('0'))
                .arg(s, 2, 10, QLatin1Char('0'));
  return text;
}

QString cellLabelText(const Table& t, int row, std::string_view field) {
  const Value* v = cell(t, row, field);
  if (!v || isNull(*v)) return {};
  // The column's declared type decides the format, not the kind of value stored, so a Date column
  // shows as a date even when it holds a number.
  const FieldType type = t.column(t.columnIndex(field)).type;
  if (type == FieldType::Date || type == FieldType::DateTime) return dateText(toDouble(*v), type == FieldType::DateTime);
  return QString::fromStdString(toText(*v));
}

}  // namespace korvena
