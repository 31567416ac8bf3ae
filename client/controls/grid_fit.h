// Fitting a grid's columns to its width after its layout has run: the room
// the columns do not need goes where content is cut, so that a list neither
// scrolls sideways nor cuts what it could show.
#pragma once

#include <map>

#include <QString>

namespace korvena {

class Grid;
class Table;
struct GridColumn;

// Whether a column is never cut by the weight layout: codes (GridColumn::whole),
// Number cells, and text cells of numeric or date table columns (`table` may be
// null: then only the column itself decides).
bool keptWhole(const GridColumn& column, const Table* table);

// After a layout (Grid::applyWeights): the columns named in `drawn` (cells the
// view draws itself, which know their own width) grow to that width, out of
// the viewport's unused width and then out of every other column's width
// beyond its caption (codes and amounts beyond their natural width); then the
// text columns whose content is cut grow towards their natural width, out of
// the unused width and then out of the columns wider than they need, each in
// proportion to what it has beyond that. Columns of weight 0 take part in
// neither. The columns never get wider together than the viewport.
void widenCutColumns(Grid& grid, const std::map<QString, int>& drawn = {});

// The viewport's width for the columns: without the vertical scroll bar once
// the rows overflow it.
int columnRoom(const Grid& grid);

}  // namespace korvena
