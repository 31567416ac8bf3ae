// Basket changes and sending the basket as an order.
#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

using BasketTest = CatalogueFixture;

// SepetEkle2 with the client's price arguments set to nonsense: the server
// must price the line itself.
std::vector<json> addArgs(int carino, int stokNo, double miktar) {
  return {CatalogueFixture::record(carino), json(carino), json(stokNo), json("BARKOD"), json("AD"), json(miktar),
          json(1.0), json(0.01), json(99.0), json(777), json(1), json(99.0), json(99.0), json(99.0)};
}
std::vector<json> changeArgs(int carino, int stokNo, double miktar, int sirano) {
  return {CatalogueFixture::record(carino), json(carino), json(stokNo), json(""), json(""), json(miktar), json(1.0),
          json(0.01), json(99.0), json(777), json(sirano), json(99.0), json(99.0), json(99.0)};
}

class BasketFixture : public BasketTest {
 protected:
  Table basket(int carino, const Session& s) { return table(call("SepetVer2", {json(carino)}, &s)); }
  int add(const Session& s, int carino, int stokNo, double miktar) {
    return call("SepetEkle2", addArgs(carino, stokNo, miktar), &s).result.get<int>();
  }
  int lineOf(const Table& t, int stokNo) { return rowOf(t, "STOKNO", stokNo); }
  std::vector<json> orderArgs(int carino, int teslim = 2, int kargo = 1, int firma = 1, const char* note = "Not") {
    return {record(carino), json(carino), json(teslim), json(kargo), json(note), json(0), json(firma)};
  }
  std::int64_t orders(int carino) { return scalar("SELECT COUNT(*) FROM siparis WHERE CARINO = ?", carino); }
};

TEST_F(BasketFixture, DemoBasketHasTheViewColumns) {
  const Session d = dealer();
  const Table t = basket(1, d);
  ASSERT_EQ(t.rowCount(), 2);
  for (const char* col : {"SIRANO", "SEC", "STOKNO", "BARKOD", "STOKADI", "MARKA", "FINISHKOD", "MODEL", "MIKTAR",
                          "BIRIMFIYAT", "TUTAR", "INDIRIMTUTAR", "NETBIRIMFIYAT", "KDV", "VERGITUTARI", "NETTUTAR",
                          "INDIRIMYAZI", "INDIRIMORANI1", "INDIRIMORANI2", "INDIRIMORANI3", "INDIRIMORANI4",
                          "VERILISTARIHI", "SIPARISNO", "CARINO", "TARIH", "AKTAR", "OEMNO", "KUR", "KURTL",
                          "VERENIDNO", "SAAT", "TESLIMID", "KARGOID", "ACIKLAMA", "IDNO", "VERENSIRANO", "VEREN",
                          "CARIKOD", "CARIADI", "OEM1", "OEM4", "STOK_STOKNO", "URETICIKODU", "DIGERADI", "DPKOD",
                          "ANAGRUP", "OZELKOD", "PKOD", "DURUM", "KALAN"}) {
    EXPECT_GE(t.columnIndex(col), 0) << col;
  }
  EXPECT_EQ(t.column(t.columnIndex("TUTAR")).type, FieldType::Double);
  EXPECT_EQ(t.column(t.columnIndex("VERILISTARIHI")).type, FieldType::DateTime);
  EXPECT_EQ(dateToIso(toDouble(t.value(0, "VERILISTARIHI"))), "2026-12-01");  // the demo's fixed today
  EXPECT_EQ(toText(t.value(0, "SAAT")).size(), 8u);
  EXPECT_EQ(toInt(t.value(lineOf(t, 2), "SEC")), 1);
  EXPECT_EQ(toInt(t.value(lineOf(t, 5), "SEC")), 0);
  // An empty basket still has its columns.
  const Table empty = basket(2, staff());
  EXPECT_EQ(empty.rowCount(), 0);
  EXPECT_EQ(empty.column(empty.columnIndex("NETTUTAR")).type, FieldType::Double);
}

