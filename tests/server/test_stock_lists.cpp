// The stock lists written straight into their wire form: the same packet as the
// in-memory table gives, prices with the customer's most specific condition as
// the SQL join chose it, and the basket's streamed table.
#include "orderserver/methods/pricing.h"
#include "protocol/json_writer.h"
#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

class StockListsTest : public CatalogueFixture {
 protected:
  std::vector<int> allStockNumbers() {
    std::vector<int> ids;
    Statement st = db().prepare("SELECT STOKNO FROM stok ORDER BY STOKNO");
    while (st.step()) ids.push_back(static_cast<int>(st.getInt(0)));
    return ids;
  }

  int activeAmong(const std::vector<int>& ids) {
    Statement st = db().prepare("SELECT 1 FROM stok WHERE STOKNO = ? AND AKTIF = 1");
    int n = 0;
    for (int id : ids) {
      st.reset();
      st.bind(1, id);
      n += st.step() ? 1 : 0;
    }
    return n;
  }

  std::vector<int> accountsWithConditions() {
    std::vector<int> out;
    Statement st = db().prepare("SELECT DISTINCT CARINO FROM cari_kosul ORDER BY CARINO LIMIT 6");
    while (st.step()) out.push_back(static_cast<int>(st.getInt(0)));
    return out;
  }
};

std::string dumped(const Table& t) { return tableToJson(t).dump(-1, ' ', false, json::error_handler_t::replace); }

TEST_F(StockListsTest, StreamedListsEqualTheTableForm) {
  // Odd texts in the stock: quotes, a backslash, a control character, Turkish letters.
  db().prepare("UPDATE stok SET ADI = ?, MODEL = '' WHERE STOKNO = 3").bind(1, "ŞANZIMAN \"YAĞI\" 75W\\90\tİĞÜ").run();
  std::vector<int> ids = allStockNumbers();
  std::reverse(ids.begin(), ids.end());
  ids.push_back(ids.back());  // a number twice
  ids.push_back(999999);      // no such item
  db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO = 5");  // inactive: left out
  ASSERT_LT(activeAmong(ids), static_cast<int>(ids.size()) - 1);
  std::vector<int> accounts = accountsWithConditions();
  accounts.push_back(1);
  for (int carino : accounts) {
    for (bool staff : {false, true}) {
      for (StockListKind kind : {StockListKind::Search, StockListKind::New, StockListKind::Campaign}) {
        SCOPED_TRACE("carino " + std::to_string(carino) + " staff " + std::to_string(staff) + " kind " +
                     std::to_string(static_cast<int>(kind)));
        const Table t = stockList(db(), carino, kind, staff, ids);
        std::string text;
        JsonTableWriter w(text);
        writeStockList(w, db(), carino, kind, staff, ids);
        EXPECT_EQ(text, dumped(t));
        if (kind == StockListKind::Search) {
          EXPECT_EQ(t.totalRowCount(), activeAmong(ids));
        }
        EXPECT_GT(t.totalRowCount(), 0);

        Table empty = t;
        empty.clearRows();
        std::string columnsOnly;
        JsonTableWriter e(columnsOnly);
        writeStockList(e, db(), carino, kind, staff, ids, false);
        EXPECT_EQ(columnsOnly, dumped(empty));
      }
    }
  }
}

