// Quick order: matching a list of codes and adding the chosen items in one call.
#include <set>

#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

class QuickOrderTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    // Codes no demo item has: item 1 by its OEM number, items 2 and 3 sharing
    // one code written two ways, item 4 by its barcode, item 6 inactive; items
    // 8 and 10 out of sale, replaced by item 9 (active) and by item 7 (out of
    // sale in the demo).
    setCode(1, "OEM1", "0986452041");
    setCode(2, "OEM2", "ZQX-12/34");
    setCode(3, "FINISHKOD", "zqx 12.34");
    setCode(4, "BARKOD", "8690000123457");
    setCode(6, "URETICIKODU", "ZQX-PASIF");
    setCode(8, "URETICIKODU", "ZQX-ESKI");
    setCode(8, "YERINEKOD", "KRV100009");
    setCode(10, "OEM1", "ZQX-ESKI-2");
    setCode(10, "YERINEKOD", "KRV100007");
    db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO IN (6, 8, 10)");
  }

  void setCode(int stokno, const std::string& field, const std::string& code) {
    Statement st = db().prepare("UPDATE stok SET " + field + " = ? WHERE STOKNO = ?");
    st.bind(1, code).bind(2, stokno);
    st.run();
  }

  Table match(const Session& s, int carino, const std::string& codes) {
    return table(call("HizliSiparisEslestir", {record(carino), json(carino), json(codes)}, &s));
  }
  json add(const Session& s, int carino, const std::string& lines, const std::string& key = {}) {
    return call("HizliSiparisEkle", {record(carino), json(carino), json(lines)}, &s, key).result;
  }
  Table basket(int carino, const Session& s) { return table(call("SepetVer2", {json(carino)}, &s)); }
  std::int64_t quantityOf(int carino, int stokno) {
    Statement st = db().prepare("SELECT COALESCE(SUM(MIKTAR), 0) FROM sepet WHERE CARINO = ? AND STOKNO = ?");
    st.bind(1, carino).bind(2, stokno);
    st.step();
    return st.getInt(0);
  }
  std::int64_t basketLines(int carino) { return scalar("SELECT COUNT(*) FROM sepet WHERE CARINO = ?", carino); }

  // The rows of one input line: (SONUC, stock numbers).
  static std::pair<int, std::set<int>> lineResult(const Table& t, int sira) {
    int sonuc = -1;
    std::set<int> items;
    for (int r = 0; r < t.rowCount(); ++r) {
      if (toInt(t.value(r, "SIRA")) != sira) continue;
      sonuc = static_cast<int>(toInt(t.value(r, "SONUC")));
      if (sonuc != 0) items.insert(static_cast<int>(toInt(t.value(r, "STOK_STOKNO"))));
    }
    return {sonuc, items};
  }
};

TEST_F(QuickOrderTest, CodesAreNormalisedAndMatchedExactlyAgainstEveryCodeField) {
  const Session d = dealer();
  struct Case {
    std::string code;
    int sonuc;
    std::set<int> items;
    std::string replaced = {};  // YERINEGECEN of the line's first row
  };
  const std::vector<Case> cases = {
      {"0 986 452 041", 1, {1}},      // blanks inside the printed OEM number
      {"0986-452.041", 1, {1}},       // dashes and dots
      {"ZQX 12/34", 2, {2, 3}},       // one code on two items: several
      {"zqx-1234", 2, {2, 3}},        // lower case
      {"8690000123457", 1, {4}},      // a barcode
      {"098645204", 0, {}},           // a prefix is not a match
      {"ZQX-PASIF", 0, {}},           // an inactive item is not offered
      {"YOK-BOYLE-BIR-KOD", 0, {}},
      {" - ", 0, {}},                 // nothing left after normalising
      // An old item out of sale is found by its own codes and offered as its successor.
      {"zqx eski", 1, {9}, "KRV100008 yerine KRV100009"},
      {"KRV-100008", 1, {9}, "KRV100008 yerine KRV100009"},
      {"ZQX-ESKI-2", 0, {}},          // its successor out of sale too: nothing to offer
  };
  std::string codes;
  for (std::size_t i = 0; i < cases.size(); ++i) codes += (i ? "\n" : "") + cases[i].code;
  const Table t = match(d, 1, codes);
  for (const char* col : {"SIRA", "KOD", "SONUC", "STOK_STOKNO", "FINISHKOD", "ADI", "DURUM", "RESIM", "FIYAT",
                          "KAMPFIYAT", "NETFIYAT", "KDV", "INDIRIMYAZI", "K"}) {
    EXPECT_GE(t.columnIndex(col), 0) << col;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].code);
    const auto [sonuc, items] = lineResult(t, static_cast<int>(i));
    EXPECT_EQ(sonuc, cases[i].sonuc);
    EXPECT_EQ(items, cases[i].items);
    for (int r = 0; r < t.rowCount(); ++r) {
      if (toInt(t.value(r, "SIRA")) != static_cast<int>(i) || sonuc == 0) continue;
      EXPECT_EQ(toText(t.value(r, "YERINEGECEN")), cases[i].replaced);
      break;
    }
  }
  // The typed code comes back as sent.
  EXPECT_EQ(toText(t.value(0, "KOD")), "0 986 452 041");
}

