// Stock lists, prices, search, pictures, delivery and cargo choices, accounts.
#include <algorithm>
#include "protocol/limits.h"
#include "protocol/mobilstokunit.h"
#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

using CatalogueTest = CatalogueFixture;

// Asks StokAraGetir for the text with a sign-in record for account carino (account 1 unless given)
// and turns the answer into a Table, so every search below goes through the same call shape.
Table search(CatalogueTest& t, const Session& s, const std::string& text, int carino = 1) {
  return CatalogueFixture::table(t.call("StokAraGetir", {json(text), CatalogueFixture::record(carino)}, &s));
}

// Collects the STOK_STOKNO of each row in the order the server returned them, so tests can check
// both membership and which item ranks first.
std::vector<int> stockNumbers(const Table& t) {
  std::vector<int> out;
  for (int i = 0; i < t.rowCount(); ++i) out.push_back(static_cast<int>(toInt(t.value(i, "STOK_STOKNO"))));
  return out;
}

// Each case names a typed text, the stock expected in the top row, stocks that must appear and
// stocks that must not. Together they cover codes typed with or without blanks, code prefixes, OEM
// numbers, barcodes, folded and Turkish lower-case names, multi-word queries and an inactive item.
TEST_F(CatalogueTest, SearchFindsTypedCodesAndNames) {
  const Session s = dealer();
  struct Case {
    const char* text;
    int first;  // expected best row; 0 = only "contains"
    std::vector<int> contains;
    std::vector<int> absent;
  } cases[] = {
      {"0986452041", 1, {1}, {2}},                 // code without blanks
      {"0 986 452 041", 1, {1}, {}},               // code as printed
      {"W 712/75", 2, {2}, {1}},
      {"W71275", 2, {2}, {}},
      {"W712", 2, {2}, {}},                        // prefix of a code
      {"8200-768-913", 3, {3}, {}},                // OEM number
      {"8200768", 3, {3}, {}},
      {"4047024000411", 1, {1}, {}},               // barcode
      {"YAG FILTRESI", 0, {1, 2}, {3}},            // folded name
      {"yağ filtresi", 0, {1, 2}, {3}},            // Turkish lower case
      {"YAG FILTRESI BOSCH", 0, {1}, {2}},         // every word must match
      {"FILTRESI QASHQAI", 0, {1}, {2}},           // model is a text field
      {"PASIF-001", 0, {}, {7}},                   // inactive item
      {"ZZQQXX", 0, {}, {}},
  };
  // SCOPED_TRACE labels every failure inside the loop with the query text, so a failing case among
  // the fourteen can be told apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Table t = search(*this, s, c.text);
    const std::vector<int> got = stockNumbers(t);
    // A first of 0 skips the ranking check and leaves only the contains and absent lists.
    if (c.first) {
      // ASSERT rather than EXPECT, because front() on an empty vector would be undefined.
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.front(), c.first);
    }
    for (int n : c.contains) EXPECT_NE(std::find(got.begin(), got.end(), n), got.end()) << n;
    for (int n : c.absent) EXPECT_EQ(std::find(got.begin(), got.end(), n), got.end()) << n;
  }
  // The cases for "ZZQQXX" and "PASIF-001" list no stocks to contain, so they cannot catch extra
  // rows; here their answers must be empty outright.
  EXPECT_EQ(search(*this, s, "ZZQQXX").rowCount(), 0);
  EXPECT_EQ(search(*this, s, "PASIF-001").rowCount(), 0);
}

