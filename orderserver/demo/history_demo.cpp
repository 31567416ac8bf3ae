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
#include "protocol/money.h"
#include "protocol/value.h"

namespace korvena::server {


namespace demo {
namespace {

constexpr int kHistoryDays = 365;
constexpr int kReceiptsMadeAhead = 12;  // the rest are made on first request

struct Account {
  int carino = 0;
  int satici = 0;
  int vade = 30;
  double indirim = 0;
  std::string yetkili;
};

struct Item {
  int stokNo = 0;
  std::string barkod, oemno, adi, finish, marka, model, anagrup, ozelkod, birim;
  int kdv = 20;
  std::int64_t listKurus = 0;
};

struct InvoiceLine {
  const Item* item = nullptr;
  std::int64_t quantity = 0;
  std::int64_t unitKurus = 0;
  std::array<double, 4> rates{};
  std::optional<std::int64_t> orderLine;  // siparis_satir.SIRANO
};

struct Invoice {
  double day = 0;
  bool isReturn = false;
  std::vector<InvoiceLine> lines;
  std::string note;
};

double demoToday() {
  double d = 0;
  if (!dateFromIso(kDemoToday, d)) throw std::logic_error("demo today is not a date");
  return d;
}

std::string isoDay(double day) { return dateToIso(day).substr(0, 10); }

std::string timeOfDay(Rng& rng) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(rng.range(8, 17)), static_cast<int>(rng.range(0, 59)));
  return buf;
}

std::string documentNo(const char* prefix, double day, int& counter) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%s%06d", prefix, isoDay(day).substr(0, 4).c_str(), ++counter);
  return buf;
}

