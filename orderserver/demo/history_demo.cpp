// Demo account history: a year of statements for every account with the
// invoices, returns, collections and virtual-POS payments behind them; then the
// documents and announcements (history_demo_content.cpp).
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orderserver/demo/demo.h"
#include "orderserver/demo/history_demo_internal.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/reports/history_reports.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/history_store.h"
#include "protocol/money.h"
#include "protocol/value.h"

namespace korvena::server {


namespace demo {
namespace {

// Length of the history window: statements start 365 days before the demo's today.
constexpr int kHistoryDays = 365;
constexpr int kReceiptsMadeAhead = 12;  // the rest are made on first request

using Account = store::StatementAccount;
using Item = store::InvoiceItem;

// One invoice line; item points into the items vector of generateStatements, which must outlive
// every Invoice built from it. The four rates are passed to priceFor as given.
struct InvoiceLine {
  const Item* item = nullptr;
  std::int64_t quantity = 0;
  std::int64_t unitKurus = 0;
  std::array<double, 4> rates{};
  std::optional<std::int64_t> orderLine;  // siparis_satir.SIRANO
};

// day is a date number as produced by dateFromIso; isReturn makes the invoice a credit instead of
// a debit.
struct Invoice {
  double day = 0;
  bool isReturn = false;
  std::vector<InvoiceLine> lines;
  std::string note;
};

double demoToday() {
  double d = 0;
  // Any failure to parse kDemoToday throws std::logic_error.
  if (!dateFromIso(kDemoToday, d)) throw std::logic_error("demo today is not a date");
  return d;
}

// Keeps the first ten characters of the ISO form, the "YYYY-MM-DD" date part.
std::string isoDay(double day) { return dateToIso(day).substr(0, 10); }

std::string timeOfDay(Rng& rng) {
  char buf[8];
  // The hour is 08–17 and the minute 00–59, e.g. "09:05"; the 8-byte buffer fits "HH:MM" with its
  // terminator.
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(rng.range(8, 17)), static_cast<int>(rng.range(0, 59)));
  return buf;
}

std::string documentNo(const char* prefix, double day, int& counter) {
  char buf[32];
  // Prefix, four-digit year and six-digit counter; the counter is incremented first, so the first
  // sale in 2026 is "FTR2026000001". Each kind has one counter shared by all accounts.
  std::snprintf(buf, sizeof buf, "%s%s%06d", prefix, isoDay(day).substr(0, 4).c_str(), ++counter);
  return buf;
}

std::vector<Account> loadAccounts(Database& db) {
  std::vector<Account> out = store::statementAccounts(db);
  // A negative payment term is clamped to 0, so due dates never fall before the invoice day.
  for (Account& a : out) a.vade = std::max(0, a.vade);
  return out;
}

// Invoices for the delivered part of shipped orders, the day after the order.
std::map<int, std::vector<Invoice>> orderInvoices(Database& db, const std::vector<Item>& items, double today) {
  // Lines whose stock number is not among the loaded items are skipped below.
  std::map<int, const Item*> byStock;
  for (const Item& i : items) byStock[i.stokNo] = &i;
  std::map<int, std::vector<Invoice>> out;
  std::int64_t lastOrder = -1;
  for (const store::DeliveredLine& d : store::deliveredLines(db)) {
    const auto item = byStock.find(d.stokNo);
    if (item == byStock.end()) continue;
    double ordered = 0;
    if (!dateFromIso(d.tarih, ordered)) continue;
    // The day after the order date, truncated to a whole day and capped at today: an order made in
    // the afternoon of 30 November is invoiced on 1 December, and one made on 1 December also
    // stays on 1 December.
    const double day = std::min(today, static_cast<double>(static_cast<std::int64_t>(ordered)) + 1);
    auto& list = out[d.carino];
    // A new invoice starts whenever idno differs from the previous line's, so an order's lines
    // form one invoice only when they arrive one after another.
    if (d.idno != lastOrder) {
      lastOrder = d.idno;
      list.push_back(Invoice{day, false, {}, "B2B sipariş no " + std::to_string(lastOrder)});
    }
    InvoiceLine l;
    l.item = item->second;
    l.quantity = d.teslimEdilen;
    l.unitKurus = d.birimFiyatKurus;
    l.rates = d.rates;
    l.orderLine = d.sirano;
    list.back().lines.push_back(l);
  }
  return out;
}

// Holds the document counters and the row writer for the whole run; each document first gets a
// movement, whose returned idno links its invoice header, lines, collection rows and POS record.
class StatementWriter {
 public:
  StatementWriter(Database& db, Rng& rng)
      : rng_(rng), rows_(db) {}