TEST_F(BasketFixture, AddPricesTheLineOnTheServer) {
  const Session d = dealer();
  ASSERT_EQ(add(d, 1, 1, 2), 1);
  const Table t = basket(1, d);
  const int r = lineOf(t, 1);
  ASSERT_GE(r, 0);
  EXPECT_EQ(toInt(t.value(r, "MIKTAR")), 2);
  EXPECT_EQ(toInt(t.value(r, "KDV")), 20);
  EXPECT_EQ(toText(t.value(r, "STOKADI")), "YAĞ FİLTRESİ");
  EXPECT_EQ(toText(t.value(r, "BARKOD")), "4047024000411");
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "BIRIMFIYAT")), 185.50);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "NETBIRIMFIYAT")), 142.39);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "TUTAR")), 371.00);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "NETTUTAR")), 284.78);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "INDIRIMTUTAR")), 86.22);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "VERGITUTARI")), 56.96);
  EXPECT_DOUBLE_EQ(toDouble(t.value(r, "INDIRIMORANI4")), 2);
  EXPECT_EQ(toText(t.value(r, "INDIRIMYAZI")), "15+5+3+2");
  EXPECT_EQ(toInt(t.value(r, "SEC")), 1);
  EXPECT_EQ(toInt(t.value(r, "VERENIDNO")), d.userId);  // not the 777 sent
  EXPECT_EQ(toText(t.value(r, "VEREN")), "Ahmet Demir");

  // The same stock again adds to its one line.
  ASSERT_EQ(add(d, 1, 1, 3), 1);
  const Table again = basket(1, d);
  EXPECT_EQ(again.rowCount(), 3);
  EXPECT_EQ(toInt(again.value(lineOf(again, 1), "MIKTAR")), 5);
  EXPECT_DOUBLE_EQ(toDouble(again.value(lineOf(again, 1), "NETTUTAR")), 711.95);
}