// Checks the ranking for a code prefix: rows whose code starts with the digits must form one
// unbroken block at the top, ahead of every other match.
TEST_F(CatalogueTest, SearchRanksExactCodeThenPrefixThenName) {
  const Session s = dealer();
  // Every BOSCH item matches "0 986"; the items whose code starts with it come before the rest.
  // A cross-reference number is a code as well: the row names it when it matched through one.
  const Table t = search(*this, s, "0 986");
  ASSERT_GT(t.rowCount(), 2);
  // Gathers every code column of a row, plus the part after ": " in ESLESENNO when a
  // cross-reference matched. It strips blanks, dashes, dots and slashes and tests for a leading
  // "0986", so "0 986 452 041" becomes "0986452041" and counts.
  auto startsWith0986 = [&](int row) {
    std::vector<std::string> codes;
    for (const char* col : {"FINISHKOD", "OEM1", "OEM2", "OEM3", "OEM4", "OEMNO", "BARKOD", "URETICIKODU"})
      codes.push_back(toText(t.value(row, col)));
    const std::string matched = toText(t.value(row, "ESLESENNO"));
    if (const auto colon = matched.find(": "); colon != std::string::npos) codes.push_back(matched.substr(colon + 2));
    for (const std::string& text : codes) {
      std::string code;
      for (char ch : text) {
        if (ch != ' ' && ch != '-' && ch != '.' && ch != '/') code += ch;
      }
      // rfind with position 0 can only find a match at the start, so this is a starts-with test.
      if (code.rfind("0986", 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(startsWith0986(0));
  // Once a row without the prefix has been seen, inPrefix stays false. Any later prefix row then
  // fails, which proves the prefix rows are contiguous at the top.
  bool inPrefix = true;
  for (int i = 0; i < t.rowCount(); ++i) {
    const bool prefix = startsWith0986(i);
    if (!prefix) inPrefix = false;
    if (!inPrefix) {
      EXPECT_FALSE(prefix) << "prefix match after the others at row " << i;
    }
  }
}

TEST_F(CatalogueTest, SearchLimitAndShortText) {
  const Session s = dealer();
  // The arama_limit setting caps the number of rows a search returns. With it set to 5, a broad
  // word such as FILTRE must come back with exactly five rows.
  db().exec("INSERT INTO ayar (ADI, DEGER) VALUES ('arama_limit', '5')");
  EXPECT_EQ(search(*this, s, "FILTRE").rowCount(), 5);
  // A two-letter text padded with blanks is still refused with status 400.
  EXPECT_EQ(statusOf([&] { search(*this, s, " ab "); }), 400);
}

// Every expected price is computed in kuruş and rounded to two decimals. Each discount multiplies
// the remainder left by the one before, and VAT is added to the net price.
TEST_F(CatalogueTest, CustomerPricesWithDiscountsCampaignAndVat) {
  const Session s = dealer();
  const Table t = search(*this, s, "YAG FILTRESI");
  // Stock 1: BOSCH filter, the dealer's brand+group condition 15+5+3+2 (all four).
  int r = rowOf(t, "STOK_STOKNO", 1);
  ASSERT_GE(r, 0);
  // With no campaign, FIYAT equals the first list price.
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "LISTEFIYAT1")), 185.50);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "FIYAT")), 185.50);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "IND1")), 15);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "IND2")), 5);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "IND3")), 3);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "IND4")), 2);
  // INDIRIMYAZI joins the discounts with "+", leaving out the zero ones: stock 2 shows only
  // "10+5".
  EXPECT_EQ(toText(t.value(r, "INDIRIMYAZI")), "15+5+3+2");
  // 18550 x .85 x .95 x .97 x .98 = 14239.16 kuruş
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "NETFIYAT")), 142.39);
  // 142.39 x 1.20 = 170.868, rounded to 170.87.
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "KDVDAHIL")), 170.87);
  // K = 0 and KAMPFIYAT = 0 mark an item that is not on campaign.
  EXPECT_EQ(toInt(t.value(r, "K")), 0);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "KAMPFIYAT")), 0);
  // Stock 2: no specific condition, the general 10+5: 14290 x .9 x .95 = 12217.95
  r = rowOf(t, "STOK_STOKNO", 2);
  ASSERT_GE(r, 0);
  EXPECT_EQ(toText(t.value(r, "INDIRIMYAZI")), "10+5");
  // 12217.95 kuruş rounds up to 12218, so the net price is 122.18.
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "NETFIYAT")), 122.18);
  // 122.18 x 1.20 = 146.616, rounded to 146.62.
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "KDVDAHIL")), 146.62);

  // Stock 6 has its own VAT rate of 10 %: 8990 x .9 x .95 = 7686.45 -> 76.86; x 1.10 = 84.546
  const Table bulb = search(*this, s, "64210");
  r = rowOf(bulb, "STOK_STOKNO", 6);
  ASSERT_GE(r, 0);
  // The KDV column carries the item's own rate rather than a shared one.
  EXPECT_EQ(toInt(bulb.value(r, "KDV")), 10);
  EXPECT_DOUBLE_EQ(toDouble(bulb.value(r, "NETFIYAT")), 76.86);
  EXPECT_DOUBLE_EQ(toDouble(bulb.value(r, "KDVDAHIL")), 84.55);

  // Stock 3 on campaign: sold at the campaign price, no further discounts.
  const Table pad = search(*this, s, "8200-768-913");
  r = rowOf(pad, "STOK_STOKNO", 3);
  ASSERT_GE(r, 0);
  // K = 1 marks the campaign item.
  EXPECT_EQ(toInt(pad.value(r, "K")), 1);
  EXPECT_DOUBLE_EQ(toDouble(pad.value(r, "LISTEFIYAT1")), 1249.00);
  EXPECT_DOUBLE_EQ(toDouble(pad.value(r, "KAMPFIYAT")), 999.00);
  // The campaign price replaces the list price in FIYAT and is also the net price, because no
  // discount applies on top of it.
  EXPECT_DOUBLE_EQ(toDouble(pad.value(r, "FIYAT")), 999.00);
  EXPECT_DOUBLE_EQ(toDouble(pad.value(r, "NETFIYAT")), 999.00);
  // 999.00 x 1.20 = 1198.80.
  EXPECT_DOUBLE_EQ(toDouble(pad.value(r, "KDVDAHIL")), 1198.80);
  EXPECT_DOUBLE_EQ(toDouble(pad.value(r, "IND1")), 0);
}

