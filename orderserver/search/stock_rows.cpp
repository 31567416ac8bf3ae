#include "orderserver/search/stock_rows.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "orderserver/search/change_log.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/search_store.h"

namespace korvena::search {

using server::store::StockRow;

namespace {

void putLength(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (n & 0x7f)));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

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

void PackedStockRows::add(const StockRow& r) {
  stokNo_.push_back(static_cast<int>(r.stokNo));
  records_.push_back(Record{r.barkodNo, r.kdv, r.listKurus, r.campaignKurus, r.kalan, r.alinan, r.verilen, r.durum,
                            r.y, r.k, r.resimVar, texts_.size()});
  for (std::string_view t : {r.finish, r.oem1, r.oem2, r.oem3, r.oem4, r.oemNo, r.barkod, r.uretici, r.adi,
                             r.digerAdi, r.marka, r.model, r.anaGrup, r.ozelKod, r.pKod, r.dpKod, r.birim}) {
    putLength(texts_, t.size());
    texts_.append(t);
  }
}

void PackedStockRows::finish() {
  stokNo_.shrink_to_fit();
  records_.shrink_to_fit();
  texts_.shrink_to_fit();
  dense_.clear();
  if (stokNo_.empty()) return;
  // Stock numbers are mostly the table's row ids: a table by number when they
  // are not spread far wider than the rows, else a binary search.
  const std::int64_t from = stokNo_.front(), span = static_cast<std::int64_t>(stokNo_.back()) - from + 1;
  if (span > 4 * static_cast<std::int64_t>(stokNo_.size()) + 1024) return;
  denseFrom_ = from;
  dense_.assign(static_cast<std::size_t>(span), 0);
  for (std::size_t i = 0; i < stokNo_.size(); ++i)
    dense_[static_cast<std::size_t>(stokNo_[i] - from)] = static_cast<std::uint32_t>(i + 1);
}

std::optional<StockRow> PackedStockRows::find(int stokNo) const {
  if (!dense_.empty()) {
    const std::int64_t k = static_cast<std::int64_t>(stokNo) - denseFrom_;
    if (k < 0 || k >= static_cast<std::int64_t>(dense_.size())) return std::nullopt;
    const std::uint32_t at = dense_[static_cast<std::size_t>(k)];
    if (at == 0) return std::nullopt;
    return rowAt(at - 1);
  }
  const auto it = std::lower_bound(stokNo_.begin(), stokNo_.end(), stokNo);
  if (it == stokNo_.end() || *it != stokNo) return std::nullopt;
  return rowAt(static_cast<std::size_t>(it - stokNo_.begin()));
}

std::size_t PackedStockRows::bytes() const {
  return stokNo_.capacity() * sizeof(int) + records_.capacity() * sizeof(Record) + texts_.capacity() +
         dense_.capacity() * sizeof(std::uint32_t);
}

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

struct RowCache {
  std::mutex mutex;
  std::condition_variable idle;
  std::shared_ptr<const StockRows> rows;
  Versions versions{-1, -1};
  ChangeLogPosition log;
  bool busy = false;  // a load or a change being read; others read the database meanwhile
  std::thread loader;
  ~RowCache() {
    if (loader.joinable()) loader.join();
  }
};

RowCache& cacheFor(const std::string& path) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<RowCache>> registry;
  std::lock_guard lock(registryMutex);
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
  server::store::forEachActiveStock(db, server::store::StockSet::Shown, {},
                                    [&](const StockRow& r) { packed->add(r); });
  packed->finish();
  malloc_trim(0);  // the vectors' growth goes back to the system
  out.rows = std::make_shared<const StockRows>(std::move(packed), nullptr, nullptr);
  return out;
}

// `a`'s rows but those `skip` names, and `b`'s, in number order.
std::shared_ptr<PackedStockRows> mergedRows(const PackedStockRows* a, const std::unordered_set<int>* skip,
                                            const PackedStockRows* b) {
  auto out = std::make_shared<PackedStockRows>();
  // Both are in ascending order: walk them side by side.
  std::vector<StockRow> bRows;
  if (b) {
    bRows.reserve(b->size());
    b->forEach([&](const StockRow& r) { bRows.push_back(r); });
  }
  std::size_t j = 0;
  if (a) {
    a->forEach([&](const StockRow& r) {
      if (skip && skip->count(static_cast<int>(r.stokNo))) return;
      while (j < bRows.size() && bRows[j].stokNo < r.stokNo) out->add(bRows[j++]);
      out->add(r);
    });
  }
  while (j < bRows.size()) out->add(bRows[j++]);
  out->finish();
  return out;
}

