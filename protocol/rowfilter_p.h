// Row filter of the in-memory table: an expression parsed once into a small
// predicate tree, evaluated per stored row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/table.h"

namespace korvena::detail {

class RowFilter {
 public:
  // Throws std::invalid_argument on a malformed expression, an unknown column
  // or a literal that does not fit its column's type.
  static std::shared_ptr<const RowFilter> parse(std::string_view expression, const std::vector<Column>& columns);

  // `cells` are the row's cells in column order, each null or of its column's type.
  bool matches(const Value* cells) const;

  struct Node;
  ~RowFilter();

 private:
  RowFilter() = default;
  std::unique_ptr<Node> root_;
};

}  // namespace korvena::detail
