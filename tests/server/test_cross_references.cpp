// Cross-reference numbers and successors: the search finds an item by each kind
// of its other numbers and says which one matched, lists a replaced item's
// successor first, the quick order offers the successor of an old code, the
// detail lists the numbers by kind, and the import keeps them (refusing a
// successor loop row by row).
#include <functional>
#include <optional>
#include <set>

#include "orderserver/integration/integration.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/search/stock_search.h"
#include "tests/server/catalogue_fixture.h"
#include "tests/server/method_status.h"

namespace korvena::server::test {
namespace {

namespace ig = integration;

class CrossReferenceTest : public CatalogueFixture {
 protected:
  // Calls StokAraGetir with the text and record(1) under the cached dealer session and turns the
  // reply into a Table. The ESLESENNO and YERINEGECEN columns read by the tests come from this
  // reply, not from the search objects.
  Table search(const std::string& text) {
    return table(call("StokAraGetir", {json(text), record(1)}, &session()));
  }
  // Creates the dealer session on first use and keeps it in dealer_, so every call in one test
  // runs under the same session. The returned reference stays valid for the fixture's lifetime.
  const Session& session() {
    if (!dealer_) dealer_ = dealer();
    return *dealer_;
  }
  // Collects STOK_STOKNO row by row in reply order, so callers can check both ranking and
  // duplicates.
  static std::vector<int> itemsOf(const Table& t) {
    std::vector<int> out;
    for (int r = 0; r < t.rowCount(); ++r) out.push_back(static_cast<int>(toInt(t.value(r, "STOK_STOKNO"))));
    return out;
  }
  // Returns "(yok)" when the item has no row at all and "" when the row exists with an empty
  // column. The successor cases rely on this to tell an item that is not listed from one listed
  // without a note.
  static std::string noteOf(const Table& t, int stokNo, const char* column) {
    const int r = rowOf(t, "STOK_STOKNO", stokNo);
    return r < 0 ? std::string("(yok)") : toText(t.value(r, column));
  }
  // Writes YERINEKOD straight into stok, bypassing the import's checks. This lets tests build
  // chains, including ones to unknown or inactive codes, that applyBatch would refuse.
  void setSuccessor(int stokNo, const std::string& kod) {
    Statement st = db().prepare("UPDATE stok SET YERINEKOD = ?1 WHERE STOKNO = ?2");
    st.bind(1, kod).bind(2, stokNo);
    st.run();
  }
  // Binds key as ?1, so the SQL may use ?1 only for the key. Returns the first column of the first
  // row, or "(yok)" when no row matches.
  std::string text(const std::string& sql, const std::string& key) {
    Statement st = db().prepare(sql);
    st.bind(1, key);
    return st.step() ? st.getText(0) : std::string("(yok)");
  }
  // Ordering by kind then number makes the string deterministic, for example "ESKI:XR-0;OEM:1K0
  // 999 001;RAKIP:ZZB 4411;". It is empty both for an item without numbers and for an unknown
  // code.
  std::string crossRefsOf(const std::string& kod) {
    Statement st = db().prepare(
        "SELECT c.TUR, c.NO FROM stok_capraz c JOIN stok s ON s.STOKNO = c.STOKNO WHERE s.KOD = ?1"
        " ORDER BY c.TUR, c.NO");
    st.bind(1, kod);
    std::string out;
    while (st.step()) out += st.getText(0) + ":" + st.getText(1) + ";";
    return out;
  }