TEST_F(BasketFixture, RefusedAddsWriteNothing) {
  const Session d = dealer();
  const std::int64_t before = scalar("SELECT COUNT(*) + COALESCE(SUM(MIKTAR), 0) FROM sepet WHERE CARINO = ?", 1);
  struct Case {
    int stokNo;
    double miktar;
  } cases[] = {{1, 0}, {1, -1}, {1, 10001}, {1, 2.5}, {999999, 1}, {7, 1}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(add(d, 1, c.stokNo, c.miktar), 0) << c.stokNo << " x " << c.miktar;
  ASSERT_EQ(add(d, 1, 1, 10000), 1);
  EXPECT_EQ(add(d, 1, 1, 1), 0);  // would pass 10000 on the line
  EXPECT_EQ(scalar("SELECT COUNT(*) + COALESCE(SUM(MIKTAR), 0) FROM sepet WHERE CARINO = ?", 1), before + 10001);
  EXPECT_EQ(statusOf([&] { add(d, 2, 1, 1); }), 403);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sepet WHERE CARINO = ?", 2), 0);
}

TEST_F(BasketFixture, ChangeByLineNumberOrStock) {
  const Session d = dealer();
  const Table t = basket(1, d);
  const int sirano = static_cast<int>(toInt(t.value(lineOf(t, 2), "SIRANO")));
  EXPECT_EQ(call("SepetGuncelle2", changeArgs(1, 0, 7, sirano), &d).result.get<int>(), 1);
  Table now = basket(1, d);
  EXPECT_EQ(toInt(now.value(lineOf(now, 2), "MIKTAR")), 7);
  EXPECT_DOUBLE_EQ(toDouble(now.value(lineOf(now, 2), "BIRIMFIYAT")), 142.90);  // not the 0.01 sent
  EXPECT_EQ(call("SepetGuncelle2", changeArgs(1, 2, 4, 0), &d).result.get<int>(), 1);
  now = basket(1, d);
  EXPECT_EQ(toInt(now.value(lineOf(now, 2), "MIKTAR")), 4);
  // Refusals: bad quantity, no line named; an unknown line and a line of
  // another account answer 404, never a silent nothing.
  EXPECT_EQ(call("SepetGuncelle2", changeArgs(1, 0, 0, sirano), &d).result.get<int>(), 0);
  EXPECT_EQ(statusOf([&] { call("SepetGuncelle2", changeArgs(1, 0, 3, 999999), &d); }), 404);
  EXPECT_EQ(call("SepetGuncelle2", changeArgs(1, 0, 3, 0), &d).result.get<int>(), 0);
  const int foreign = static_cast<int>(scalar("SELECT MIN(SIRANO) FROM sepet WHERE CARINO <> ?", 1));
  EXPECT_EQ(statusOf([&] { call("SepetGuncelle2", changeArgs(1, 0, 3, foreign), &d); }), 404);
  EXPECT_EQ(statusOf([&] { call("SepetGuncelle2", changeArgs(4, 0, 3, foreign), &d); }), 403);
  now = basket(1, d);
  EXPECT_EQ(toInt(now.value(lineOf(now, 2), "MIKTAR")), 4);
}

// The basket was emptied in another session (staff acting for the account):
// a change of a line that is gone is not lost. Given its stock, the line comes
// back with the quantity; given only its number, the refusal says so (404).
TEST_F(BasketFixture, ChangeOfALineDeletedElsewhereIsNotLost) {
  const Session d = dealer();
  const Table t = basket(1, d);
  const int sirano = static_cast<int>(toInt(t.value(lineOf(t, 2), "SIRANO")));
  const Session s = staff();
  call("SepetHepsiniSil", {record(1)}, &s);
  ASSERT_EQ(basket(1, d).rowCount(), 0);
  EXPECT_EQ(statusOf([&] { call("SepetGuncelle2", changeArgs(1, 0, 6, sirano), &d); }), 404);
  EXPECT_EQ(basket(1, d).rowCount(), 0);
  EXPECT_EQ(call("SepetGuncelle2", changeArgs(1, 2, 6, sirano), &d).result.get<int>(), 1);
  const Table now = basket(1, d);
  ASSERT_EQ(now.rowCount(), 1);
  EXPECT_EQ(toInt(now.value(0, "STOKNO")), 2);
  EXPECT_EQ(toInt(now.value(0, "MIKTAR")), 6);
  EXPECT_DOUBLE_EQ(toDouble(now.value(0, "BIRIMFIYAT")), 142.90);  // priced by the server
  // A stock that is no longer sold is still refused with 0.
  EXPECT_EQ(call("SepetGuncelle2", changeArgs(1, 999999, 6, 0), &d).result.get<int>(), 0);
}

// A deleted line's number is never given to a later line: a client that still
// shows the deleted line cannot delete or change another item's line by it.
TEST_F(BasketFixture, ADeletedLinesNumberIsNotGivenAgain) {
  const Session d = dealer();
  ASSERT_EQ(add(d, 1, 1, 1), 1);
  const int old = static_cast<int>(toInt(basket(1, d).value(lineOf(basket(1, d), 1), "SIRANO")));
  // The highest number: the one a rowid would give again.
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM sepet WHERE SIRANO > ?", old), 0);
  const Session s = staff();
  ASSERT_EQ(call("SepetSatirSil", {record(1), json(old), json("x")}, &s).result.get<int>(), 1);
  ASSERT_EQ(add(d, 1, 3, 4), 1);
  const Table t = basket(1, d);
  const int now = static_cast<int>(toInt(t.value(lineOf(t, 3), "SIRANO")));
  EXPECT_GT(now, old);
  // The stale client's delete and change of the old number reach nothing.
  EXPECT_EQ(call("SepetSatirSil", {record(1), json(old), json("x")}, &d).result.get<int>(), 0);
  EXPECT_EQ(statusOf([&] { call("SepetGuncelle2", changeArgs(1, 0, 9, old), &d); }), 404);
  EXPECT_EQ(scalar("SELECT MIKTAR FROM sepet WHERE SIRANO = ?", now), 4);
}

TEST_F(BasketFixture, SelectionAndDeletes) {
  const Session d = dealer();
  const Table t = basket(1, d);
  const int sirano = static_cast<int>(toInt(t.value(lineOf(t, 2), "SIRANO")));
  call("SepetSecimGuncelle", {json(sirano), json(0)}, &d);
  EXPECT_EQ(scalar("SELECT SEC FROM sepet WHERE SIRANO = ?", sirano), 0);
  call("SepetSecimGuncelle", {json(sirano), json(1)}, &d);
  EXPECT_EQ(scalar("SELECT SEC FROM sepet WHERE SIRANO = ?", sirano), 1);
  EXPECT_EQ(statusOf([&] { call("SepetSecimGuncelle", {json(sirano), json(2)}, &d); }), 400);
  const int foreign = static_cast<int>(scalar("SELECT MIN(SIRANO) FROM sepet WHERE CARINO <> ?", 1));
  EXPECT_EQ(statusOf([&] { call("SepetSecimGuncelle", {json(foreign), json(0)}, &d); }), 404);
  EXPECT_EQ(statusOf([&] { call("SepetSecimGuncelle", {json(999999), json(0)}, &d); }), 404);
  const Session s = staff();
  EXPECT_EQ(statusOf([&] { call("SepetSecimGuncelle", {json(foreign), json(0)}, &s); }), 0);

  // Deleting another account's line through one's own record deletes nothing.
  EXPECT_EQ(call("SepetSatirSil", {record(1), json(foreign), json("x")}, &d).result.get<int>(), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sepet WHERE SIRANO = ?", foreign), 1);
  EXPECT_EQ(statusOf([&] { call("SepetSatirSil", {record(4), json(foreign), json("x")}, &d); }), 403);
  EXPECT_EQ(call("SepetSatirSil", {record(1), json(sirano), json("x")}, &d).result.get<int>(), 1);
  EXPECT_EQ(call("SepetSatirSil", {record(1), json(sirano), json("x")}, &d).result.get<int>(), 0);
  EXPECT_EQ(basket(1, d).rowCount(), 1);

  EXPECT_EQ(statusOf([&] { call("SepetHepsiniSil", {record(4)}, &d); }), 403);
  call("SepetHepsiniSil", {record(1)}, &d);
  EXPECT_EQ(basket(1, d).rowCount(), 0);
  EXPECT_GT(scalar("SELECT COUNT(*) FROM sepet WHERE CARINO <> ?", 1), 0);
}

TEST_F(BasketFixture, StaffWorkOnTheChosenAccount) {
  const Session s = staff();
  ASSERT_EQ(add(s, 2, 3, 2), 1);
  const Table t = basket(2, s);
  ASSERT_EQ(t.rowCount(), 1);
  EXPECT_DOUBLE_EQ(toDouble(t.value(0, "BIRIMFIYAT")), 999.00);  // campaign price
  EXPECT_DOUBLE_EQ(toDouble(t.value(0, "INDIRIMTUTAR")), 0);
  call("SepetHepsiniSil", {record(2)}, &s);
  EXPECT_EQ(basket(2, s).rowCount(), 0);
  EXPECT_EQ(statusOf([&] { call("SepetHepsiniSil", {record(0)}, &s); }), 400);
}

TEST_F(BasketFixture, OrderTakesTheSelectedLinesOnly) {
  const Session d = dealer();
  ASSERT_EQ(add(d, 1, 6, 3), 1);  // VAT 10 %
  const std::int64_t before = orders(1);
  const CallResult r = call("SiparisKaydet", orderArgs(1, 2, 1, 2, "Acil"), &d);
  EXPECT_EQ(r.result, json(true));
  EXPECT_EQ(orders(1), before + 1);
  const int idno = static_cast<int>(scalar("SELECT MAX(IDNO) FROM siparis WHERE CARINO = ?", 1));

  // Lines: stock 2 x 3 and stock 6 x 3 (selected); stock 5 stays in the basket.
  Statement lines = db().prepare(
      "SELECT STOKNO, MIKTAR, KALAN, TESLIMEDILEN, NETTUTAR_KURUS, KDV, VERENIDNO FROM siparis_satir WHERE IDNO = ?"
      " ORDER BY SIRA");
  lines.bind(1, idno);
  std::int64_t net10 = 0, net20 = 0;
  int count = 0;
  while (lines.step()) {
    ++count;
    EXPECT_EQ(lines.getInt(1), 3);
    EXPECT_EQ(lines.getInt(2), 3);  // open quantity = ordered
    EXPECT_EQ(lines.getInt(3), 0);
    EXPECT_EQ(lines.getInt(6), d.userId);
    (lines.getInt(5) == 10 ? net10 : net20) += lines.getInt(4);
  }
  EXPECT_EQ(count, 2);
  const Table left = basket(1, d);
  ASSERT_EQ(left.rowCount(), 1);
  EXPECT_EQ(toInt(left.value(0, "STOKNO")), 5);

  // Header: VAT per rate, each rounded on its own.
  EXPECT_EQ(net10, 3 * 7686);
  EXPECT_EQ(net20, 3 * 12218);
  const std::int64_t vat = (23058 * 110 + 50) / 100 - 23058 + (36654 * 120 + 50) / 100 - 36654;
  Statement head = db().prepare(
      "SELECT NETTUTAR_KURUS, VERGI_KURUS, GENELTOPLAM_KURUS, TUTAR_KURUS - INDIRIM_KURUS, DURUM, TESLIMID, KARGOID,"
      " KARGOFIRMAID, ACIKLAMA FROM siparis WHERE IDNO = ?");
  head.bind(1, idno);
  ASSERT_TRUE(head.step());
  EXPECT_EQ(head.getInt(0), net10 + net20);
  EXPECT_EQ(head.getInt(1), vat);
  EXPECT_EQ(head.getInt(2), net10 + net20 + vat);
  EXPECT_EQ(head.getInt(3), net10 + net20);
  EXPECT_EQ(head.getInt(4), 1);
  EXPECT_EQ(head.getInt(5), 2);
  EXPECT_EQ(head.getInt(6), 1);
  EXPECT_EQ(head.getInt(7), 2);
  EXPECT_EQ(head.getText(8), "Acil");

  // Nothing selected any more: false and no order.
  EXPECT_EQ(call("SiparisKaydet", orderArgs(1), &d).result, json(false));
  EXPECT_EQ(orders(1), before + 1);
}

TEST_F(BasketFixture, RetriedOrderWithTheSameKeyMakesOneOrder) {
  const Session d = dealer();
  const std::int64_t before = orders(1);
  EXPECT_EQ(call("SiparisKaydet", orderArgs(1), &d, "anahtar-1").result, json(true));
  EXPECT_EQ(call("SiparisKaydet", orderArgs(1), &d, "anahtar-1").result, json(true));  // a retry
  EXPECT_EQ(orders(1), before + 1);
  ASSERT_EQ(add(d, 1, 4, 1), 1);  // the basket has a selected line again
  // The key stands for its basket too: under another basket it is refused
  // rather than answered "sent" while the new line stays behind.
  EXPECT_EQ(statusOf([&] { call("SiparisKaydet", orderArgs(1), &d, "anahtar-1"); }), 409);
  EXPECT_EQ(orders(1), before + 1);
  EXPECT_EQ(basket(1, d).rowCount(), 2);  // the retry took nothing from the basket
  // A new key is a new order.
  EXPECT_EQ(call("SiparisKaydet", orderArgs(1), &d, "anahtar-2").result, json(true));
  EXPECT_EQ(orders(1), before + 2);
  // A first answer of false is repeated as well.
  EXPECT_EQ(call("SiparisKaydet", orderArgs(1), &d, "anahtar-3").result, json(false));
  EXPECT_EQ(call("SiparisKaydet", orderArgs(1), &d, "anahtar-3").result, json(false));
  ASSERT_EQ(add(d, 1, 4, 1), 1);
  EXPECT_EQ(statusOf([&] { call("SiparisKaydet", orderArgs(1), &d, "anahtar-3"); }), 409);
  EXPECT_EQ(orders(1), before + 2);
  // Without a key there is no deduplication.
  EXPECT_EQ(call("SiparisKaydet", orderArgs(1), &d).result, json(true));
  EXPECT_EQ(orders(1), before + 3);
}

// A kept answer whose request was not kept with it (a row older than the
// column) cannot tell a repeat from another call under the same key: it is
// refused for either method rather than answered as the first call, and
// nothing is written.
TEST_F(BasketFixture, AKeptAnswerWithoutItsRequestIsNeverReplayed) {
  const Session d = dealer();
  struct Case {
    const char* method;
    std::vector<json> args;
    const char* answer;
  } cases[] = {
      {"SiparisKaydet", orderArgs(1), "true"},
      {"HizliSiparisEkle", {record(1), json(1), json("1;2")}, "1"},
  };
  for (const Case& c : cases) {
    const std::string key = std::string("eski-") + c.method;
    Statement kept = db().prepare(
        "INSERT INTO istek_tekrar (SIRANO, ANAHTAR, METOT, YANIT, ZAMAN) VALUES (?, ?, ?, ?, 0)");
    kept.bind(1, d.userId).bind(2, key).bind(3, c.method).bind(4, c.answer);
    kept.run();
    const std::int64_t before = orders(1);
    EXPECT_EQ(statusOf([&] { call(c.method, c.args, &d, key); }), 409) << c.method;
    EXPECT_EQ(orders(1), before) << c.method;
    EXPECT_EQ(basket(1, d).rowCount(), 2) << c.method;
  }
}

TEST_F(BasketFixture, OrderRefusals) {
  const Session d = dealer();
  const std::int64_t before = orders(1);
  struct Case {
    int teslim, kargo, firma;
  } cases[] = {{0, 1, 1}, {2, 0, 1}, {2, 1, 0}, {2, 1, 5}};  // company 5 is of another cargo type
  for (const Case& c : cases) {
    EXPECT_EQ(statusOf([&] { call("SiparisKaydet", orderArgs(1, c.teslim, c.kargo, c.firma), &d); }), 400);
  }
  EXPECT_EQ(statusOf([&] { call("SiparisKaydet", orderArgs(4), &d); }), 403);
  EXPECT_EQ(statusOf([&] {
              call("SiparisKaydet", orderArgs(1, 2, 1, 1, std::string(5000, 'x').c_str()), &d);
            }),
            400);
  EXPECT_EQ(orders(1), before);
  EXPECT_EQ(basket(1, d).rowCount(), 2);
}

}  // namespace
}  // namespace korvena::server::test