  // borc carries a debit and alacak a credit; a due date is written only when given, and a
  // representative only when a.satici is positive.
  std::int64_t movement(const Account& a, double day, const std::string& saat, const char* turadi,
                        const std::string& evrak, std::int64_t borc, std::int64_t alacak,
                        std::optional<double> due, const std::string& note) {
    store::NewMovement m;
    m.carino = a.carino;
    m.tarih = isoDay(day);
    m.saat = saat;
    m.turAdi = turadi;
    m.evrak = evrak;
    m.borc = borc;
    m.alacak = alacak;
    if (due) m.vadeTarihi = isoDay(*due);
    if (a.satici > 0) m.satici = a.satici;
    m.aciklama = note;
    return rows_.movement(m);
  }

  // Writes an invoice (debit) or a return invoice (credit); returns its total.
  std::int64_t invoice(const Account& a, const Invoice& inv) {
    struct Computed {
      StockPrice price;
      LineAmounts amounts;
    };
    // Line amounts are computed once and reused for both the totals and the line rows, so the
    // header and lines agree.
    std::vector<Computed> computed;
    OrderTotalsBuilder sums;  // an invoice sums as an order does
    for (const InvoiceLine& l : inv.lines) {
      Computed c{priceFor(l.unitKurus, 0, false, l.item->kdv, l.rates), {}};
      c.amounts = lineAmounts(c.price, l.quantity);
      sums.add(c.amounts.tutar, c.amounts.indirim, l.item->kdv);
      computed.push_back(c);
    }
    const OrderTotals sum = sums.totals();
    const std::int64_t tutar = sum.gross, indirim = sum.discount, net = sum.net, vergi = sum.vat;
    const std::int64_t total = sum.total;

    const std::string saat = timeOfDay(rng_);
    const std::string evrak = documentNo(inv.isReturn ? "IAD" : "FTR", inv.day, invoiceNo_);
    // A return is credited with no due date; a sale is debited and falls due a.vade days after the
    // invoice day.
    const std::int64_t idno =
        inv.isReturn ? movement(a, inv.day, saat, "Satış İade Faturası", evrak, 0, total, std::nullopt, inv.note)
                     : movement(a, inv.day, saat, "Satış Faturası", evrak, total, 0, inv.day + a.vade, inv.note);
    store::NewInvoice f;
    f.idno = idno;
    f.hareketTipi = inv.isReturn ? "Satış İadesi" : "Toptan Satış";
    f.vadeGun = inv.isReturn ? 0 : a.vade;
    // Only sales get a waybill, numbered by a separate counter.
    f.irsaliyeEvrakNo = inv.isReturn ? std::string() : documentNo("IRS", inv.day, waybillNo_);
    if (!inv.isReturn) f.irsaliyeTarihi = isoDay(inv.day);
    f.irsaliyeTipi = inv.isReturn ? "" : "Sevk İrsaliyesi";
    f.toplam = tutar;
    f.toplamIndirim = indirim;
    f.matrah = net;
    f.kdvTutar = vergi;
    f.kdvDahil = total;
    rows_.invoice(f);
    int sira = 0;
    for (std::size_t i = 0; i < inv.lines.size(); ++i) {
      const InvoiceLine& l = inv.lines[i];
      const Item& it = *l.item;
      const LineAmounts& am = computed[i].amounts;
      store::NewInvoiceLine row;
      row.idno = idno;
      row.sira = ++sira;
      row.stokNo = it.stokNo;
      row.siparisSatirNo = l.orderLine;
      row.barkod = it.barkod;
      row.oemno = it.oemno;
      row.stokAdi = it.adi;
      row.finishKod = it.finish;
      row.marka = it.marka;
      row.model = it.model;
      row.anagrup = it.anagrup;
      row.ozelkod = it.ozelkod;
      row.birim = it.birim;
      row.miktar = static_cast<double>(l.quantity);
      row.birimFiyat = l.unitKurus;
      row.indirim = l.rates;
      row.kdv = it.kdv;
      row.tutar = am.tutar;
      row.toplamIndirim = am.indirim;
      row.netBirimFiyat = am.netBirim;
      row.netTutar = am.netTutar;
      row.vergi = am.vergi;
      row.saat = saat;
      rows_.invoiceLine(row);
    }
    return total;
  }

