#include "client/controls/cells.h"

#include "protocol/table.h"

namespace korvena {
namespace {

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

}  // namespace korvena