 private:
  // Empty until session() is first called.
  std::optional<Session> dealer_;
};

// The demo's fixed items carry one number of each kind between them.
TEST_F(CrossReferenceTest, SearchFindsAnItemByEachKindAndSaysWhichNumberMatched) {
  struct Case {
    std::string query;
    int item;
    std::string note;  // ESLESENNO of the item's row
  };
  const std::vector<Case> cases = {
      {"15208-BN30A", 1, "OEM No: 15208-BN30A"},
      {"15208 bn30a", 1, "OEM No: 15208-BN30A"},           // typed otherwise, normalised the same way
      {"W 67/1", 1, "Muadil No: MANN W 67/1"},              // a competitor's number
      {"GDB1550", 3, "Muadil No: TRW GDB1550"},
      {"KRV-E-100004", 4, "Eski Kod: KRV-E-100004"},        // an old code
      {"4011558000028", 2, "Barkod: 4011558000028"},        // another barcode
      {"0 986 452 041", 1, ""},                             // its own code: no note
      {"YAG FILTRESI", 1, ""},                              // a name search looks at no number
  };
  // Both search implementations run the same query and must return identical item lists, so a
  // change to one has to be mirrored in the other.
  search::SqlStockSearch sql(db());
  search::IndexedStockSearch index(db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::vector<int> bySql = sql.find(c.query, 1000), byIndex = index.find(c.query, 1000);
    EXPECT_EQ(byIndex, bySql);
    // Only membership is checked here; the item need not come first.
    EXPECT_NE(std::find(byIndex.begin(), byIndex.end(), c.item), byIndex.end());
    const Table t = search(c.query);
    EXPECT_EQ(noteOf(t, c.item, "ESLESENNO"), c.note);
    // No successor is set in this test, so no row may carry a successor note.
    EXPECT_EQ(noteOf(t, c.item, "YERINEGECEN"), "");
  }
  // The quick order matches a whole cross-reference number as it matches a code.
  const Table q = table(call("HizliSiparisEslestir", {record(1), json(1), json("TRW-GDB 1550")}, &session()));
  // The query differs from item 3's stored RAKIP number "TRW GDB1550" in its spacing and hyphen,
  // yet it still yields exactly one row.
  ASSERT_EQ(q.rowCount(), 1);
  EXPECT_EQ(toInt(q.value(0, "STOK_STOKNO")), 3);
}

// The index object exists before the rows change, so these checks show that plain SQL edits to
// stok_capraz reach it without any rebuild call.
TEST_F(CrossReferenceTest, EditsOfTheNumbersAreSearchedAtOnce) {
  search::SqlStockSearch sql(db());
  search::IndexedStockSearch index(db());
  // Precondition: the number must not match anything before it is inserted.
  ASSERT_TRUE(index.find("QXW-77120", 10).empty());
  db().exec("INSERT INTO stok_capraz (STOKNO, TUR, NO) VALUES (5, 'RAKIP', 'QXW-77120')");
  EXPECT_EQ(index.find("QXW 77120", 10), std::vector<int>{5});
  EXPECT_EQ(sql.find("QXW 77120", 10), std::vector<int>{5});
  // Moving the row to item 2 must move the hit too; the old owner, item 5, must no longer be
  // found.
  db().exec("UPDATE stok_capraz SET STOKNO = 2 WHERE NO = 'QXW-77120'");
  EXPECT_EQ(index.find("QXW77120", 10), std::vector<int>{2});
  // findCodes takes several codes and returns one result list per code, in the same order.
  EXPECT_EQ(index.findCodes({"qxw 77120"}, 10), std::vector<std::vector<int>>{{2}});
  db().exec("DELETE FROM stok_capraz WHERE NO = 'QXW-77120'");
  EXPECT_TRUE(index.find("QXW77120", 10).empty());
  EXPECT_TRUE(sql.find("QXW77120", 10).empty());
}

// With a successor set, a YERINE row is expected last. The expected order OEM, RAKIP, ESKI, YERINE
// is not alphabetical, unlike crossRefsOf's order.
TEST_F(CrossReferenceTest, TheDetailListsTheNumbersByKind) {
  setSuccessor(1, "KRV100005");
  const Table t = table(call("CaprazNoVer", {json(1)}, &session()));
  std::vector<std::string> rows;
  for (int r = 0; r < t.rowCount(); ++r)
    rows.push_back(toText(t.value(r, "TUR")) + "|" + toText(t.value(r, "TURADI")) + "|" + toText(t.value(r, "NO")));
  EXPECT_EQ(rows, (std::vector<std::string>{"OEM|OEM No|15208-BN30A", "RAKIP|Muadil No|MANN W 67/1",
                                            "ESKI|Eski Kod|KRV-E-100001", "YERINE|Yerine Geçen|KRV100005"}));
}

TEST_F(CrossReferenceTest, DetailOfAnUnknownOrInactiveItemIsRefused) {
  // 7 stands for an inactive item and 999999 for a number no item has; both must give status 404.
  for (int stokNo : {7, 999999}) {
    SCOPED_TRACE(stokNo);
    EXPECT_EQ(statusOf([&] { call("CaprazNoVer", {json(stokNo)}, &session()); }), 404);
  }
}

// Item 3 is replaced by item 4, which is replaced by item 5: the chain's end
// comes first and the old item is marked; an inactive link is passed over.
TEST_F(CrossReferenceTest, ASearchForAReplacedItemListsItsSuccessorFirst) {
  // first is a prefix of the reply, and replaced is the item whose YERINEGECEN note is checked. A
  // note of "(yok)" means the item must not appear at all.
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string query;
    std::vector<int> first;  // the answer's first items
    int replaced;
    std::string note;
  };
  // In the inactive-end case the chain is 3→4→7 with item 7 inactive, so it stops at 4. The reply
  // then starts 4, 3 and the note names KRV100004.
  const std::vector<Case> cases = {
      {"one step", [&] { setSuccessor(3, "KRV100005"); }, "301 473", {5, 3}, 3, "Yerine: KRV100005"},
      {"a chain to its end", [&] { setSuccessor(3, "KRV100004"), setSuccessor(4, "KRV100005"); }, "301473",
       {5, 3}, 3, "Yerine: KRV100005"},
      {"an inactive end", [&] { setSuccessor(3, "KRV100004"), setSuccessor(4, "KRV100007"); }, "301473", {4, 3},
       3, "Yerine: KRV100004"},
      {"an unknown successor", [&] { setSuccessor(3, "YOK-BOYLE"); }, "301473", {3}, 3, ""},
      // Out of sale, the old item is only found through its successor, and by its own codes.
      {"an old item out of sale, by a code field",
       [&] { setSuccessor(3, "KRV100005"), db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO = 3"); }, "301 473",
       {5, 3}, 3, "Yerine: KRV100005"},
      {"an old item out of sale, by its stock code",
       [&] { setSuccessor(3, "KRV100004"), db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO = 3"); }, "krv-100003",
       {4, 3}, 3, "Yerine: KRV100004"},
      {"an old item out of sale without a successor", [&] { db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO = 3"); },
       "301473", {}, 3, "(yok)"},
      {"an old item out of sale whose successor is out of sale too",
       [&] { setSuccessor(3, "KRV100007"), db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO = 3"); }, "301473", {},
       3, "(yok)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one database, so every successor is cleared and item 3 reactivated first;
    // otherwise one case's chain or deactivation would leak into the next.
    db().exec("UPDATE stok SET YERINEKOD = ''");
    db().exec("UPDATE stok SET AKTIF = 1 WHERE STOKNO = 3");
    c.setUp();
    const Table t = search(c.query);
    const std::vector<int> items = itemsOf(t);
    // Guards the prefix comparison on the next line, which would read past the end of items if the
    // reply were shorter.
    ASSERT_GE(items.size(), c.first.size());
    EXPECT_EQ(std::vector<int>(items.begin(), items.begin() + static_cast<long>(c.first.size())), c.first);
    // A successor that also matches the query directly must still be listed only once.
    EXPECT_EQ(std::set<int>(items.begin(), items.end()).size(), items.size());  // each item once
    EXPECT_EQ(noteOf(t, c.replaced, "YERINEGECEN"), c.note);
  }
}

TEST_F(CrossReferenceTest, TheQuickOrderOffersTheSuccessorOfAnOldCode) {
  setSuccessor(3, "KRV100004");
  setSuccessor(4, "KRV100005");
  // Each newline-separated input line gives one reply row, in order. Line one is item 3's number
  // and follows the chain 3→4→5 to its end; line two is item 5's own code.
  const Table t = table(call("HizliSiparisEslestir", {record(1), json(1), json("301 473\nK015603XS")}, &session()));
  ASSERT_EQ(t.rowCount(), 2);
  EXPECT_EQ(toInt(t.value(0, "STOK_STOKNO")), 5);
  EXPECT_EQ(toInt(t.value(0, "SONUC")), 1);
  // The note names the old code and the chain's end, KRV100005, not the first successor KRV100004.
  EXPECT_EQ(toText(t.value(0, "YERINEGECEN")), "KRV100003 yerine KRV100005");
  // The successor asked for by its own code: nothing to say.
  EXPECT_EQ(toInt(t.value(1, "STOK_STOKNO")), 5);
  EXPECT_EQ(toText(t.value(1, "YERINEGECEN")), "");
}

TEST_F(CrossReferenceTest, TheImportKeepsTheNumbersAndTheSuccessor) {
  // The kinds are written in mixed case, with spaces around entries and a dotted İ in ESKİ. They
  // are stored as OEM, RAKIP and ESKI, and each number keeps its inner spaces.
  std::vector<ig::Record> rows{
      {{"KOD", "XR-1"}, {"ADI", "XR BİR"}, {"LISTEFIYAT", "10"}, {"CAPRAZ", "oem: 1K0 999 001 ; Rakip:ZZB 4411;ESKİ:XR-0"}},
      {{"KOD", "XR-2"}, {"ADI", "XR İKİ"}, {"LISTEFIYAT", "10"}, {"YERINEKOD", "XR-1"}}};
  ig::BatchResult r = ig::applyBatch(db(), ig::Kind::Stock, rows, {});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(crossRefsOf("XR-1"), "ESKI:XR-0;OEM:1K0 999 001;RAKIP:ZZB 4411;");
  search::IndexedStockSearch index(db());
  // Each stored number finds exactly one item, even when spelled with different spacing.
  for (const char* q : {"1K0999001", "ZZB 4411", "XR-0"}) EXPECT_EQ(index.find(q, 10).size(), 1u) << q;
  // The same list again changes nothing; another list replaces it; an empty one removes it.
  r = ig::applyBatch(db(), ig::Kind::Stock, {rows[0]}, {});
  EXPECT_EQ(r.counts.unchanged, 1);
  rows[0]["CAPRAZ"] = "BARKOD:8680000000011";
  r = ig::applyBatch(db(), ig::Kind::Stock, {rows[0]}, {});
  EXPECT_EQ(r.counts.changed, 1);
  EXPECT_EQ(crossRefsOf("XR-1"), "BARKOD:8680000000011;");
  // The replaced numbers leave the index as well as the table.
  EXPECT_TRUE(index.find("ZZB4411", 10).empty());
  rows[0]["CAPRAZ"] = "";
  ig::applyBatch(db(), ig::Kind::Stock, {rows[0]}, {});
  EXPECT_EQ(crossRefsOf("XR-1"), "");
  // Editing XR-1's list leaves XR-2's successor, which was set in the first batch, untouched.
  EXPECT_EQ(text("SELECT YERINEKOD FROM stok WHERE KOD = ?1", "XR-2"), "XR-1");
}

TEST_F(CrossReferenceTest, TheImportRefusesASuccessorLoopRowByRow) {
  // Stores LP-2 → LP-1 as the chain every loop case closes against.
  ig::applyBatch(db(), ig::Kind::Stock,
                 {{{"KOD", "LP-1"}, {"ADI", "A"}, {"LISTEFIYAT", "1"}},
                  {{"KOD", "LP-2"}, {"ADI", "B"}, {"LISTEFIYAT", "1"}, {"YERINEKOD", "LP-1"}}},
                 {});
  struct Case {
    const char* what;
    std::vector<ig::Record> rows;
    // The refused row's 1-based position in the batch, e.g. 2 when the second row closes the loop.
    long badRow;
    std::string reason;
  };
  // In the last case row one names LP-4 before its row creates it. Row two then adds LP-4 → LP-2,
  // closing LP-4 → LP-2 → LP-1 → LP-4, so row two is the refused one.
  const std::vector<Case> cases = {
      {"itself", {{{"KOD", "LP-1"}, {"YERINEKOD", "LP-1"}}}, 1, "LP-1 → LP-1"},
      {"through a stored successor", {{{"KOD", "LP-1"}, {"YERINEKOD", "LP-2"}}}, 1, "LP-1 → LP-2 → LP-1"},
      {"within the batch",
       {{{"KOD", "LP-3"}, {"ADI", "C"}, {"LISTEFIYAT", "1"}, {"YERINEKOD", "LP-2"}},
        {{"KOD", "LP-1"}, {"YERINEKOD", "LP-3"}}},
       2, "LP-1 → LP-3 → LP-2 → LP-1"},
      {"a new item named before it exists",
       {{{"KOD", "LP-1"}, {"YERINEKOD", "LP-4"}}, {{"KOD", "LP-4"}, {"ADI", "D"}, {"LISTEFIYAT", "1"}, {"YERINEKOD", "LP-2"}}},
       2, "LP-4 → LP-2 → LP-1 → LP-4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ig::BatchResult r = ig::applyBatch(db(), ig::Kind::Stock, c.rows, {});
    EXPECT_FALSE(r.error.empty());
    // Only the row that closes the loop is refused; the other rows are not counted as refused.
    ASSERT_EQ(r.counts.refused, 1);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].row, c.badRow);
    EXPECT_EQ(r.rows[0].column, "YERINEKOD");
    EXPECT_EQ(r.rows[0].reason, "Yerine geçen stok zinciri döngü oluşturuyor: " + c.reason + ".");
    // Nothing was written.
    EXPECT_EQ(text("SELECT YERINEKOD FROM stok WHERE KOD = ?1", "LP-1"), "");
    EXPECT_EQ(text("SELECT KOD FROM stok WHERE KOD IN (?1, 'LP-4')", "LP-3"), "(yok)");
  }
  // A chain without a loop is taken.
  const ig::BatchResult ok = ig::applyBatch(
      db(), ig::Kind::Stock,
      {{{"KOD", "LP-9"}, {"ADI", "E"}, {"LISTEFIYAT", "1"}}, {{"KOD", "LP-1"}, {"YERINEKOD", "LP-9"}}}, {});
  // The resulting chain LP-2 → LP-1 → LP-9 has no loop, so it is accepted.
  EXPECT_TRUE(ok.error.empty()) << ok.error;
}

// A successor must be an item: stored, or written by a row before it in the
// batch; a code no item has is refused on its row and nothing of it is written.
TEST_F(CrossReferenceTest, TheImportRefusesASuccessorNoItemHas) {
  struct Case {
    const char* what;
    std::vector<ig::Record> rows;
    std::string refused;  // the successor refused; empty: all taken
  };
  // 2,500 new items (more than one look-up's keys); the second names `successor`.
  const auto many = [](const std::string& prefix, const std::string& successor) {
    std::vector<ig::Record> rows;
    for (int i = 1; i <= 2500; ++i) {
      rows.push_back({{"KOD", prefix + std::to_string(i)}, {"ADI", "P"}, {"LISTEFIYAT", "1"}});
      if (i == 2) rows.back()["YERINEKOD"] = successor;
    }
    return rows;
  };
  // A code whose only row in the batch deletes it, as YS-2 does, does not count as an item.
  const std::vector<Case> cases = {
      {"an unknown code", {{{"KOD", "KRV100003"}, {"YERINEKOD", "YOK-BOYLE"}}}, "YOK-BOYLE"},
      {"an unknown code in a long batch", many("YM-", "YM-9999"), "YM-9999"},
      {"a new item whose own row comes 2,000 rows after it", many("YL-", "YL-2002"), ""},
      {"a code only a removed row has",
       {{{"KOD", "YS-1"}, {"ADI", "A"}, {"LISTEFIYAT", "1"}, {"YERINEKOD", "YS-2"}},
        {{"KOD", "YS-2"}, {"ISLEM", "SIL"}}},
       "YS-2"},
      {"a new item whose own row comes after it",
       {{{"KOD", "YS-4"}, {"ADI", "D"}, {"LISTEFIYAT", "1"}, {"YERINEKOD", "YS-5"}},
        {{"KOD", "YS-5"}, {"ADI", "E"}, {"LISTEFIYAT", "1"}}},
       ""},
      {"a stored item", {{{"KOD", "KRV100003"}, {"YERINEKOD", "KRV100005"}}}, ""},
      {"a new item before it in the batch",
       {{{"KOD", "YS-3"}, {"ADI", "C"}, {"LISTEFIYAT", "1"}}, {{"KOD", "KRV100004"}, {"YERINEKOD", "YS-3"}}},
       ""},
      {"none", {{{"KOD", "KRV100003"}, {"YERINEKOD", ""}}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ig::BatchResult r = ig::applyBatch(db(), ig::Kind::Stock, c.rows, {});
    // An empty refused field means the whole batch must be taken without any refusal.
    if (c.refused.empty()) {
      EXPECT_TRUE(r.error.empty()) << r.error;
      EXPECT_EQ(r.counts.refused, 0);
      continue;
    }
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].column, "YERINEKOD");
    EXPECT_EQ(r.rows[0].reason, "Yerine geçen stok bulunamadı: " + c.refused + ".");
    // Only the long batches have more than two rows, and in them the successor sits on row 2.
    if (c.rows.size() > 2) EXPECT_EQ(r.rows[0].row, 2);
    EXPECT_EQ(r.counts.refused, 1);
    // Every row except the refused one is still counted as added, changed or unchanged, although
    // written stays false.
    EXPECT_EQ(r.counts.added + r.counts.changed + r.counts.unchanged, static_cast<long>(c.rows.size()) - 1);
    EXPECT_FALSE(r.written);
  }
  // These checks run after all cases: accepted batches persisted and refused ones left nothing.
  // KRV100003 ends empty because the last case cleared the KRV100005 successor set earlier.
  EXPECT_EQ(text("SELECT YERINEKOD FROM stok WHERE KOD = ?1", "YL-2"), "YL-2002");
  EXPECT_EQ(text("SELECT KOD FROM stok WHERE KOD = ?1", "YM-1"), "(yok)");
  EXPECT_EQ(text("SELECT YERINEKOD FROM stok WHERE KOD = ?1", "KRV100004"), "YS-3");
  EXPECT_EQ(text("SELECT YERINEKOD FROM stok WHERE KOD = ?1", "KRV100003"), "");
  EXPECT_EQ(text("SELECT KOD FROM stok WHERE KOD = ?1", "YS-1"), "(yok)");
  EXPECT_EQ(text("SELECT YERINEKOD FROM stok WHERE KOD = ?1", "YS-4"), "YS-5");
}

TEST_F(CrossReferenceTest, AMalformedListIsRefusedWithItsEntry) {
  struct Case {
    std::string list;
    std::string reason;
  };
  // The reason quotes only the bad entry, not the whole list. Here that is an entry without a
  // colon, the unknown kind MUADIL, an empty number, and a 51-character number against the
  // 50-character limit.
  const std::vector<Case> cases = {
      {"1K0 999 001", "Çapraz numara TÜR:NUMARA biçiminde olmalıdır (TÜR: OEM, RAKIP, ESKI ya da BARKOD): \"1K0 999 001\"."},
      {"OEM:1;MUADIL:2", "Çapraz numara TÜR:NUMARA biçiminde olmalıdır (TÜR: OEM, RAKIP, ESKI ya da BARKOD): \"MUADIL:2\"."},
      {"OEM:", "Çapraz numara TÜR:NUMARA biçiminde olmalıdır (TÜR: OEM, RAKIP, ESKI ya da BARKOD): \"OEM:\"."},
      {"OEM:" + std::string(51, '9'), "Bir çapraz numara en fazla 50 karakter olabilir: \"" + std::string(51, '9') + "\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const ig::BatchResult r =
        ig::applyBatch(db(), ig::Kind::Stock, {{{"KOD", "KRV100001"}, {"CAPRAZ", c.list}}}, {});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].column, "CAPRAZ");
    EXPECT_EQ(r.rows[0].reason, c.reason);
  }
  // Each refused list leaves item 1's stored numbers unchanged.
  EXPECT_EQ(crossRefsOf("KRV100001"), "ESKI:KRV-E-100001;OEM:15208-BN30A;RAKIP:MANN W 67/1;");
}

}  // namespace
}  // namespace korvena::server::test