// Checks the new-stock list, the campaign list and search against each other: marks, an old-price
// column only where it belongs, identical prices for the same item, and the full set of grid
// columns with their types.
TEST_F(CatalogueTest, ThreeListsAgreeAndCarryTheirMarks) {
  const Session s = dealer();
  const Table yeni = table(call("YenilerVer2", {json(1)}, &s));
  const Table kamp = table(call("KampanyaliVer2", {json(1), json(3)}, &s));
  ASSERT_GT(yeni.rowCount(), 0);
  ASSERT_GT(kamp.rowCount(), 0);
  // Every row of the new list carries Y = 1 and every row of the campaign list carries K = 1.
  for (int i = 0; i < yeni.rowCount(); ++i) EXPECT_EQ(toInt(yeni.value(i, "Y")), 1);
  for (int i = 0; i < kamp.rowCount(); ++i) EXPECT_EQ(toInt(kamp.value(i, "K")), 1);
  EXPECT_GE(rowOf(yeni, "STOK_STOKNO", 4), 0);
  const int r = rowOf(kamp, "STOK_STOKNO", 3);
  ASSERT_GE(r, 0);
  // The campaign list shows the list price the item had before the campaign in ESKIFIYAT. The new
  // list has no such column, since columnIndex gives -1 for an absent column.
  EXPECT_DOUBLE_EQ(toDouble(kamp.value(r, "ESKIFIYAT")), 1249.00);
  EXPECT_EQ(yeni.columnIndex("ESKIFIYAT"), -1);
  // The same item is priced the same in every list.
  const Table found = search(*this, s, "8200-768-913");
  const int f = rowOf(found, "STOK_STOKNO", 3);
  // Stock 3 must carry the same five prices whether it was reached by search or through the
  // campaign list.
  for (const char* col : {"FIYAT", "NETFIYAT", "KDVDAHIL", "LISTEFIYAT1", "KAMPFIYAT"}) {
    EXPECT_DOUBLE_EQ(toDouble(found.value(f, col)), toDouble(kamp.value(r, col))) << col;
  }
  // Every column the grids read is there, with its type.
  for (const char* col : {"STOK_STOKNO", "BARKOD", "ADI", "MARKA", "FINISHKOD", "MODEL", "KDV", "FIYAT", "NETFIYAT",
                          "KDVDAHIL", "LISTEFIYAT1", "KAMPFIYAT", "INDIRIMYAZI", "IND1", "IND2", "IND3", "IND4", "K",
                          "Y", "DURUM", "RESIM", "OEM1", "OEM2", "OEM3", "OEM4", "OEMNO", "URETICIKODU", "DIGERADI",
                          "BIRIM", "ANAGRUP", "OZELKOD", "KALAN", "PKOD", "DPKOD", "BARKOD_BARKODNO",
                          "ALINANSIPARIS", "VERILENSIPARIS", "INDIRIM"}) {
    EXPECT_GE(yeni.columnIndex(col), 0) << col;
  }
  // Checks column types as well as names, so that a price does not arrive as text or an integer.
  EXPECT_EQ(yeni.column(yeni.columnIndex("NETFIYAT")).type, FieldType::Double);
  EXPECT_EQ(yeni.column(yeni.columnIndex("STOK_STOKNO")).type, FieldType::Integer);
}

