#include "orderserver/search/indexed_search.h"

#include <malloc.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "orderserver/search/change_log.h"
#include "orderserver/search/index_snapshot.h"
#include "orderserver/search/search_columns.h"
#include "orderserver/search/stock_rows.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/search_store.h"

namespace korvena::search {
namespace {

// Catalogues up to this size are rebuilt in the caller's thread; larger ones
// in the background while the previous index answers (tests lower it).
std::atomic<std::size_t> synchronousRebuild{kSynchronousRebuild};

using Columns = server::store::StockTextColumns;

constexpr int kCrossRefColumn = Columns::kCrossRefs;

// Appends the '\1'-separated numbers of `joined` to `codes`.
template <class Code>
void appendCrossRefs(std::string_view joined, std::vector<Code>& codes) {
  while (!joined.empty()) {
    const std::size_t end = joined.find('\1');
    codes.emplace_back(joined.substr(0, end));
    if (end == std::string_view::npos) break;
    joined.remove_prefix(end + 1);
  }
}

// The views of the current row of a statement of store::stockTexts.
void viewStockTexts(const server::Statement& st, StockTextViews& v) {
  v.stokNo = static_cast<int>(st.getInt(Columns::kStokNo));
  v.codes.resize(Columns::kCodes);
  for (int i = 0; i < Columns::kCodes; ++i) v.codes[i] = st.getTextView(Columns::kFirstCode + i);
  if (!st.isNull(kCrossRefColumn)) appendCrossRefs(st.getTextView(kCrossRefColumn), v.codes);
  v.texts.resize(Columns::kTexts);
  for (int i = 0; i < Columns::kTexts; ++i) v.texts[i] = st.getTextView(Columns::kFirstText + i);
  v.name = v.texts.front();
}

void readStockTexts(const server::Statement& st, StockTexts& s) {
  s.stokNo = static_cast<int>(st.getInt(Columns::kStokNo));
  s.codes.resize(Columns::kCodes);
  for (int i = 0; i < Columns::kCodes; ++i) s.codes[i] = st.getText(Columns::kFirstCode + i);
  if (!st.isNull(kCrossRefColumn)) appendCrossRefs(st.getTextView(kCrossRefColumn), s.codes);
  s.texts.resize(Columns::kTexts);
  for (int i = 0; i < Columns::kTexts; ++i) s.texts[i] = st.getText(Columns::kFirstText + i);
  s.name = s.texts.front();
}

// The active items with stock numbers in [from, to], read on their own
// connection (views into the current row).
StockSource rangeSource(const std::string& path, std::int64_t from, std::int64_t to) {
  struct Reader {
    server::Database db;
    server::Statement st;
    Reader(const std::string& path, std::int64_t from, std::int64_t to)
        : db(path), st(server::store::stockTexts(db, server::store::StockTextsOf::Between)) {
      st.bind(1, from).bind(2, to);
    }
  };
  auto reader = std::make_shared<std::unique_ptr<Reader>>();
  return [reader, path, from, to](StockTextViews& v) {
    if (!*reader) *reader = std::make_unique<Reader>(path, from, to);  // on the reading thread
    server::Statement& st = (*reader)->st;
    if (!st.step()) {
      reader->reset();
      return false;
    }
    viewStockTexts(st, v);
    return true;
  };
}

struct Shared {
  std::mutex mutex;
  std::condition_variable firstBuilt;  // and every later build's end
  std::shared_ptr<const TrigramIndex> index;
  std::int64_t version = -1;
  // The items changed since `index` was built, read from the change log up to
  // `log` (unknown for a stale snapshot's index: then a change rebuilds):
  // their current texts when they are active, and the view searched.
  bool logKnown = false;
  ChangeLogPosition log;
  std::shared_ptr<const std::map<int, StockTexts>> changedTexts;  // null: none
  std::shared_ptr<const std::unordered_set<int>> changed;
  std::shared_ptr<const StockIndexView> view;
  // A search is reading the change log into a new view off the lock; the
  // others answer from `view` meanwhile.
  bool applying = false;
  // Counts the bases made: a view prepared over an older base is dropped.
  std::uint64_t generation = 0;
  bool building = false;
  bool firstBuilding = false;  // the first index is being built in the background
  std::size_t expectedItems = 0;  // while it is: the catalogue's size (an upper bound)
  std::vector<std::function<void(const IndexReady&)>> waiting;  // told when it is done
  std::thread builder;

