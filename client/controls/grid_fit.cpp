#include "client/controls/grid_fit.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include "client/controls/grid.h"
#include "protocol/table.h"

namespace korvena {

bool keptWhole(const GridColumn& c, const Table* table) {
  if (c.whole || c.kind == CellKind::Number) return true;
  if (c.kind != CellKind::Text || !table) return false;
  const int t = table->columnIndex(c.field.toStdString());
  if (t < 0) return false;
  switch (table->column(t).type) {
    case FieldType::Integer:
    case FieldType::Int64:
    case FieldType::Double:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::DateTime:
      return true;
    default:
      return false;
  }
}

int columnRoom(const Grid& grid) {
  const QTableView* view = grid.view();
  int room = view->viewport()->width();
  if (!view->verticalScrollBar()->isVisible() && view->verticalHeader()->length() > view->viewport()->height())
    room -= view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  return room;
}

namespace {

// Grows the columns of `want` (by logical index, the width each needs more)
// out of the unused room, then out of what the other columns have beyond
// `keep(column)`, each giver in proportion to that.
void grow(Grid& grid, const std::vector<int>& want, const std::function<int(int)>& keep) {
  QHeaderView* header = grid.view()->horizontalHeader();
  const std::vector<int> shown = grid.shownColumns();
  std::int64_t wanted = 0, spareSum = 0;
  std::vector<int> spare(want.size(), 0);
  int used = 0;
  for (int c : shown) {
    used += header->sectionSize(c);
    wanted += want[c];
    if (want[c] == 0 && grid.columns()[c].weight > 0) {
      spare[c] = std::max(0, header->sectionSize(c) - keep(c));
      spareSum += spare[c];
    }
  }
  if (wanted == 0) return;
  const int free = std::max(0, columnRoom(grid) - used);
  const std::int64_t take = std::min<std::int64_t>(spareSum, std::max<std::int64_t>(0, wanted - free));
  std::int64_t taken = 0;
  if (take > 0) {
    // Rounded up, so that the givers together give at least what is taken.
    for (int c : shown) {
      if (spare[c] <= 0) continue;
      const int t = int(std::min<std::int64_t>(spare[c], (spare[c] * take + spareSum - 1) / spareSum));
      header->resizeSection(c, header->sectionSize(c) - t);
      taken += t;
    }
  }
  const std::int64_t give = std::min<std::int64_t>(wanted, free + taken);
  std::int64_t given = 0;
  std::vector<int> got(want.size(), 0);
  for (int c : shown) {
    got[c] = int(want[c] * give / wanted);
    given += got[c];
  }
  // What the rounding kept back, a pixel each in order.
  for (int c : shown) {
    if (given >= give) break;
    const int more = int(std::min<std::int64_t>(want[c] - got[c], give - given));
    got[c] += more;
    given += more;
  }
  for (int c : shown)
    if (got[c] > 0) header->resizeSection(c, header->sectionSize(c) + got[c]);
}

}  // namespace

void widenCutColumns(Grid& grid, const std::map<QString, int>& drawn) {
  QHeaderView* header = grid.view()->horizontalHeader();
  const auto& columns = grid.columns();
  const int n = int(columns.size());
  const auto natural = [&](int c) { return grid.naturalWidth(columns[c].field); };
  const auto drawnWidth = [&](int c) {
    const auto it = drawn.find(columns[c].field);
    return it == drawn.end() ? 0 : it->second;
  };
  const std::vector<int> shown = grid.shownColumns();
  // The drawn cells first: the others give way down to their captions.
  std::vector<int> want(n, 0);
  for (int c : shown) want[c] = std::max(0, drawnWidth(c) - header->sectionSize(c));
  grow(grid, want, [&](int c) {
    return keptWhole(columns[c], grid.table()) ? natural(c) : header->sectionSizeHint(c);
  });
  // Then the text that is cut, out of what nobody needs.
  want.assign(n, 0);
  for (int c : shown) {
    const GridColumn& col = columns[c];
    if (col.kind == CellKind::Text && col.weight > 0 && drawnWidth(c) == 0 && !keptWhole(col, grid.table()))
      want[c] = std::max(0, natural(c) - header->sectionSize(c));
  }
  grow(grid, want, [&](int c) { return std::max(natural(c), drawnWidth(c)); });
}

}  // namespace korvena
