// The basket and orders' store: basket lines (sepet), orders and their lines
// (siparis, siparis_satir) and the delivery and cargo choices an order names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orderserver/storage/database.h"

namespace korvena::server::store {

// A basket line as it is written: the item, its quantity and its amounts in
// kuruş, priced by the server.
struct BasketLine {
  int carino = 0;
  int stokNo = 0;
  std::int64_t quantity = 0;
  int sec = 1;  // selected for the order
  std::string barkod, stokAdi;
  int k = 0, kdv = 0;
  std::int64_t unit = 0;
  std::array<double, 4> rates{};
  std::string rateText;
  std::int64_t tutar = 0, indirim = 0, netBirim = 0, netTutar = 0, vergi = 0;
  int userId = 0;  // the giver; 0 = none
  std::string tarih;
};

// A new line; the account may not hold the item yet.
void insertBasketLine(Database& db, const BasketLine& line);
// Line `sirano` of the line's account and item written again (all but SEC).
void updateBasketLine(Database& db, int sirano, const BasketLine& line);

// Which line of an account holds which item in what quantity.
struct BasketLineRef {
  int sirano = 0;
  int stokNo = 0;
  std::int64_t quantity = 0;
};
// The first line of `carino` with number `sirano` (0: any) and item `stokNo` (0: any).
std::optional<BasketLineRef> findBasketLine(Database& db, int carino, int sirano, int stokNo);
// The account of line `sirano`.
std::optional<int> basketLineAccount(Database& db, int sirano);
void setBasketLineSelected(Database& db, int sirano, int sec);
// True when the line was there.
bool deleteBasketLine(Database& db, int carino, int sirano);
void emptyBasket(Database& db, int carino);
// The basket grid of an account written in its wire form; `staff` fills KALAN.
void writeBasket(Database& db, int carino, bool staff, JsonTableWriter& out);

// The selected lines of an account's basket, in line order.
std::vector<BasketLine> selectedBasketLines(Database& db, int carino);
void deleteSelectedBasketLines(Database& db, int carino);

// An order's header; totals in kuruş.
struct OrderHead {
  int carino = 0;
  std::string tarih;
  int durum = 1;
  int userId = 0;  // the giver; 0 = none
  int teslim = 0, kargo = 0, firma = 0;
  std::string aciklama, alanNotu, saticiNotu;
  std::int64_t tutar = 0, indirim = 0, net = 0, vergi = 0, toplam = 0;
  std::string key;  // the idempotency key of the call that made it; '' = none
};
// Returns the order's number.
std::int64_t insertOrder(Database& db, const OrderHead& head);
void setOrderTotals(Database& db, std::int64_t idno, std::int64_t tutar, std::int64_t indirim, std::int64_t net,
                    std::int64_t vergi, std::int64_t toplam);

// An order line: a basket line taken into order `idno` at place `sira`.
struct OrderLine {
  int sira = 0;
  std::int64_t stokHarNo = 0;
  BasketLine line;
  std::int64_t delivered = 0;
};
void insertOrderLine(Database& db, std::int64_t idno, const OrderLine& l);
// The highest stock movement number of the order lines (0 without any).
std::int64_t lastStockMovementNo(Database& db);

// Which of an order's choices does not exist, if any.
enum class ChoiceFault { None, Delivery, CargoType, CargoCompany };
ChoiceFault checkOrderChoices(Database& db, int teslim, int kargo, int firma);

// The choices' grids: TESLIMID, ADI; KARGOID, ADI; SIRANO, ADI, UYARI, KARGOID.
Table deliveryChoices(Database& db);
Table cargoTypes(Database& db);
Table cargoCompanies(Database& db, int kargo);

void insertDeliveryChoice(Database& db, int teslim, const std::string& adi, int sira);
void insertCargoType(Database& db, int kargo, const std::string& adi, int sira);
void insertCargoCompany(Database& db, int sirano, int kargo, const std::string& adi, const std::string& uyari,
                        int sira);

}  // namespace korvena::server::store
