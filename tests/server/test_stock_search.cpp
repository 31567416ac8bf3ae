// The stock search index against the plain SQL scan over the same demo
// catalogue, and the index following changes of the stock.
#include <algorithm>
#include <set>

#include "orderserver/search/indexed_search.h"
#include "orderserver/search/stock_search.h"
#include "orderserver/search/text_fold.h"
#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

class StockSearchTest : public CatalogueFixture {};

std::set<int> asSet(const std::vector<int>& v) { return {v.begin(), v.end()}; }

// Queries made from the catalogue itself: codes with and without their blanks,
// prefixes, name words, and words that must find nothing.
std::vector<std::string> queriesFrom(Database& db) {
  std::vector<std::string> q = {"FILTRE", "FREN BALATASI", "ON", "ZZZZQ", "BOSCH FILTRE", "   ", "AMORTISOR ON",
                                "FILTRE ON", "ARKA", "TRE", "SET"};
  Statement st = db.prepare("SELECT FINISHKOD, OEM1, ADI, MARKA FROM stok WHERE STOKNO % 37 = 1 LIMIT 8");
  while (st.step()) {
    std::string finish = st.getText(0), oem = st.getText(1), name = st.getText(2), brand = st.getText(3);
    q.push_back(finish);
    q.push_back(search::normaliseCode(finish));
    if (!oem.empty()) q.push_back(oem);
    q.push_back(search::normaliseCode(finish).substr(0, 4));
    q.push_back(name.substr(0, name.find(' ')) + " " + brand);
  }
  return q;
}

TEST_F(StockSearchTest, IndexFindsWhatTheSqlScanFinds) {
  search::SqlStockSearch sql(db());
  search::IndexedStockSearch index(db());
  for (const std::string& q : queriesFrom(db())) {
    SCOPED_TRACE(q);
    std::vector<int> a = index.find(q, 100000), b = sql.find(q, 100000);
    EXPECT_EQ(asSet(a), asSet(b));
    EXPECT_EQ(a, b);  // the same ranking
    EXPECT_EQ(index.find(q, 7), sql.find(q, 7));
    // Both put the exact code matches first.
    if (!b.empty() && !a.empty()) {
      std::string whole = search::normaliseCode(q);
      Statement st = db().prepare("SELECT ARA_KOD FROM stok WHERE STOKNO = ?");
      st.bind(1, b.front());
      ASSERT_TRUE(st.step());
      if (st.getText(0).find("\1" + whole + "\1") != std::string::npos) {
        Statement st2 = db().prepare("SELECT ARA_KOD FROM stok WHERE STOKNO = ?");
        st2.bind(1, a.front());
        ASSERT_TRUE(st2.step());
        EXPECT_NE(st2.getText(0).find("\1" + whole + "\1"), std::string::npos);
      }
    }
  }
}

TEST_F(StockSearchTest, CodeMatchesOfTheIndexAreThoseOfTheSqlScan) {
  search::SqlStockSearch sql(db());
  search::IndexedStockSearch index(db());
  std::vector<std::string> codes = {"ZZZZQ", "", " - "};
  Statement st = db().prepare("SELECT FINISHKOD, OEM1, BARKOD FROM stok WHERE STOKNO % 23 = 1 LIMIT 12");
  while (st.step()) {
    for (int c = 0; c < 3; ++c) codes.push_back(st.getText(c));
    codes.push_back(search::normaliseCode(st.getText(0)).substr(0, 5));  // a prefix finds nothing
  }
  const auto a = index.findCodes(codes, 50), b = sql.findCodes(codes, 50);
  ASSERT_EQ(a.size(), codes.size());
  EXPECT_EQ(a, b);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string whole = search::normaliseCode(codes[i]);
    for (int no : a[i]) {
      Statement k = db().prepare("SELECT ARA_KOD FROM stok WHERE STOKNO = ?");
      k.bind(1, no);
      ASSERT_TRUE(k.step());
      EXPECT_NE(k.getText(0).find("\1" + whole + "\1"), std::string::npos) << codes[i];
    }
  }
}

TEST_F(StockSearchTest, WordStartsRankFirstInTheIndexAndTheSqlScan) {
  std::vector<int> active;
  Statement st = db().prepare("SELECT STOKNO FROM stok WHERE AKTIF = 1 ORDER BY STOKNO LIMIT 3");
  while (st.step()) active.push_back(static_cast<int>(st.getInt(0)));
  ASSERT_EQ(active.size(), 3u);
  const char* names[] = {"KORVAMOR ARKA", "KORVAMOR ÖN SOL", "KORVAMOR ÖN SAĞ"};
  for (int i = 0; i < 3; ++i) {
    Statement up = db().prepare("UPDATE stok SET ADI = ?, ANAGRUP = 'SÜSPANSİYON' WHERE STOKNO = ?");
    up.bind(1, std::string(names[i])).bind(2, active[i]);
    up.run();
  }
  search::SqlStockSearch sql(db());
  search::IndexedStockSearch index(db());
  // "ÖN" only inside "SÜSPANSİYON" for the rear one: last, although its name sorts first.
  const std::vector<int> expected{active[2], active[1], active[0]};
  EXPECT_EQ(sql.find("KORVAMOR ON", 100), expected);
  EXPECT_EQ(index.find("KORVAMOR ON", 100), expected);
  EXPECT_EQ(index.find("korvamor ön", 100), expected);
  EXPECT_EQ(sql.find("KORVAMOR ON", 2), (std::vector<int>{active[2], active[1]}));
  EXPECT_EQ(index.find("KORVAMOR ON", 2), (std::vector<int>{active[2], active[1]}));
}

TEST_F(StockSearchTest, IndexFollowsChangesOfTheStock) {
  search::IndexedStockSearch index(db());
  EXPECT_TRUE(index.find("QXZ 9988/77", 10).empty());
  db().exec("UPDATE stok SET OEM2 = 'QXZ 9988/77' WHERE STOKNO = 5");
  EXPECT_EQ(index.find("QXZ998877", 10), std::vector<int>{5});
  db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO = 5");
  EXPECT_TRUE(index.find("QXZ998877", 10).empty());
  // A change of a field the search does not read keeps the same index.
  auto before = search::sharedStockIndex(db());
  db().exec("UPDATE stok SET KALAN = KALAN + 1 WHERE STOKNO = 6");
  EXPECT_EQ(search::sharedStockIndex(db()), before);
}

}  // namespace
}  // namespace korvena::server::test