  // A collection of `amount` on `day` in one of the usual forms; card payments
  // also get their virtual-POS record.
  void collect(const Account& a, double day, std::int64_t amount, int form) {
    // form selects the note and the records: 0 cash, 1 transfer, 2 cheque, and 3 card with a
    // virtual-POS record.
    const std::string saat = timeOfDay(rng_);
    const std::string evrak = documentNo("THS", day, collectionNo_);
    static const char* const kNotes[] = {"Elden nakit tahsilat", "Banka havalesi ile tahsilat",
                                         "Müşteri çeki ile tahsilat", "Sanal POS ile kredi kartı tahsilatı"};
    const std::int64_t idno = movement(a, day, saat, "Tahsilat", evrak, 0, amount, std::nullopt, kNotes[form]);
    switch (form) {
      case 0:
        row(idno, day, saat, "Nakit", "Elden", std::nullopt, amount, "Nakit tahsilat", evrak, "");
        break;
      case 1:
        row(idno, day, saat, "Havale", rng_.chance(50) ? "Banka Havalesi" : "EFT", std::nullopt, amount,
            "Gelen havale", "HVL" + rng_.digits(8), rng_.pick(banks()));
        break;
      case 2: {
        // One or two cheques with later due dates.
        const int cheques = amount > 2000000 && rng_.chance(50) ? 2 : 1;
        std::int64_t left = amount;
        for (int c = 0; c < cheques; ++c) {
          // With two cheques the first takes amount / 2 and the last the rest, so 2500001 kuruş
          // splits into 1250000 and 1250001. Two cheques are possible only above 2000000 kuruş.
          const std::int64_t part = c + 1 == cheques ? left : amount / 2;
          left -= part;
          row(idno, day, saat, "Çek", "Müşteri Çeki", day + static_cast<double>(rng_.range(30, 90)), part,
              "Çek no " + rng_.digits(7), "CEK" + rng_.digits(7), rng_.pick(banks()));
        }
        break;
      }
      default: {
        // POS sequence numbers start at 100001 and run across all accounts.
        const std::int64_t sirano = ++posNo_;
        // Picking from {1, 1, 1, 3, 6} gives a single payment three times in five.
        const int taksit = static_cast<int>(rng_.pick(std::vector<std::int64_t>{1, 1, 1, 3, 6}));
        const std::string onay = rng_.digits(6);
        const std::string ref = rng_.digits(12);
        static const std::vector<std::string> bins = {"5400 61", "4543 60", "9792 03", "4022 77", "5528 79"};
        const std::string kart = rng_.pick(bins) + "** **** " + rng_.digits(4);
        store::NewVirtualPosPayment p;
        p.sirano = sirano;
        p.idno = idno;
        p.carino = a.carino;
        p.tarih = isoDay(day) + "T" + saat + ":00";
        p.kartSahibi = a.yetkili;
        p.kartNo = kart;
        p.banka = rng_.pick(banks());
        p.taksit = taksit;
        p.tutar = amount;
        p.onayKodu = onay;
        p.refNo = ref;
        rows_.virtualPosPayment(p);
        row(idno, day, saat, "Kredi Kartı", "Sanal POS", std::nullopt, amount,
            taksit == 1 ? "Sanal POS tek çekim" : "Sanal POS " + std::to_string(taksit) + " taksit", ref, onay);
        // Kept in creation order for the receipts made at the end of generateStatements.
        payments_.push_back(sirano);
      }
    }
  }