// The customer's discounts per item: brand and group, then brand, then group,
// then the general condition, as the former SQL join chose them.
TEST_F(StockListsTest, DiscountsFollowTheMostSpecificCondition) {
  Statement pick = db().prepare("SELECT MARKA, ANAGRUP FROM stok WHERE STOKNO = 7");
  ASSERT_TRUE(pick.step());
  const std::string marka = pick.getText(0), grup = pick.getText(1);
  db().exec("DELETE FROM cari_kosul WHERE CARINO = 2");
  Statement add = db().prepare(
      "INSERT INTO cari_kosul (CARINO, MARKA, ANAGRUP, IND1, IND2, IND3, IND4) VALUES (2, ?1, ?2, ?3, ?4, 0, 0)");
  add.bind(1, "").bind(2, "").bind(3, 5.0).bind(4, 0.0).run();
  add.reset();
  add.bind(1, marka).bind(2, "").bind(3, 10.0).bind(4, 2.5).run();
  add.reset();
  add.bind(1, "").bind(2, grup).bind(3, 12.0).bind(4, 0.0).run();
  add.reset();
  add.bind(1, marka).bind(2, grup).bind(3, 20.0).bind(4, 5.0).run();

  const std::vector<int> ids = allStockNumbers();
  std::vector<int> accounts = accountsWithConditions();
  accounts.push_back(2);
  for (int carino : accounts) {
    SCOPED_TRACE("carino " + std::to_string(carino));
    Statement ref = db().prepare(
        "SELECT s.STOKNO, COALESCE(c.IND1, 0), COALESCE(c.IND2, 0), COALESCE(c.IND3, 0), COALESCE(c.IND4, 0)"
        " FROM stok s LEFT JOIN cari_kosul c ON c.ID = (SELECT k.ID FROM cari_kosul k WHERE k.CARINO = ?1"
        " AND k.MARKA IN ('', s.MARKA) AND k.ANAGRUP IN ('', s.ANAGRUP)"
        " ORDER BY CASE WHEN k.MARKA <> '' THEN 2 ELSE 0 END + CASE WHEN k.ANAGRUP <> '' THEN 1 ELSE 0 END DESC"
        " LIMIT 1) WHERE s.AKTIF = 1 ORDER BY s.STOKNO");
    ref.bind(1, carino);
    const Table t = stockList(db(), carino, StockListKind::Search, true, ids);
    int row = 0;
    while (ref.step()) {
      ASSERT_LT(row, t.totalRowCount());
      ASSERT_EQ(toInt(t.value(row, "STOK_STOKNO")), ref.getInt(0));
      // A campaign price is net already: no discounts apply to it.
      const bool campaign = toInt(t.value(row, "K")) == 1 && toDouble(t.value(row, "KAMPFIYAT")) > 0;
      for (int i = 0; i < 4 && !campaign; ++i)
        EXPECT_EQ(toDouble(t.value(row, "IND" + std::to_string(i + 1))), ref.getDouble(1 + i))
            << "item " << ref.getInt(0);
      ++row;
    }
    EXPECT_EQ(row, t.totalRowCount());
  }
  // Item 7 of customer 2 takes the brand-and-group condition (off campaign).
  db().exec("UPDATE stok SET K = 0, AKTIF = 1 WHERE STOKNO = 7");
  const Table seven = stockList(db(), 2, StockListKind::Search, true, {7});
  ASSERT_EQ(seven.totalRowCount(), 1);
  {
    EXPECT_EQ(toDouble(seven.value(0, "IND1")), 20.0);
    EXPECT_EQ(toText(seven.value(0, "INDIRIMYAZI")), "20+5");
  }
}

// The basket travels as the table the query gives, now written as it is read.
TEST_F(StockListsTest, BasketTableEqualsTheQueryTable) {
  const SignIn staff = signIn(kStaffMachine, kStaff, kStaffPass);
  ASSERT_TRUE(staff.session);
  Statement accounts = db().prepare("SELECT DISTINCT CARINO FROM sepet ORDER BY CARINO LIMIT 3");
  int seen = 0;
  while (accounts.step()) {
    const int carino = static_cast<int>(accounts.getInt(0));
    db().prepare("UPDATE sepet SET ACIKLAMA = ? WHERE CARINO = ?")
        .bind(1, "not \"tırnaklı\" \\ \nsatır")
        .bind(2, carino)
        .run();
    const CallResult r = call("SepetVer2", {json(carino)}, &*staff.session);
    ASSERT_FALSE(r.resultText.empty());
    const Table basket = table(r);
    EXPECT_GT(basket.totalRowCount(), 0);
    EXPECT_EQ(r.resultText, dumped(basket));
    EXPECT_EQ(toText(basket.value(0, "ACIKLAMA")), "not \"tırnaklı\" \\ \nsatır");
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace korvena::server::test
