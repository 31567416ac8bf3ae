// Demo stock: a few fixed items the tests rely on, then generated items with
// the codes, names and prices of a Turkish auto-parts wholesaler.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "orderserver/demo/demo_internal.h"
#include "orderserver/demo/demo_assets.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/catalogue_store.h"

namespace korvena::server::demo {

namespace {

enum Picture { kNone, kBalata, kDisk, kFiltre, kKayis, kBuji, kAku };

Bytes pictureBytes(Picture p) {
  using namespace demo_assets;
  auto make = [](const unsigned char* data, unsigned int len) { return Bytes(data, data + len); };
  switch (p) {
    case kBalata: return make(stok_balata_jpg, stok_balata_jpg_len);
    case kDisk: return make(stok_disk_jpg, stok_disk_jpg_len);
    case kFiltre: return make(stok_filtre_jpg, stok_filtre_jpg_len);
    case kKayis: return make(stok_kayis_jpg, stok_kayis_jpg_len);
    case kBuji: return make(stok_buji_jpg, stok_buji_jpg_len);
    case kAku: return make(stok_aku_jpg, stok_aku_jpg_len);
    default: return {};
  }
}

struct Item : store::StockItem {
  std::string yerineKod;  // the code of the item that replaces this one
  std::vector<std::pair<const char*, std::string>> crossRefs;  // (kind, number)
  Picture picture = kNone;
};

struct Product {
  const char* adi;
  const char* digerAdi;
  const char* grup;
  std::int64_t minLira, maxLira;
  Picture picture;
  std::vector<std::string> brands;
};

const std::vector<Product>& products() {
  static const std::vector<Product> all = {
      {"YAĞ FİLTRESİ", "OIL FILTER", "FİLTRE", 80, 400, kFiltre, {"BOSCH", "MANN-FILTER", "MAHLE", "FILTRON"}},
      {"HAVA FİLTRESİ", "AIR FILTER", "FİLTRE", 100, 600, kFiltre, {"BOSCH", "MANN-FILTER", "MAHLE", "FILTRON"}},
      {"YAKIT FİLTRESİ", "FUEL FILTER", "FİLTRE", 120, 900, kFiltre, {"BOSCH", "MANN-FILTER", "MAHLE", "DELPHI"}},
      {"POLEN FİLTRESİ", "CABIN FILTER", "FİLTRE", 80, 350, kFiltre, {"BOSCH", "MANN-FILTER", "FILTRON"}},
      {"FREN BALATASI ÖN", "BRAKE PAD SET FRONT", "FREN SİSTEMİ", 400, 2500, kBalata,
       {"BOSCH", "TRW", "BREMBO", "FERODO", "VALEO", "TEXTAR"}},
      {"FREN BALATASI ARKA", "BRAKE PAD SET REAR", "FREN SİSTEMİ", 350, 2000, kBalata,
       {"BOSCH", "TRW", "BREMBO", "FERODO", "TEXTAR"}},
      {"FREN DİSKİ ÖN", "BRAKE DISC FRONT", "FREN SİSTEMİ", 900, 4500, kDisk, {"BOSCH", "TRW", "BREMBO", "TEXTAR"}},
      {"FREN DİSKİ ARKA", "BRAKE DISC REAR", "FREN SİSTEMİ", 700, 3500, kDisk, {"BOSCH", "TRW", "BREMBO"}},
      {"FREN MERKEZİ", "BRAKE MASTER CYLINDER", "FREN SİSTEMİ", 1500, 6000, kNone, {"TRW", "BOSCH", "ATE"}},
      {"TRİGER SETİ", "TIMING BELT KIT", "MOTOR", 1500, 9000, kKayis, {"GATES", "SKF", "CONTINENTAL", "DAYCO"}},
      {"V KAYIŞI", "V-RIBBED BELT", "MOTOR", 150, 900, kKayis, {"GATES", "CONTINENTAL", "DAYCO"}},
      {"SU POMPASI", "WATER PUMP", "MOTOR", 800, 4000, kNone, {"SKF", "GATES", "DOLZ"}},
      {"SİLİNDİR KAPAK CONTASI", "CYLINDER HEAD GASKET", "MOTOR", 400, 2500, kNone, {"ELRING", "VICTOR REINZ"}},
      {"BUJİ", "SPARK PLUG", "ATEŞLEME", 60, 400, kBuji, {"NGK", "BOSCH", "DENSO", "BERU"}},
      {"ATEŞLEME BOBİNİ", "IGNITION COIL", "ATEŞLEME", 600, 3000, kNone, {"BOSCH", "BERU", "DENSO"}},
      {"BUJİ KABLOSU", "IGNITION CABLE KIT", "ATEŞLEME", 300, 1500, kNone, {"NGK", "BOSCH", "BERU"}},
      {"AMORTİSÖR ÖN", "SHOCK ABSORBER FRONT", "SÜSPANSİYON", 900, 5000, kNone, {"SACHS", "MONROE", "KYB"}},
      {"AMORTİSÖR ARKA", "SHOCK ABSORBER REAR", "SÜSPANSİYON", 700, 4000, kNone, {"SACHS", "MONROE", "KYB"}},
      {"SALINCAK ÖN SAĞ", "CONTROL ARM FRONT RIGHT", "SÜSPANSİYON", 700, 3500, kNone,
       {"LEMFÖRDER", "FEBI BILSTEIN", "TRW"}},
      {"SALINCAK ÖN SOL", "CONTROL ARM FRONT LEFT", "SÜSPANSİYON", 700, 3500, kNone,
       {"LEMFÖRDER", "FEBI BILSTEIN", "TRW"}},
      {"ROTİL", "BALL JOINT", "SÜSPANSİYON", 250, 1200, kNone, {"LEMFÖRDER", "FEBI BILSTEIN", "TRW"}},
      {"Z ROT", "STABILISER LINK", "SÜSPANSİYON", 200, 900, kNone, {"LEMFÖRDER", "FEBI BILSTEIN", "TRW"}},
      {"AKÜ 60AH", "BATTERY 60AH", "ELEKTRİK", 2500, 6000, kAku, {"VARTA", "MUTLU", "BOSCH"}},
      {"AKÜ 72AH", "BATTERY 72AH", "ELEKTRİK", 3000, 7500, kAku, {"VARTA", "MUTLU", "BOSCH"}},
      {"MARŞ MOTORU", "STARTER", "ELEKTRİK", 4000, 15000, kNone, {"BOSCH", "VALEO"}},
      {"ALTERNATÖR", "ALTERNATOR", "ELEKTRİK", 5000, 18000, kNone, {"BOSCH", "VALEO"}},
      {"FAR AMPULÜ H7", "BULB H7", "ELEKTRİK", 60, 400, kNone, {"OSRAM", "PHILIPS", "BOSCH"}},
      {"DEBRİYAJ SETİ", "CLUTCH KIT", "DEBRİYAJ", 3000, 12000, kNone, {"SACHS", "VALEO", "LUK"}},
      {"DEBRİYAJ RULMANI", "CLUTCH RELEASE BEARING", "DEBRİYAJ", 500, 2500, kNone, {"SACHS", "VALEO", "LUK"}},
  };
  return all;
}

const std::vector<std::string>& models() {
  static const std::vector<std::string> all = {
      "RENAULT CLIO IV 1.5 DCI", "RENAULT MEGANE III 1.5 DCI", "DACIA DUSTER 1.5 DCI", "FIAT EGEA 1.3 MJET",
      "FIAT DOBLO 1.3 MJET",     "VW PASSAT B8 2.0 TDI",       "VW GOLF VI 1.6 TDI",   "VW POLO 1.4",
      "FORD FOCUS III 1.6 TDCI", "FORD TRANSIT 2.2 TDCI",      "TOYOTA COROLLA 1.6",   "HYUNDAI I20 1.4",
      "OPEL ASTRA J 1.6",        "PEUGEOT 301 1.6 HDI",        "NISSAN QASHQAI 1.6",   "CITROEN C-ELYSEE 1.6 HDI",
  };
  return all;
}

char letter(Rng& rng) { return static_cast<char>('A' + rng.range(0, 25)); }

// The maker's part number in the style of the car make of the model.
std::string oemFor(const std::string& model, Rng& rng) {
  // Each call draws n more digits from the shared generator, so the order of the calls fixes which
  // digits each part gets.
  auto d = [&](int n) { return rng.digits(n); };
  if (model.rfind("RENAULT", 0) == 0 || model.rfind("DACIA", 0) == 0) {
    // The 50 percent draw comes before any digits, so the format chosen also shifts every later
    // draw of this item.
    return rng.chance(50) ? "8200-" + d(3) + "-" + d(3) : "77 01 " + d(3) + " " + d(3);
  }
  if (model.rfind("VW", 0) == 0) return "1K0 " + d(3) + " " + d(3) + " " + std::string(1, letter(rng));
  if (model.rfind("FIAT", 0) == 0) return "5" + d(7);
  if (model.rfind("FORD", 0) == 0) return "1 " + d(3) + " " + d(3);
  if (model.rfind("TOYOTA", 0) == 0) return d(5) + "-" + d(5);
  if (model.rfind("HYUNDAI", 0) == 0) return d(5) + "-" + letter(rng) + letter(rng) + d(3);
  if (model.rfind("OPEL", 0) == 0) return d(2) + " " + d(2) + " " + d(3);
  if (model.rfind("NISSAN", 0) == 0) return d(5) + "-" + d(2) + letter(rng) + d(2);
  return d(4) + "." + letter(rng) + d(1);  // PSA
}

// The brand's own catalogue number in its usual form.
std::string finishFor(const std::string& brand, Rng& rng) {
  auto d = [&](int n) { return rng.digits(n); };
  // Brands are matched exactly; any brand not listed here, including ones in the product table,
  // falls through to the generic format on the last line.
  if (brand == "BOSCH") return "0 986 " + d(3) + " " + d(3);
  if (brand == "MANN-FILTER") {
    static const std::vector<std::string> p = {"W", "WK", "C", "CU", "HU"};
    std::string s = rng.pick(p) + " " + d(3);
    // Sixty percent of these get a slash and a one- or two-digit suffix; the length is drawn
    // first, e.g. 2 gives "/" plus two digits.
    if (rng.chance(60)) s += "/" + d(static_cast<int>(rng.range(1, 2)));
    return s;
  }
  if (brand == "VALEO") return d(3) + " " + d(3);
  if (brand == "BREMBO") return "09." + std::string(1, letter(rng)) + d(3) + "." + d(2);
  if (brand == "SACHS") return "3000 951 " + d(3);
  if (brand == "LEMFÖRDER") return d(5) + " " + d(2);
  if (brand == "TRW") return "GDB" + d(4);
  if (brand == "SKF") return "VKMA " + d(5);
  if (brand == "GATES") return "K0" + d(5) + "XS";
  if (brand == "NGK") return "BKR" + d(1) + "E-" + d(2);
  if (brand == "MAHLE") return "OC " + d(3);
  if (brand == "OSRAM") return "64" + d(3);
  return d(2) + "." + d(3) + "-" + d(2);
}

// Check digit from weights 1 on even and 3 on odd positions (0-based) of the first 12 characters.
// Example: "869000000000" gives 8 + 6·3 + 9 = 35; (10 − 5) % 10 = 5, so the result is
// "8690000000005". The input must hold at least 12 digit characters.
std::string ean13(const std::string& twelve) {
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
  return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

int pickDurum(Rng& rng) {
  // One draw is split into buckets: 1–60 → 1 (60%), 61–68 → 2, 69–78 → 3, 79–85 → 4, 86–93 → 5,
  // 94–100 → 0. For example 70 gives 3.
  const std::int64_t r = rng.range(1, 100);
  if (r <= 60) return 1;
  if (r <= 68) return 2;
  if (r <= 78) return 3;
  if (r <= 85) return 4;
  if (r <= 93) return 5;
  return 0;
}

std::string upperAscii(std::string s) {
  // The cast to unsigned char keeps bytes above 127 in the range std::toupper accepts.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Draws come from the shared generator in a fixed order, so moving, adding or removing any draw
// changes this item and every later one for the same seed. newLeft and campaignLeft are quotas
// shared across the whole run and are decremented here.
Item generatedItem(int no, Rng& rng, int& newLeft, int& campaignLeft) {
  // The product is drawn first, then a brand from its own list and a model from the full model
  // list, so brand and model are independent of each other.
  const Product& p = rng.pick(products());
  Item it;
  it.marka = rng.pick(p.brands);
  it.model = rng.pick(models());
  it.adi = p.adi;
  // The English name gets the model's first word, e.g. "OIL FILTER" and "VW POLO 1.4" give "OIL
  // FILTER VW". If the model has no space, find returns npos and the whole model is appended.
  it.digerAdi = std::string(p.digerAdi) + " " + it.model.substr(0, it.model.find(' '));
  it.anaGrup = p.grup;
  it.altGrup = rng.chance(80) ? "BİNEK" : "HAFİF TİCARİ";
  it.finish = finishFor(it.marka, rng);
  // uretici is the finish number in upper case with its spaces removed, e.g. "0 986 452 041"
  // becomes "0986452041".
  it.uretici = upperAscii(it.finish);
  it.uretici.erase(std::remove_if(it.uretici.begin(), it.uretici.end(), [](char c) { return c == ' '; }),
                   it.uretici.end());
  it.oem1 = oemFor(it.model, rng);
  if (rng.chance(50)) it.oem2 = oemFor(it.model, rng);
  // oem3 and oem4 use a freshly drawn model, so they may follow another make's number format than
  // oem1.
  if (rng.chance(20)) it.oem3 = oemFor(rng.pick(models()), rng);
  if (rng.chance(5)) it.oem4 = oemFor(rng.pick(models()), rng);
  it.oemNo = it.oem1;
  it.barkodNo = no;
  // "869" plus nine random digits plus the check digit gives a 13-digit barcode.
  it.barkod = ean13("869" + rng.digits(9));
  // 100000 + no matches the numbering of the fixed items, e.g. stock number 8 gets "KRV100008".
  it.kod = "KRV" + std::to_string(100000 + no);
  // Only product names containing "SETİ" set birim; other items keep the default from
  // store::StockItem.
  if (std::string(p.adi).find("SETİ") != std::string::npos) it.birim = "TAKIM";
  // One of "A", "B" or "C".
  it.ozelKod = std::string(1, static_cast<char>('A' + rng.range(0, 2)));
  it.pkod = "P" + rng.digits(4);
  it.dpkod = "DP" + rng.digits(3);
  it.kdv = rng.chance(2) ? 10 : 20;
  // The price is drawn in kuruş and rounded down to 10 kuruş: a range of 80–400 lira is 8000–40000
  // kuruş, and a draw of 12345 becomes 12340.
  it.listKurus = rng.range(p.minLira * 100, p.maxLira * 100) / 10 * 10;
  it.durum = pickDurum(rng);
  // The quantity depends on durum: 1 draws 1–250, 2 draws 1–3, and any other value gives 0.
  it.kalan = it.durum == 1 ? static_cast<double>(rng.range(1, 250)) : it.durum == 2 ? static_cast<double>(rng.range(1, 3)) : 0.0;
  it.alinan = static_cast<double>(rng.range(0, 40));
  it.verilen = (it.durum == 3 || it.durum == 5) ? static_cast<double>(rng.range(10, 100)) : static_cast<double>(rng.range(0, 20));
  // Because of short-circuiting, the chance is drawn only while the quota lasts, so once newLeft
  // reaches zero each later item uses one draw fewer.
  if (newLeft > 0 && rng.chance(3)) {
    it.y = 1;
    --newLeft;
  }
  if (campaignLeft > 0 && rng.chance(4)) {
    it.k = 1;
    // The campaign price is 70–90 percent of list, rounded down to 50 kuruş: list 12340 at 80
    // percent gives 9872, then 9872 / 50 · 50 = 9850.
    it.kampKurus = it.listKurus * rng.range(70, 90) / 100 / 50 * 50;
    --campaignLeft;
  }
  // The first 3000 stock numbers get a picture with a 70 percent draw; beyond that only every
  // hundredth number does, with no draw. Products without a picture still leave kNone.
  const bool withPicture = no <= 3000 ? rng.chance(70) : no % 100 == 0;
  if (withPicture) it.picture = p.picture;
  return it;
}

// One to five cross-reference numbers (three on average): further original
// numbers, other makers' numbers for the same part, an old code of ours,
// another barcode. Drawn from a generator of their own, so the items
// themselves stay as they were before cross-references existed.
void addCrossRefs(Item& it, int no) {
  // A generator seeded from the stock number alone makes each item's cross-references fixed per
  // number and keeps them from consuming the shared generator. The unsigned multiplication wraps
  // modulo 2^32.
  Rng rng(static_cast<std::uint32_t>(no) * 2654435761u + 17u);
  const int count = static_cast<int>(rng.range(1, 5));
  static const std::vector<std::string> makers = {"BOSCH", "MANN-FILTER", "VALEO", "BREMBO", "SACHS", "LEMFÖRDER",
                                                  "TRW",   "SKF",         "GATES", "MAHLE",  "NGK"};
  for (int i = 0; i < count; ++i) {
    switch (rng.range(0, 3)) {
      case 0: it.crossRefs.emplace_back("OEM", oemFor(it.model, rng)); break;
      case 1: it.crossRefs.emplace_back("RAKIP", finishFor(rng.pick(makers), rng)); break;
      // The old code embeds the stock number, e.g. number 8 gives "KRV-E-8-" and two digits.
      case 2: it.crossRefs.emplace_back("ESKI", "KRV-E-" + std::to_string(no) + "-" + rng.digits(2)); break;
      default: it.crossRefs.emplace_back("BARKOD", ean13("868" + rng.digits(9))); break;
    }
  }
  // Sorting by kind and then number puts equal pairs side by side so std::unique below can drop
  // them; string_view compares the text of the const char* kinds, not their addresses. After this
  // the list may hold fewer entries than were drawn.
  std::sort(it.crossRefs.begin(), it.crossRefs.end(),
            [](const auto& a, const auto& b) {
              return std::make_pair(std::string_view(a.first), std::string_view(a.second)) <
                     std::make_pair(std::string_view(b.first), std::string_view(b.second));
            });
  it.crossRefs.erase(std::unique(it.crossRefs.begin(), it.crossRefs.end(),
                                 [](const auto& a, const auto& b) {
                                   return std::string_view(a.first) == b.first && a.second == b.second;
                                 }),
                     it.crossRefs.end());
}

// Items the tests and the demonstration rely on (stock numbers 1..7).
std::vector<Item> fixedItems() {
  // Indices 0–6 become stock numbers 1–7 in generateStock.
  std::vector<Item> v(7);
  // Sets the fields common to all fixed items, including fixed kalan, alinan, verilen and ozelKod;
  // fields it leaves out keep the defaults of store::StockItem unless changed after the call.
  auto set = [](Item& it, const char* adi, const char* diger, const char* marka, const char* model, const char* grup,
                const char* finish, const char* oem1, const char* oem2, const char* barkod, std::int64_t list,
                Picture pic) {
    it.adi = adi;
    it.digerAdi = diger;
    it.marka = marka;
    it.model = model;
    it.anaGrup = grup;
    it.altGrup = "BİNEK";
    it.finish = finish;
    it.oem1 = oem1;
    it.oem2 = oem2;
    it.oemNo = oem1;
    it.barkod = barkod;
    it.listKurus = list;
    it.picture = pic;
    it.kalan = 40;
    it.alinan = 5;
    it.verilen = 20;
    it.ozelKod = "A";
  };
  set(v[0], "YAĞ FİLTRESİ", "OIL FILTER NISSAN", "BOSCH", "NISSAN QASHQAI 1.6", "FİLTRE", "0 986 452 041",
      "15208-65F0A", "1109.AE", "4047024000411", 18550, kFiltre);
  set(v[1], "YAĞ FİLTRESİ", "OIL FILTER VW", "MANN-FILTER", "VW POLO 1.4", "FİLTRE", "W 712/75",
      "030 115 561 AN", "", "4011558738009", 14290, kFiltre);
  set(v[2], "FREN BALATASI ÖN", "BRAKE PAD SET FRONT RENAULT", "VALEO", "RENAULT CLIO IV 1.5 DCI",
      "FREN SİSTEMİ", "301 473", "8200-768-913", "41 06 000 Q0H", "3276423014733", 124900, kBalata);
  // A campaign item: 999.00 lira against a list price of 1249.00.
  v[2].k = 1;
  v[2].kampKurus = 99900;
  set(v[3], "FREN DİSKİ ÖN", "BRAKE DISC FRONT VW", "BREMBO", "VW GOLF VI 1.6 TDI", "FREN SİSTEMİ", "09.A727.11",
      "1K0 615 301 AA", "", "8020584072714", 215000, kDisk);
  // Marked new, with durum 3 and nothing left (kalan 0).
  v[3].y = 1;
  v[3].durum = 3;
  v[3].kalan = 0;
  set(v[4], "TRİGER SETİ", "TIMING BELT KIT FIAT", "GATES", "FIAT EGEA 1.3 MJET", "MOTOR", "K015603XS",
      "71771581", "", "5414465409018", 378040, kKayis);
  // Durum 5 with kalan 0, sold by the set.
  v[4].durum = 5;
  v[4].kalan = 0;
  v[4].birim = "TAKIM";
  set(v[5], "FAR AMPULÜ H7", "BULB H7 12V 55W", "OSRAM", "FORD FOCUS III 1.6 TDCI", "ELEKTRİK", "64210",
      "1 734 478", "", "4008321171214", 8990, kNone);
  // The only fixed item with kdv 10.
  v[5].kdv = 10;
  // Cross-references of the fixed items are written out by hand; generateStock calls addCrossRefs
  // only for generated items.
  v[0].crossRefs = {{"OEM", "15208-BN30A"}, {"RAKIP", "MANN W 67/1"}, {"ESKI", "KRV-E-100001"}};
  v[1].crossRefs = {{"OEM", "03C 115 561 H"}, {"RAKIP", "MAHLE OC 593/4"}, {"BARKOD", "4011558000028"}};
  v[2].crossRefs = {{"OEM", "77 01 209 962"}, {"RAKIP", "TRW GDB1550"}};
  v[3].crossRefs = {{"RAKIP", "ATE 24.0122-0207.1"}, {"ESKI", "KRV-E-100004"}};
  v[4].crossRefs = {{"OEM", "55238114"}};
  v[5].crossRefs = {{"RAKIP", "PHILIPS 12972PRC1"}};
  set(v[6], "ESKİ KOD YAĞ FİLTRESİ", "OLD OIL FILTER", "MAHLE", "FIAT DOBLO 1.3 MJET", "FİLTRE", "PASIF-001",
      "55256470", "", "4009026000006", 9900, kNone);
  // The seventh fixed item is inactive.
  v[6].aktif = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Codes KRV100001 to KRV100007, in line with 100000 + no in generatedItem.
    v[i].kod = "KRV" + std::to_string(100001 + i);
    v[i].barkodNo = static_cast<std::int64_t>(i) + 1;
    // Spaces are removed but, unlike in generatedItem, the case is kept: "W 712/75" becomes
    // "W712/75".
    v[i].uretici = v[i].finish;
    v[i].uretici.erase(std::remove(v[i].uretici.begin(), v[i].uretici.end(), ' '), v[i].uretici.end());
    // Gives "P1000" to "P1006" and, below, "DP100" to "DP106".
    v[i].pkod = "P100" + std::to_string(i);
    v[i].dpkod = "DP10" + std::to_string(i);
  }
  return v;
}

}  // namespace

void generateStock(Database& db, int items, Rng& rng) {
  store::StockWriter writer(db);
  std::vector<Bytes> pictures;
  // The vector is filled in enumerator order from kNone to kAku, so pictures[it.picture] picks the
  // right bytes; each picture is copied once here and passed to the writer by pointer.
  for (int p = kNone; p <= kAku; ++p) pictures.push_back(pictureBytes(static_cast<Picture>(p)));

  const std::vector<Item> fixed = fixedItems();
  // The seven fixed items are always written, even when fewer items are asked for; for example 0
  // gives 7.
  const int count = std::max(items, static_cast<int>(fixed.size()));
  // Quotas are count/30 (new) and count/25 (campaign), clamped to 10–400: 3000 items give 100 and
  // 120, and 7 items give 10 each. These are upper limits; how many are used depends on the draws.
  int newLeft = std::min(400, std::max(10, count / 30));
  int campaignLeft = std::min(400, std::max(10, count / 25));
  for (int no = 1; no <= count; ++no) {
    // Fixed items consume no draws, so generated items start from the same generator state
    // whatever the fixed items contain.
    Item it = no <= static_cast<int>(fixed.size()) ? fixed[no - 1] : generatedItem(no, rng, newLeft, campaignLeft);
    if (no > static_cast<int>(fixed.size())) {
      addCrossRefs(it, no);
      // Now and then an item is replaced by the next one (its newer version).
      if (no % 400 == 0 && no < count) it.yerineKod = "KRV" + std::to_string(100000 + no + 1);
    }
    // A null pointer means the item has no picture.
    writer.add(no, it, it.picture != kNone ? &pictures[it.picture] : nullptr);
    for (const auto& [kind, number] : it.crossRefs) writer.addCrossReference(no, kind, number);
    if (!it.yerineKod.empty()) writer.setSuccessor(no, it.yerineKod);
  }
  writer.forgetChanges();
}

}  // namespace korvena::server::demo
