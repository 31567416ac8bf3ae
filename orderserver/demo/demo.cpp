// Demo accounts, users, price conditions, delivery and cargo choices, baskets
// and orders; the administration steps for users.
#include "orderserver/demo/demo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <stdexcept>

#include "orderserver/demo/demo_internal.h"
#include "orderserver/methods/auth.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/search/search_columns.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "orderserver/store/account_store.h"
#include "orderserver/store/catalogue_store.h"
#include "orderserver/store/order_store.h"
#include "protocol/money.h"

namespace korvena::server {

namespace demo {
namespace {

// A province, its area code with the leading zero, and its districts; the area code feeds both
// phone numbers and account codes.
struct City {
  const char* il;
  const char* alanKodu;
  std::vector<std::string> ilceler;
};

// A function-local static, built on the first call; entry 0 is the city that account 1 always
// gets.
const std::vector<City>& cities() {
  static const std::vector<City> all = {
      {"ANKARA", "0312", {"ÇANKAYA", "YENİMAHALLE", "ETİMESGUT", "SİNCAN"}},
      {"İSTANBUL", "0212", {"İKİTELLİ", "BAYRAMPAŞA", "BAĞCILAR", "ESENYURT"}},
      {"İZMİR", "0232", {"BORNOVA", "KARABAĞLAR", "ÇİĞLİ"}},
      {"BURSA", "0224", {"OSMANGAZİ", "NİLÜFER", "YILDIRIM"}},
      {"KONYA", "0332", {"SELÇUKLU", "KARATAY"}},
      {"ADANA", "0322", {"SEYHAN", "YÜREĞİR"}},
      {"GAZİANTEP", "0342", {"ŞAHİNBEY", "ŞEHİTKAMİL"}},
      {"KAYSERİ", "0352", {"MELİKGAZİ", "KOCASİNAN"}},
      {"SAMSUN", "0362", {"İLKADIM", "ATAKUM"}},
      {"TRABZON", "0462", {"ORTAHİSAR"}},
      {"ESKİŞEHİR", "0222", {"ODUNPAZARI", "TEPEBAŞI"}},
      {"DİYARBAKIR", "0412", {"BAĞLAR", "KAYAPINAR"}},
      {"ANTALYA", "0242", {"KEPEZ", "MURATPAŞA"}},
      {"ERZURUM", "0442", {"YAKUTİYE", "PALANDÖKEN"}},
  };
  return all;
}

const std::vector<std::string> kSurnames = {
    "DEMİR", "YILDIZ", "KAYA", "ÇELİK", "ŞAHİN", "AYDIN", "ÖZTÜRK", "ARSLAN", "DOĞAN", "KILIÇ", "ASLAN", "ÇETİN",
    "KARA", "KOÇ", "KURT", "ÖZDEMİR", "ŞİMŞEK", "POLAT", "ÖZKAN", "GÜNEŞ", "ERDOĞAN", "TEKİN", "AKSOY", "YÜCEL"};
const std::vector<std::string> kFirstNames = {"Ahmet", "Mehmet", "Mustafa", "Ali", "Hüseyin", "Hasan", "İbrahim",
                                              "Ayşe", "Fatma", "Emine", "Zeynep", "Murat", "Serkan", "Gökhan"};
const std::vector<std::string> kFirmKinds = {
    "OTO YEDEK PARÇA LTD. ŞTİ.", "OTOMOTİV SAN. VE TİC. A.Ş.", "OTO SERVİS", "YEDEK PARÇA TİC. LTD. ŞTİ.",
    "OTOMOTİV", "OTO ELEKTRİK VE YEDEK PARÇA", "KARDEŞLER OTO YEDEK PARÇA"};

std::string titleCase(const std::string& upper) {
  // Demo person names: the first letter kept, the rest lowered (ASCII and the Turkish capitals used above).
  static const std::map<std::string, std::string> lower = {{"Ç", "ç"}, {"Ğ", "ğ"}, {"İ", "i"}, {"I", "ı"},
                                                           {"Ö", "ö"}, {"Ş", "ş"}, {"Ü", "ü"}};
  std::string out;
  bool first = true;
  for (std::size_t i = 0; i < upper.size();) {
    std::size_t len = (static_cast<unsigned char>(upper[i]) < 0x80) ? 1 : 2;
    std::string ch = upper.substr(i, len);
    i += len;
    if (!first) {
      auto it = lower.find(ch);
      if (it != lower.end()) ch = it->second;
      else if (ch.size() == 1) ch[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(ch[0])));
    }
    out += ch;
    first = false;
  }
  return out;
}

// Keeps only ASCII letters and digits from the folded text, in lower case; any byte foldText
// leaves above ASCII is dropped.
std::string slug(const std::string& text) {
  std::string folded = search::foldText(text), out;
  for (char c : folded) {
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The area code followed by three, two and two random digits.
std::string phone(const std::string& area, Rng& rng) {
  return area + " " + rng.digits(3) + " " + rng.digits(2) + " " + rng.digits(2);
}

// The representatives are numbered 1 to 5 in array order; account 1's saticino of 1 refers to the
// first of them.
void generateRepresentatives(Database& db) {
  static const std::array<std::array<const char*, 3>, 5> reps = {{
      {"Mehmet Yılmaz", "0532 412 18 27", "mehmet.yilmaz@korvena.example"},
      {"Selin Aksoy", "0533 287 44 10", "selin.aksoy@korvena.example"},
      {"Burak Kaplan", "0542 618 09 35", "burak.kaplan@korvena.example"},
      {"Elif Tunç", "0535 703 62 81", "elif.tunc@korvena.example"},
      {"Kerem Özgür", "0544 156 90 42", "kerem.ozgur@korvena.example"},
  }};
  for (std::size_t i = 0; i < reps.size(); ++i) {
    store::insertRepresentative(db, {static_cast<int>(i + 1), reps[i][0], reps[i][1], reps[i][2]});
  }
}

// The seller's details printed on receipts (made up for the demo).
void generateSellerSettings(Database& db) {
  setSetting(db, "firma_adres", "İvedik OSB 1453. Cadde No: 27, Yenimahalle/ANKARA");
  setSetting(db, "firma_vergi_dairesi", "Ostim Vergi Dairesi");
  setSetting(db, "firma_vergi_no", "4810072635");
}

void generateCustomers(Database& db, int count, Rng& rng) {
  auto condition = [&](int carino, const char* marka, const char* grup, double a, double b, double c, double d) {
    store::insertPriceCondition(db, carino, {marka, grup, {a, b, c, d}});
  };
  static const std::vector<std::string> brands = {"BOSCH", "MANN-FILTER", "VALEO", "SACHS", "TRW", "GATES", "NGK"};

  // Accounts 1 and 2 take fixed city, district, surname and firm choices so the demo logins have
  // known data; the others are drawn. Skipping a draw changes every value drawn after it.
  for (int no = 1; no <= count; ++no) {
    const City& city = no == 1 ? cities()[0] : rng.pick(cities());
    const std::string ilce = no == 1 ? std::string("ÇANKAYA") : rng.pick(city.ilceler);
    const std::string surname = no == 1 ? std::string("DEMİR") : no == 2 ? std::string("YILDIZ") : rng.pick(kSurnames);
    const std::string firm = surname + " " + (no == 1 ? kFirmKinds[0] : no == 2 ? kFirmKinds[1] : rng.pick(kFirmKinds));
    const std::string contact = rng.pick(kFirstNames) + " " + titleCase(surname);
    char code[32];
    // "120." plus the area code without its leading zero plus the account number padded to four
    // digits; area "0312" with account 7 gives "120.312.0007".
    std::snprintf(code, sizeof code, "120.%s.%04d", std::string(city.alanKodu).substr(1).c_str(), no);
    // Account 1 always gets 10; the others get 0, 5, 10, ... in steps of 5.
    const double indirim = no == 1 ? 10 : static_cast<double>(rng.range(0, 4) * 5);
    const std::int64_t borc = rng.range(0, 50000000);
    const std::int64_t alacak = rng.range(0, 50000000);
    // Filled in the order of the random draws, which fixes the demo data.
    store::Account a;
    a.carino = no;
    a.carikod = code;
    a.cariadi = firm;
    a.yetkili = contact;
    a.adres1 = "Oto Sanayi Sitesi " + std::string(1, static_cast<char>('A' + rng.range(0, 7))) + " Blok No:" +
               std::to_string(rng.range(1, 120));
    a.adres2 = rng.chance(50) ? "Küçük Sanayi Bölgesi" : "";
    a.ilce = ilce;
    a.il = city.il;
    a.tel1 = phone(city.alanKodu, rng);
    a.tel2 = rng.chance(40) ? phone(city.alanKodu, rng) : "";
    a.gsm = "05" + rng.digits(2) + " " + rng.digits(3) + " " + rng.digits(2) + " " + rng.digits(2);
    a.fax1 = rng.chance(50) ? phone(city.alanKodu, rng) : "";
    // The account number in the address keeps addresses distinct when surnames repeat.
    a.email = "info@" + slug(surname) + "oto" + std::to_string(no) + ".example";
    a.vergiDairesi = ilce + " VD";
    a.vergiNo = rng.digits(10);
    a.ozelKod = std::string(1, static_cast<char>('A' + rng.range(0, 2)));
    a.kod1 = "BAYİ";
    a.kod2 = rng.chance(50) ? "SANAYİ" : "ÇARŞI";
    a.anaGrup = rng.chance(70) ? "BAYİ" : "SERVİS";
    a.altGrup = rng.chance(60) ? "BİNEK" : "AĞIR VASITA";
    a.saticino = no == 1 ? 1 : static_cast<int>(rng.range(1, 5));
    a.indirim = indirim;
    a.vade = static_cast<int>(rng.pick(std::vector<std::int64_t>{30, 45, 60, 90}));
    a.vadeKontrolGun = 15;
    a.borc = borc;
    a.alacak = alacak;
    store::insertAccount(db, a);

    // Account 1 gets one condition of each shape: neither brand nor group, brand and group, brand
    // only, and group only.
    if (no == 1) {
      condition(no, "", "", 10, 5, 0, 0);
      condition(no, "BOSCH", "FİLTRE", 15, 5, 3, 2);
      condition(no, "BREMBO", "", 12, 0, 0, 0);
      condition(no, "", "MOTOR", 8, 4, 0, 0);
    } else {
      // The general condition is added only for a nonzero discount; on half the draws its second
      // rate is 5.
      if (indirim > 0) condition(no, "", "", indirim, rng.chance(50) ? 5 : 0, 0, 0);
      if (rng.chance(30)) condition(no, rng.pick(brands).c_str(), "", static_cast<double>(rng.range(1, 4) * 5), 0, 0, 0);
    }
  }
}

void generateUsers(Database& db, const DemoOptions& o) {
  auto add = [&](const std::string& name, const char* fullName, const std::string& password, int active, int type,
                 int carino, int satici, const char* email) {
    // An empty name leaves that user out, which is how an options field can switch off a demo
    // login.
    if (name.empty()) return;
    // An empty password stores an empty hash rather than the hash of an empty string.
    store::insertUserUnlessNamed(
        db, {name, fullName, password.empty() ? std::string() : hashPassword(password), active, type, carino, satici,
             email});
  };
  add(o.dealerUser, "Ahmet Demir", o.dealerPassword, 1, 3, 1, 0, "ahmet.demir@demiroto1.example");
  add(o.staffUser, "Mehmet Yılmaz", o.staffPassword, 1, 1, 0, 1, "mehmet.yilmaz@korvena.example");
  // Further users without a password (set one with the admin command to use them).
  add("YILDIZBAYI", "Zeynep Yıldız", "", 1, 4, 2, 0, "zeynep@yildizoto2.example");
  add("PASIFBAYI", "Hasan Kaya", "", 0, 3, 3, 0, "hasan@kayaoto3.example");
  add("SATISMUDURU", "Selin Aksoy", "", 1, 2, 0, 2, "selin.aksoy@korvena.example");

  // The machine id at index 1 is registered for the staff user and every other index for the
  // dealer user; an empty owner or id is skipped.
  for (std::size_t i = 0; i < o.machineIds.size(); ++i) {
    const std::string& owner = (i == 1) ? o.staffUser : o.dealerUser;
    if (!owner.empty() && !o.machineIds[i].empty()) registerMachine(db, owner, o.machineIds[i]);
  }
}

void generateChoices(Database& db) {
  store::insertDeliveryChoice(db, 1, "Gel Al", 1);
  store::insertDeliveryChoice(db, 2, "Kargo ile Gönderilsin", 2);
  store::insertDeliveryChoice(db, 3, "Servis Aracı ile Gönderilsin", 3);
  store::insertCargoType(db, 1, "Alıcı Ödemeli", 1);
  store::insertCargoType(db, 2, "Gönderici Ödemeli", 2);
  store::insertCargoType(db, 3, "Anlaşmalı Kargo", 3);
  store::insertCargoType(db, 4, "Ambar", 4);
  // kargo is the cargo type each company belongs to; generateOrders' firmsOfType relies on types 1
  // to 4 owning companies 1-4, 5-6, 7-8 and 9-10.
  struct Company {
    int sirano, kargo;
    const char* adi;
    const char* uyari;
    int sira;
  };
  static const Company companies[] = {
      {1, 1, "Yurtiçi Kargo", "Saat 16:00'dan sonra verilen siparişler ertesi gün kargoya verilir.", 1},
      {2, 1, "Aras Kargo", "Desi hesabı kargo firmasınca yapılır.", 2},
      {3, 1, "MNG Kargo", "", 3},
      {4, 1, "Sürat Kargo", "Doğu illerine teslim süresi 3-4 iş günüdür.", 4},
      {5, 2, "PTT Kargo", "Kargo ücreti faturanıza yansıtılır.", 1},
      {6, 2, "Yurtiçi Kargo", "Kargo ücreti faturanıza yansıtılır.", 2},
      {7, 3, "Yurtiçi Kargo (Anlaşmalı)", "Anlaşmalı gönderimlerde kargo ücreti alınmaz.", 1},
      {8, 3, "Aras Kargo (Anlaşmalı)", "Anlaşmalı gönderimlerde kargo ücreti alınmaz.", 2},
      {9, 4, "Öz Ankara Ambarı", "Ambar teslimleri salı ve cuma günleri yapılır.", 1},
      {10, 4, "Doğu Ekspres Ambarı", "Ağır parçalar için ambar tercih ediniz.", 2},
  };
  for (const Company& c : companies) store::insertCargoCompany(db, c.sirano, c.kargo, c.adi, c.uyari, c.sira);
}

struct LineSpec {
  int stokNo;
  std::int64_t quantity;
};

// An account holds an item on one basket line: a second draw of it is left out.
void insertBasketLine(Database& db, std::set<std::pair<int, int>>& held, int carino, const LineSpec& l, int sec,
                      int userId, const std::string& when) {
  // Priceability is checked before the item is recorded in held, so an item that cannot be priced
  // does not block later draws.
  const std::optional<PricedStock> stock = priceStock(db, carino, l.stokNo);
  if (!stock || !held.emplace(carino, l.stokNo).second) return;
  store::BasketLine line = pricedBasketLine(carino, *stock, l.quantity, userId, when);
  line.sec = sec;
  store::insertBasketLine(db, line);
}

// registerMachine treats a result of 0 as "no such user".
int userIdOf(Database& db, const std::string& name) { return store::userIdByName(db, name); }

// A moment `daysBack` days before the demo's fixed today, during working hours.
std::string demoDateTime(int daysBack, Rng& rng) {
  const double day = encodeDate(2026, 12, 1) - daysBack;
  // Seconds between 08:00 and 18:00 as a fraction of a day; 9 hours is 32400 / 86400 = 0.375.
  const double time = static_cast<double>(rng.range(8 * 3600, 18 * 3600)) / 86400.0;
  return dateTimeToIso(day + time);
}

void generateBaskets(Database& db, int customers, int stockItems, int dealerId, Rng& rng) {
  std::set<std::pair<int, int>> held;
  // The dealer's basket: a selected line and an unselected one.
  insertBasketLine(db, held, 1, {2, 3}, 1, dealerId, demoDateTime(0, rng));
  insertBasketLine(db, held, 1, {5, 1}, 0, dealerId, demoDateTime(0, rng));
  const int pool = std::min(stockItems, 5000);
  // Every third account from account 4 (4, 7, 10, ...) gets a basket with no user id. Item numbers
  // start at 8, and max(8, pool) keeps the range valid when there are fewer than 8 items.
  for (int carino = 4; carino <= customers; carino += 3) {
    const int lines = static_cast<int>(rng.range(1, 5));
    for (int i = 0; i < lines; ++i) {
      const LineSpec l{static_cast<int>(rng.range(8, std::max(8, pool))), rng.range(1, 12)};
      insertBasketLine(db, held, carino, l, rng.chance(85) ? 1 : 0, 0, demoDateTime(static_cast<int>(rng.range(0, 6)), rng));
    }
  }
}

const std::vector<std::string> kMessages = {"", "", "Acil gönderim rica ederiz.", "Faturayı şirket adına kesiniz.",
                                            "Eksik parça varsa haber veriniz.", "Öğleden sonra teslim alınacak."};
const std::vector<std::string> kSellerMessages = {"", "Siparişiniz onaylandı.", "Eksik ürünler tedarik edilince gönderilecek.",
                                                  "Kargoya verildi, takip numarası mesaj ile iletilecek."};

void generateOrders(Database& db, int customers, int stockItems, int dealerId, int staffId, Rng& rng) {
  // Indexed by cargo type 1 to 4 and giving the first and last company of that type; row 0 is
  // never used.
  static const int firmsOfType[5][2] = {{0, 0}, {1, 4}, {5, 6}, {7, 8}, {9, 10}};
  const int pool = std::min(stockItems, 5000);
  std::int64_t stokHar = 0;

  for (int carino = 1; carino <= customers; ++carino) {
    // Account 1's twelve orders cycle states 1 to 6 twice (n % 6 + 1), so every state appears.
    const int orders = carino == 1 ? 12 : static_cast<int>(rng.range(0, 4));
    for (int n = 0; n < orders; ++n) {
      const int state = carino == 1 ? n % 6 + 1 : static_cast<int>(rng.range(1, 6));
      // Later states lie further back: state 1 draws 3 to 43 days, state 6 draws 18 to 58.
      const int daysBack = static_cast<int>(rng.range(state * 3, state * 3 + 40));
      const std::string when = demoDateTime(daysBack, rng);
      const int kargo = static_cast<int>(rng.range(1, 4));
      const int firma = static_cast<int>(rng.range(firmsOfType[kargo][0], firmsOfType[kargo][1]));
      const int giver = carino == 1 ? dealerId : staffId;
      store::OrderHead head;
      head.carino = carino;
      head.tarih = when;
      head.durum = state;
      head.userId = giver;
      head.teslim = static_cast<int>(rng.range(1, 3));
      head.kargo = kargo;
      head.firma = firma;
      head.aciklama = rng.pick(kMessages);
      head.alanNotu = state >= 3 ? rng.pick(kSellerMessages) : std::string();
      head.saticiNotu = rng.chance(20) ? "Cari vade kontrol edildi." : "";
      const std::int64_t idno = store::insertOrder(db, head);

      OrderTotalsBuilder sums;  // the order's rule
      const int lines = static_cast<int>(rng.range(1, 6));
      std::vector<int> used;
      for (int sira = 1; sira <= lines; ++sira) {
        // Account 1's first line is item 1 + n % 6, so its orders cover items 1 to 6.
        const int stokNo = carino == 1 && sira == 1 ? 1 + n % 6 : static_cast<int>(rng.range(1, pool));
        // A repeated or unpriced item is skipped without renumbering, so an order can have fewer
        // lines than drawn and gaps in sira.
        if (std::find(used.begin(), used.end(), stokNo) != used.end()) continue;
        used.push_back(stokNo);
        const std::optional<PricedStock> stock = priceStock(db, carino, stokNo);
        if (!stock) continue;
        const std::int64_t qty = rng.range(1, 20);
        std::int64_t delivered = 0;
        // Only state 6 records deliveries: the full quantity, or, on a quarter of the draws when
        // qty > 1, part of it.
        if (state == 6) delivered = (qty > 1 && rng.chance(25)) ? rng.range(1, qty - 1) : qty;
        // stokHar counts across every order and grows only for inserted lines, so each line gets
        // its own number.
        const store::OrderLine line{sira, ++stokHar, pricedBasketLine(carino, *stock, qty, giver, when), delivered};
        store::insertOrderLine(db, idno, line);
        sums.add(line.line.tutar, line.line.indirim, line.line.kdv);
      }
      // The head's totals are set after the lines because they are summed from the lines' amounts,
      // discounts and VAT.
      const OrderTotals t = sums.totals();
      store::setOrderTotals(db, idno, t.gross, t.discount, t.net, t.vat, t.total);
    }
  }
}

}  // namespace
}  // namespace demo

void generateDemo(Database& db, const DemoOptions& options) {
  if (options.stockItems < 1 || options.stockItems > 10000000) {
    throw std::runtime_error("Stok sayısı 1 ile 10.000.000 arasında olmalıdır.");
  }
  // The stock's indexes are filled in name and code order, not in insertion
  // order: a large catalogue needs a page cache that holds them, or every
  // insert reads pages back from the log (about 200 KiB per 1,000 items, at
  // most 2 GiB; SQLite's default is 2 MiB).
  const long cacheKiB = std::clamp(static_cast<long>(options.stockItems) / 5, 2000L, 2L * 1024 * 1024);
  store::setBulkLoadCache(db, cacheKiB);
  // The destructor puts the cache back to 2000 whether the transaction succeeds or throws. It
  // swallows errors because a throw during unwinding would terminate.
  struct CacheBack {
    Database& db;
    ~CacheBack() {
      try {
        store::setBulkLoadCache(db, 2000);
      } catch (...) {
      }
    }
  } cacheBack{db};
  db.transaction([&] {
    // Checked inside the transaction, so the emptiness test and every insert below form one unit.
    if (store::accountCount(db) > 0) throw std::runtime_error("Veritabanı boş değil: örnek veriler yalnızca boş veritabanına yüklenir.");
    // A single generator serves every step, so one seed always gives the same data; reordering the
    // steps changes all of it.
    demo::Rng rng(options.seed);
    // Between 30 and 500 accounts; 10,000 items gives 100.
    const int customers = std::clamp(options.stockItems / 100, 30, 500);
    demo::generateRepresentatives(db);
    demo::generateSellerSettings(db);
    demo::generateCustomers(db, customers, rng);
    demo::generateChoices(db);
    demo::generateStock(db, options.stockItems, rng);
    // Users come after accounts because the dealer user refers to account 1; their ids are read
    // back for the baskets and orders.
    demo::generateUsers(db, options);
    const int dealerId = demo::userIdOf(db, options.dealerUser);
    const int staffId = demo::userIdOf(db, options.staffUser);
    demo::generateBaskets(db, customers, options.stockItems, dealerId, rng);
    demo::generateOrders(db, customers, options.stockItems, dealerId, staffId, rng);
    generateHistoryDemo(db, options);
    // The search columns are refreshed only once all the rows they cover exist.
    search::refreshSearchColumns(db);
    db.syncIdentities();
  });
}

void setUserPassword(Database& db, const std::string& user, const std::string& password) {
  if (password.empty()) throw std::runtime_error("Parola boş olamaz.");
  // Hashed before the transaction opens. Sessions end only after the hash is stored, so existing
  // logins must sign in again with the new password.
  const std::string hash = hashPassword(password);
  db.transaction([&] {
    if (!store::setPasswordHash(db, user, hash)) throw std::runtime_error("Kullanıcı bulunamadı: " + user);
    endSessionsOf(db, demo::userIdOf(db, user));
  });
}

void registerMachine(Database& db, const std::string& user, const std::string& machineId) {
  if (machineId.empty()) throw std::runtime_error("Bilgisayar kimliği boş olamaz.");
  // The user must already exist; the machine id is bound to that user's id, not their name.
  const int id = demo::userIdOf(db, user);
  if (id == 0) throw std::runtime_error("Kullanıcı bulunamadı: " + user);
  store::registerComputer(db, machineId, id);
}

}  // namespace korvena::server
