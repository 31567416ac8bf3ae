// The catalogue's store: the active stock rows the stock lists and prices read,
// the customers' price conditions, stock pictures, and the writing of new
// stock (the demo catalogue).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orderserver/storage/database.h"

namespace korvena::server::store {

// One active stock row as the stock lists read it. The texts are views into
// the row: valid only during the call that hands the row over.
struct StockRow {
  std::int64_t stokNo = 0;
  std::string_view finish, oem1, oem2, oem3, oem4, oemNo, barkod;
  std::int64_t barkodNo = 0;
  std::string_view uretici, adi, digerAdi, marka, model, anaGrup, ozelKod, pKod, dpKod, birim;
  std::int64_t kdv = 0;
  std::int64_t listKurus = 0, campaignKurus = 0;
  double kalan = 0, alinan = 0, verilen = 0;
  std::int64_t durum = 0, y = 0, k = 0, resimVar = 0;
};

// Found: the items of `ids` in that order (the missing and inactive left out,
// but for old items out of sale that name a successor: a search shows them replaced);
// New: Y = 1; Campaign: K = 1; those two by name in Turkish order, then number;
// Shown: every row a search may show (active, or out of sale naming a
// successor) by number (`ids` unused).
enum class StockSet { Found, New, Campaign, Shown };
void forEachActiveStock(Database& db, StockSet set, const std::vector<int>& ids,
                        const std::function<void(const StockRow&)>& f);
// f(row) for active item `stokNo`; false when there is none.
bool withActiveStock(Database& db, int stokNo, const std::function<void(const StockRow&)>& f);
bool activeStockExists(Database& db, int stokNo);
// The JPEG picture of an active item; none when it has none.
std::optional<Bytes> stockPicture(Database& db, int stokNo);

// A customer's discounts on a brand and main group ('' = every one).
struct PriceCondition {
  std::string marka, anagrup;
  std::array<double, 4> rates{};
};
std::vector<PriceCondition> priceConditions(Database& db, int carino);
void insertPriceCondition(Database& db, int carino, const PriceCondition& c);

// A new stock item as it is written.
struct StockItem {
  std::string kod, finish, oem1, oem2, oem3, oem4, oemNo, barkod, uretici, adi, digerAdi, marka, model, anaGrup,
      altGrup, ozelKod, pkod, dpkod, birim = "ADET";
  std::int64_t barkodNo = 0;
  int kdv = 20;
  std::int64_t listKurus = 0, kampKurus = 0;
  double kalan = 0, alinan = 0, verilen = 0;
  int durum = 1, y = 0, k = 0, aktif = 1;
};

// Writes many new items with their cross-references and successors, the
// statements prepared once.
class StockWriter {
 public:
  explicit StockWriter(Database& db);
  ~StockWriter();
  StockWriter(const StockWriter&) = delete;
  StockWriter& operator=(const StockWriter&) = delete;

  // `picture`: null for none.
  void add(int stokNo, const StockItem& item, const Bytes* picture);
  void addCrossReference(int stokNo, std::string_view kind, std::string_view number);
  void setSuccessor(int stokNo, std::string_view code);
  // A new catalogue has no index yet that would read its change log: the log
  // is emptied and the first index reads the stock itself.
  void forgetChanges();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The page cache of a SQLite connection for a bulk load, in KiB (nothing on
// PostgreSQL).
void setBulkLoadCache(Database& db, long kib);

}  // namespace korvena::server::store
