// Customer prices of stock items and the amounts of basket and order lines, in
// exact integer kuruş, and the one stock-row query every stock list uses so the
// search results, the new stock, the campaign stock and the basket agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orderserver/store/order_store.h"
#include "protocol/json_writer.h"
#include "protocol/table.h"

namespace korvena::search {
class StockRows;
}

namespace korvena::server {

class Database;

// Rounds num / den to the nearest integer, halves away from zero (den > 0).
std::int64_t roundDiv(__int128 num, std::int64_t den);
inline double toLira(std::int64_t kurus) { return static_cast<double>(kurus) / 100.0; }

// One item's price for one customer.
struct StockPrice {
  std::int64_t listKurus = 0;    // LISTEFIYAT1
  std::int64_t campaignKurus = 0;// KAMPFIYAT (0 when not on campaign)
  std::int64_t unitKurus = 0;    // FIYAT: the price the line is billed at before discounts
  std::array<double, 4> rates{}; // IND1..IND4, percent
  std::int64_t netKurus = 0;     // NETFIYAT
  std::int64_t grossKurus = 0;   // KDVDAHIL
  int kdv = 0;
  std::string rateText;          // INDIRIMYAZI
  double effectiveRate = 0;      // INDIRIM: the total discount in percent
};

// Price rule: an item on campaign (K = 1 with a campaign price) is sold at its
// campaign price, which is already net: the customer's discounts do not apply.
// Otherwise the list price less the customer's up to four discounts, applied
// one after the other (net = list x (1 - d1) x (1 - d2) x ...), rounded once to
// the kuruş. The VAT-inclusive price is the net price plus the item's own VAT,
// rounded to the kuruş.
// `rateText`: discountText(rates) when the caller holds it already.
StockPrice priceFor(std::int64_t listKurus, std::int64_t campaignKurus, bool onCampaign, int kdv,
                    const std::array<double, 4>& rates, const std::string* rateText = nullptr);

// Amounts of a line of `quantity` items: TUTAR = unit x quantity, NETTUTAR =
// net unit x quantity, INDIRIMTUTAR = TUTAR - NETTUTAR, VERGITUTARI = the VAT of
// NETTUTAR rounded to the kuruş.
struct LineAmounts {
  std::int64_t tutar = 0;
  std::int64_t indirim = 0;
  std::int64_t netBirim = 0;
  std::int64_t netTutar = 0;
  std::int64_t vergi = 0;
};
LineAmounts lineAmounts(const StockPrice& price, std::int64_t quantity);

// Discount text: the non-zero rates joined by "+" ("10+5+2,5"); "0" without any.
std::string discountText(const std::array<double, 4>& rates);

enum class StockListKind { Search, New, Campaign };

// The stock rows of a list for customer `carino`, with the columns the stock
// grids read. Search: the items of `ids` in that order; New: Y = 1; Campaign:
// K = 1 (with the extra column ESKIFIYAT). `staff` decides whether the stock and
// order quantities (KALAN, ALINANSIPARIS, VERILENSIPARIS) are filled or left 0.
Table stockList(Database& db, int carino, StockListKind kind, bool staff, const std::vector<int>& ids = {});
// The same list written straight into its wire form (columns, rows, end);
// without `withRows` only the columns (an empty list).
// Text columns a list carries after the stock columns (a search's notes),
// with each row's texts by stock number (a row without any: empty texts).
struct RowNotes {
  std::vector<const char*> columns;
  std::unordered_map<int, std::vector<std::string>> byStokNo;
};
// `rows`: a search's rows read from these (kept in memory) instead of the
// database; null: from the database.
void writeStockList(JsonTableWriter& w, Database& db, int carino, StockListKind kind, bool staff,
                    const std::vector<int>& ids = {}, bool withRows = true, const RowNotes* notes = nullptr,
                    const search::StockRows* rows = nullptr);

// The price of one active item for a customer, with its identification; none
// when there is no such active item.
struct PricedStock {
  int stokNo = 0;
  std::string barkod;
  std::string adi;
  bool onCampaign = false;
  StockPrice price;
};
std::optional<PricedStock> priceStock(Database& db, int carino, int stokNo);

// A basket line of `quantity` items of `stock` for `carino`, its amounts by
// lineAmounts, given by `userId` (0: none) at `when`; selected.
store::BasketLine pricedBasketLine(int carino, const PricedStock& stock, std::int64_t quantity, int userId,
                                   const std::string& when);

}  // namespace korvena::server
