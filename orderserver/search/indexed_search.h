// The stock search the server uses: the in-memory trigram index over the active
// stock, shared by all server threads per database file. A change of the
// stock's searchable fields bumps a version counter and adds the item to the
// change log (triggers, in the transaction of the change): the next search
// reads the changed items into an overlay searched with the index (the base),
// and an overlay grown past a bound is folded into a new base; neither holds
// up the other searches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orderserver/search/stock_search.h"
#include "orderserver/search/trigram_index.h"

namespace korvena::search {

// The search texts of the active stock items.
std::vector<StockTexts> loadStockTexts(server::Database& db);

// The version of the stock's searchable fields.
std::int64_t stockSearchVersion(server::Database& db);

// Catalogues up to this many active items are rebuilt in the searching thread
// when their stock changed; larger ones in the background.
inline constexpr std::size_t kSynchronousRebuild = 100000;

// Overlays of more changed items than this are folded into a new base.
inline constexpr std::size_t kOverlayFoldAbove = 50000;

// What answers a search: the base index, and the items changed since it was
// built (inserted, renamed, deactivated, deleted, their cross-references
// edited): their base entries no longer count, and those active now are in
// the overlay. Both are searched, the answers merged in the same ranking.
// Immutable: a change makes a new view.
struct StockIndexView {
  std::shared_ptr<const TrigramIndex> base;
  std::shared_ptr<const TrigramIndex> overlay;              // null: no changed item is active
  std::shared_ptr<const std::unordered_set<int>> changed;   // null: nothing changed since the base
  std::vector<int> find(std::string_view query, std::size_t limit) const;
  std::vector<int> findCode(std::string_view code, std::size_t limit) const;
  std::size_t overlayItems() const;  // the changed items
};

// The current view of the database `db` belongs to, building the base when
// there is none yet. When the stock changed since, the change log's items are
// read into the overlay: by the search that saw the change first, off the
// lock, the new view swapped in by pointer; searches meanwhile answer from
// the view before it; when that is not possible (the log was trimmed past
// the base, the base came from a stale snapshot) or the overlay grew past its
// bound, the base is built again: at once for a small catalogue, in the
// background for a large one while the current view keeps answering.
// Waits for the first build when one runs in the background.
std::shared_ptr<const StockIndexView> sharedStockView(server::Database& db);
// Its base.
std::shared_ptr<const TrigramIndex> sharedStockIndex(server::Database& db);

// As sharedStockView, but null instead of waiting while the first index of
// the database is being built in the background (startStockIndex).
std::shared_ptr<const StockIndexView> readyStockView(server::Database& db);

// For tests: runs in the search that read a change from the log, after it
// made the new view and before that view replaces the current one (a test
// holds it there to search meanwhile). Empty: none.
void setChangeReadHook(std::function<void()> hook);

// For tests: runs where a fold made the new base, before it replaces the
// current one (the caller's thread for a small catalogue). Empty: none.
void setFoldHook(std::function<void()> hook);

// For tests and benchmarks: overlays of more than `items` changed items are
// folded (kOverlayFoldAbove by default).
void setOverlayFoldAbove(std::size_t items);

// Where the index snapshot of the database at `address` lives: in `indexDir`
// when one is given, named after a hash of the address (instances sharing the
// folder keep files of their own); else beside a SQLite file
// (<file>.arama-dizini). Empty (no snapshot) for a PostgreSQL address without
// `indexDir` and for an in-memory database.
std::string stockIndexSnapshotFile(const std::string& address, const std::string& indexDir);

// How the index of a database is kept on disk.
struct StockIndexFiles {
  // Read at start when it was built from the stock version the database has
  // now; written (atomically, mode 0600) after every successful build. Empty:
  // no snapshot.
  std::string snapshotFile;
  // What became of the snapshot (read, ignored and why, written, not
  // written); from any thread, also after the caller is gone. May be empty.
  std::function<void(bool warning, const std::string& line)> log;
};

// Gets the first index of the database `db` belongs to on a thread of its own
// and returns at once: from the snapshot file when it fits the database,
// else built; `done` runs on that thread when the index is ready (error
// empty) or could not be built (error set; the next search builds it then).
// When an index exists already, `done` runs before this returns.
struct IndexReady {
  IndexStats stats;
  double seconds = 0;
  bool fromSnapshot = false;  // read from the snapshot file, not built
  bool stale = false;         // that file was stale: the current index is being built beside it
  std::string error;
};
void startStockIndex(server::Database& db, StockIndexFiles files, std::function<void(const IndexReady&)> done);
inline void startStockIndex(server::Database& db, std::function<void(const IndexReady&)> done) {
  startStockIndex(db, {}, std::move(done));
}

// For tests: runs on the builder thread before a build made at start begins:
// the first one, or the one that follows a stale snapshot (a test holds it
// there to see the state meanwhile). Empty: none.
void setFirstBuildHook(std::function<void()> hook);

// Waits until no index of the database at `address` is being built.
void waitForStockIndexBuilds(const std::string& address);

// For tests: catalogues of more than `items` active items are rebuilt in the
// background, and may start from a stale snapshot (kSynchronousRebuild by default).
void setBackgroundRebuildAbove(std::size_t items);

// Waits until the snapshot of the newest index of the database at `address`
// is written (or failed); at once when none is due.
void waitForStockIndexSnapshot(const std::string& address);

// For tests: forgets the index of the database at `address` as a restart of
// the process would (waits for its builder and snapshot writer first), and
// the search rows kept in memory. No server may be using it.
void forgetStockIndex(const std::string& address);

// Thrown by IndexedStockSearch while the first index of a large catalogue is
// still being built; what() is the Turkish message for the caller.
struct IndexNotReady : std::runtime_error {
  IndexNotReady();
};

// Catalogues up to this many active items are searched by the plain SQL scan
// while their first index is being built; larger ones answer IndexNotReady.
inline constexpr std::size_t kSqlFallbackItems = 100000;

// Searches the shared index; while the first one is being built in the
// background, a small catalogue falls back to the SQL scan (equal results).
class IndexedStockSearch : public StockSearch {
 public:
  explicit IndexedStockSearch(server::Database& db) : db_(db) {}
  std::vector<int> find(std::string_view text, std::size_t limit) override;
  std::vector<std::vector<int>> findCodes(const std::vector<std::string>& codes, std::size_t limit) override;

 private:
  server::Database& db_;
};

}  // namespace korvena::search