// Row 0 is stock 1 in both answers, because an exact code ranks first.
TEST_F(CatalogueTest, StaffSeeQuantitiesDealersDoNot) {
  const Session d = dealer(), s = staff();
  const Table forDealer = search(*this, d, "0986452041");
  const Table forStaff = search(*this, s, "0986452041");
  // The dealer still gets the row, but with quantities reported as 0. Staff see the real remaining
  // stock and the order count.
  EXPECT_DOUBLE_EQ(toDouble(forDealer.value(0, "KALAN")), 0);
  EXPECT_DOUBLE_EQ(toDouble(forStaff.value(0, "KALAN")), 40);
  EXPECT_DOUBLE_EQ(toDouble(forStaff.value(0, "VERILENSIPARIS")), 20);
}

// Sets up and signs in a second dealer account for this test. That account's session must see no
// campaign stock at all.
TEST_F(CatalogueTest, CustomerTypeFourGetsNoCampaignStock) {
  setUserPassword(db(), "YILDIZBAYI", "Yildiz-1");
  registerMachine(db(), "YILDIZBAYI", "MAKINE-YILDIZ");
  const Session s = *signIn("MAKINE-YILDIZ", "YILDIZBAYI", "Yildiz-1").session;
  // The first parameter asks for account 2. The answer still holds no rows, whatever the caller
  // passes in that parameter.
  const Table t = table(call("KampanyaliVer2", {json(2), json(1)}, &s));  // satici param is not trusted
  EXPECT_EQ(t.rowCount(), 0);
  // An empty answer keeps its columns, so a grid bound to KAMPFIYAT still finds the column.
  EXPECT_GE(t.columnIndex("KAMPFIYAT"), 0);
  const Table badges = table(call("BalonGetir", {record(2)}, &s));
  // The campaign count in the badge row agrees with the empty list.
  EXPECT_EQ(toInt(badges.value(0, "KAMPANYALI")), 0);
}

// A dealer gets 403 for any account other than its own. Staff may name any existing account: an
// unknown one gives 404, and naming none gives 400. A malformed record gives 400, and a call with
// no session gives 401. A status of 0 means the call raised no error.
TEST_F(CatalogueTest, DealersReachOnlyTheirOwnAccount) {
  const Session d = dealer(), s = staff();
  EXPECT_EQ(statusOf([&] { call("YenilerVer2", {json(2)}, &d); }), 403);
  EXPECT_EQ(statusOf([&] { call("KampanyaliVer2", {json(2), json(3)}, &d); }), 403);
  EXPECT_EQ(statusOf([&] { call("StokAraGetir", {json("FILTRE"), record(2)}, &d); }), 403);
  EXPECT_EQ(statusOf([&] { call("BalonGetir", {record(2)}, &d); }), 403);
  // A dealer's record without an account means its own.
  EXPECT_EQ(statusOf([&] { call("StokAraGetir", {json("FILTRE"), json(nullptr)}, &d); }), 0);
  // Staff act for any existing account, but must name one.
  EXPECT_EQ(statusOf([&] { call("YenilerVer2", {json(2)}, &s); }), 0);
  EXPECT_EQ(statusOf([&] { call("YenilerVer2", {json(99999)}, &s); }), 404);
  EXPECT_EQ(statusOf([&] { call("StokAraGetir", {json("FILTRE"), json(nullptr)}, &s); }), 400);
  // Not a sign-in record.
  EXPECT_EQ(statusOf([&] { call("StokAraGetir", {json("FILTRE"), json{{"type", "x"}}}, &d); }), 400);
  // No session at all.
  EXPECT_EQ(statusOf([&] { call("YenilerVer2", {json(1)}); }), 401);
}

