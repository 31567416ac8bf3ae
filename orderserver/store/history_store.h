// The account history: statements (cari_hareket) with the invoices, collections
// and virtual-POS payments behind their rows, previous orders and their lines,
// open order balances, and what the staff reports read. Tables are returned in
// the columns the client's grids show; everything else as structs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/table.h"
#include "protocol/value.h"

namespace korvena::server {
class Database;
}

namespace korvena::server::store {

// ---- owners of records addressed by their number ----

std::optional<int> orderOwner(Database& db, std::int64_t idno);
std::optional<int> movementOwner(Database& db, std::int64_t idno);
std::optional<int> virtualPosOwner(Database& db, std::int64_t sirano);

// ---- the statement and the documents behind its rows ----

// Rows of the account in date order with the running balance (BAKIYE, D).
Table accountStatement(Database& db, int carino);
// Lines of invoice `idno` of account `carino` (none for another account's).
Table invoiceLines(Database& db, int carino, std::int64_t idno);
// The totals of invoice `idno`; no row when `readable` is false.
Table invoiceTotals(Database& db, std::int64_t idno, bool readable);
// The collection rows of movement `idno`; no rows when `readable` is false.
Table collectionRows(Database& db, std::int64_t idno, bool readable);
// The virtual-POS payment of movement `idno`; none without one.
std::optional<std::int64_t> virtualPosOfMovement(Database& db, std::int64_t idno);
// Whether the receipt of payment `sirano` is kept already.
bool receiptKept(Database& db, std::int64_t sirano);
// Keeps the receipt of payment `sirano` unless one is kept already.
void keepReceipt(Database& db, std::int64_t sirano, const Bytes& pdf);
// Debit less credit over all of the account's movements, in kuruş.
std::int64_t accountBalance(Database& db, int carino);

// What a virtual-POS receipt prints.
struct VirtualPosPayment {
  std::string tarih, cariKod, cariAdi, kartSahibi, kartNo, banka;
  int taksit = 0;
  std::int64_t tutarKurus = 0;
  std::string onayKodu, refNo, evrak, aciklama;
};
std::optional<VirtualPosPayment> virtualPosPayment(Database& db, std::int64_t sirano);

// ---- orders and their lines ----

// The account's orders, newest first.
Table accountOrders(Database& db, int carino);

// Order lines with every column the order detail, balances and all-orders views
// read. `key`: the order number (Order) or a stock number, 0 for all (AllLines);
// unused for OpenBalances. Only lines of account `carino`. The stock figures
// ELDEKI, ALINANSIPARIS and VERILENSIPARIS are filled for staff only, as in
// the stock lists.
enum class OrderLineFilter { Order, OpenBalances, AllLines };
Table orderLines(Database& db, OrderLineFilter filter, int carino, std::int64_t key, bool staff);

struct OrderFooter {
  std::string aciklama, durum, veren, kargoFirma, alanNotu, teslim, kargoTuru, saticiNotu, kargoTakipNo;
};
std::optional<OrderFooter> orderFooter(Database& db, std::int64_t idno);

// ---- open order balances ----

struct BalanceLine {
  std::int64_t sirano = 0, idno = 0, stokHarNo = 0;
  int carino = 0, stokNo = 0, kdv = 0;
  std::int64_t miktar = 0, teslimEdilen = 0, kalan = 0;
};
std::optional<BalanceLine> orderLine(Database& db, std::int64_t sirano);
// Removes the open balance of a line still open; false when it was not open.
bool clearOpenBalance(Database& db, std::int64_t sirano);
// Sets the open balance of a line still open; false when it was not open.
bool setOpenBalance(Database& db, std::int64_t sirano, std::int64_t kalan);

// A line billed at a new price with one discount, its amounts recomputed.
struct RepricedLine {
  std::int64_t birimFiyatKurus = 0;
  double indirimOrani = 0;
  std::string indirimYazi;
  std::int64_t tutar = 0, indirim = 0, netBirim = 0, netTutar = 0, vergi = 0;
};
// False when there is no such line.
bool repriceLine(Database& db, std::int64_t sirano, const RepricedLine& line);
// The order's header totals from its lines, as when the order was saved.
void recomputeOrderTotals(Database& db, std::int64_t idno);

// ---- staff reports ----

// The user's full name, trimmed ("" when none is given).
std::string userFullName(Database& db, int userId);
// The orders received between the two days (ISO), by representative.
Table ordersReceived(Database& db, const std::string& fromDay, const std::string& toDay);

// The order lines of the orders between the two days, by order and VAT rate.
struct SoldLine {
  std::int64_t idno = 0;
  int kdv = 0;
  std::int64_t stokNo = 0;
  double miktar = 0;
  std::int64_t netKurus = 0;
  std::string barkod, kod, adi, departman;
};
std::vector<SoldLine> soldLines(Database& db, const std::string& fromDay, const std::string& toDay);

struct StatementAccountCard {
  std::string cariKod, cariAdi, yetkili, adres1, adres2, ilce, il, tel1, gsm, vergiDairesi, vergiNo, satici;
  std::int64_t vade = 0;
};
std::optional<StatementAccountCard> statementAccountCard(Database& db, int carino);

// Per account (all accounts for carino 0) up to the day: credits and balance.
struct AccountSums {
  int carino = 0;
  std::int64_t alacak = 0, bakiye = 0;
};
std::vector<AccountSums> accountSumsUpTo(Database& db, const std::string& isoDay, int carino);
// Debits up to the day (all accounts for carino 0) by account, date and number,
// with the days from the day to their due date (negative: overdue).
struct Debit {
  int carino = 0;
  std::int64_t borc = 0;
  std::int64_t daysToDue = 0;
};
std::vector<Debit> debitsUpTo(Database& db, const std::string& isoDay, int carino);

struct MovementTotals {
  std::int64_t borc = 0, alacak = 0, count = 0;
};
// Movements of the account up to the day (inclusive).
MovementTotals movementTotalsUpTo(Database& db, int carino, const std::string& isoDay);
// Movements of the account before the day: count and balance.
MovementTotals movementTotalsBefore(Database& db, int carino, const std::string& isoDay);

struct OpenOrderBalance {
  std::int64_t lines = 0, netKurus = 0;
};
OpenOrderBalance openOrderBalance(Database& db, int carino);

struct StatementRow {
  std::string tarih, turAdi, evrak;
  std::optional<std::string> vadeTarihi;
  std::int64_t borc = 0, alacak = 0, bakiye = 0;
};
// The last `count` movements up to the day in date order, with the running
// balance over all of the account's movements.
std::vector<StatementRow> lastMovements(Database& db, int carino, const std::string& isoDay, int count);

struct AccountOfRepresentative {
  int carino = 0;
  std::string cariKod, cariAdi, satici;
};
// Accounts of one representative (by name, or by a staff user's name whose
// representative it is; every account for "" and "."), by representative and code.
std::vector<AccountOfRepresentative> accountsOf(Database& db, const std::string& representative);

// Sums of a period: invoices as sales (debit) and returns (credit),
// collections (credit) and payments (debit).
struct SalesSums {
  std::int64_t satis = 0, iade = 0, tahsilat = 0, tediye = 0;
};
struct MonthSales {
  std::string ay;  // "mm.yyyy"
  SalesSums sums;
  std::int64_t net = 0;  // every movement of the month, debit less credit
};
std::vector<MonthSales> monthlySales(Database& db, int carino, const std::string& fromDay, const std::string& toDay);
struct AccountSales {
  std::string cariKod, cariAdi, satici;
  SalesSums sums;
};
// By account of the representative (as accountsOf), by representative and code.
std::vector<AccountSales> salesByAccount(Database& db, const std::string& representative, const std::string& fromDay,
                                         const std::string& toDay);
struct BoughtItem {
  std::string barkod, stokAdi, marka;
  double miktar = 0;
  std::int64_t netKurus = 0;
};
// The items the account bought most in the period, by net amount.
std::vector<BoughtItem> topBoughtItems(Database& db, int carino, const std::string& fromDay,
                                       const std::string& toDay, int count);

// ---- writing statements (the demo's history) ----

struct StatementAccount {
  int carino = 0, satici = 0, vade = 0;
  double indirim = 0;
  std::string yetkili;
};
std::vector<StatementAccount> statementAccounts(Database& db);

struct InvoiceItem {
  int stokNo = 0;
  std::string barkod, oemno, adi, finish, marka, model, anagrup, ozelkod, birim;
  int kdv = 20;
  std::int64_t listKurus = 0;
};
// Active stock with a list price, by number.
std::vector<InvoiceItem> invoiceItems(Database& db, int limit);

// Order lines with a delivered quantity, by account, order and line order.
struct DeliveredLine {
  int carino = 0;
  std::int64_t idno = 0;
  std::string tarih;  // the order's
  std::int64_t sirano = 0;
  int stokNo = 0;
  std::int64_t teslimEdilen = 0, birimFiyatKurus = 0;
  std::array<double, 4> rates{};
};
std::vector<DeliveredLine> deliveredLines(Database& db);

struct NewMovement {
  int carino = 0;
  std::string tarih, saat, turAdi, evrak;
  std::int64_t borc = 0, alacak = 0;
  std::optional<std::string> vadeTarihi;
  std::optional<int> satici;
  std::string aciklama;
};
struct NewInvoice {
  std::int64_t idno = 0;
  std::string hareketTipi;
  int vadeGun = 0;
  std::string irsaliyeEvrakNo;
  std::optional<std::string> irsaliyeTarihi;
  std::string irsaliyeTipi;
  std::int64_t toplam = 0, toplamIndirim = 0, matrah = 0, kdvTutar = 0, kdvDahil = 0;
};
struct NewInvoiceLine {
  std::int64_t idno = 0;
  int sira = 0, stokNo = 0;
  std::optional<std::int64_t> siparisSatirNo;
  std::string barkod, oemno, stokAdi, finishKod, marka, model, anagrup, ozelkod, birim;
  double miktar = 0;
  std::int64_t birimFiyat = 0;
  std::array<double, 4> indirim{};
  int kdv = 0;
  std::int64_t tutar = 0, toplamIndirim = 0, netBirimFiyat = 0, netTutar = 0, vergi = 0;
  std::string saat;
};
struct NewCollection {
  std::int64_t idno = 0;
  std::string tarih, saat, turu, cins;
  std::optional<std::string> vade;
  std::int64_t tutar = 0;
  std::string aciklama, evrakNo, ref;
};
struct NewVirtualPosPayment {
  std::int64_t sirano = 0, idno = 0;
  int carino = 0;
  std::string tarih, kartSahibi, kartNo, banka;
  int taksit = 1;
  std::int64_t tutar = 0;
  std::string onayKodu, refNo;
};

// Writes statement rows and the documents behind them; its statements are
// prepared once. Belongs to one connection.
class StatementRowWriter {
 public:
  explicit StatementRowWriter(Database& db);
  ~StatementRowWriter();
  StatementRowWriter(const StatementRowWriter&) = delete;
  StatementRowWriter& operator=(const StatementRowWriter&) = delete;

  // Returns the movement's number (IDNO).
  std::int64_t movement(const NewMovement& m);
  void invoice(const NewInvoice& f);
  void invoiceLine(const NewInvoiceLine& l);
  void collection(const NewCollection& c);
  void virtualPosPayment(const NewVirtualPosPayment& p);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Every account's debit and credit totals set from its movements.
void refreshAccountTotals(Database& db);

}  // namespace korvena::server::store
