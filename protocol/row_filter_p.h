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

// Column names and filter keywords compare ignoring ASCII case.
inline bool iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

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