TEST_F(QuickOrderTest, MatchedRowsArePricedAsTheStockListsPriceThem) {
  const Session d = dealer();
  const Table m = match(d, 1, "0986452041");
  ASSERT_EQ(m.rowCount(), 1);
  const Table search = table(call("StokAraGetir", {json("0986452041"), record(1)}, &d));
  const int r = rowOf(search, "STOK_STOKNO", 1);
  ASSERT_GE(r, 0);
  for (const char* col : {"FIYAT", "KAMPFIYAT", "NETFIYAT", "KDVDAHIL", "LISTEFIYAT1"}) {
    EXPECT_DOUBLE_EQ(toDouble(m.value(0, col)), toDouble(search.value(r, col))) << col;
  }
  for (const char* col : {"DURUM", "RESIM", "K", "KDV"}) EXPECT_EQ(toInt(m.value(0, col)), toInt(search.value(r, col)));
  EXPECT_EQ(toText(m.value(0, "INDIRIMYAZI")), toText(search.value(r, "INDIRIMYAZI")));
}

TEST_F(QuickOrderTest, ListsBeyondAThousandLinesAreRefused) {
  const Session d = dealer();
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += (i ? "\n" : "") + std::string("0986452041");
  const Table t = match(d, 1, thousand);
  EXPECT_EQ(t.rowCount(), 1000);
  EXPECT_EQ(statusOf([&] { match(d, 1, thousand + "\nX"); }), 400);
  EXPECT_EQ(statusOf([&] { match(d, 1, std::string(300, 'A')); }), 400);  // a code longer than a search text
  EXPECT_EQ(match(d, 1, "").rowCount(), 0);
}

TEST_F(QuickOrderTest, OneCallAddsEveryLineAtTheServersPrices) {
  const Session d = dealer();
  const std::int64_t before = basketLines(1);
  const std::int64_t had2 = quantityOf(1, 2);  // item 2 is in the demo basket
  ASSERT_GT(had2, 0);
  EXPECT_EQ(add(d, 1, "1;3\n2;4\n4;1\n4;2"), json(4));
  EXPECT_EQ(quantityOf(1, 1), 3);
  EXPECT_EQ(quantityOf(1, 2), had2 + 4);  // added to the line already there
  EXPECT_EQ(quantityOf(1, 4), 3);         // twice in the list: one line
  EXPECT_EQ(basketLines(1), before + 2);

  // Each line is priced as a single add prices it.
  const Table b = basket(1, d);
  const Table list = table(call("StokAraGetir", {json("0986452041"), record(1)}, &d));
  const int line = rowOf(b, "STOKNO", 1);
  const int item = rowOf(list, "STOK_STOKNO", 1);
  ASSERT_GE(line, 0);
  ASSERT_GE(item, 0);
  EXPECT_DOUBLE_EQ(toDouble(b.value(line, "BIRIMFIYAT")), toDouble(list.value(item, "FIYAT")));
  EXPECT_DOUBLE_EQ(toDouble(b.value(line, "NETBIRIMFIYAT")), toDouble(list.value(item, "NETFIYAT")));
  EXPECT_NEAR(toDouble(b.value(line, "NETTUTAR")), 3 * toDouble(list.value(item, "NETFIYAT")), 0.005);
}

TEST_F(QuickOrderTest, ARetriedAddWithTheSameKeyAddsNothingTwice) {
  const Session d = dealer();
  EXPECT_EQ(add(d, 1, "1;2\n3;1", "hizli-1"), json(2));
  EXPECT_EQ(add(d, 1, "1;2\n3;1", "hizli-1"), json(2));  // the first answer again
  EXPECT_EQ(quantityOf(1, 1), 2);
  EXPECT_EQ(quantityOf(1, 3), 1);
  // The same key with another list, or a key of an order, is refused.
  EXPECT_EQ(statusOf([&] { add(d, 1, "1;5", "hizli-1"); }), 409);
  EXPECT_EQ(call("SiparisKaydet", {record(1), json(1), json(2), json(1), json("Not"), json(0), json(1)}, &d, "sip-1")
                .result,
            json(true));
  EXPECT_EQ(statusOf([&] { add(d, 1, "1;1", "sip-1"); }), 409);
  // A new key is a new add.
  EXPECT_EQ(add(d, 1, "1;2", "hizli-2"), json(1));
  EXPECT_EQ(quantityOf(1, 1), 2);  // the order took the selected lines, then 2 more
}

TEST_F(QuickOrderTest, ARefusedLineAddsNothingAtAll) {
  const Session d = dealer();
  const Table before = basket(1, d);
  const std::vector<std::string> refused = {
      "1;2\n6;1",          // an inactive item
      "1;2\n999999;1",     // no such item
      "1;0",               // quantities from 1 to 10000
      "1;10001",
      "1;-2",
      "1;2.5",
      "1;2,5",
      "1",                 // not "stokno;miktar"
      "abc;1",
      "1;2\n\n3;1",        // an empty line
      "",                  // nothing to add
      "1;9999\n1;2",       // the two lines of one item exceed 10000 together
  };
  for (const std::string& lines : refused) {
    SCOPED_TRACE(lines);
    EXPECT_EQ(statusOf([&] { add(d, 1, lines); }), 400);
  }
  // The demo line of item 2 plus 10000 is beyond the most a line may hold.
  EXPECT_EQ(statusOf([&] { add(d, 1, "1;1\n2;10000"); }), 400);
  EXPECT_EQ(basket(1, d).rowCount(), before.rowCount());
  EXPECT_EQ(quantityOf(1, 1), 0);
}

TEST_F(QuickOrderTest, ADealerCannotMatchOrAddForAnotherAccount) {
  const Session d = dealer();
  const std::int64_t theirs = basketLines(4);
  EXPECT_EQ(statusOf([&] { match(d, 4, "0986452041"); }), 403);
  EXPECT_EQ(statusOf([&] { add(d, 4, "1;1"); }), 403);
  EXPECT_EQ(basketLines(4), theirs);
  // Staff may act for any account.
  const Session s = staff();
  EXPECT_EQ(add(s, 4, "1;1"), json(1));
  EXPECT_EQ(basketLines(4), theirs + 1);
}

}  // namespace
}  // namespace korvena::server::test