TEST_F(CatalogueTest, PicturesComeAsJpegStreamsWithTheirSize) {
  const Session s = dealer();
  // ResimVer5 answers with a byte stream plus one out value that holds the stream's size.
  CallResult r = call("ResimVer5", {json(1)}, &s);
  ASSERT_TRUE(r.stream);
  ASSERT_EQ(r.outs.size(), 1u);
  const std::int64_t size = r.outs[0].get<std::int64_t>();
  EXPECT_EQ(size, r.stream->size);
  ASSERT_GT(size, 100);
  std::string bytes;
  char buf[1024];
  // Reads in 1024-byte chunks from a growing offset and stops at the first short read. When the
  // size is an exact multiple of 1024, a final read of 0 bytes ends the loop.
  for (std::int64_t off = 0;;) {
    const std::size_t n = r.stream->read(off, buf, sizeof buf);
    bytes.append(buf, n);
    off += static_cast<std::int64_t>(n);
    if (n < sizeof buf) break;
  }
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), size);
  // A JPEG begins with the start-of-image marker FF D8.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  // A stock with no picture, an inactive stock and an unknown number all give size 0 and an empty
  // stream rather than an error.
  for (int stokNo : {6, 7, 999999}) {  // no picture, inactive, unknown
    CallResult none = call("ResimVer5", {json(stokNo)}, &s);
    EXPECT_EQ(none.outs[0].get<std::int64_t>(), 0);
    EXPECT_EQ(none.stream->size, 0);
  }
}

TEST_F(CatalogueTest, DeliveryAndCargoChoices) {
  const Session s = dealer();
  // TeslimVer needs no parameters. Its first column is an integer and its second column holds the
  // text of each choice.
  const Table teslim = table(call("TeslimVer", {}, &s));
  ASSERT_EQ(teslim.rowCount(), 3);
  EXPECT_EQ(teslim.column(0).type, FieldType::Integer);
  EXPECT_EQ(toText(teslim.value(1, 1)), "Kargo ile Gönderilsin");
  const Table turler = table(call("KargoVer", {}, &s));
  ASSERT_EQ(turler.rowCount(), 4);
  // KargolarVer filters the cargo firms by the type it is given. Type 1 has four firms, the first
  // with SIRANO 1 and a warning text.
  const Table firmalar = table(call("KargolarVer", {json(1)}, &s));
  ASSERT_EQ(firmalar.rowCount(), 4);
  EXPECT_EQ(toText(firmalar.value(0, "ADI")), "Yurtiçi Kargo");
  EXPECT_EQ(toInt(firmalar.value(0, "SIRANO")), 1);
  EXPECT_FALSE(toText(firmalar.value(0, "UYARI")).empty());
  // An unknown type gives an empty table, not an error.
  EXPECT_EQ(table(call("KargolarVer", {json(99)}, &s)).rowCount(), 0);
}

