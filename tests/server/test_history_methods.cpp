// Previous orders, statements, invoices, collections and the staff report
// tables: the columns the views read, the figures behind them, and access
// across customer accounts (also by guessed record numbers).
#include <functional>
#include <set>

#include "protocol/money.h"
#include "tests/server/history_fixture.h"

namespace korvena::server::test {
namespace {

struct Expected {
  const char* name;
  FieldType type;
};

// Every expected column is there with its type.
void expectColumns(const Table& t, std::initializer_list<Expected> columns, const std::string& what) {
  for (const Expected& c : columns) {
    // columnIndex answers a negative index for a missing name. ASSERT_GE returns from this
    // function at the first missing column, so the columns after it are not checked in that run.
    const int i = t.columnIndex(c.name);
    ASSERT_GE(i, 0) << what << ": no column " << c.name;
    EXPECT_EQ(t.column(i).type, c.type) << what << ": column " << c.name;
  }
}

// Each helper takes the lowest matching number, so a test always gets the same record from the
// same data. The record-number helpers feed both the dealer's own tests and the cross-account
// test.
class HistoryMethods : public HistoryFixture {
 protected:
  // An order, invoice or collection of `carino`: its number.
  std::int64_t orderOf(int carino) { return scalar("SELECT MIN(IDNO) FROM siparis WHERE CARINO = ?", carino); }
  // An invoice is addressed by its statement row: a cari_hareket row that also has a fatura row
  // with the same IDNO, so the invoice number and the statement row number are one value.
  std::int64_t invoiceOf(int carino) {
    return scalar("SELECT MIN(h.IDNO) FROM cari_hareket h JOIN fatura f ON f.IDNO = h.IDNO WHERE h.CARINO = ?",
                  carino);
  }
  // A collection is a statement row of kind 'Tahsilat'. Card collections are such rows too, so
  // this may return the same number as cardCollectionOf.
  std::int64_t collectionOf(int carino) {
    return scalar("SELECT MIN(IDNO) FROM cari_hareket WHERE TURADI = 'Tahsilat' AND CARINO = ?", carino);
  }
  // sanalpos_odeme rows share IDNO with their cari_hareket row; the later queries join the two on
  // IDNO, so this number also works as a statement row number.
  std::int64_t cardCollectionOf(int carino) {
    return scalar("SELECT MIN(IDNO) FROM sanalpos_odeme WHERE CARINO = ?", carino);
  }
  // An account other than the dealer's with an order, an invoice and a card collection.
  int otherAccount() {
    // Account 1 is the dealer's own, so the search starts above it. The account must have an
    // order, an invoice and a card payment, because the cross-account test needs one record of
    // each kind to address by number.
    return static_cast<int>(scalar(
        "SELECT MIN(c.CARINO) FROM cari c WHERE c.CARINO > ?"
        " AND EXISTS (SELECT 1 FROM siparis s WHERE s.CARINO = c.CARINO)"
        " AND EXISTS (SELECT 1 FROM fatura f JOIN cari_hareket h ON h.IDNO = f.IDNO WHERE h.CARINO = c.CARINO)"
        " AND EXISTS (SELECT 1 FROM sanalpos_odeme p WHERE p.CARINO = c.CARINO)",
        1));
  }
};

TEST_F(HistoryMethods, PreviousOrdersAndTheirLinesHaveTheColumnsOfTheirViews) {
  const Session s = dealer();
  const Table orders = table(call("OncekiSiparisler", {1}, s));
  ASSERT_GT(orders.rowCount(), 0);
  expectColumns(orders,
                {{"CARINO", FieldType::Integer}, {"IDNO", FieldType::Integer}, {"TARIH", FieldType::DateTime},
                 {"KUR", FieldType::Text}, {"KURTL", FieldType::Double}, {"VERENIDNO", FieldType::Integer},
                 {"KARGO", FieldType::Text}, {"TESLIM", FieldType::Text}, {"VEREN", FieldType::Text},
                 {"CARIKOD", FieldType::Text}, {"CARIADI", FieldType::Text}, {"VERGI", FieldType::Double},
                 {"NETTUTAR", FieldType::Double}, {"TUTAR", FieldType::Double}, {"DURUM", FieldType::Text},
                 {"KARGOADI", FieldType::Text}, {"VERENINNOTU", FieldType::Text}, {"ALANNOTU", FieldType::Text},
                 {"KARGOTAKIPNO", FieldType::Text}},
                "OncekiSiparisler");
  // Every row must belong to the account asked for. The grand total must be net plus tax within
  // half a kuruş (0.005), which allows for rounding in the stored doubles.
  for (int r = 0; r < orders.rowCount(); ++r) {
    EXPECT_EQ(toInt(orders.value(r, "CARINO")), 1);
    EXPECT_NEAR(toDouble(orders.value(r, "TUTAR")),
                toDouble(orders.value(r, "NETTUTAR")) + toDouble(orders.value(r, "VERGI")), 0.005);
  }

  // The first order's lines are fetched with both the account and the order number. Their net
  // amounts must add up to that order's header NETTUTAR.
  const std::int64_t idno = toInt(orders.value(0, "IDNO"));
  const Table lines = table(call("SiparisAyrintisi2", {1, idno}, s));
  ASSERT_GT(lines.rowCount(), 0);
  expectColumns(
      lines,
      {{"VERILISTARIHI", FieldType::Date}, {"BARKOD", FieldType::Text}, {"FINISHKOD", FieldType::Text},
       {"OEMNO", FieldType::Text}, {"STOKADI", FieldType::Text}, {"MIKTAR", FieldType::Double},
       {"BIRIMFIYAT", FieldType::Double}, {"TUTAR", FieldType::Double}, {"INDIRIMYAZI", FieldType::Text},
       {"NETBIRIMFIYAT", FieldType::Double}, {"KDV", FieldType::Double}, {"VERGITUTARI", FieldType::Double},
       {"NETTUTAR", FieldType::Double}, {"VEREN", FieldType::Text}, {"TESLIMEDILEN", FieldType::Double},
       {"KALAN", FieldType::Double}, {"SIPARISNO", FieldType::Integer}, {"TARIH", FieldType::DateTime},
       {"INDIRIMORANI1", FieldType::Double}, {"INDIRIMORANI4", FieldType::Double}, {"OEM1", FieldType::Text},
       {"OEM4", FieldType::Text}, {"DIGERADI", FieldType::Text}, {"DPKOD", FieldType::Text}, {"PKOD", FieldType::Text},
       {"KUR", FieldType::Text}, {"SAAT", FieldType::Text}, {"ACIKLAMA", FieldType::Text}, {"MARKA", FieldType::Text},
       {"MODEL", FieldType::Text}, {"ANAGRUP", FieldType::Text}, {"OZELKOD", FieldType::Text},
       {"SIRANO", FieldType::Integer}, {"CARINO", FieldType::Integer}, {"AKTAR", FieldType::Integer},
       {"STOKNO", FieldType::Integer}, {"INDIRIMTUTAR", FieldType::Double}, {"KURTL", FieldType::Double},
       {"VERENIDNO", FieldType::Integer}, {"TESLIMID", FieldType::Integer}, {"KARGOID", FieldType::Integer},
       {"IDNO", FieldType::Integer}, {"VERENSIRANO", FieldType::Integer}, {"CARIKOD", FieldType::Text},
       {"CARIADI", FieldType::Text}, {"STOK_STOKNO", FieldType::Integer}, {"URETICIKODU", FieldType::Text},
       {"TESLIM", FieldType::Text}, {"KARGO", FieldType::Text}},
      "SiparisAyrintisi2");
  double net = 0;
  for (int r = 0; r < lines.rowCount(); ++r) {
    EXPECT_EQ(toInt(lines.value(r, "IDNO")), idno);
    net += toDouble(lines.value(r, "NETTUTAR"));
  }
  EXPECT_NEAR(net, toDouble(orders.value(0, "NETTUTAR")), 0.005);
}

TEST_F(HistoryMethods, OrderFooterCarriesTheOrdersTexts) {
  const std::int64_t idno = orderOf(1);
  // Known texts are written straight into the order so the footer can be compared field by field:
  // ACIKLAMA comes back as SizinMesaj, ALANNOTU as BizimMesaj, SATICINOTU as SaticiNotu. The first
  // argument is 0 here, unlike the account number 1 in the other calls.
  db().exec("UPDATE siparis SET ACIKLAMA = 'Acil gönderim', ALANNOTU = 'Onaylandı', SATICINOTU = 'Vade kontrol',"
            " KARGOTAKIPNO = 'TR-1234' WHERE IDNO = " + std::to_string(idno));
  const CallResult r = call("SiparisAytintisiDip", {0, idno}, dealer());
  const auto dip = objectFromJson<baglantiu::TSiparisDipAyrinti>(r.result);
  EXPECT_EQ(dip.SizinMesaj(), "Acil gönderim");
  EXPECT_EQ(dip.BizimMesaj(), "Onaylandı");
  EXPECT_EQ(dip.SaticiNotu(), "Vade kontrol");
  EXPECT_EQ(dip.KargoTakipNo(), "TR-1234");
  // The state, delivery and carrier fields are not seeded above. They are only required to be
  // filled from the order's own data.
  EXPECT_FALSE(dip.Durumu().empty());
  EXPECT_FALSE(dip.TeslimCinsi().empty());
  EXPECT_FALSE(dip.KargoCinsi().empty());
  EXPECT_FALSE(dip.Kargo().empty());

  // An order number that does not exist answers JSON null rather than raising an error.
  EXPECT_TRUE(call("SiparisAytintisiDip", {0, 99999999}, dealer()).result.is_null());
}

TEST_F(HistoryMethods, StatementRunsInDateOrderWithItsBalance) {
  const Table t = table(call("CariEkstreVer", {1}, dealer()));
  // More than ten rows are needed so that the statement covers every movement kind checked below.
  ASSERT_GT(t.rowCount(), 10);
  expectColumns(t,
                {{"CARINO", FieldType::Integer}, {"TARIH", FieldType::Date}, {"TURADI", FieldType::Text},
                 {"EVRAK", FieldType::Text}, {"BORC", FieldType::Double}, {"ALACAK", FieldType::Double},
                 {"KUR", FieldType::Text}, {"BAKIYE", FieldType::Double}, {"D", FieldType::Text},
                 {"IDNO", FieldType::Integer}, {"ACIKLAMA", FieldType::Text}},
                "CariEkstreVer");
  // previousDay starts far below any date, so the first row always passes the ordering check.
  double balance = 0, previousDay = -1e9;
  std::set<std::string> kinds;
  for (int r = 0; r < t.rowCount(); ++r) {
    // The running balance is debit minus credit, taken row by row in the order the statement
    // returns them. Each row's BAKIYE must equal the total so far.
    balance += toDouble(t.value(r, "BORC")) - toDouble(t.value(r, "ALACAK"));
    EXPECT_NEAR(toDouble(t.value(r, "BAKIYE")), balance, 0.005);
    // D marks the side of the balance. For example, 12.50 gives "B", -3.00 gives "A", and anything
    // within 0.004 of zero (such as 0.003) gives a single space.
    EXPECT_EQ(toText(t.value(r, "D")), balance > 0.004 ? "B" : balance < -0.004 ? "A" : " ");
    // TARIH is read as a day number, so dates must never decrease from row to row; equal days are
    // allowed.
    EXPECT_GE(toDouble(t.value(r, "TARIH")), previousDay);
    previousDay = toDouble(t.value(r, "TARIH"));
    kinds.insert(toText(t.value(r, "TURADI")));
  }
  // The demo dealer's statement shows every kind the detail dispatch knows.
  for (const char* kind : {"Devir", "Satış Faturası", "Satış İade Faturası", "Tahsilat", "Tediye"}) {
    EXPECT_TRUE(kinds.count(kind)) << kind;
  }
  // The account's stored totals agree with the statement.
  const std::int64_t stored = scalar("SELECT TLBORC_KURUS - TLALACAK_KURUS FROM cari WHERE CARINO = ?", 1);
  EXPECT_NEAR(static_cast<double>(stored) / 100.0, balance, 0.005);
  const std::string state = call("CariDurumVer", {1}, dealer()).result.get<std::string>();
  // The state text must name the side: "Borçlu" for a positive stored balance, "Alacaklı" for a
  // negative one, "0,00" when it is zero.
  EXPECT_NE(state.find(stored > 0 ? "Borçlu" : stored < 0 ? "Alacaklı" : "0,00"), std::string::npos) << state;
}

TEST_F(HistoryMethods, InvoiceLinesAndTotalsMatchTheStatementRow) {
  const std::int64_t idno = invoiceOf(1);
  const Table lines = table(call("FaturaGetir", {1, idno}, dealer()));
  ASSERT_GT(lines.rowCount(), 0);
  expectColumns(
      lines,
      {{"OEMNO", FieldType::Text}, {"STOKADI", FieldType::Text}, {"FINISHKOD", FieldType::Text},
       {"MARKA", FieldType::Text}, {"MODEL", FieldType::Text}, {"ANAGRUP", FieldType::Text}, {"BIRIM", FieldType::Text},
       {"STOKHAR_MIKTAR", FieldType::Double}, {"STOKHAR_TLBIRIMFIYATI", FieldType::Double},
       {"STOKHAR_TLTUTAR", FieldType::Double}, {"STOKHAR_INDIRIM1", FieldType::Double},
       {"STOKHAR_INDIRIM2", FieldType::Double}, {"KDV", FieldType::Double},
       {"STOKHAR_TOPLAMINDIRIM", FieldType::Double}, {"STOKHAR_TOPLAMMASRAF", FieldType::Double},
       {"STOKHAR_NETTLBIRIMFIYATI", FieldType::Double}, {"STOKHAR_NETTLTUTAR", FieldType::Double},
       {"OZELKOD", FieldType::Text}, {"BARKOD", FieldType::Text}, {"STOKHAR_HAREKETTARIHI", FieldType::Date},
       {"STOKHAR_HAREKETTIPI2", FieldType::Text}, {"EVRAKNO", FieldType::Text}, {"STOKHAR_TLVERGI", FieldType::Double},
       {"IRSALIYEEVRAKNO", FieldType::Text}, {"STOKHAR_IRSTARIHI", FieldType::Date},
       {"SATIRACIKLMASI", FieldType::Text}, {"STOKHAR_SAAT", FieldType::Text}, {"STOKHAR_VADE", FieldType::Integer},
       {"SIPARISEVRAKNO", FieldType::Text}, {"SIPARISTARIHI", FieldType::Date}, {"IRSALIYETIP2", FieldType::Text},
       {"STOKHAR_INDIRIM8", FieldType::Double}, {"STOKHAR_DOVIZTUTAR", FieldType::Double},
       {"STOKHAR_PARTI", FieldType::Text}, {"STOKHAR_KURTL", FieldType::Double}, {"SIPARISTIPI", FieldType::Text},
       {"STOKCARIKOD", FieldType::Text}, {"SUBE_NO", FieldType::Integer}, {"STOKHAR_CARINO", FieldType::Integer},
       {"KUR_KURSIMGE", FieldType::Text}, {"SATICIADI", FieldType::Text}, {"ENADI", FieldType::Text},
       {"BELGENO", FieldType::Text}, {"IDNO", FieldType::Integer}},
      "FaturaGetir");
  // The header fields repeated on each line are checked on the first line only.
  EXPECT_FALSE(toText(lines.value(0, "EVRAKNO")).empty());
  EXPECT_FALSE(toText(lines.value(0, "SATICIADI")).empty());

  // The totals are keyed by the invoice number alone and come as exactly one row.
  const Table alt = table(call("FaturaAltGetir", {idno}, dealer()));
  ASSERT_EQ(alt.rowCount(), 1);
  expectColumns(alt,
                {{"TOPLAM", FieldType::Double}, {"TOPLAMINDIRIM", FieldType::Double}, {"MATRAH", FieldType::Double},
                 {"KDVTUTAR", FieldType::Double}, {"KDVDAHIL", FieldType::Double}},
                "FaturaAltGetir");
  double tutar = 0, net = 0;
  for (int r = 0; r < lines.rowCount(); ++r) {
    tutar += toDouble(lines.value(r, "STOKHAR_TLTUTAR"));
    net += toDouble(lines.value(r, "STOKHAR_NETTLTUTAR"));
  }
  // TOPLAM is the sum of the lines' gross amounts and MATRAH the sum of their net amounts.
  // Discount explains the gap between the two, and VAT is added on top of MATRAH.
  EXPECT_NEAR(toDouble(alt.value(0, "TOPLAM")), tutar, 0.005);
  EXPECT_NEAR(toDouble(alt.value(0, "MATRAH")), net, 0.005);
  EXPECT_NEAR(toDouble(alt.value(0, "TOPLAM")) - toDouble(alt.value(0, "TOPLAMINDIRIM")),
              toDouble(alt.value(0, "MATRAH")), 0.005);
  EXPECT_NEAR(toDouble(alt.value(0, "KDVDAHIL")),
              toDouble(alt.value(0, "MATRAH")) + toDouble(alt.value(0, "KDVTUTAR")), 0.005);
  // The VAT-inclusive total, rounded to kuruş, must equal the debit stored on the invoice's
  // statement row; for example 1180.00 becomes 118000.
  EXPECT_EQ(static_cast<std::int64_t>(std::llround(toDouble(alt.value(0, "KDVDAHIL")) * 100)),
            scalar("SELECT BORC_KURUS FROM cari_hareket WHERE IDNO = ?", idno));

  // A statement row that is not an invoice has no lines and no totals.
  EXPECT_EQ(table(call("FaturaGetir", {1, collectionOf(1)}, dealer())).rowCount(), 0);
  EXPECT_EQ(table(call("FaturaAltGetir", {collectionOf(1)}, dealer())).rowCount(), 0);
}

TEST_F(HistoryMethods, CollectionRowsAndTheirVirtualPosNumber) {
  const std::int64_t card = cardCollectionOf(1);
  ASSERT_GT(card, 0);
  // Both a card collection and the account's first collection are checked; these may be the same
  // row.
  for (std::int64_t idno : {card, collectionOf(1)}) {
    const Table t = table(call("Tahsilat", {idno}, dealer()));
    ASSERT_GT(t.rowCount(), 0);
    expectColumns(t,
                  {{"Tarih", FieldType::Date}, {"Türü", FieldType::Text}, {"Cins", FieldType::Text},
                   {"Vade", FieldType::Date}, {"Tutar", FieldType::Double}, {"Açıklama", FieldType::Text},
                   {"EvrakNo", FieldType::Text}, {"Ref", FieldType::Text}, {"Saat", FieldType::Text},
                   {"Kur", FieldType::Text}, {"KurTL", FieldType::Double}, {"Döviz Tutar", FieldType::Double}},
                  "Tahsilat");
    double sum = 0;
    for (int r = 0; r < t.rowCount(); ++r) sum += toDouble(t.value(r, "Tutar"));
    // The rows of a collection split one statement credit. Their amounts, summed and rounded to
    // kuruş, must equal that row's ALACAK_KURUS.
    EXPECT_EQ(std::llround(sum * 100), scalar("SELECT ALACAK_KURUS FROM cari_hareket WHERE IDNO = ?", idno));
  }
  // For a card collection the call returns the payment's SIRANO from sanalpos_odeme.
  const int sirano = call("SanalposSiranoVer", {card}, dealer()).result.get<int>();
  EXPECT_EQ(sirano, scalar("SELECT SIRANO FROM sanalpos_odeme WHERE IDNO = ?", card));
  const std::int64_t cash =
      scalar("SELECT MIN(h.IDNO) FROM cari_hareket h WHERE h.CARINO = ? AND h.TURADI = 'Tahsilat'"
             " AND NOT EXISTS (SELECT 1 FROM sanalpos_odeme p WHERE p.IDNO = h.IDNO)",
             1);
  // A collection with no card payment row answers 0 rather than an error.
  EXPECT_EQ(call("SanalposSiranoVer", {cash}, dealer()).result.get<int>(), 0);
}

TEST_F(HistoryMethods, AllOrdersOfOneStockOrEveryStock) {
  const Session s = dealer();
  // A stock number of 0 asks for every stock. The first row's stock is then used to check the
  // filtered form.
  const Table all = table(call("TumSiparislerVer", {1, 0}, s));
  ASSERT_GT(all.rowCount(), 1);
  const std::int64_t stock = toInt(all.value(0, "STOK_STOKNO"));
  const Table one = table(call("TumSiparislerVer", {1, stock}, s));
  ASSERT_GT(one.rowCount(), 0);
  // The filtered call must return one row per order line of account 1 for that stock, and nothing
  // else.
  EXPECT_EQ(one.rowCount(), scalar("SELECT COUNT(*) FROM siparis_satir WHERE CARINO = 1 AND STOKNO = ?", stock));
  for (int r = 0; r < one.rowCount(); ++r) EXPECT_EQ(toInt(one.value(r, "STOK_STOKNO")), stock);
  EXPECT_EQ(all.rowCount(), scalar("SELECT COUNT(*) FROM siparis_satir WHERE CARINO = ?", 1));
  // Stock figures are for staff only, as in the stock lists.
  for (int r = 0; r < all.rowCount(); ++r) EXPECT_EQ(toDouble(all.value(r, "ELDEKI")), 0.0);
  const Table forStaff = table(call("TumSiparislerVer", {1, 0}, staff()));
  double eldeki = 0;
  for (int r = 0; r < forStaff.rowCount(); ++r) eldeki += toDouble(forStaff.value(r, "ELDEKI"));
  EXPECT_GT(eldeki, 0);
}

// Every method keyed by an account refuses a dealer another account's data, and
// one keyed by a record number answers another account's record as a missing
// one; staff may read any.
TEST_F(HistoryMethods, ADealerCannotReadAnotherAccountNotEvenByGuessedNumbers) {
  const int other = otherAccount();
  ASSERT_GT(other, 1);
  const std::int64_t order = orderOf(other), invoice = invoiceOf(other), collection = collectionOf(other);
  const std::int64_t card = cardCollectionOf(other);
  // The receipt number used by SAnalPosPdfVer is the card payment's SIRANO, not its IDNO.
  const std::int64_t receipt = scalar("SELECT SIRANO FROM sanalpos_odeme WHERE IDNO = ?", card);
  ASSERT_GT(order, 0);
  ASSERT_GT(invoice, 0);
  ASSERT_GT(collection, 0);
  ASSERT_GT(receipt, 0);

  // A Case holds a method name with the JSON arguments it is called with.
  struct Case {
    const char* method;
    std::vector<json> in;
  };
  const std::vector<Case> cases = {
      {"OncekiSiparisler", {other}},
      {"SiparisAyrintisi2", {other, order}},
      {"TumSiparislerVer", {other, 0}},
      {"BakiyelerVer2", {other}},
      {"CariEkstreVer", {other}},
      {"CariDurumVer", {other}},
      {"FaturaGetir", {other, invoice}},
  };
  const Session d = dealer();
  const Session s = staff();
  for (const Case& c : cases) {
    // statusOf gives the status of the error a call raises, and 0 when the call returns normally
    // (as the final checks rely on). Every account-keyed method must refuse the dealer with 403.
    EXPECT_EQ(statusOf([&] { call(c.method, c.in, d); }), 403) << c.method << " " << json(c.in).dump();
  }
  // Another account's record addressed by its number answers exactly as a
  // missing number does: nothing of it, and not whether it exists.
  constexpr std::int64_t kMissing = 2000000000;
  const std::vector<std::pair<Case, Case>> byNumber = {
      {{"SiparisAyrintisi2", {1, order}}, {"SiparisAyrintisi2", {1, kMissing}}},
      {{"SiparisAytintisiDip", {0, order}}, {"SiparisAytintisiDip", {0, kMissing}}},
      {{"FaturaGetir", {1, invoice}}, {"FaturaGetir", {1, kMissing}}},
      {{"FaturaAltGetir", {invoice}}, {"FaturaAltGetir", {kMissing}}},
      {{"Tahsilat", {collection}}, {"Tahsilat", {kMissing}}},
      {{"SanalposSiranoVer", {card}}, {"SanalposSiranoVer", {kMissing}}},
      {{"SAnalPosPdfVer", {receipt}}, {"SAnalPosPdfVer", {kMissing}}},
  };
  // Everything a dealer can observe is flattened into one string: status, result, result text, out
  // values and stream size. An error becomes its status and message. Any difference, even a stream
  // length, then shows a foreign record as different from a missing one.
  const auto answer = [&](const Case& c) -> std::string {
    try {
      const CallResult r = call(c.method, c.in, d);
      return "200 " + r.result.dump() + r.resultText + json(r.outs).dump() +
             (r.stream ? " stream " + std::to_string(r.stream->size) : "");
    } catch (const MethodError& e) {
      return std::to_string(e.status) + " " + e.what();
    }
  };
  for (const auto& [theirs, missing] : byNumber) {
    const std::string expected = answer(missing);
    EXPECT_EQ(answer(theirs), expected) << theirs.method << " " << json(theirs.in).dump();
    // The missing-number answer must not contain "403". Otherwise a refusal would itself tell the
    // dealer that the number exists.
    EXPECT_EQ(expected.find("403"), std::string::npos) << expected;
  }
  // Staff read them (the two calls mixing account 1 with account 2's numbers answer empty).
  EXPECT_GT(table(call("SiparisAyrintisi2", {other, order}, s)).rowCount(), 0);
  // Staff asking with account 1 and the other account's order get no lines. The lines are matched
  // on both account and order, not on the order number alone.
  EXPECT_EQ(table(call("SiparisAyrintisi2", {1, order}, s)).rowCount(), 0);
  EXPECT_GT(table(call("FaturaGetir", {other, invoice}, s)).rowCount(), 0);
  EXPECT_EQ(table(call("FaturaAltGetir", {invoice}, s)).rowCount(), 1);
  EXPECT_GT(table(call("Tahsilat", {collection}, s)).rowCount(), 0);
  // The receipt PDF comes back as a stream, so its size shows that staff got the document.
  EXPECT_GT(call("SAnalPosPdfVer", {receipt}, s).stream->size, 0);
  // The other dealer (account 2) reads its own.
  EXPECT_EQ(statusOf([&] { call("CariEkstreVer", {2}, otherDealer()); }), 0);
  EXPECT_EQ(statusOf([&] { call("CariEkstreVer", {1}, otherDealer()); }), 403);
}

TEST_F(HistoryMethods, StaffReportTablesCoverTheDateRange) {
  const Session s = staff();
  // The range is given as day numbers and includes the whole end day. That is why the SQL counts
  // below stop before the following day, and each row's TARIH must stay below to + 1.
  const double from = encodeDate(2026, 9, 1), to = encodeDate(2026, 12, 1);
  const Table orders = table(call("RaporAlinanSiparisler", {record(0), from, to}, s));
  ASSERT_GT(orders.rowCount(), 0);
  // The report's IDNO is expected as a Double here, unlike the Integer IDNO of the dealer's order
  // list.
  expectColumns(orders,
                {{"SATICIADI", FieldType::Text}, {"IDNO", FieldType::Double}, {"CARINO", FieldType::Integer},
                 {"TARIH", FieldType::Date}, {"KUR", FieldType::Text}, {"KURTL", FieldType::Double},
                 {"VERENIDNO", FieldType::Integer}, {"KARGO", FieldType::Text}, {"TESLIM", FieldType::Text},
                 {"VEREN", FieldType::Text}, {"CARIKOD", FieldType::Text}, {"CARIADI", FieldType::Text},
                 {"DURUM", FieldType::Text}, {"KARGOADI", FieldType::Text}, {"VERGI", FieldType::Double},
                 {"NETTUTAR", FieldType::Double}, {"TUTAR", FieldType::Double}},
                "RaporAlinanSiparisler");
  EXPECT_EQ(orders.rowCount(),
            scalar("SELECT COUNT(*) FROM siparis WHERE TARIH >= '2026-09-01' AND TARIH < '2026-12-02'"));
  for (int r = 0; r < orders.rowCount(); ++r) {
    EXPECT_GE(toDouble(orders.value(r, "TARIH")), from);
    EXPECT_LT(toDouble(orders.value(r, "TARIH")), to + 1);
  }
  // A range given backwards is the same range.
  EXPECT_EQ(table(call("RaporAlinanSiparisler", {record(0), to, from}, s)).rowCount(), orders.rowCount());

  const Table stocks = table(call("RaporEnCokSatilanStoklar", {record(0), from, to}, s));
  ASSERT_GT(stocks.rowCount(), 0);
  expectColumns(stocks,
                {{"BARKOD", FieldType::Text}, {"KOD", FieldType::Text}, {"ADI", FieldType::Text},
                 {"DEPARTMAN", FieldType::Text}, {"MIKTAR", FieldType::Double}, {"NETTUTAR", FieldType::Double},
                 {"TLVERGI", FieldType::Double}, {"TUTAR", FieldType::Double}},
                "RaporEnCokSatilanStoklar");
  double netOrders = 0, netStocks = 0;
  for (int r = 0; r < orders.rowCount(); ++r) netOrders += toDouble(orders.value(r, "NETTUTAR"));
  for (int r = 0; r < stocks.rowCount(); ++r) {
    netStocks += toDouble(stocks.value(r, "NETTUTAR"));
    // Best sellers come in order of quantity, from most to least; equal quantities may sit side by
    // side.
    if (r > 0) {
      EXPECT_LE(toDouble(stocks.value(r, "MIKTAR")), toDouble(stocks.value(r - 1, "MIKTAR")));
    }
  }
  // Both reports cover the same order lines, so their net totals must agree within one kuruş when
  // summed as doubles.
  EXPECT_NEAR(netOrders, netStocks, 0.01);
  // The two reports over the same days total the same, to the kuruş: net, VAT
  // and the VAT-inclusive amount (the orders' stored grand totals).
  const auto kurusSum = [](const Table& t, const char* column) {
    std::int64_t sum = 0;
    for (int r = 0; r < t.rowCount(); ++r) sum += toKurus(toDouble(t.value(r, column)));
    return sum;
  };
  EXPECT_EQ(kurusSum(orders, "NETTUTAR"), kurusSum(stocks, "NETTUTAR"));
  EXPECT_EQ(kurusSum(orders, "VERGI"), kurusSum(stocks, "TLVERGI"));
  EXPECT_EQ(kurusSum(orders, "TUTAR"), kurusSum(stocks, "TUTAR"));
  // The orders' VAT-inclusive totals must also match the grand totals stored on the orders for the
  // same days.
  EXPECT_EQ(kurusSum(orders, "TUTAR"),
            scalar("SELECT SUM(GENELTOPLAM_KURUS) FROM siparis WHERE TARIH >= '2026-09-01' AND TARIH < '2026-12-02'"));
  // Every best-seller row must be exactly net plus VAT in kuruş, with no rounding gap per row.
  for (int r = 0; r < stocks.rowCount(); ++r) {
    EXPECT_EQ(toKurus(toDouble(stocks.value(r, "TUTAR"))),
              toKurus(toDouble(stocks.value(r, "NETTUTAR"))) + toKurus(toDouble(stocks.value(r, "TLVERGI"))));
  }

  // Both reports are for staff only, so a dealer is refused.
  EXPECT_EQ(statusOf([&] { call("RaporAlinanSiparisler", {record(1), from, to}, dealer()); }), 403);
  EXPECT_EQ(statusOf([&] { call("RaporEnCokSatilanStoklar", {record(1), from, to}, dealer()); }), 403);
  // A start date far outside any valid range is rejected as a bad request (400) rather than
  // answering an empty table.
  EXPECT_EQ(statusOf([&] { call("RaporAlinanSiparisler", {record(0), 1e12, to}, s); }), 400);
}

}  // namespace
}  // namespace korvena::server::test