  // A refund to the customer: a debit movement plus a transfer collection row.
  void payment(const Account& a, double day, std::int64_t amount) {
    const std::string saat = timeOfDay(rng_);
    const std::string evrak = documentNo("TDY", day, paymentNo_);
    const std::int64_t idno =
        movement(a, day, saat, "Tediye", evrak, amount, 0, std::nullopt, "Fazla ödeme iadesi");
    row(idno, day, saat, "Havale", "Banka Havalesi", std::nullopt, amount, "Müşteriye iade ödemesi", evrak, "");
  }

  const std::vector<std::int64_t>& payments() const { return payments_; }

 private:
  static const std::vector<std::string>& banks() {
    static const std::vector<std::string> all = {"Garanti BBVA", "Türkiye İş Bankası", "Yapı Kredi", "Akbank",
                                                 "Ziraat Bankası", "Halkbank"};
    return all;
  }

  // One collection record attached to the movement idno.
  void row(std::int64_t idno, double day, const std::string& saat, const char* turu, const std::string& cins,
           std::optional<double> vade, std::int64_t amount, const std::string& note, const std::string& evrakNo,
           const std::string& ref) {
    store::NewCollection c;
    c.idno = idno;
    c.tarih = isoDay(day);
    c.saat = saat;
    c.turu = turu;
    c.cins = cins;
    if (vade) c.vade = isoDay(*vade);
    c.tutar = amount;
    c.aciklama = note;
    c.evrakNo = evrakNo;
    c.ref = ref;
    rows_.collection(c);
  }

  Rng& rng_;
  store::StatementRowWriter rows_;
  int invoiceNo_ = 0, waybillNo_ = 0, collectionNo_ = 0, paymentNo_ = 0;
  std::int64_t posNo_ = 100000;
  std::vector<std::int64_t> payments_;
};

// Two to seven lines, each a random item (possibly repeated) at list price with quantity 1–10; the
// first rate is the account's discount, and 30 percent of lines also get 5.
Invoice randomInvoice(const Account& a, double day, const std::vector<Item>& items, Rng& rng) {
  Invoice inv{day, false, {}, ""};
  const int lines = static_cast<int>(rng.range(2, 7));
  for (int i = 0; i < lines; ++i) {
    InvoiceLine l;
    l.item = &rng.pick(items);
    l.quantity = rng.range(1, 10);
    l.unitKurus = l.item->listKurus;
    l.rates = {a.indirim, rng.chance(30) ? 5.0 : 0.0, 0, 0};
    inv.lines.push_back(l);
  }
  return inv;
}

}  // namespace

void generateStatements(Database& db, Rng& rng) {
  const std::vector<Account> accounts = loadAccounts(db);
  const std::vector<Item> items = store::invoiceItems(db, 3000);
  // Nothing is written when there are no accounts or no items.
  if (accounts.empty() || items.empty()) return;
  const double today = demoToday();
  const double start = today - kHistoryDays;
  auto fromOrders = orderInvoices(db, items, today);
  StatementWriter w(db, rng);

  for (const Account& a : accounts) {
    const bool dealer = a.carino == 1;  // the demo dealer's account shows every kind of movement
    // Invoices from orders are moved out per account, followed by the random ones.
    std::vector<Invoice> invoices = std::move(fromOrders[a.carino]);
    for (int month = 0; month < 12; ++month) {
      // Months are 30-day blocks from start, with invoices on day 1–28; the dealer gets three per
      // month and other accounts 0–2.
      const int count = dealer ? 3 : static_cast<int>(rng.range(0, 2));
      for (int i = 0; i < count; ++i) {
        invoices.push_back(randomInvoice(a, start + month * 30 + static_cast<double>(rng.range(1, 28)), items, rng));
      }
      // Return invoices for the dealer in months 1, 5 and 9, otherwise at 10 percent per month; at
      // most two lines with quantity 1 each.
      if ((dealer && month % 4 == 1) || rng.chance(10)) {
        Invoice back = randomInvoice(a, start + month * 30 + static_cast<double>(rng.range(1, 28)), items, rng);
        back.isReturn = true;
        back.lines.resize(std::min<std::size_t>(back.lines.size(), 2));
        for (InvoiceLine& l : back.lines) l.quantity = 1;
        back.note = "Hatalı ürün iadesi";
        invoices.push_back(std::move(back));
      }
    }
    // The stable sort keeps invoices from orders ahead of random ones on the same day, because
    // they were added first.
    std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& x, const Invoice& y) { return x.day < y.day; });

