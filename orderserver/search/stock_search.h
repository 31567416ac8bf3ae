// Which stock items a free-text search finds, best first. The stock list method
// asks this interface only, so the matching core can be replaced (an in-memory
// index for very large catalogues) without touching the methods.
//
// Matching: the text is split on blanks and every word must match; a word
// matches when its code form (normaliseCode) occurs in one of the code fields
// (FINISHKOD, OEM1..OEM4, OEMNO, BARKOD, URETICIKODU) or its text form
// (foldText) occurs in one of the text fields (ADI, DIGERADI, MARKA, MODEL,
// ANAGRUP). An item also matches when the whole text with blanks removed occurs
// in a code field. Ranking: a code equal to the whole text, then a code
// starting with it, then the items where every word starts a code field or a
// word of a text field (after a blank or at the field's start), then the rest;
// each group by folded name, then stock number.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvena::server {
class Database;
}

namespace korvena::search {

class StockSearch {
 public:
  virtual ~StockSearch() = default;
  // Stock numbers of the active items matching `text`, best first, at most `limit`.
  virtual std::vector<int> find(std::string_view text, std::size_t limit) = 0;
  // For each code, the active items one of whose code fields equals it once
  // both are normalised (normaliseCode), in name order, at most `limit` each.
  virtual std::vector<std::vector<int>> findCodes(const std::vector<std::string>& codes, std::size_t limit) = 0;
};

// A plain SQL scan over the stock table's search columns: slow on large
// catalogues, kept as the reference the index is checked against.
class SqlStockSearch : public StockSearch {
 public:
  explicit SqlStockSearch(server::Database& db) : db_(db) {}
  std::vector<int> find(std::string_view text, std::size_t limit) override;
  std::vector<std::vector<int>> findCodes(const std::vector<std::string>& codes, std::size_t limit) override;

 private:
  server::Database& db_;
};

// The search the server uses on this connection.
std::unique_ptr<StockSearch> openStockSearch(server::Database& db);

}  // namespace korvena::search
