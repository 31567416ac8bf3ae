// Open order balances: the list and the three changes with their validation.
#include "tests/server/history_fixture.h"

namespace korvena::server::test {
namespace {

// Holds one siparis_satir row in the column order that read() expects; ilkFiyat is in kuruş
// because it comes from ILKFIYAT_KURUS.
struct Line {
  std::int64_t sirano = 0, stokHarNo = 0, idno = 0;
  int stokNo = 0;
  std::int64_t miktar = 0, teslimEdilen = 0, kalan = 0, ilkFiyat = 0;
};

// Reads order lines straight from the database so each test can compare the server's answers with
// what is stored, before and after a change.
class Balances : public HistoryFixture {
 protected:
  // An open line of account 1 with at least three items still to deliver.
  Line openLine() {
    // Takes the lowest SIRANO with KALAN >= 3. The list test expects KALAN + TESLIMEDILEN <=
    // MIKTAR, so the undelivered maximum is then at least 3 and the quantities 1, 2 and that
    // maximum set below are all distinct.
    Statement st = db().prepare(
        "SELECT SIRANO, STOKHAR_NO, IDNO, STOKNO, MIKTAR, TESLIMEDILEN, KALAN, ILKFIYAT_KURUS FROM siparis_satir"
        " WHERE CARINO = 1 AND KALAN >= 3 ORDER BY SIRANO LIMIT 1");
    // Throws rather than returning a zeroed Line, so missing demo data fails loudly instead of
    // making the tests run against SIRANO 0.
    if (!st.step()) throw std::runtime_error("no open line in the demo data");
    return read(st);
  }
  Line line(std::int64_t sirano) {
    Statement st = db().prepare(
        "SELECT SIRANO, STOKHAR_NO, IDNO, STOKNO, MIKTAR, TESLIMEDILEN, KALAN, ILKFIYAT_KURUS FROM siparis_satir"
        " WHERE SIRANO = ?");
    st.bind(1, sirano);
    // The step result is not checked. Callers pass only SIRANOs they already read from the table.
    st.step();
    return read(st);
  }
  // The indexes follow the SELECT lists in openLine, line and AnotherAccountsLineIsNeverChanged,
  // so those queries must keep their first eight columns in this order.
  static Line read(const Statement& st) {
    return Line{st.getInt(0), st.getInt(1), st.getInt(2), static_cast<int>(st.getInt(3)),
                st.getInt(4), st.getInt(5), st.getInt(6), st.getInt(7)};
  }