  // The snapshot file: the newest built index waits in `toWrite` for the
  // writer thread (an older one waiting is replaced).
  std::mutex fileMutex;
  std::condition_variable fileChanged;
  StockIndexFiles files;
  std::shared_ptr<const TrigramIndex> toWrite;
  SnapshotStamp toWriteStamp;
  bool writing = false;
  bool stopWriter = false;
  std::thread writer;

  ~Shared() {
    if (builder.joinable()) builder.join();
    {
      std::lock_guard lock(fileMutex);
      stopWriter = true;
    }
    fileChanged.notify_all();
    if (writer.joinable()) writer.join();
  }
};

void say(const StockIndexFiles& files, bool warning, const std::string& line) {
  if (files.log) files.log(warning, line);
}

// Writes what is queued until told to stop (what is queued then is still written).
void writeSnapshots(Shared& s) {
  std::unique_lock lock(s.fileMutex);
  for (;;) {
    s.fileChanged.wait(lock, [&] { return s.toWrite || s.stopWriter; });
    if (!s.toWrite) return;
    std::shared_ptr<const TrigramIndex> index = std::move(s.toWrite);
    const SnapshotStamp stamp = s.toWriteStamp;
    const StockIndexFiles files = s.files;
    s.writing = true;
    lock.unlock();
    const auto t0 = std::chrono::steady_clock::now();
    try {
      // A folder named by --index-dir is made when missing, for the server's user only.
      const std::filesystem::path folder = std::filesystem::path(files.snapshotFile).parent_path();
      if (!folder.empty() && std::filesystem::create_directories(folder))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      writeIndexSnapshot(*index, stamp, files.snapshotFile);
      char line[120];
      std::snprintf(line, sizeof line, " (%zu stok, stok sürümü %lld, %.1f s)", index->size(),
                    static_cast<long long>(stamp.stockVersion),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      say(files, false, "stok dizini dosyaya yazıldı: " + files.snapshotFile + line);
    } catch (const std::exception& e) {
      say(files, true, std::string("stok dizini dosyaya yazılamadı: ") + e.what());
    }
    index.reset();
    lock.lock();
    s.writing = false;
    s.fileChanged.notify_all();
  }
}

void queueSnapshot(Shared& s, std::shared_ptr<const TrigramIndex> index, const SnapshotStamp& stamp) {
  {
    std::lock_guard lock(s.fileMutex);
    if (s.files.snapshotFile.empty()) return;
    s.toWrite = std::move(index);
    s.toWriteStamp = stamp;
    if (!s.writer.joinable()) s.writer = std::thread([&s] { writeSnapshots(s); });
  }
  s.fileChanged.notify_all();
}

Shared& sharedFor(const std::string& path) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<Shared>> registry;
  std::lock_guard lock(registryMutex);
  auto& slot = registry[path];
  if (!slot) slot = std::make_unique<Shared>();
  return *slot;
}

std::int64_t maxStockNo(server::Database& db) { return server::store::maxStockNo(db); }

SnapshotStamp stampOf(server::Database& db) { return {stockSearchVersion(db), maxStockNo(db)}; }

// Overlays of more changed items than this are folded into a new base (tests lower it).
std::atomic<std::size_t> overlayFoldAbove{kOverlayFoldAbove};

// The rows of the change log kept behind a fold, for servers that read it later.
constexpr std::int64_t kChangeLogKept = 1000000;

// Makes `index` the base (the caller holds shared.mutex); `log`: where the
// change log stood before it read the stock (none: unknown).
void adoptBase(Shared& shared, std::shared_ptr<const TrigramIndex> index, std::int64_t version,
               const ChangeLogPosition* log) {
  shared.index = std::move(index);
  shared.version = version;
  shared.logKnown = log != nullptr;
  shared.log = log ? *log : ChangeLogPosition{};
  shared.changedTexts.reset();
  shared.changed.reset();
  ++shared.generation;
  auto view = std::make_shared<StockIndexView>();
  view->base = shared.index;
  shared.view = std::move(view);
}

// Ends a background build: its index (null: it failed, the previous one keeps
// answering) becomes the current one, and whoever waits for builds is told.
void finishBuild(Shared& shared, std::shared_ptr<const TrigramIndex> index, std::int64_t version,
                 const ChangeLogPosition& log) {
  {
    std::lock_guard guard(shared.mutex);
    if (index) adoptBase(shared, std::move(index), version, &log);
    shared.building = false;
  }
  shared.firstBuilt.notify_all();
}

// Reads the active stock in two halves of the stock numbers, one thread each,
// into a new index (an in-memory database is read whole on its connection).
// `log` is where the change log stood before the stock was read.
std::shared_ptr<const TrigramIndex> build(server::Database& db, SnapshotStamp& stamp, ChangeLogPosition& log) {
  // The log's end first, then the version: a change during the load is read
  // again from the log (or makes the next call look).
  log = changeLogEnd(db);
  stamp = stampOf(db);
  refreshSearchColumns(db);
  const std::string& path = db.path();
  std::vector<StockSource> sources;
  if (path.empty() || path == ":memory:") {
    auto st = std::make_shared<server::Statement>(server::store::stockTexts(db, server::store::StockTextsOf::All));
    auto whole = std::make_shared<StockTexts>();
    sources.push_back([st, whole](StockTextViews& v) {
      if (!st->step()) return false;
      readStockTexts(*st, *whole);
      v.stokNo = whole->stokNo;
      v.codes.assign(whole->codes.begin(), whole->codes.end());
      v.texts.assign(whole->texts.begin(), whole->texts.end());
      v.name = whole->name;
      return true;
    });
  } else {
    const auto [low, high] = server::store::stockNoRange(db);
    const std::int64_t middle = low + (high - low) / 2;
    sources.push_back(rangeSource(path, low, middle));
    sources.push_back(rangeSource(path, middle + 1, high));
  }
  auto index = std::make_shared<const TrigramIndex>(std::move(sources));
  // The build's scratch (texts read per thread, halves of the postings) goes
  // back to the system instead of staying in the threads' heaps.
  malloc_trim(0);
  return index;
}

}  // namespace

std::vector<StockTexts> loadStockTexts(server::Database& db) {
  std::vector<StockTexts> items;
  items.reserve(static_cast<std::size_t>(server::store::activeStockCount(db)));
  server::Statement st = server::store::stockTexts(db, server::store::StockTextsOf::All);
  while (st.step()) {
    StockTexts s;
    readStockTexts(st, s);
    items.push_back(std::move(s));
  }
  return items;
}

std::int64_t stockSearchVersion(server::Database& db) { return server::store::stockSearchVersion(db); }

namespace {

// Builds the whole index again: at once for a small catalogue (or one without
// an index yet), else in the background while the current view answers.
void rebuild(server::Database& db, Shared& shared) {
  if (!shared.index || shared.index->size() <= synchronousRebuild) {
    SnapshotStamp stamp;
    ChangeLogPosition log;
    auto index = build(db, stamp, log);
    adoptBase(shared, index, stamp.stockVersion, &log);
    queueSnapshot(shared, index, stamp);
    return;
  }
  if (shared.building) return;
  shared.building = true;
  if (shared.builder.joinable()) shared.builder.join();
  shared.builder = std::thread([&shared, path = db.path()] {
    SnapshotStamp stamp;
    ChangeLogPosition log;
    std::shared_ptr<const TrigramIndex> index;
    try {
      server::Database own(path);
      index = build(own, stamp, log);
      if (log.seq > kChangeLogKept) trimChangeLog(own, log.seq - kChangeLogKept);
    } catch (...) {
      // Keep serving the previous index; the next call tries again.
    }
    if (index) queueSnapshot(shared, index, stamp);
    finishBuild(shared, std::move(index), stamp.stockVersion, log);
  });
}

std::mutex changeHookMutex;
std::function<void()> changeHook;
std::function<void()> foldHook;

// Folds the overlay of the current view into a new base (the caller holds
// shared.mutex through `lock`): the base without the changed items and the
// overlay are streamed into an index file (the snapshot file when there is
// one, else a temporary one), which is then mapped: the new base is never
// built in memory beside the old one. In the caller's thread for a small
// catalogue, else in the background; either way without the lock, the
// current view answering meanwhile.
void fold(server::Database& db, Shared& shared, std::unique_lock<std::mutex>& lock) {
  if (shared.building || !shared.view || !shared.view->changed) return;
  const std::shared_ptr<const StockIndexView> view = shared.view;
  const ChangeLogPosition log = shared.log;
  const SnapshotStamp stamp{shared.version, maxStockNo(db)};
  StockIndexFiles files;
  {
    std::lock_guard lock(shared.fileMutex);
    files = shared.files;
  }
  auto work = [view, stamp, files]() -> std::shared_ptr<const TrigramIndex> {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string& file = files.snapshotFile;
    static std::atomic<unsigned> counter{0};
    const bool temporary = file.empty();
    const std::string target =
        temporary ? (std::filesystem::temp_directory_path() /
                     ("korvena-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".arama-dizini"))
                        .string()
                  : file;
    struct Remove {
      const std::string& path;
      bool on;
      ~Remove() {
        if (on) std::remove(path.c_str());
      }
    } remove{target, temporary};
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (!folder.empty() && std::filesystem::create_directories(folder))
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::unordered_set<int>& changed = *view->changed;
    writeFoldedSnapshot(*view->base, [&changed](int stokNo) { return changed.count(stokNo) != 0; },
                        view->overlay.get(), stamp, target);
    SnapshotRead read = readIndexSnapshot(target, [](const SnapshotStamp&) { return std::string(); });
    if (!read.index) throw std::runtime_error("stok dizini katlanamadı: " + read.problem);
    char line[160];
    std::snprintf(line, sizeof line, "stok dizini değişikliklerle birleştirildi: %zu stok (%zu değişen), stok sürümü %lld, %.1f s",
                  read.index->size(), changed.size(), static_cast<long long>(stamp.stockVersion),
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    say(files, false, line);
    std::function<void()> hook;
    {
      std::lock_guard hookLock(changeHookMutex);
      hook = foldHook;
    }
    if (hook) hook();
    return read.index;
  };
  if (view->base->size() <= synchronousRebuild) {
    shared.building = true;
    lock.unlock();
    std::shared_ptr<const TrigramIndex> index;
    try {
      index = work();
    } catch (...) {
      index.reset();
    }
    lock.lock();
    shared.building = false;
    if (index) {
      adoptBase(shared, std::move(index), stamp.stockVersion, &log);
    } else {
      rebuild(db, shared);  // no file to fold into: built from the stock instead
    }
    shared.firstBuilt.notify_all();
    return;
  }
  shared.building = true;
  if (shared.builder.joinable()) shared.builder.join();
  shared.builder = std::thread([&shared, work, stamp, log, files] {
    std::shared_ptr<const TrigramIndex> index;
    try {
      index = work();
    } catch (const std::exception& e) {
      // Keep serving the current view; the next change tries again.
      say(files, true, e.what());
    }
    finishBuild(shared, std::move(index), stamp.stockVersion, log);
  });
}

// A change read from the log, made into a new view without holding
// shared.mutex: what it was made from, and what it makes.
struct PreparedChange {
  // From the shared state when the search began it.
  std::uint64_t generation = 0;
  ChangeLogPosition log;
  std::shared_ptr<const TrigramIndex> base;
  std::shared_ptr<const std::map<int, StockTexts>> changedTexts;
  std::shared_ptr<const std::unordered_set<int>> changed;
  // What it makes; complete false: the log cannot tell (trimmed rows).
  bool complete = true;
  std::shared_ptr<const StockIndexView> view;
};

// Reads the items the change log names after `c.log` and builds the view of
// the base with them: the changed items' current texts when they are active,
// and an overlay index over those. Touches no shared state.
void prepareChange(server::Database& db, PreparedChange& c) {
  const ChangeLogRead read = readChangeLog(db, c.log);
  if (!read.complete) {
    c.complete = false;
    return;
  }
  if (read.items.empty()) return;
  auto changed = std::make_shared<std::unordered_set<int>>();
  if (c.changed) *changed = *c.changed;
  auto texts = std::make_shared<std::map<int, StockTexts>>();
  if (c.changedTexts) *texts = *c.changedTexts;
  for (int item : read.items) {
    changed->insert(item);
    texts->erase(item);
  }
  // The current texts of the changed items that are active (chunks of bound numbers).
  constexpr std::size_t kChunk = server::store::kStockTextsChunk;
  server::Statement st = server::store::stockTexts(db, server::store::StockTextsOf::Chunk);
  for (std::size_t at = 0; at < read.items.size(); at += kChunk) {
    st.reset();
    for (std::size_t i = 0; i < kChunk; ++i)
      st.bind(static_cast<int>(i + 1), at + i < read.items.size() ? read.items[at + i] : -1);
    while (st.step()) {
      StockTexts t;
      readStockTexts(st, t);
      const int stokNo = t.stokNo;
      (*texts)[stokNo] = std::move(t);
    }
  }
  std::vector<StockTexts> items;
  items.reserve(texts->size());
  for (const auto& [stokNo, t] : *texts) items.push_back(t);
  auto view = std::make_shared<StockIndexView>();
  view->base = c.base;
  view->overlay = items.empty() ? nullptr : std::make_shared<const TrigramIndex>(items);
  view->changed = changed;
  c.changed = std::move(changed);
  c.changedTexts = std::move(texts);
  c.view = std::move(view);
}

// The view for `db`: the base index with the changes since (the caller holds
// no lock). The search that sees the stock changed reads the change into a
// new view without the lock and swaps it in; searches meanwhile answer from
// the current view and never wait for that read.
std::shared_ptr<const StockIndexView> currentView(server::Database& db, Shared& shared) {
  const std::int64_t current = stockSearchVersion(db);
  std::unique_lock lock(shared.mutex);
  if (shared.index && shared.version == current) return shared.view;
  if (shared.index && shared.applying) return shared.view;
  if (!shared.index || !shared.logKnown) {
    rebuild(db, shared);
    return shared.view;
  }
  PreparedChange change;
  change.generation = shared.generation;
  change.log = shared.log;
  change.base = shared.index;
  change.changedTexts = shared.changedTexts;
  change.changed = shared.changed;
  shared.applying = true;
  lock.unlock();
  {
    struct Done {
      Shared& shared;
      std::unique_lock<std::mutex>& lock;
      ~Done() {
        if (!lock.owns_lock()) lock.lock();
        shared.applying = false;
      }
    } done{shared, lock};
    prepareChange(db, change);
    std::function<void()> hook;
    {
      std::lock_guard hookLock(changeHookMutex);
      hook = changeHook;
    }
    if (hook) hook();
    lock.lock();
  }
  if (shared.generation != change.generation) return shared.view;  // a new base came meanwhile
  if (!change.complete) {
    rebuild(db, shared);
    return shared.view;
  }
  shared.log = std::move(change.log);
  shared.version = current;
  if (change.view) {
    shared.changedTexts = std::move(change.changedTexts);
    shared.changed = std::move(change.changed);
    shared.view = std::move(change.view);
  }
  if (shared.changed && shared.changed->size() > overlayFoldAbove) fold(db, shared, lock);
  return shared.view;
}

// Merges answers of the base and the overlay in rank order (group, name, stock number).
std::vector<int> merged(std::vector<TrigramIndex::Hit> a, const std::vector<TrigramIndex::Hit>& b,
                        std::size_t limit) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end(), [](const TrigramIndex::Hit& x, const TrigramIndex::Hit& y) {
    if (x.group != y.group) return x.group < y.group;
    if (x.name != y.name) return x.name < y.name;
    return x.stokNo < y.stokNo;
  });
  std::vector<int> out;
  for (const auto& h : a) {
    if (out.size() >= limit) break;
    out.push_back(h.stokNo);
  }
  return out;
}

}  // namespace

std::vector<int> StockIndexView::find(std::string_view query, std::size_t limit) const {
  if (!changed) return base->find(query, limit);
  const auto skip = [this](int stokNo) { return changed->count(stokNo) != 0; };
  return merged(base->findRanked(query, limit, skip),
                overlay ? overlay->findRanked(query, limit, {}) : std::vector<TrigramIndex::Hit>{}, limit);
}

std::vector<int> StockIndexView::findCode(std::string_view code, std::size_t limit) const {
  if (!changed) return base->findCode(code, limit);
  const auto skip = [this](int stokNo) { return changed->count(stokNo) != 0; };
  return merged(base->findCodeRanked(code, limit, skip),
                overlay ? overlay->findCodeRanked(code, limit, {}) : std::vector<TrigramIndex::Hit>{}, limit);
}

std::size_t StockIndexView::overlayItems() const { return changed ? changed->size() : 0; }

std::shared_ptr<const StockIndexView> sharedStockView(server::Database& db) {
  Shared& shared = sharedFor(db.path());
  {
    std::unique_lock lock(shared.mutex);
    shared.firstBuilt.wait(lock, [&] { return !shared.firstBuilding; });
  }
  return currentView(db, shared);
}

std::shared_ptr<const StockIndexView> readyStockView(server::Database& db) {
  Shared& shared = sharedFor(db.path());
  {
    std::lock_guard lock(shared.mutex);
    if (shared.firstBuilding) return nullptr;
  }
  return currentView(db, shared);
}

std::shared_ptr<const TrigramIndex> sharedStockIndex(server::Database& db) { return sharedStockView(db)->base; }

void setOverlayFoldAbove(std::size_t items) { overlayFoldAbove = items; }

void setChangeReadHook(std::function<void()> hook) {
  std::lock_guard lock(changeHookMutex);
  changeHook = std::move(hook);
}

void setFoldHook(std::function<void()> hook) {
  std::lock_guard lock(changeHookMutex);
  foldHook = std::move(hook);
}

namespace {
std::mutex hookMutex;
std::function<void()> firstBuildHook;
}  // namespace

void setFirstBuildHook(std::function<void()> hook) {
  std::lock_guard lock(hookMutex);
  firstBuildHook = std::move(hook);
}

namespace {

// Items compared with the database before a snapshot is used: the version
// counter says the stock did not change, these that it is this stock.
constexpr std::size_t kSnapshotSamples = 64;

// Why `index` read from a snapshot is not the index of `db`'s stock (empty:
// it is, as far as evenly spread samples tell). `allowed`: how many samples
// may differ (a stale snapshot's stock changed a little since).
std::string differsFrom(server::Database& db, const TrigramIndex& index, std::size_t allowed = 0) {
  const std::size_t n = index.size();
  if (n == 0) {
    return server::store::anyActiveStock(db) ? "dosyada stok yok, veritabanında var" : "";
  }
  server::Statement st = server::store::stockTexts(db, server::store::StockTextsOf::One);
  StockTextViews v;
  const std::size_t samples = std::min(n, kSnapshotSamples);
  std::size_t differing = 0;
  for (std::size_t k = 0; k < samples; ++k) {
    const std::size_t item = samples == 1 ? 0 : (n - 1) * k / (samples - 1);
    const int stokNo = index.stokNoAt(item);
    st.reset();
    st.bind(1, stokNo);
    std::string why;
    if (!st.step()) {
      why = "stok " + std::to_string(stokNo) + " veritabanında etkin değil";
    } else {
      viewStockTexts(st, v);
      if (!index.holds(item, v)) why = "stok " + std::to_string(stokNo) + " veritabanındakinden farklı";
    }
    if (!why.empty() && ++differing > allowed) return why;
  }
  return {};
}

// The index of the snapshot file when it was built from the stock `db` holds
// now; null (and a log line) when there is none, or it does not fit. A large
// catalogue's stale snapshot (the stock changed a little since) is taken too,
// `stale` set: it answers while the current index is built beside it, as a
// running server's previous index does; `stamp` is then the file's.
std::shared_ptr<const TrigramIndex> readSnapshot(server::Database& db, const StockIndexFiles& files,
                                                 SnapshotStamp& stamp, bool& stale) {
  const auto t0 = std::chrono::steady_clock::now();
  const SnapshotStamp now = stampOf(db);
  stale = false;
  SnapshotStamp fileStamp;
  SnapshotRead read = readIndexSnapshot(files.snapshotFile, [&](const SnapshotStamp& s) -> std::string {
    fileStamp = s;
    // Stock numbers only grow: a file that knows larger ones is another table's.
    if (s.maxStockNo > now.maxStockNo || (s.stockVersion == now.stockVersion && s.maxStockNo != now.maxStockNo))
      return "başka bir stok tablosunun (en büyük stok numarası " + std::to_string(s.maxStockNo) +
             ", veritabanında " + std::to_string(now.maxStockNo) + ")";
    if (s.stockVersion != now.stockVersion) stale = true;
    return {};
  });
  const std::string staleWhy = "eski (stok sürümü " + std::to_string(fileStamp.stockVersion) + ", veritabanında " +
                               std::to_string(now.stockVersion) + ")";
  if (read.index && stale && read.index->size() <= synchronousRebuild) {
    read.index.reset();  // small: built at once instead
    read.problem = staleWhy;
  }
  if (read.index) {
    if (std::string why = differsFrom(db, *read.index, stale ? kSnapshotSamples / 4 : 0); !why.empty()) {
      read.index.reset();
      read.problem = "başka bir stok tablosunun (" + why + ")";
    }
  }
  if (!read.index) {
    if (read.missing)
      say(files, false, "stok dizini dosyası yok: " + files.snapshotFile + "; dizin kuruluyor");
    else
      say(files, !stale,
          "stok dizini dosyası kullanılmadı: " + files.snapshotFile + " " + read.problem + "; dizin yeniden kuruluyor");
    stale = false;
    return nullptr;
  }
  refreshSearchColumns(db);  // what a build does besides: the stored search forms kept current
  stamp = stale ? fileStamp : now;
  char line[120];
  std::snprintf(line, sizeof line, " (%zu stok, stok sürümü %lld, %.2f s)", read.index->size(),
                static_cast<long long>(stamp.stockVersion),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  say(files, false, "stok dizini dosyadan okundu: " + files.snapshotFile + line +
                        (stale ? "; " + staleWhy + ": arada yeni dizin kuruluyor" : std::string()));
  return read.index;
}

}  // namespace

std::string stockIndexSnapshotFile(const std::string& address, const std::string& indexDir) {
  const bool postgres = server::isPostgresAddress(address);
  const bool inMemory = address.empty() || address == ":memory:" || address.rfind("file::memory:", 0) == 0;
  if (inMemory) return {};
  if (indexDir.empty()) return postgres ? std::string() : address + ".arama-dizini";
  // A file's address is its absolute path: the same file gives the same name
  // from any working folder.
  const std::string key = postgres ? address : std::filesystem::absolute(address).lexically_normal().string();
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return (std::filesystem::path(indexDir) / (std::string("korvena-") + hex + ".arama-dizini")).string();
}

void startStockIndex(server::Database& db, StockIndexFiles files, std::function<void(const IndexReady&)> done) {
  Shared& shared = sharedFor(db.path());
  {
    std::lock_guard lock(shared.fileMutex);
    shared.files = files;
  }
  std::unique_lock lock(shared.mutex);
  if (shared.index) {
    IndexReady ready;
    ready.stats = shared.index->stats();
    lock.unlock();
    done(ready);
    return;
  }
  shared.waiting.push_back(std::move(done));
  if (shared.firstBuilding) return;
  // Stock numbers are the table's row ids: the largest bounds the count at once.
  shared.expectedItems = static_cast<std::size_t>(std::max<std::int64_t>(0, maxStockNo(db)));
  shared.firstBuilding = true;
  shared.building = true;
  if (shared.builder.joinable()) shared.builder.join();  // a finished earlier build
  shared.builder = std::thread([&shared, files = std::move(files), path = db.path()] {
    auto t0 = std::chrono::steady_clock::now();
    IndexReady ready;
    SnapshotStamp stamp;
    std::shared_ptr<const TrigramIndex> index;
    std::unique_ptr<server::Database> own;
    bool stale = false;
    ChangeLogPosition log;
    bool logKnown = false;
    auto buildHere = [&] {
      std::function<void()> hook;
      {
        std::lock_guard lock(hookMutex);
        hook = firstBuildHook;
      }
      if (hook) hook();
      t0 = std::chrono::steady_clock::now();
      auto built = build(*own, stamp, log);
      logKnown = true;
      queueSnapshot(shared, built, stamp);
      return built;
    };
    try {
      own = std::make_unique<server::Database>(path);
      if (!files.snapshotFile.empty()) {
        try {
          // Before the version the snapshot is checked against: a snapshot of
          // the current stock knows every change up to here.
          log = changeLogEnd(*own);
          index = readSnapshot(*own, files, stamp, stale);
          logKnown = index && !stale;
        } catch (const std::exception& e) {
          say(files, true, std::string("stok dizini dosyası okunamadı: ") + e.what() + "; dizin kuruluyor");
        }
      }
      ready.fromSnapshot = index != nullptr;
      ready.stale = stale;
      if (!index) index = buildHere();
      ready.stats = index->stats();
    } catch (const std::exception& e) {
      ready.error = e.what();
    } catch (...) {
      ready.error = "bilinmeyen hata";
    }
    ready.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::vector<std::function<void(const IndexReady&)>> waiting;
    {
      std::lock_guard guard(shared.mutex);
      if (index) adoptBase(shared, std::move(index), stamp.stockVersion, logKnown ? &log : nullptr);
      shared.building = stale;  // the current index follows on this thread
      shared.firstBuilding = false;
      waiting.swap(shared.waiting);
    }
    shared.firstBuilt.notify_all();
    for (auto& tell : waiting) tell(ready);
    if (!stale) return;
    try {
      index = buildHere();
      char line[120];
      std::snprintf(line, sizeof line, "%zu stok, stok sürümü %lld, %.1f s", index->size(),
                    static_cast<long long>(stamp.stockVersion),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      say(files, false, std::string("stok dizini güncellendi: ") + line);
    } catch (const std::exception& e) {
      index.reset();  // the stale one keeps answering; the next search tries again
      say(files, true, std::string("stok dizini kurulamadı: ") + e.what());
    }
    finishBuild(shared, std::move(index), stamp.stockVersion, log);
  });
}

void waitForStockIndexBuilds(const std::string& address) {
  Shared& shared = sharedFor(address);
  std::unique_lock lock(shared.mutex);
  shared.firstBuilt.wait(lock, [&] { return !shared.building && !shared.firstBuilding; });
}

void setBackgroundRebuildAbove(std::size_t items) { synchronousRebuild = items; }

void waitForStockIndexSnapshot(const std::string& address) {
  Shared& shared = sharedFor(address);
  std::unique_lock lock(shared.fileMutex);
  shared.fileChanged.wait(lock, [&] { return !shared.toWrite && !shared.writing; });
}

void forgetStockIndex(const std::string& address) {
  Shared& shared = sharedFor(address);
  std::thread builder;
  {
    std::lock_guard lock(shared.mutex);
    builder = std::move(shared.builder);
  }
  if (builder.joinable()) builder.join();
  waitForStockIndexSnapshot(address);
  forgetStockRows(address);
  std::lock_guard lock(shared.mutex);
  shared.index.reset();
  shared.view.reset();
  shared.changed.reset();
  shared.changedTexts.reset();
  shared.logKnown = false;
  shared.applying = false;
  shared.version = -1;
  shared.building = false;
  shared.firstBuilding = false;
  shared.expectedItems = 0;
}

IndexNotReady::IndexNotReady()
    : std::runtime_error("Stok arama dizini hazırlanıyor. Lütfen birkaç saniye sonra tekrar deneyiniz.") {}

namespace {

// While the first index is built: the SQL scan for a small catalogue.
std::unique_ptr<StockSearch> fallbackSearch(server::Database& db) {
  Shared& shared = sharedFor(db.path());
  {
    std::lock_guard lock(shared.mutex);
    if (shared.expectedItems > kSqlFallbackItems) throw IndexNotReady();
  }
  return std::make_unique<SqlStockSearch>(db);
}

}  // namespace

std::vector<int> IndexedStockSearch::find(std::string_view text, std::size_t limit) {
  const std::shared_ptr<const StockIndexView> view = readyStockView(db_);
  if (!view) return fallbackSearch(db_)->find(text, limit);
  return view->find(text, limit);
}

std::vector<std::vector<int>> IndexedStockSearch::findCodes(const std::vector<std::string>& codes,
                                                            std::size_t limit) {
  const std::shared_ptr<const StockIndexView> view = readyStockView(db_);
  if (!view) return fallbackSearch(db_)->findCodes(codes, limit);
  std::vector<std::vector<int>> out;
  out.reserve(codes.size());
  for (const std::string& code : codes) out.push_back(view->findCode(code, limit));
  return out;
}

}  // namespace korvena::search