std::vector<Account> loadAccounts(Database& db) {
  Statement st = db.prepare("SELECT CARINO, COALESCE(SATICINO, 0), VADE, INDIRIM, YETKILI FROM cari ORDER BY CARINO");
  std::vector<Account> out;
  while (st.step()) {
    Account a;
    a.carino = static_cast<int>(st.getInt(0));
    a.satici = static_cast<int>(st.getInt(1));
    a.vade = std::max<int>(0, static_cast<int>(st.getInt(2)));
    a.indirim = st.getDouble(3);
    a.yetkili = st.getText(4);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<Item> loadItems(Database& db) {
  Statement st = db.prepare(
      "SELECT STOKNO, BARKOD, OEMNO, ADI, FINISHKOD, MARKA, MODEL, ANAGRUP, OZELKOD, BIRIM, KDV, LISTEFIYAT_KURUS"
      " FROM stok WHERE AKTIF = 1 AND LISTEFIYAT_KURUS > 0 ORDER BY STOKNO LIMIT 3000");
  std::vector<Item> out;
  while (st.step()) {
    Item i;
    i.stokNo = static_cast<int>(st.getInt(0));
    i.barkod = st.getText(1);
    i.oemno = st.getText(2);
    i.adi = st.getText(3);
    i.finish = st.getText(4);
    i.marka = st.getText(5);
    i.model = st.getText(6);
    i.anagrup = st.getText(7);
    i.ozelkod = st.getText(8);
    i.birim = st.getText(9);
    i.kdv = static_cast<int>(st.getInt(10));
    i.listKurus = st.getInt(11);
    out.push_back(std::move(i));
  }
  return out;
}

// Invoices for the delivered part of shipped orders, the day after the order.
std::map<int, std::vector<Invoice>> orderInvoices(Database& db, const std::vector<Item>& items, double today) {
  std::map<int, const Item*> byStock;
  for (const Item& i : items) byStock[i.stokNo] = &i;
  Statement st = db.prepare(
      "SELECT l.CARINO, l.IDNO, s.TARIH, l.SIRANO, l.STOKNO, l.TESLIMEDILEN, l.BIRIMFIYAT_KURUS, l.INDIRIMORANI1,"
      " l.INDIRIMORANI2, l.INDIRIMORANI3, l.INDIRIMORANI4"
      " FROM siparis_satir l JOIN siparis s ON s.IDNO = l.IDNO"
      " WHERE l.TESLIMEDILEN > 0 ORDER BY l.CARINO, l.IDNO, l.SIRA");
  std::map<int, std::vector<Invoice>> out;
  std::int64_t lastOrder = -1;
  while (st.step()) {
    const auto item = byStock.find(static_cast<int>(st.getInt(4)));
    if (item == byStock.end()) continue;
    double ordered = 0;
    if (!dateFromIso(st.getText(2), ordered)) continue;
    const double day = std::min(today, static_cast<double>(static_cast<std::int64_t>(ordered)) + 1);
    auto& list = out[static_cast<int>(st.getInt(0))];
    if (st.getInt(1) != lastOrder) {
      lastOrder = st.getInt(1);
      list.push_back(Invoice{day, false, {}, "B2B sipariş no " + std::to_string(lastOrder)});
    }
    InvoiceLine l;
    l.item = item->second;
    l.quantity = st.getInt(5);
    l.unitKurus = st.getInt(6);
    l.rates = {st.getDouble(7), st.getDouble(8), st.getDouble(9), st.getDouble(10)};
    l.orderLine = st.getInt(3);
    list.back().lines.push_back(l);
  }
  return out;
}

class StatementWriter {
 public:
  StatementWriter(Database& db, Rng& rng)
      : db_(db),
        rng_(rng),
        move_(db.prepare(
            "INSERT INTO cari_hareket (CARINO, TARIH, SAAT, TURADI, EVRAK, BORC_KURUS, ALACAK_KURUS, VADETARIHI,"
            " SATICINO, ACIKLAMA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        invoice_(db.prepare(
            "INSERT INTO fatura (IDNO, HAREKETTIPI, VADEGUN, IRSALIYEEVRAKNO, IRSALIYETARIHI, IRSALIYETIPI,"
            " TOPLAM_KURUS, TOPLAMINDIRIM_KURUS, MATRAH_KURUS, KDVTUTAR_KURUS, KDVDAHIL_KURUS)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        line_(db.prepare(
            "INSERT INTO fatura_satir (IDNO, SIRA, STOKNO, SIPARISSATIRNO, BARKOD, OEMNO, STOKADI, FINISHKOD, MARKA,"
            " MODEL, ANAGRUP, OZELKOD, BIRIM, MIKTAR, BIRIMFIYAT_KURUS, INDIRIM1, INDIRIM2, INDIRIM3, INDIRIM4, KDV,"
            " TUTAR_KURUS, TOPLAMINDIRIM_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS, VERGI_KURUS, SAAT)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,"
            " ?21, ?22, ?23, ?24, ?25, ?26)")),
        collection_(db.prepare(
            "INSERT INTO tahsilat (IDNO, TARIH, SAAT, TURU, CINS, VADE, TUTAR_KURUS, ACIKLAMA, EVRAKNO, REF)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        pos_(db.prepare(
            "INSERT INTO sanalpos_odeme (SIRANO, IDNO, CARINO, TARIH, KARTSAHIBI, KARTNO, BANKA, TAKSIT, TUTAR_KURUS,"
            " ONAYKODU, REFNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

  std::int64_t movement(const Account& a, double day, const std::string& saat, const char* turadi,
                        const std::string& evrak, std::int64_t borc, std::int64_t alacak,
                        std::optional<double> due, const std::string& note) {
    move_.reset();
    move_.bind(1, a.carino).bind(2, isoDay(day)).bind(3, saat).bind(4, turadi).bind(5, evrak);
    move_.bind(6, borc).bind(7, alacak);
    if (due) move_.bind(8, isoDay(*due)); else move_.bindNull(8);
    if (a.satici > 0) move_.bind(9, a.satici); else move_.bindNull(9);
    move_.bind(10, note);
    move_.run();
    return db_.lastInsertId();
  }

  // Writes an invoice (debit) or a return invoice (credit); returns its total.
  std::int64_t invoice(const Account& a, const Invoice& inv) {
    struct Computed {
      StockPrice price;
      LineAmounts amounts;
    };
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
    const std::int64_t idno =
        inv.isReturn ? movement(a, inv.day, saat, "Satış İade Faturası", evrak, 0, total, std::nullopt, inv.note)
                     : movement(a, inv.day, saat, "Satış Faturası", evrak, total, 0, inv.day + a.vade, inv.note);
    invoice_.reset();
    invoice_.bind(1, idno).bind(2, inv.isReturn ? "Satış İadesi" : "Toptan Satış").bind(3, inv.isReturn ? 0 : a.vade);
    invoice_.bind(4, inv.isReturn ? std::string() : documentNo("IRS", inv.day, waybillNo_));
    if (inv.isReturn) invoice_.bindNull(5); else invoice_.bind(5, isoDay(inv.day));
    invoice_.bind(6, inv.isReturn ? "" : "Sevk İrsaliyesi");
    invoice_.bind(7, tutar).bind(8, indirim).bind(9, net).bind(10, vergi).bind(11, total);
    invoice_.run();
    int sira = 0;
    for (std::size_t i = 0; i < inv.lines.size(); ++i) {
      const InvoiceLine& l = inv.lines[i];
      const Item& it = *l.item;
      const LineAmounts& am = computed[i].amounts;
      line_.reset();
      line_.bind(1, idno).bind(2, ++sira).bind(3, it.stokNo);
      if (l.orderLine) line_.bind(4, *l.orderLine); else line_.bindNull(4);
      line_.bind(5, it.barkod).bind(6, it.oemno).bind(7, it.adi).bind(8, it.finish).bind(9, it.marka);
      line_.bind(10, it.model).bind(11, it.anagrup).bind(12, it.ozelkod).bind(13, it.birim);
      line_.bind(14, static_cast<double>(l.quantity)).bind(15, l.unitKurus);
      for (int r = 0; r < 4; ++r) line_.bind(16 + r, l.rates[r]);
      line_.bind(20, it.kdv).bind(21, am.tutar).bind(22, am.indirim).bind(23, am.netBirim).bind(24, am.netTutar);
      line_.bind(25, am.vergi).bind(26, saat);
      line_.run();
    }
    return total;
  }

  // A collection of `amount` on `day` in one of the usual forms; card payments
  // also get their virtual-POS record.
  void collect(const Account& a, double day, std::int64_t amount, int form) {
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
          const std::int64_t part = c + 1 == cheques ? left : amount / 2;
          left -= part;
          row(idno, day, saat, "Çek", "Müşteri Çeki", day + static_cast<double>(rng_.range(30, 90)), part,
              "Çek no " + rng_.digits(7), "CEK" + rng_.digits(7), rng_.pick(banks()));
        }
        break;
      }
      default: {
        const std::int64_t sirano = ++posNo_;
        const int taksit = static_cast<int>(rng_.pick(std::vector<std::int64_t>{1, 1, 1, 3, 6}));
        const std::string onay = rng_.digits(6);
        const std::string ref = rng_.digits(12);
        static const std::vector<std::string> bins = {"5400 61", "4543 60", "9792 03", "4022 77", "5528 79"};
        const std::string kart = rng_.pick(bins) + "** **** " + rng_.digits(4);
        pos_.reset();
        pos_.bind(1, sirano).bind(2, idno).bind(3, a.carino).bind(4, isoDay(day) + "T" + saat + ":00");
        pos_.bind(5, a.yetkili).bind(6, kart).bind(7, rng_.pick(banks())).bind(8, taksit).bind(9, amount);
        pos_.bind(10, onay).bind(11, ref);
        pos_.run();
        row(idno, day, saat, "Kredi Kartı", "Sanal POS", std::nullopt, amount,
            taksit == 1 ? "Sanal POS tek çekim" : "Sanal POS " + std::to_string(taksit) + " taksit", ref, onay);
        payments_.push_back(sirano);
      }
    }
  }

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

  void row(std::int64_t idno, double day, const std::string& saat, const char* turu, const std::string& cins,
           std::optional<double> vade, std::int64_t amount, const std::string& note, const std::string& evrakNo,
           const std::string& ref) {
    collection_.reset();
    collection_.bind(1, idno).bind(2, isoDay(day)).bind(3, saat).bind(4, turu).bind(5, cins);
    if (vade) collection_.bind(6, isoDay(*vade)); else collection_.bindNull(6);
    collection_.bind(7, amount).bind(8, note).bind(9, evrakNo).bind(10, ref);
    collection_.run();
  }

  Database& db_;
  Rng& rng_;
  Statement move_, invoice_, line_, collection_, pos_;
  int invoiceNo_ = 0, waybillNo_ = 0, collectionNo_ = 0, paymentNo_ = 0;
  std::int64_t posNo_ = 100000;
  std::vector<std::int64_t> payments_;
};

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
  const std::vector<Item> items = loadItems(db);
  if (accounts.empty() || items.empty()) return;
  const double today = demoToday();
  const double start = today - kHistoryDays;
  auto fromOrders = orderInvoices(db, items, today);
  StatementWriter w(db, rng);

  for (const Account& a : accounts) {
    const bool dealer = a.carino == 1;  // the demo dealer's account shows every kind of movement
    std::vector<Invoice> invoices = std::move(fromOrders[a.carino]);
    for (int month = 0; month < 12; ++month) {
      const int count = dealer ? 3 : static_cast<int>(rng.range(0, 2));
      for (int i = 0; i < count; ++i) {
        invoices.push_back(randomInvoice(a, start + month * 30 + static_cast<double>(rng.range(1, 28)), items, rng));
      }
      if ((dealer && month % 4 == 1) || rng.chance(10)) {
        Invoice back = randomInvoice(a, start + month * 30 + static_cast<double>(rng.range(1, 28)), items, rng);
        back.isReturn = true;
        back.lines.resize(std::min<std::size_t>(back.lines.size(), 2));
        for (InvoiceLine& l : back.lines) l.quantity = 1;
        back.note = "Hatalı ürün iadesi";
        invoices.push_back(std::move(back));
      }
    }
    std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& x, const Invoice& y) { return x.day < y.day; });

    // Collections at each month's end cover most of what was due by then.
    std::int64_t debit = 0, credit = 0;
    if (dealer || rng.chance(70)) {
      debit = rng.range(1000, 40000) * 100;
      w.movement(a, start, "09:00", "Devir", "DVR" + isoDay(start).substr(0, 4), debit, 0, start,
                 "Önceki dönemden devir");
    }
    std::size_t next = 0;
    for (int month = 0; month < 12; ++month) {
      const double collectDay = start + month * 30 + static_cast<double>(rng.range(20, 29));
      for (; next < invoices.size() && invoices[next].day <= collectDay; ++next) {
        const Invoice& inv = invoices[next];
        const std::int64_t total = w.invoice(a, inv);
        (inv.isReturn ? credit : debit) += total;
      }
      const std::int64_t open = debit - credit;
      if (open > 10000 && (dealer || rng.chance(80))) {
        std::int64_t amount = open * rng.range(60, 100) / 100;
        amount = std::max<std::int64_t>(10000, amount / 10000 * 10000);  // whole hundreds of lira
        const int form = dealer ? month % 4 : static_cast<int>(rng.range(0, 3));
        w.collect(a, collectDay, amount, form);
        credit += amount;
      }
      if (dealer ? month == 5 : rng.chance(4)) {
        const std::int64_t amount = rng.range(5, 50) * 10000;
        w.payment(a, collectDay + 1, amount);
        debit += amount;
      }
    }
    for (; next < invoices.size(); ++next) w.invoice(a, invoices[next]);
  }

  // A few receipts are made now; the rest when first asked for.
  Statement keep = db.prepare("UPDATE sanalpos_odeme SET MAKBUZ = ? WHERE SIRANO = ?");
  for (std::size_t i = 0; i < w.payments().size() && i < static_cast<std::size_t>(kReceiptsMadeAhead); ++i) {
    const std::string pdf = reports::virtualPosReceipt(db, w.payments()[i]);
    keep.reset();
    keep.bind(1, Bytes(pdf.begin(), pdf.end())).bind(2, w.payments()[i]);
    keep.run();
  }

  db.exec(
      "UPDATE cari SET"
      " TLBORC_KURUS = (SELECT COALESCE(SUM(BORC_KURUS), 0) FROM cari_hareket h WHERE h.CARINO = cari.CARINO),"
      " TLALACAK_KURUS = (SELECT COALESCE(SUM(ALACAK_KURUS), 0) FROM cari_hareket h WHERE h.CARINO = cari.CARINO)");
}

}  // namespace demo

void generateHistoryDemo(Database& db, const DemoOptions& options) {
  db.transaction([&] {
    demo::Rng rng(options.seed ^ 0x5EEDu);
    demo::generateStatements(db, rng);
    demo::generateDocuments(db);
    demo::generateAnnouncements(db);
  });
}

}  // namespace korvena::server