// Names that begin with Ç, Ö, Ş, Ü and İ are where a Turkish reader looks
// for them, in the account list and the new-stock list (on SQLite through a
// collation of the queries alone: the file keeps no SQL function of ours).
TEST_F(CatalogueTest, ListsSortNamesInTurkishOrder) {
  const std::vector<std::string> expected = {"CAN OTO", "ÇAKIR OTO", "DEMİR", "IŞIK OTO", "İNCE OTO",
                                             "OTOKAR",  "ÖZ OTO",   "SARI",  "ŞAHİN",    "UZUN",
                                             "ÜNAL",    "VURAL"};
  // Keeps only the names from expected, in table order, so other rows in the table neither help
  // nor hinder the comparison.
  const auto firstOf = [&](const Table& t, const char* column) {
    std::vector<std::string> seen;
    for (int r = 0; r < t.rowCount(); ++r) {
      const std::string name = toText(t.value(r, column));
      if (std::find(expected.begin(), expected.end(), name) != expected.end()) seen.push_back(name);
    }
    return seen;
  };
  // The names given in another order than the Turkish one.
  std::vector<std::string> shuffled = expected;
  // Reversing and then rotating left by 5 gives ÖZ OTO, OTOKAR, İNCE OTO, IŞIK OTO, DEMİR, ÇAKIR
  // OTO, CAN OTO, VURAL, ÜNAL, UZUN, ŞAHİN, SARI. Neither the stored order nor its reverse is the
  // Turkish one, so insertion order cannot pass for sorting.
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
  // Renames accounts 1 to 12 in that shuffled order.
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    Statement up = db().prepare("UPDATE cari SET CARIADI = ? WHERE CARINO = ?");
    up.bind(1, shuffled[i]).bind(2, static_cast<std::int64_t>(i + 1));
    up.run();
  }
  const Session s = staff();
  // An empty search text lists every account, sorted by name.
  EXPECT_EQ(firstOf(table(call("CariAra", {record(0), json("")}, &s)), "CARIADI"), expected);

  // The first twelve active stocks receive the shuffled names. The reset finishes the statement
  // before the updates run.
  Statement items = db().prepare("SELECT STOKNO FROM stok WHERE AKTIF = 1 ORDER BY STOKNO LIMIT 12");
  std::vector<std::int64_t> news;
  while (items.step()) news.push_back(items.getInt(0));
  items.reset();
  ASSERT_GE(news.size(), expected.size());
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    // Setting Y = 1 puts each renamed stock into the new-stock list.
    Statement up = db().prepare("UPDATE stok SET ADI = ?, Y = 1 WHERE STOKNO = ?");
    up.bind(1, shuffled[i]).bind(2, news[i]);
    up.run();
  }
  EXPECT_EQ(firstOf(table(call("YenilerVer2", {json(1)}, &s)), "ADI"), expected);
}

// Staff searching accounts with record(0). Covers a lower-case name match with its counts, the
// full column set, an empty text listing all 30 accounts, and a text that matches nothing.
TEST_F(CatalogueTest, AccountSearchAndListsForStaff) {
  const Session s = staff();
  const Table found = table(call("CariAra", {record(0), json("demir oto")}, &s));
  const int r = rowOf(found, "CARINO", 1);
  ASSERT_GE(r, 0);
  EXPECT_EQ(toText(found.value(r, "CARIKOD")), "120.312.0001");
  EXPECT_EQ(toText(found.value(r, "SATICISI")), "Mehmet Yılmaz");
  // SEPET and ALINDI are per-account order counts taken from the fixture data.
  EXPECT_EQ(toInt(found.value(r, "SEPET")), 2);
  EXPECT_EQ(toInt(found.value(r, "ALINDI")), 2);
  for (const char* col : {"TLBAKIYE", "DURUM", "OZELKOD", "KOD1", "KOD5", "TEL1", "TEL2", "ILCE", "IL", "GSM",
                          "YETKILI", "INDIRIM", "VADE", "VADEKONTROLGUN", "VADEKONTROLAY", "VERGIDAIRESI",
                          "VERGINO", "ADRES1", "ADRES2", "ANAGRUP", "ALTGRUP", "FAX1", "FAX2", "EMAIL", "ONAYLANDI",
                          "GORULDU", "HAZIRLANDI", "PARCALIHAZIRLANDI"}) {
    EXPECT_GE(found.columnIndex(col), 0) << col;
  }
  EXPECT_EQ(found.column(found.columnIndex("TLBAKIYE")).type, FieldType::Double);
  const Table all = table(call("CariAra", {record(0), json("")}, &s));
  EXPECT_EQ(all.rowCount(), 30);
  EXPECT_EQ(table(call("CariAra", {record(0), json("YOKBOYLEBIRCARI")}, &s)).rowCount(), 0);

  // CariSepetVer takes an order state. The accounts it lists for state 1 are exactly as many as
  // SepetSayisi reports.
  const Table baskets = table(call("CariSepetVer", {record(0), json(1)}, &s));
  EXPECT_GE(rowOf(baskets, "CARINO", 1), 0);
  EXPECT_EQ(baskets.rowCount(), call("SepetSayisi", {record(0)}, &s).result.get<int>());
  for (int n = 2; n <= 7; ++n) {
    const Table t = table(call("CariSepetVer", {record(0), json(n)}, &s));
    EXPECT_GE(rowOf(t, "CARINO", 1), 0) << n;  // account 1 has orders in every state
  }
  // State 8 is out of range and refused with 400.
  EXPECT_EQ(statusOf([&] { call("CariSepetVer", {record(0), json(8)}, &s); }), 400);

  // TusSonuclariVer returns its counts as a JSON object, read back through the generated class.
  const auto counts = objectFromJson<baglantiu::TTusSonuclari>(call("TusSonuclariVer", {record(0)}, &s).result);
  EXPECT_GE(counts.Alindi(), 2);
  EXPECT_GE(counts.SevkEdildi(), 2);
}

