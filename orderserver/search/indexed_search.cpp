#include "orderserver/search/indexed_search.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "orderserver/search/search_columns.h"
#include "orderserver/storage/database.h"

namespace korvena::search {
namespace {

// Catalogues up to this size are rebuilt in the caller's thread.
constexpr std::size_t kSynchronousRebuild = 100000;

constexpr const char* kStockTextsSql =
    "SELECT STOKNO, FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,"
    " ADI, DIGERADI, MARKA, MODEL, ANAGRUP FROM stok WHERE AKTIF = 1";

void readStockTexts(const server::Statement& st, StockTexts& s) {
  s.stokNo = static_cast<int>(st.getInt(0));
  s.codes.resize(8);
  for (int i = 0; i < 8; ++i) s.codes[i] = st.getText(i + 1);
  s.texts.resize(5);
  for (int i = 0; i < 5; ++i) s.texts[i] = st.getText(i + 9);
  s.name = s.texts.front();
}

// The active items with stock numbers in [from, to], read on their own
// connection (views into the current row).
StockSource rangeSource(const std::string& path, std::int64_t from, std::int64_t to) {
  struct Reader {
    server::Database db;
    server::Statement st;
    Reader(const std::string& path, std::int64_t from, std::int64_t to)
        : db(path), st(db.prepare(std::string(kStockTextsSql) + " AND STOKNO BETWEEN ?1 AND ?2")) {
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
    v.stokNo = static_cast<int>(st.getInt(0));
    v.codes.resize(8);
    for (int i = 0; i < 8; ++i) v.codes[i] = st.getTextView(i + 1);
    v.texts.resize(5);
    for (int i = 0; i < 5; ++i) v.texts[i] = st.getTextView(i + 9);
    v.name = v.texts.front();
    return true;
  };
}

struct Shared {
  std::mutex mutex;
  std::condition_variable firstBuilt;
  std::shared_ptr<const TrigramIndex> index;
  std::int64_t version = -1;
  bool building = false;
  bool firstBuilding = false;  // the first index is being built in the background
  std::size_t expectedItems = 0;  // while it is: the catalogue's size (an upper bound)
  std::vector<std::function<void(const IndexReady&)>> waiting;  // told when it is done
  std::thread builder;
  ~Shared() {
    if (builder.joinable()) builder.join();
  }
};

Shared& sharedFor(const std::string& path) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<Shared>> registry;
  std::lock_guard lock(registryMutex);
  auto& slot = registry[path];
  if (!slot) slot = std::make_unique<Shared>();
  return *slot;
}

// Reads the active stock in two halves of the stock numbers, one thread each,
// into a new index (an in-memory database is read whole on its connection).
std::shared_ptr<const TrigramIndex> build(server::Database& db, std::int64_t& version) {
  // Read the version first: a change during the load makes the next call rebuild.
  version = stockSearchVersion(db);
  refreshSearchColumns(db);
  const std::string& path = db.path();
  std::vector<StockSource> sources;
  if (path.empty() || path == ":memory:") {
    auto st = std::make_shared<server::Statement>(db.prepare(kStockTextsSql));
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
    server::Statement range = db.prepare("SELECT COALESCE(MIN(STOKNO), 0), COALESCE(MAX(STOKNO), 0) FROM stok");
    range.step();
    const std::int64_t low = range.getInt(0), high = range.getInt(1);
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
  server::Statement count = db.prepare("SELECT count(*) FROM stok WHERE AKTIF = 1");
  if (count.step()) items.reserve(static_cast<std::size_t>(count.getInt(0)));
  server::Statement st = db.prepare(kStockTextsSql);
  while (st.step()) {
    StockTexts s;
    readStockTexts(st, s);
    items.push_back(std::move(s));
  }
  return items;
}

std::int64_t stockSearchVersion(server::Database& db) {
  server::Statement st = db.prepare("SELECT SURUM FROM stok_arama_surum WHERE ID = 1");
  return st.step() ? st.getInt(0) : 0;
}

namespace {

// The index for `db`, built or rebuilt as needed (the caller holds no lock).
std::shared_ptr<const TrigramIndex> currentIndex(server::Database& db, Shared& shared) {
  const std::int64_t current = stockSearchVersion(db);
  std::unique_lock lock(shared.mutex);
  if (shared.index && shared.version == current) return shared.index;
  if (!shared.index || shared.index->size() <= kSynchronousRebuild) {
    std::int64_t version = 0;
    auto index = build(db, version);
    shared.index = index;
    shared.version = version;
    return index;
  }
  if (!shared.building) {
    shared.building = true;
    if (shared.builder.joinable()) shared.builder.join();
    shared.builder = std::thread([&shared, path = db.path()] {
      std::int64_t version = 0;
      std::shared_ptr<const TrigramIndex> index;
      try {
        server::Database own(path);
        index = build(own, version);
      } catch (...) {
        // Keep serving the previous index; the next call tries again.
      }
      std::lock_guard guard(shared.mutex);
      if (index) {
        shared.index = std::move(index);
        shared.version = version;
      }
      shared.building = false;
    });
  }
  return shared.index;
}

}  // namespace

std::shared_ptr<const TrigramIndex> sharedStockIndex(server::Database& db) {
  Shared& shared = sharedFor(db.path());
  {
    std::unique_lock lock(shared.mutex);
    shared.firstBuilt.wait(lock, [&] { return !shared.firstBuilding; });
  }
  return currentIndex(db, shared);
}

std::shared_ptr<const TrigramIndex> readyStockIndex(server::Database& db) {
  Shared& shared = sharedFor(db.path());
  {
    std::lock_guard lock(shared.mutex);
    if (shared.firstBuilding) return nullptr;
  }
  return currentIndex(db, shared);
}

namespace {
std::mutex hookMutex;
std::function<void()> firstBuildHook;
}  // namespace

void setFirstBuildHook(std::function<void()> hook) {
  std::lock_guard lock(hookMutex);
  firstBuildHook = std::move(hook);
}

void startStockIndex(server::Database& db, std::function<void(const IndexReady&)> done) {
  Shared& shared = sharedFor(db.path());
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
  server::Statement size = db.prepare("SELECT COALESCE(MAX(STOKNO), 0) FROM stok");
  shared.expectedItems = size.step() ? static_cast<std::size_t>(size.getInt(0)) : 0;
  shared.firstBuilding = true;
  shared.building = true;
  if (shared.builder.joinable()) shared.builder.join();  // a finished earlier build
  shared.builder = std::thread([&shared, path = db.path()] {
    std::function<void()> hook;
    {
      std::lock_guard lock(hookMutex);
      hook = firstBuildHook;
    }
    if (hook) hook();
    const auto t0 = std::chrono::steady_clock::now();
    IndexReady ready;
    std::int64_t version = 0;
    std::shared_ptr<const TrigramIndex> index;
    try {
      server::Database own(path);
      index = build(own, version);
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
      if (index) {
        shared.index = std::move(index);
        shared.version = version;
      }
      shared.building = false;
      shared.firstBuilding = false;
      waiting.swap(shared.waiting);
    }
    shared.firstBuilt.notify_all();
    for (auto& tell : waiting) tell(ready);
  });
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
  const std::shared_ptr<const TrigramIndex> index = readyStockIndex(db_);
  if (!index) return fallbackSearch(db_)->find(text, limit);
  return index->find(text, limit);
}

std::vector<std::vector<int>> IndexedStockSearch::findCodes(const std::vector<std::string>& codes,
                                                            std::size_t limit) {
  const std::shared_ptr<const TrigramIndex> index = readyStockIndex(db_);
  if (!index) return fallbackSearch(db_)->findCodes(codes, limit);
  std::vector<std::vector<int>> out;
  out.reserve(codes.size());
  for (const std::string& code : codes) out.push_back(index->findCode(code, limit));
  return out;
}

}  // namespace korvena::search
