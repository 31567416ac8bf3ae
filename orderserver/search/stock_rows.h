// The rows a search shows, kept in memory beside the index: the per-item part
// of a stock row (codes, names, prices, quantities, marks) of every item a
// search may show (active, or out of sale naming a successor), so that a
// search answer is written without a database look-up per found row. The
// customer's prices are still computed per request from these rows.
//
// Kept current from the stock's change log as the index is: every change of
// what a row shows adds a log row and bumps a counter (stok_arama_surum SURUM
// or SATIR) in the transaction of the change. A search that sees a counter
// moved reads the log after the rows' position and re-reads those items; the
// rows are used only when they are as new as the counters say, else (while the
// first load of a large catalogue runs, or another search reads a change) the
// caller reads the rows from the database as before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orderserver/store/catalogue_store.h"

namespace korvena::server {
class Database;
}

namespace korvena::search {

// Memory for the large arrays of the rows: blocks of 2 MiB and more are
// mapped on their own and asked for huge pages, so that a search touching a
// thousand rows spread over hundreds of MiB does not miss the TLB on each.
void* hugePageAllocate(std::size_t bytes);
void hugePageFree(void* p, std::size_t bytes);
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(hugePageAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { hugePageFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
};

// Stock rows by stock number, packed: the numbers in a record per item, the
// texts length-prefixed in one byte array. Immutable once built.
class PackedStockRows {
 public:
  // Rows added in ascending stock number, each with its cross-references
  // (encodeCrossReferences).
  void add(const server::store::StockRow& row, std::string_view crossRefs);
  // Ready for look-ups once every row is added.
  void finish();

  // Item `stokNo`'s row (views into this object); none when it holds none.
  std::optional<server::store::StockRow> find(int stokNo) const;
  // Item `stokNo`'s cross-references as encoded; none when it holds no row.
  std::optional<std::string_view> crossRefsOf(int stokNo) const;
  // Asks the processor to fetch the rows of `ids` into its caches: the rows of
  // an answer lie far apart, and a look-up waits on memory twice (the record,
  // then its texts); fetched together those waits overlap.
  void prefetch(const std::vector<int>& ids) const;
  std::size_t size() const { return stokNo_.size(); }
  std::size_t bytes() const;
  // f(row, its encoded cross-references) in stock number order.
  template <class F>
  void forEach(F&& f) const {
    for (std::size_t i = 0; i < stokNo_.size(); ++i) f(rowAt(i), crossRefsAt(i));
  }

 private:
  struct Record {
    std::int64_t barkodNo, kdv, listKurus, campaignKurus;
    double kalan, alinan, verilen;
    std::int64_t durum, y, k, resimVar;
    std::uint64_t texts;  // offset of the item's texts in texts_
  };
  server::store::StockRow rowAt(std::size_t i) const;
  std::string_view crossRefsAt(std::size_t i) const;
  // The position of item `stokNo`; size() when none.
  std::size_t positionOf(int stokNo) const;
  std::vector<int, HugePageAllocator<int>> stokNo_;  // ascending
  std::vector<Record, HugePageAllocator<Record>> records_;
  std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>> texts_;
  // When the numbers are dense enough: position + 1 by stokNo - denseFrom_ (0: none).
  std::int64_t denseFrom_ = 0;
  std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> dense_;
};

// What a search's rows are read from: the rows loaded at once, and those of
// the items changed since (a removed item has none). Immutable: a change makes
// a new one.
class StockRows {
 public:
  StockRows(std::shared_ptr<const PackedStockRows> base, std::shared_ptr<const PackedStockRows> changedRows,
            std::shared_ptr<const std::unordered_set<int>> changed)
      : base_(std::move(base)), changedRows_(std::move(changedRows)), changed_(std::move(changed)) {}
  std::optional<server::store::StockRow> find(int stokNo) const {
    if (changed_ && changed_->count(stokNo)) return changedRows_->find(stokNo);
    return base_->find(stokNo);
  }
  void prefetch(const std::vector<int>& ids) const {
    base_->prefetch(ids);
    if (changedRows_) changedRows_->prefetch(ids);
  }
  std::optional<std::string_view> crossRefsOf(int stokNo) const {
    if (changed_ && changed_->count(stokNo)) return changedRows_->crossRefsOf(stokNo);
    return base_->crossRefsOf(stokNo);
  }
  std::size_t changedItems() const { return changed_ ? changed_->size() : 0; }
  const std::shared_ptr<const PackedStockRows>& base() const { return base_; }
  const std::shared_ptr<const PackedStockRows>& changedRows() const { return changedRows_; }
  const std::shared_ptr<const std::unordered_set<int>>& changed() const { return changed_; }

 private:
  std::shared_ptr<const PackedStockRows> base_;
  std::shared_ptr<const PackedStockRows> changedRows_;  // null when nothing changed
  std::shared_ptr<const std::unordered_set<int>> changed_;
};

// An item's cross-references (kind, number), in the order the database lists
// them for one item (store::crossReferencesOfItem), packed for the rows.
std::string encodeCrossReferences(const std::vector<std::pair<std::string, std::string>>& refs);
// f(kind, number) for each of the packed cross-references `encoded`.
void forEachCrossReference(std::string_view encoded,
                           const std::function<void(std::string_view kind, std::string_view number)>& f);

// Catalogues up to this many stock numbers load their rows in the searching
// thread; larger ones on a thread of their own while searches read the rows
// from the database.
inline constexpr std::size_t kSynchronousRowLoad = 100000;

// The current rows of the database `db` belongs to, made current from the
// change log first; null when the caller must read the rows from the
// database this time (the first load still running, or another search
// reading a change). The first call loads them.
std::shared_ptr<const StockRows> currentStockRows(server::Database& db);

// Loads the rows of the database at `address` on a thread of its own (a
// server does so once its index is ready); `log` (may be empty) is told the
// outcome on that thread. Nothing when they are loaded or being loaded.
void startStockRows(const std::string& address, std::function<void(bool warning, const std::string& line)> log);

// For tests: forgets the rows of the database at `address` as a restart
// would (waits for a load running first).
void forgetStockRows(const std::string& address);
// For tests and benchmarks: waits until no load of the rows of the database
// at `address` runs.
void waitForStockRows(const std::string& address);

}  // namespace korvena::search