TEST_F(CatalogueTest, AccountSearchRanksNamesBeginningWithTheWordFirst) {
  // Account 4 starts with the word, account 5 starts with it once Ö is folded to O, account 2 has
  // it at the start of an inner word, and account 3 has it only inside a word.
  db().exec("UPDATE cari SET CARIADI = 'ZİNCİR KORVALI OTO' WHERE CARINO = 2;"
            "UPDATE cari SET CARIADI = 'AKORVA LTD' WHERE CARINO = 3;"
            "UPDATE cari SET CARIADI = 'KORVA OTOMOTİV' WHERE CARINO = 4;"
            "UPDATE cari SET CARIADI = 'KÖRVA YEDEK' WHERE CARINO = 5;");
  const Session s = staff();
  const Table found = table(call("CariAra", {record(0), json("korva")}, &s));
  std::vector<int> order;
  for (int r = 0; r < found.rowCount(); ++r) order.push_back(static_cast<int>(toInt(found.value(r, "CARINO"))));
  // Names beginning with the word (Ö folded), then a word start inside the
  // name, then a match inside a word.
  EXPECT_EQ(order, (std::vector<int>{4, 5, 2, 3}));
}

TEST_F(CatalogueTest, SearchTextsAreLimitedInCharacters) {
  const Session s = staff();
  std::string longest;
  // Each Ş is two UTF-8 bytes, so this text is twice kMaxSearchTextLength in bytes. It is still
  // accepted, which shows the limit counts characters rather than bytes.
  for (int i = 0; i < kMaxSearchTextLength; ++i) longest += "Ş";  // two bytes each
  EXPECT_EQ(statusOf([&] { call("CariAra", {record(0), json(longest)}, &s); }), 0);
  EXPECT_EQ(statusOf([&] { call("StokAraGetir", {json(longest), record(1)}, &s); }), 0);
  const std::string tooLong = longest + "A";
  // One character over the limit must throw MethodError with status 400 and the kSearchTextTooLong
  // message. The two methods take the text at different parameter positions.
  for (const char* method : {"CariAra", "StokAraGetir"}) {
    SCOPED_TRACE(method);
    try {
      if (std::string(method) == "CariAra")
        call(method, {record(0), json(tooLong)}, &s);
      else
        call(method, {json(tooLong), record(1)}, &s);
      // Reached only if the call did not throw.
      ADD_FAILURE() << "not refused";
    } catch (const MethodError& e) {
      EXPECT_EQ(e.status, 400);
      EXPECT_EQ(std::string(e.what()), kSearchTextTooLong);
    }
  }
}

