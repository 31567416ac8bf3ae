/*
 * Keeps, per database path, the stock rows a search may show in a packed in-memory form, and
 * brings them up to date from the change log. PackedStockRows holds rows in ascending stock number
 * order: a fixed record per row, and its texts and encoded cross-references as length-prefixed
 * bytes in one string, found through a dense table or a binary search. currentStockRows compares
 * the stock row counters with those of the cached rows; when they differ it reads the change log
 * off the lock and reads the changed items again into a layer over the base, folded into a new
 * base past a bound. A large catalogue's first load runs on a thread of its own. The cache's busy
 * flag lets one caller load or read changes at a time, while the others get null and read the
 * database.
 */
#include "orderserver/search/stock_rows.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "orderserver/search/change_log.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/search_store.h"

namespace korvena::search {

using server::store::StockRow;

namespace {

// Two MiB: the unit hugePageAllocate aligns to and rounds sizes up to.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Rounded up to whole 2 MiB units: 3 MiB maps 4 MiB.
std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* hugePageAllocate(std::size_t bytes) {
  // Below one unit the ordinary heap is used; hugePageFree picks the same path from the byte
  // count, so it must get the size given here.
  if (bytes < kHugePage) return ::operator new(bytes);
  // Mapped one huge page larger, then cut to a range aligned to one.
  const std::size_t size = mappedSize(bytes);
  // One extra unit is mapped so the range always holds an aligned start followed by size bytes.
  void* p = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  // Unmaps the part before the aligned start and the part after aligned + size; when start is
  // already aligned, the whole extra unit is cut from the end.
  if (aligned > start) ::munmap(p, aligned - start);
  if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
    ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: plain pages where refused
  return reinterpret_cast<void*>(aligned);
}

void hugePageFree(void* p, std::size_t bytes) {
  if (bytes < kHugePage) {
    ::operator delete(p);
    return;
  }
  ::munmap(p, mappedSize(bytes));
}

namespace {

// A length in 7-bit groups, lowest first, with the high bit set on every byte but the last: 300 is
// written as 0xAC 0x02.
template <class Text>
void putLength(Text& out, std::size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (n & 0x7f)));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

// Reads a length written by putLength, then that many bytes, and moves p past them; the view
// points into the buffer it was read from.
std::string_view takeText(const char*& p) {
  std::size_t n = 0;
  int shift = 0;
  std::uint8_t b;
  do {
    b = static_cast<std::uint8_t>(*p++);
    n |= static_cast<std::size_t>(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  std::string_view v(p, n);
  p += n;
  return v;
}

}  // namespace

// Kind then number for each pair, each length-prefixed; no count is written, so the list ends
// where the text ends, and no references give an empty string.
std::string encodeCrossReferences(const std::vector<std::pair<std::string, std::string>>& refs) {
  std::string out;
  for (const auto& [kind, number] : refs) {
    putLength(out, kind.size());
    out += kind;
    putLength(out, number.size());
    out += number;
  }
  return out;
}

void forEachCrossReference(std::string_view encoded,
                           const std::function<void(std::string_view kind, std::string_view number)>& f) {
  const char* p = encoded.data();
  const char* end = p + encoded.size();
  while (p < end) {
    const std::string_view kind = takeText(p);
    const std::string_view number = takeText(p);
    f(kind, number);
  }
}

// Rows must come in ascending stock number order: finish measures the span from the first and last
// numbers, and positionOf uses a binary search.
void PackedStockRows::add(const StockRow& r, std::string_view crossRefs) {
  stokNo_.push_back(static_cast<int>(r.stokNo));
  records_.push_back(Record{r.barkodNo, r.kdv, r.listKurus, r.campaignKurus, r.kalan, r.alinan, r.verilen, r.durum,
                            r.y, r.k, r.resimVar, texts_.size()});
  // Seventeen text fields in this fixed order, then the cross-references as an eighteenth; rowAt
  // and crossRefsAt read them back in the same order.
  for (std::string_view t : {r.finish, r.oem1, r.oem2, r.oem3, r.oem4, r.oemNo, r.barkod, r.uretici, r.adi,
                             r.digerAdi, r.marka, r.model, r.anaGrup, r.ozelKod, r.pKod, r.dpKod, r.birim}) {
    putLength(texts_, t.size());
    texts_.append(t);
  }
  putLength(texts_, crossRefs.size());
  texts_.append(crossRefs);
}

// Called after the last add and before any lookup: it drops spare capacity and builds the table
// positionOf uses.
void PackedStockRows::finish() {
  stokNo_.shrink_to_fit();
  records_.shrink_to_fit();
  texts_.shrink_to_fit();
  dense_.clear();
  if (stokNo_.empty()) return;
  // Stock numbers are mostly the table's row ids: a table by number when they
  // are not spread far wider than the rows, else a binary search.
  const std::int64_t from = stokNo_.front(), span = static_cast<std::int64_t>(stokNo_.back()) - from + 1;
  // E.g. 1,000 rows numbered 1 to 3,000 span 3,000, within 4 × 1,000 + 1,024, so a 3,000-entry
  // table is built; a wider span keeps the binary search.
  if (span > 4 * static_cast<std::int64_t>(stokNo_.size()) + 1024) return;
  denseFrom_ = from;
  dense_.assign(static_cast<std::size_t>(span), 0);
  for (std::size_t i = 0; i < stokNo_.size(); ++i)
    dense_[static_cast<std::size_t>(stokNo_[i] - from)] = static_cast<std::uint32_t>(i + 1);
}

std::size_t PackedStockRows::positionOf(int stokNo) const {
  if (!dense_.empty()) {
    const std::int64_t k = static_cast<std::int64_t>(stokNo) - denseFrom_;
    // size() is the not-found answer of every lookup here.
    if (k < 0 || k >= static_cast<std::int64_t>(dense_.size())) return size();
    const std::uint32_t at = dense_[static_cast<std::size_t>(k)];
    return at == 0 ? size() : at - 1;
  }
  const auto it = std::lower_bound(stokNo_.begin(), stokNo_.end(), stokNo);
  if (it == stokNo_.end() || *it != stokNo) return size();
  return static_cast<std::size_t>(it - stokNo_.begin());
}

std::optional<StockRow> PackedStockRows::find(int stokNo) const {
  const std::size_t at = positionOf(stokNo);
  if (at == size()) return std::nullopt;
  return rowAt(at);
}

std::optional<std::string_view> PackedStockRows::crossRefsOf(int stokNo) const {
  const std::size_t at = positionOf(stokNo);
  if (at == size()) return std::nullopt;
  return crossRefsAt(at);
}

std::string_view PackedStockRows::crossRefsAt(std::size_t i) const {
  const char* p = texts_.data() + records_[i].texts;
  // Skips the seventeen text fields to reach the cross-references.
  for (int field = 0; field < 17; ++field) takeText(p);
  return takeText(p);
}

// Only a hint to the processor: each found record is fetched, then the first three 64-byte lines
// of its texts, so later reads find them cached; unknown numbers are skipped.
void PackedStockRows::prefetch(const std::vector<int>& ids) const {
  std::vector<std::size_t> at;
  at.reserve(ids.size());
  for (int id : ids) {
    const std::size_t i = positionOf(id);
    if (i == size()) continue;
    at.push_back(i);
    __builtin_prefetch(&records_[i]);
  }
  for (std::size_t i : at) {
    const char* t = texts_.data() + records_[i].texts;
    __builtin_prefetch(t);
    __builtin_prefetch(t + 64);
    __builtin_prefetch(t + 128);
  }
}

// Counts capacity, not size, as the memory held.
std::size_t PackedStockRows::bytes() const {
  return stokNo_.capacity() * sizeof(int) + records_.capacity() * sizeof(Record) + texts_.capacity() +
         dense_.capacity() * sizeof(std::uint32_t);
}

// Text fields are read back in the order add wrote them; the numbers come from the fixed record.
StockRow PackedStockRows::rowAt(std::size_t i) const {
  const Record& rec = records_[i];
  StockRow r;
  r.stokNo = stokNo_[i];
  const char* p = texts_.data() + rec.texts;
  r.finish = takeText(p);
  r.oem1 = takeText(p);
  r.oem2 = takeText(p);
  r.oem3 = takeText(p);
  r.oem4 = takeText(p);
  r.oemNo = takeText(p);
  r.barkod = takeText(p);
  r.uretici = takeText(p);
  r.adi = takeText(p);
  r.digerAdi = takeText(p);
  r.marka = takeText(p);
  r.model = takeText(p);
  r.anaGrup = takeText(p);
  r.ozelKod = takeText(p);
  r.pKod = takeText(p);
  r.dpKod = takeText(p);
  r.birim = takeText(p);
  r.barkodNo = rec.barkodNo;
  r.kdv = rec.kdv;
  r.listKurus = rec.listKurus;
  r.campaignKurus = rec.campaignKurus;
  r.kalan = rec.kalan;
  r.alinan = rec.alinan;
  r.verilen = rec.verilen;
  r.durum = rec.durum;
  r.y = rec.y;
  r.k = rec.k;
  r.resimVar = rec.resimVar;
  return r;
}

namespace {

// Changed rows beyond this many (and a sixteenth of the rows) are merged
// into a new base.
constexpr std::size_t kChangedRowsMergeAbove = 20000;

using Versions = std::pair<std::int64_t, std::int64_t>;  // stok_arama_surum SURUM, SATIR

// One database's cached rows, with the counters and log position they are current for; busy is set
// while one caller loads or reads changes, and idle wakes the callers waiting for it to clear.
struct RowCache {
  std::mutex mutex;
  std::condition_variable idle;
  std::shared_ptr<const StockRows> rows;
  Versions versions{-1, -1};
  ChangeLogPosition log;
  bool busy = false;  // a load or a change being read; others read the database meanwhile
  std::thread loader;
  // Joins a loader still running, so the thread never outlives its cache.
  ~RowCache() {
    if (loader.joinable()) loader.join();
  }
};

RowCache& cacheFor(const std::string& path) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<RowCache>> registry;
  std::lock_guard lock(registryMutex);
  // Entries are never removed, so a returned reference, and the loader thread's capture of it,
  // stays valid for the process.
  auto& slot = registry[path];
  if (!slot) slot = std::make_unique<RowCache>();
  return *slot;
}

struct Loaded {
  std::shared_ptr<const StockRows> rows;
  Versions versions;
  ChangeLogPosition log;
};

// Every row a search may show. The counters and the log's end are read first:
// whatever changes meanwhile is read again from the log.
Loaded loadRows(server::Database& db) {
  Loaded out;
  out.versions = server::store::stockRowVersions(db);
  out.log = changeLogEnd(db);
  auto packed = std::make_shared<PackedStockRows>();
  // The cross-references walked beside the rows, both by stock number.
  server::Statement refs = server::store::allCrossReferences(db);
  bool more = refs.step();
  std::vector<std::pair<std::string, std::string>> own;
  server::store::forEachActiveStock(db, server::store::StockSet::Shown, {}, [&](const StockRow& r) {
    own.clear();
    while (more && refs.getInt(0) < r.stokNo) more = refs.step();
    while (more && refs.getInt(0) == r.stokNo) {
      own.emplace_back(refs.getText(1), refs.getText(2));
      more = refs.step();
    }
    packed->add(r, encodeCrossReferences(own));
  });
  packed->finish();
  malloc_trim(0);  // the vectors' growth goes back to the system
  // A base alone: no changed rows and no changed set.
  out.rows = std::make_shared<const StockRows>(std::move(packed), nullptr, nullptr);
  return out;
}

// `a`'s rows but those `skip` names, and `b`'s, in number order.
std::shared_ptr<PackedStockRows> mergedRows(const PackedStockRows* a, const std::unordered_set<int>* skip,
                                            const PackedStockRows* b) {
  auto out = std::make_shared<PackedStockRows>();
  // Both are in ascending order: walk them side by side.
  std::vector<std::pair<StockRow, std::string_view>> bRows;
  if (b) {
    bRows.reserve(b->size());
    b->forEach([&](const StockRow& r, std::string_view refs) { bRows.emplace_back(r, refs); });
  }
  std::size_t j = 0;
  auto addB = [&] {
    out->add(bRows[j].first, bRows[j].second);
    ++j;
  };
  if (a) {
    a->forEach([&](const StockRow& r, std::string_view refs) {
      // Items in skip are dropped from a; their current form, if they still have one, comes from
      // b.
      if (skip && skip->count(static_cast<int>(r.stokNo))) return;
      while (j < bRows.size() && bRows[j].first.stokNo < r.stokNo) addB();
      out->add(r, refs);
    });
  }
  while (j < bRows.size()) addB();
  out->finish();
  return out;
}

// `old` with the items `read` names read again from the database.
std::shared_ptr<const StockRows> withChanges(server::Database& db, const StockRows& old, const ChangeLogRead& read) {
  // The items of both lists, sorted and unique, since both walks below rely on ascending order.
  std::vector<int> ids = read.items;
  ids.insert(ids.end(), read.shownOnly.begin(), read.shownOnly.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  PackedStockRows fresh;
  server::Statement refs = server::store::crossReferencesOfItem(db);
  std::vector<std::pair<std::string, std::string>> own;
  std::vector<std::pair<int, std::string>> encoded;  // read before the rows: one statement open at a time
  for (int id : ids) {
    refs.reset();
    refs.bind(1, id);
    own.clear();
    while (refs.step()) own.emplace_back(refs.getText(0), refs.getText(1));
    encoded.emplace_back(id, encodeCrossReferences(own));
  }
  refs.reset();
  std::size_t k = 0;
  // Only items still shown come back; a changed item now hidden or deleted gets no row in fresh
  // but stays in changed, so its base row no longer counts.
  server::store::forEachActiveStock(db, server::store::StockSet::Found, ids, [&](const StockRow& r) {
    while (k < encoded.size() && encoded[k].first < r.stokNo) ++k;
    fresh.add(r, k < encoded.size() && encoded[k].first == r.stokNo ? std::string_view(encoded[k].second)
                                                                     : std::string_view());
  });
  fresh.finish();
  auto changed = std::make_shared<std::unordered_set<int>>();
  // changed collects every item changed since the base, not just this read's.
  if (old.changed()) *changed = *old.changed();
  const std::unordered_set<int> now(ids.begin(), ids.end());
  changed->insert(ids.begin(), ids.end());
  // The earlier changed rows, minus those read again now, plus the fresh ones.
  std::shared_ptr<PackedStockRows> changedRows = mergedRows(old.changedRows().get(), &now, &fresh);
  // Folded when the changed items exceed both 20,000 and a sixteenth of the base: for a base of
  // 800,000 rows the bound is 50,000.
  if (changed->size() > std::max(kChangedRowsMergeAbove, old.base()->size() / 16)) {
    // The new base drops every changed item from the old one and adds the current changed rows.
    auto base = mergedRows(old.base().get(), changed.get(), changedRows.get());
    malloc_trim(0);
    return std::make_shared<const StockRows>(std::move(base), nullptr, nullptr);
  }
  return std::make_shared<const StockRows>(old.base(), std::move(changedRows), std::move(changed));
}

void install(RowCache& c, Loaded l) {
  c.rows = std::move(l.rows);
  c.versions = l.versions;
  c.log = std::move(l.log);
}

// Loads the rows on a thread of its own connection (the caller holds c.mutex
// and has set c.busy).
void startLoad(RowCache& c, const std::string& path, std::function<void(bool, const std::string&)> log) {
  // A std::thread still joinable would end the process when assigned to, so a finished loader is
  // joined first.
  if (c.loader.joinable()) c.loader.join();  // a finished earlier load
  c.loader = std::thread([&c, path, log = std::move(log)] {
    const auto t0 = std::chrono::steady_clock::now();
    Loaded l;
    std::string error;
    try {
      // A connection of its own, opened by path on this thread.
      server::Database own(path);
      l = loadRows(own);
    } catch (const std::exception& e) {
      error = e.what();  // searches keep reading the database; the next one tries again
    } catch (...) {
      error = "bilinmeyen hata";
    }
    // Both stay 0 when the load failed.
    const std::size_t items = l.rows ? l.rows->base()->size() : 0;
    const std::size_t bytes = l.rows ? l.rows->base()->bytes() : 0;
    {
      std::lock_guard guard(c.mutex);
      // A failed load installs nothing, so a later call starts over.
      if (l.rows) install(c, std::move(l));
      c.busy = false;
    }
    c.idle.notify_all();
    if (!log) return;
    if (!error.empty()) {
      log(true, "arama satırları belleğe okunamadı: " + error);
      return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "arama satırları belleğe okundu: %zu stok, %zu MiB, %.1f s", items, bytes >> 20,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    log(false, line);
  });
}

// An empty path, ":memory:" or a URI starting "file::memory:" names an in-memory database that a
// new connection by path would not see.
bool inMemory(const std::string& path) {
  return path.empty() || path == ":memory:" || path.rfind("file::memory:", 0) == 0;
}

bool loadsInBackground(server::Database& db) {
  if (inMemory(db.path())) return false;
  // The highest stock number is taken as the row count; a negative answer counts as 0.
  return static_cast<std::size_t>(std::max<std::int64_t>(0, server::store::maxStockNo(db))) > kSynchronousRowLoad;
}

}  // namespace

std::shared_ptr<const StockRows> currentStockRows(server::Database& db) {
  RowCache& c = cacheFor(db.path());
  // Before the log is read: the rows made from it are at least this new.
  const Versions versions = server::store::stockRowVersions(db);
  std::unique_lock lock(c.mutex);
  if (c.rows && c.versions == versions) return c.rows;
  // Another caller is loading or reading changes: null, and this caller reads the database.
  if (c.busy) return nullptr;
  c.busy = true;
  // A large catalogue's first load goes to the loader thread; this search gets null meanwhile.
  if (!c.rows && loadsInBackground(db)) {
    startLoad(c, db.path(), {});
    return nullptr;
  }
  const std::shared_ptr<const StockRows> old = c.rows;
  ChangeLogPosition log = c.log;
  // The work below runs unlocked; busy keeps other callers out of it.
  lock.unlock();
  std::shared_ptr<const StockRows> made;
  bool reload = false;
  try {
    if (!old) {
      Loaded l = loadRows(db);
      made = l.rows;
      log = std::move(l.log);
    } else {
      const ChangeLogRead read = readChangeLog(db, log);
      if (!read.complete) {
        reload = true;  // the log was trimmed past the rows: loaded anew
      } else {
        // With no items in the log the old rows stay and are stored under the new counters.
        made = read.items.empty() && read.shownOnly.empty() ? old : withChanges(db, *old, read);
      }
    }
  } catch (...) {
    // Any failure drops the cache, so the next call loads it again.
    made.reset();
  }
  lock.lock();
  c.busy = false;
  c.idle.notify_all();
  if (!made) {
    c.rows.reset();
    c.versions = {-1, -1};
    lock.unlock();
    // After a trimmed log the rows are loaded again at once, or started in the background for a
    // large catalogue; otherwise null.
    return reload ? currentStockRows(db) : nullptr;
  }
  c.rows = made;
  // A load read its own counters: those read above are older or equal.
  c.versions = versions;
  c.log = std::move(log);
  return made;
}

void startStockRows(const std::string& address, std::function<void(bool warning, const std::string& line)> log) {
  if (inMemory(address)) return;
  RowCache& c = cacheFor(address);
  std::lock_guard lock(c.mutex);
  // Nothing to start when rows exist or a load or change read is running.
  if (c.rows || c.busy) return;
  c.busy = true;
  startLoad(c, address, std::move(log));
}

void waitForStockRows(const std::string& address) {
  RowCache& c = cacheFor(address);
  std::unique_lock lock(c.mutex);
  // Returns at once when not busy; it waits for a load or change read under way, not for one to
  // start.
  c.idle.wait(lock, [&] { return !c.busy; });
}

void forgetStockRows(const std::string& address) {
  RowCache& c = cacheFor(address);
  std::unique_lock lock(c.mutex);
  c.idle.wait(lock, [&] { return !c.busy; });
  // Joins a finished loader thread before its rows are dropped.
  if (c.loader.joinable()) c.loader.join();
  c.rows.reset();
  c.versions = {-1, -1};
  // Cleared counters match no database, so the next call loads anew.
  c.log = {};
}

}  // namespace korvena::search