    // Collections at each month's end cover most of what was due by then.
    std::int64_t debit = 0, credit = 0;
    // An opening balance of 1000–40000 lira on the first day, always for the dealer and at 70
    // percent for other accounts.
    if (dealer || rng.chance(70)) {
      debit = rng.range(1000, 40000) * 100;
      w.movement(a, start, "09:00", "Devir", "DVR" + isoDay(start).substr(0, 4), debit, 0, start,
                 "Önceki dönemden devir");
    }
    // next runs through the invoices across all months, so each invoice up to a collection day is
    // written before that collection and movements follow date order.
    std::size_t next = 0;
    for (int month = 0; month < 12; ++month) {
      const double collectDay = start + month * 30 + static_cast<double>(rng.range(20, 29));
      for (; next < invoices.size() && invoices[next].day <= collectDay; ++next) {
        const Invoice& inv = invoices[next];
        const std::int64_t total = w.invoice(a, inv);
        (inv.isReturn ? credit : debit) += total;
      }
      const std::int64_t open = debit - credit;
      // A collection is made only when more than 100 lira (10000 kuruş) is open.
      if (open > 10000 && (dealer || rng.chance(80))) {
        std::int64_t amount = open * rng.range(60, 100) / 100;
        // Example: open 1234567 at 75 percent gives 925925, rounded down to 920000; the minimum is
        // 10000.
        amount = std::max<std::int64_t>(10000, amount / 10000 * 10000);  // whole hundreds of lira
        // The dealer cycles through forms 0–3 month by month, so its account shows every kind of
        // collection.
        const int form = dealer ? month % 4 : static_cast<int>(rng.range(0, 3));
        w.collect(a, collectDay, amount, form);
        credit += amount;
      }
      // A refund of 50–500 lira the day after the collection day: in month 5 for the dealer,
      // otherwise at 4 percent per month; it raises the debit.
      if (dealer ? month == 5 : rng.chance(4)) {
        const std::int64_t amount = rng.range(5, 50) * 10000;
        w.payment(a, collectDay + 1, amount);
        debit += amount;
      }
    }
    // Invoices dated after the last collection day are written without a collection.
    for (; next < invoices.size(); ++next) w.invoice(a, invoices[next]);
  }

  // A few receipts are made now; the rest when first asked for.
  for (std::size_t i = 0; i < w.payments().size() && i < static_cast<std::size_t>(kReceiptsMadeAhead); ++i) {
    // Receipts are made only for the first kReceiptsMadeAhead POS payments, in the order they were
    // created.
    const std::string pdf = reports::virtualPosReceipt(db, w.payments()[i]);
    store::keepReceipt(db, w.payments()[i], Bytes(pdf.begin(), pdf.end()));
  }

  // Runs once, after every movement of every account has been written.
  store::refreshAccountTotals(db);
}

}  // namespace demo

void generateHistoryDemo(Database& db, const DemoOptions& options) {
  db.transaction([&] {
    // The generator is derived from options.seed, so the history is repeatable for a given seed.
    demo::Rng rng(options.seed ^ 0x5EEDu);
    // Statements use the generator; documents and announcements are written after them.
    demo::generateStatements(db, rng);
    demo::generateDocuments(db);
    demo::generateAnnouncements(db);
  });
}

}  // namespace korvena::server