TEST_F(CatalogueTest, DealerSeesOnlyItsOwnAccountInAccountLists) {
  const Session d = dealer();
  // An empty search from a dealer lists only its own account, and the counts cover only that
  // account.
  const Table all = table(call("CariAra", {record(1), json("")}, &d));
  ASSERT_EQ(all.rowCount(), 1);
  EXPECT_EQ(toInt(all.value(0, "CARINO")), 1);
  EXPECT_EQ(call("SepetSayisi", {record(1)}, &d).result.get<int>(), 1);
  const auto counts = objectFromJson<baglantiu::TTusSonuclari>(call("TusSonuclariVer", {record(1)}, &d).result);
  EXPECT_EQ(counts.Alindi(), 2);
  EXPECT_EQ(counts.Onaylandi(), 2);
  EXPECT_EQ(counts.Goruldu(), 2);
  EXPECT_EQ(counts.ParcaliHazirlandi(), 2);
  EXPECT_EQ(counts.Hazirlandi(), 2);
  EXPECT_EQ(counts.SevkEdildi(), 2);
}

TEST_F(CatalogueTest, CustomerCardForRequestForms) {
  const Session d = dealer(), s = staff();
  // MobilCariBilgisiGetir takes a user number (0 for the caller) and a machine id, and returns a
  // TMobilCariBilgisi.
  auto card = [&](int sirano, const char* machine, const Session& who) {
    return objectFromJson<mobilstokunit::TMobilCariBilgisi>(
        call("MobilCariBilgisiGetir", {json(sirano), json(machine)}, &who).result);
  };
  const auto own = card(0, kDealerMachine, d);
  EXPECT_EQ(own.CARINO(), 1);
  EXPECT_EQ(own.KULLANICIADI(), kDealer);
  EXPECT_EQ(own.BILGISAYARID(), kDealerMachine);
  EXPECT_EQ(own.SEHIR(), "ANKARA");
  EXPECT_FALSE(own.ADRES1().empty());
  // The card never carries the password, and the balance equals debt minus credit.
  EXPECT_TRUE(own.SIFRE().empty());
  EXPECT_DOUBLE_EQ(own.TLBAKIYE(), own.TLBORC() - own.TLALACAK());
  // The machine id is echoed only when it is registered to that user.
  EXPECT_TRUE(card(0, kStaffMachine, d).BILGISAYARID().empty());  // not the dealer's machine
  // Another user's card answers a dealer as a missing user's does.
  const auto refusal = [&](int sirano) -> std::string {
    try {
      card(sirano, "", d);
    } catch (const MethodError& e) {
      return std::to_string(e.status) + " " + e.what();
    }
    return "answered";
  };
  EXPECT_EQ(refusal(s.userId), "404 Kullanıcı bulunamadı.");
  // Another user's number and a number no user has get word-for-word the same refusal, so a dealer
  // cannot learn which users exist.
  EXPECT_EQ(refusal(s.userId), refusal(2000000000));
  // Staff may read a dealer's card by its user number.
  EXPECT_EQ(card(d.userId, "", s).CARINO(), 1);
}

TEST_F(CatalogueTest, BadgeRow) {
  const Session d = dealer();
  const Table t = table(call("BalonGetir", {record(1)}, &d));
  ASSERT_EQ(t.rowCount(), 1);
  // The badge row is read by position, so the test pins exactly five columns.
  ASSERT_EQ(t.columnCount(), 5);
  EXPECT_EQ(toInt(t.value(0, 0)), 2);  // basket lines
  EXPECT_GT(toInt(t.value(0, 1)), 0);  // new stock
  EXPECT_GT(toInt(t.value(0, 2)), 0);  // campaign stock
  EXPECT_EQ(t.column(4).type, FieldType::Double);
  // Column 4 is typed Double but must equal the number of account 1's order lines with an
  // outstanding quantity.
  EXPECT_EQ(toInt(t.value(0, 4)), scalar("SELECT COUNT(*) FROM siparis_satir WHERE CARINO = ? AND KALAN > 0", 1));
}

}  // namespace
}  // namespace korvena::server::test