// `old` with the items `read` names read again from the database.
std::shared_ptr<const StockRows> withChanges(server::Database& db, const StockRows& old, const ChangeLogRead& read) {
  std::vector<int> ids = read.items;
  ids.insert(ids.end(), read.shownOnly.begin(), read.shownOnly.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  PackedStockRows fresh;
  server::store::forEachActiveStock(db, server::store::StockSet::Found, ids,
                                    [&](const StockRow& r) { fresh.add(r); });
  fresh.finish();
  auto changed = std::make_shared<std::unordered_set<int>>();
  if (old.changed()) *changed = *old.changed();
  const std::unordered_set<int> now(ids.begin(), ids.end());
  changed->insert(ids.begin(), ids.end());
  std::shared_ptr<PackedStockRows> changedRows = mergedRows(old.changedRows().get(), &now, &fresh);
  if (changed->size() > std::max(kChangedRowsMergeAbove, old.base()->size() / 16)) {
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
  if (c.loader.joinable()) c.loader.join();  // a finished earlier load
  c.loader = std::thread([&c, path, log = std::move(log)] {
    const auto t0 = std::chrono::steady_clock::now();
    Loaded l;
    std::string error;
    try {
      server::Database own(path);
      l = loadRows(own);
    } catch (const std::exception& e) {
      error = e.what();  // searches keep reading the database; the next one tries again
    } catch (...) {
      error = "bilinmeyen hata";
    }
    const std::size_t items = l.rows ? l.rows->base()->size() : 0;
    const std::size_t bytes = l.rows ? l.rows->base()->bytes() : 0;
    {
      std::lock_guard guard(c.mutex);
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

bool inMemory(const std::string& path) {
  return path.empty() || path == ":memory:" || path.rfind("file::memory:", 0) == 0;
}

bool loadsInBackground(server::Database& db) {
  if (inMemory(db.path())) return false;
  return static_cast<std::size_t>(std::max<std::int64_t>(0, server::store::maxStockNo(db))) > kSynchronousRowLoad;
}

}  // namespace

std::shared_ptr<const StockRows> currentStockRows(server::Database& db) {
  RowCache& c = cacheFor(db.path());
  // Before the log is read: the rows made from it are at least this new.
  const Versions versions = server::store::stockRowVersions(db);
  std::unique_lock lock(c.mutex);
  if (c.rows && c.versions == versions) return c.rows;
  if (c.busy) return nullptr;
  c.busy = true;
  if (!c.rows && loadsInBackground(db)) {
    startLoad(c, db.path(), {});
    return nullptr;
  }
  const std::shared_ptr<const StockRows> old = c.rows;
  ChangeLogPosition log = c.log;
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
        made = read.items.empty() && read.shownOnly.empty() ? old : withChanges(db, *old, read);
      }
    }
  } catch (...) {
    made.reset();
  }
  lock.lock();
  c.busy = false;
  c.idle.notify_all();
  if (!made) {
    c.rows.reset();
    c.versions = {-1, -1};
    lock.unlock();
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
  if (c.rows || c.busy) return;
  c.busy = true;
  startLoad(c, address, std::move(log));
}

void waitForStockRows(const std::string& address) {
  RowCache& c = cacheFor(address);
  std::unique_lock lock(c.mutex);
  c.idle.wait(lock, [&] { return !c.busy; });
}

void forgetStockRows(const std::string& address) {
  RowCache& c = cacheFor(address);
  std::unique_lock lock(c.mutex);
  c.idle.wait(lock, [&] { return !c.busy; });
  if (c.loader.joinable()) c.loader.join();
  c.rows.reset();
  c.versions = {-1, -1};
  c.log = {};
}

}  // namespace korvena::search
