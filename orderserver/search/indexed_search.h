// The stock search the server uses: the in-memory trigram index over the active
// stock, shared by all server threads per database file, rebuilt when the
// stock's searchable fields change (a version counter kept by triggers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orderserver/search/stock_search.h"
#include "orderserver/search/trigram_index.h"

namespace korvena::search {

// The search texts of the active stock items.
std::vector<StockTexts> loadStockTexts(server::Database& db);

// The version of the stock's searchable fields.
std::int64_t stockSearchVersion(server::Database& db);

// The current index of the database `db` belongs to, building it when there is
// none yet. When the stock changed since it was built, a small catalogue is
// rebuilt at once; a large one is rebuilt in the background while the previous
// index keeps answering.
std::shared_ptr<const TrigramIndex> sharedStockIndex(server::Database& db);

class IndexedStockSearch : public StockSearch {
 public:
  explicit IndexedStockSearch(server::Database& db) : db_(db) {}
  std::vector<int> find(std::string_view text, std::size_t limit) override;
  std::vector<std::vector<int>> findCodes(const std::vector<std::string>& codes, std::size_t limit) override;

 private:
  server::Database& db_;
};

}  // namespace korvena::search