  // The arguments the balances window sends for a line, with `adet` as the new quantity.
  static std::vector<json> args(int carino, const Line& l, double adet) {
    // Sends the quantity twice and a fixed barcode. The stock and movement numbers come from the
    // line, so changing either one makes the request name a different line.
    return {record(carino), l.stokNo, l.sirano, l.stokHarNo, adet, adet, "BARKOD"};
  }
  // Sends 0 as the stock number and the line's full MIKTAR as both quantities, so only the price
  // and the discount ind differ between calls.
  static std::vector<json> priceArgs(int carino, const Line& l, double fiyat, double ind) {
    return {record(carino), 0, l.sirano, l.stokHarNo, static_cast<double>(l.miktar),
            static_cast<double>(l.miktar), "BARKOD", fiyat, ind};
  }
  // An answer of 1 means the change was accepted and 0 means it was refused. That refusal is not
  // an HTTP error, unlike the 403 that statusOf reads.
  int answer(const char* method, std::vector<json> in, const Session& s) {
    return call(method, std::move(in), s).result.get<int>();
  }
};

TEST_F(Balances, ListHoldsTheOpenLinesWithTheirColumns) {
  const Table t = table(call("BakiyelerVer2", {1}, dealer()));
  ASSERT_GT(t.rowCount(), 0);
  // The list must hold every line of account 1 that still has an open balance, and nothing else.
  EXPECT_EQ(t.rowCount(), scalar("SELECT COUNT(*) FROM siparis_satir WHERE CARINO = ? AND KALAN > 0", 1));
  for (const char* c : {"VERILISTARIHI", "BARKOD", "FINISHKOD", "OEMNO", "STOKADI", "MIKTAR", "BIRIMFIYAT", "ILKFIYAT",
                        "TUTAR", "INDIRIMYAZI", "NETBIRIMFIYAT", "KDV", "VERGITUTARI", "NETTUTAR", "VEREN",
                        "TESLIMEDILEN", "KALAN", "DURUM", "ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS", "TARIH",
                        "INDIRIMORANI1", "INDIRIMORANI2", "INDIRIMORANI3", "INDIRIMORANI4", "KUR", "SAAT", "ACIKLAMA",
                        "OEM1", "OEM2", "OEM3", "OEM4", "DIGERADI", "DPKOD", "MARKA", "MODEL", "ANAGRUP", "OZELKOD",
                        "PKOD", "SIRANO", "STOK_STOKNO", "STOKHAR_NO", "IDNO", "SIPARISNO", "AKTAR", "STOKNO",
                        "INDIRIMTUTAR", "KURTL", "VERENIDNO", "TESLIMID", "KARGOID", "VERENSIRANO", "CARIKOD",
                        "CARIADI", "URETICIKODU", "TESLIM", "KARGO"}) {
    EXPECT_GE(t.columnIndex(c), 0) << c;
  }
  EXPECT_EQ(t.column(t.columnIndex("DURUM")).type, FieldType::Integer);
  for (int r = 0; r < t.rowCount(); ++r) {
    // Every listed line is open (KALAN > 0) and never shows more delivered plus open than ordered.
    EXPECT_GT(toDouble(t.value(r, "KALAN")), 0);
    EXPECT_LE(toDouble(t.value(r, "KALAN")) + toDouble(t.value(r, "TESLIMEDILEN")), toDouble(t.value(r, "MIKTAR")));
  }
}

TEST_F(Balances, ChangingTheOpenQuantityIsValidated) {
  const Line l = openLine();
  // The most that may stay open. For example, MIKTAR 10 with 4 delivered gives 6, and most + 1 = 7
  // must be refused.
  const double most = static_cast<double>(l.miktar - l.teslimEdilen);
  struct Case {
    const char* what;
    std::vector<json> in;
  };
  // Each copy differs from the real line in one number only, so a refusal can come only from that
  // mismatch.
  Line wrongStock = l, wrongMovement = l;
  wrongStock.stokNo += 1;
  wrongMovement.stokHarNo += 1;
  const std::vector<Case> refused = {
      {"zero", args(1, l, 0)},
      {"negative", args(1, l, -1)},
      {"not whole", args(1, l, 1.5)},
      {"more than undelivered", args(1, l, most + 1)},
      {"another stock number", args(1, wrongStock, 1)},
      {"another movement number", args(1, wrongMovement, 1)},
      {"no such line", args(1, Line{99999999, 0, 0, 0, 0, 0, 0, 0}, 1)},
  };
  // A refused change must answer 0 and also leave KALAN as it was.
  for (const Case& c : refused) {
    EXPECT_EQ(answer("BakiyeDegistir", c.in, dealer()), 0) << c.what;
    EXPECT_EQ(line(l.sirano).kalan, l.kalan) << c.what;
  }

  // The quantity sent becomes KALAN as it stands, not as an amount added or taken away: sending 1
  // leaves KALAN at 1.
  EXPECT_EQ(answer("BakiyeDegistir", args(1, l, 1), dealer()), 1);
  EXPECT_EQ(line(l.sirano).kalan, 1);
  EXPECT_EQ(answer("BakiyeDegistir", args(1, l, most), dealer()), 1);
  EXPECT_EQ(line(l.sirano).kalan, static_cast<std::int64_t>(most));
  // Staff acting for the account may change it too.
  EXPECT_EQ(answer("BakiyeDegistir", args(1, l, 2), staff()), 1);
  EXPECT_EQ(line(l.sirano).kalan, 2);
  // Changing the open quantity never touches the ordered quantity.
  EXPECT_EQ(line(l.sirano).miktar, l.miktar);
}

TEST_F(Balances, AnotherAccountsLineIsNeverChanged) {
  Statement st = db().prepare(
      "SELECT SIRANO, STOKHAR_NO, IDNO, STOKNO, MIKTAR, TESLIMEDILEN, KALAN, ILKFIYAT_KURUS, CARINO"
      " FROM siparis_satir WHERE CARINO <> 1 AND KALAN >= 2 ORDER BY SIRANO LIMIT 1");
  ASSERT_TRUE(st.step());
  const Line theirs = read(st);
  // CARINO is the ninth column, read after the eight that read() takes.
  const int owner = static_cast<int>(st.getInt(8));

  // The dealer's own account named with the other's line number: refused.
  EXPECT_EQ(answer("BakiyeDegistir", args(1, theirs, 1), dealer()), 0);
  // Deleting and repricing through the dealer's own account are refused the same way when the line
  // number belongs to someone else.
  EXPECT_EQ(answer("BakiyeDuzenle", args(1, theirs, 1), dealer()), 0);
  EXPECT_EQ(answer("BakiyeFiyatDegistir", priceArgs(1, theirs, 1, 0), salesManager()), 0);
  // Naming the other account itself: not allowed to a dealer at all.
  EXPECT_EQ(statusOf([&] { call("BakiyeDuzenle", args(owner, theirs, 1), dealer()); }), 403);
  // Neither the quantity nor the price of the other account's line moved. Its unit price still
  // equals its first price.
  EXPECT_EQ(line(theirs.sirano).kalan, theirs.kalan);
  EXPECT_EQ(scalar("SELECT BIRIMFIYAT_KURUS FROM siparis_satir WHERE SIRANO = ?", theirs.sirano),
            scalar("SELECT ILKFIYAT_KURUS FROM siparis_satir WHERE SIRANO = ?", theirs.sirano));
}

TEST_F(Balances, DeletingRemovesOnlyTheOpenBalance) {
  const Line l = openLine();
  // Deleting sends the full ordered quantity. The line keeps its MIKTAR and TESLIMEDILEN, only
  // KALAN drops to 0, and BAKIYESILINDI is set.
  EXPECT_EQ(answer("BakiyeDuzenle", args(1, l, static_cast<double>(l.miktar)), dealer()), 1);
  const Line after = line(l.sirano);
  EXPECT_EQ(after.kalan, 0);
  EXPECT_EQ(after.teslimEdilen, l.teslimEdilen);
  EXPECT_EQ(after.miktar, l.miktar);
  EXPECT_EQ(scalar("SELECT BAKIYESILINDI FROM siparis_satir WHERE SIRANO = ?", l.sirano), 1);
  const Table list = table(call("BakiyelerVer2", {1}, dealer()));
  // The deleted line leaves the balances list.
  for (int r = 0; r < list.rowCount(); ++r) EXPECT_NE(toInt(list.value(r, "SIRANO")), l.sirano);
  // A closed line can be neither deleted nor changed again.
  EXPECT_EQ(answer("BakiyeDuzenle", args(1, l, 1), dealer()), 0);
  // After deletion a change of the quantity is refused as well, so KALAN stays 0.
  EXPECT_EQ(answer("BakiyeDegistir", args(1, l, 1), dealer()), 0);
  EXPECT_EQ(line(l.sirano).kalan, 0);
}

TEST_F(Balances, RepricingIsForCustomerTypeTwoAndRecomputesTheOrder) {
  const Line l = openLine();
  const std::int64_t before = scalar("SELECT BIRIMFIYAT_KURUS FROM siparis_satir WHERE SIRANO = ?", l.sirano);
  // Only the sales manager may reprice, so the dealer and staff calls answer 0 even with valid
  // values.
  EXPECT_EQ(answer("BakiyeFiyatDegistir", priceArgs(1, l, 100, 10), dealer()), 0);
  EXPECT_EQ(answer("BakiyeFiyatDegistir", priceArgs(1, l, 100, 10), staff()), 0);
  // Out of range for the sales manager: a discount over 100 or below 0, a negative price, and a
  // price of 1e12.
  for (auto [fiyat, ind] : {std::pair{100.0, 101.0}, std::pair{100.0, -1.0}, std::pair{-5.0, 10.0}, std::pair{1e12, 0.0}}) {
    EXPECT_EQ(answer("BakiyeFiyatDegistir", priceArgs(1, l, fiyat, ind), salesManager()), 0) << fiyat << " " << ind;
  }
  // None of the refused calls wrote a price.
  EXPECT_EQ(scalar("SELECT BIRIMFIYAT_KURUS FROM siparis_satir WHERE SIRANO = ?", l.sirano), before);

  // Price 100 with a 10 percent discount gives a net unit price of 90. With MIKTAR 5, for example,
  // TUTAR is 500, NETTUTAR 450 and INDIRIMTUTAR 50.
  ASSERT_EQ(answer("BakiyeFiyatDegistir", priceArgs(1, l, 100, 10), salesManager()), 1);
  const Table t = table(call("SiparisAyrintisi2", {1, l.idno}, salesManager()));
  int row = -1;
  for (int r = 0; r < t.rowCount(); ++r) {
    if (toInt(t.value(r, "SIRANO")) == l.sirano) row = r;
  }
  ASSERT_GE(row, 0);
  const double qty = static_cast<double>(l.miktar);
  EXPECT_DOUBLE_EQ(toDouble(t.value(row, "BIRIMFIYAT")), 100.0);
  EXPECT_DOUBLE_EQ(toDouble(t.value(row, "NETBIRIMFIYAT")), 90.0);
  EXPECT_DOUBLE_EQ(toDouble(t.value(row, "TUTAR")), 100.0 * qty);
  EXPECT_DOUBLE_EQ(toDouble(t.value(row, "NETTUTAR")), 90.0 * qty);
  EXPECT_DOUBLE_EQ(toDouble(t.value(row, "INDIRIMTUTAR")), 10.0 * qty);
  EXPECT_DOUBLE_EQ(toDouble(t.value(row, "INDIRIMORANI1")), 10.0);
  EXPECT_DOUBLE_EQ(toDouble(t.value(row, "INDIRIMORANI2")), 0.0);
  EXPECT_EQ(toText(t.value(row, "INDIRIMYAZI")), "10");
  // ILKFIYAT is sent as a decimal amount. Multiplying it by 100 and rounding must give back the
  // kuruş stored before the repricing, so the first price is kept.
  EXPECT_EQ(std::llround(toDouble(t.value(row, "ILKFIYAT")) * 100), l.ilkFiyat);

  // The order's header follows its lines.
  EXPECT_EQ(scalar("SELECT NETTUTAR_KURUS FROM siparis WHERE IDNO = ?", l.idno),
            scalar("SELECT SUM(NETTUTAR_KURUS) FROM siparis_satir WHERE IDNO = ?", l.idno));
  // The order header is recomputed from its lines: its totals equal the sums over siparis_satir.
  EXPECT_EQ(scalar("SELECT TUTAR_KURUS FROM siparis WHERE IDNO = ?", l.idno),
            scalar("SELECT SUM(TUTAR_KURUS) FROM siparis_satir WHERE IDNO = ?", l.idno));
  // The grand total is exactly the net amount plus tax.
  EXPECT_EQ(scalar("SELECT GENELTOPLAM_KURUS - NETTUTAR_KURUS - VERGI_KURUS FROM siparis WHERE IDNO = ?", l.idno), 0);
}

}  // namespace
}  // namespace korvena::server::test
