// The stock search index against the plain SQL scan over the same demo
// catalogue, and the index following changes of the stock.
#include <algorithm>
#include <chrono>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "orderserver/methods/pricing.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/search/stock_rows.h"
#include "orderserver/search/stock_search.h"
#include "orderserver/search/text_fold.h"
#include "tests/server/catalogue_fixture.h"
#include "tests/support/test_database.h"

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

namespace korvena::server::test {
namespace {

// A change is read from the change log into the overlay: the base stays; a
// rolled-back change leaves nothing; a log trimmed past the base rebuilds it.
TEST_F(StockSearchTest, ChangesReachTheOverlayWithoutARebuild) {
  search::IndexedStockSearch index(db());
  index.find("FREN", 10);
  const auto base = search::sharedStockIndex(db());
  db().exec("UPDATE stok SET ADI = 'QQZ YENİ AD' WHERE STOKNO = 8");
  db().exec("INSERT INTO stok_capraz (STOKNO, TUR, NO) VALUES (9, 'OEM', 'QQZ-4411')");
  EXPECT_EQ(index.find("QQZ", 10), (std::vector<int>{9, 8}));  // the code first
  EXPECT_EQ(index.findCodes({"QQZ 4411"}, 10), std::vector<std::vector<int>>{{9}});
  EXPECT_EQ(search::sharedStockIndex(db()), base);
  EXPECT_EQ(search::sharedStockView(db())->overlayItems(), 2u);
  EXPECT_TRUE(index.find("YAG FILTRESI", 1000).size() > 0);
  EXPECT_EQ(index.find("YAG FILTRESI", 1000), search::SqlStockSearch(db()).find("YAG FILTRESI", 1000));

  try {
    db().transaction([&] {
      db().exec("UPDATE stok SET ADI = 'QQW GERI ALINDI' WHERE STOKNO = 10");
      throw std::runtime_error("geri");
    });
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(index.find("QQW", 10).empty());

  db().exec("UPDATE stok SET AKTIF = 0 WHERE STOKNO = 8");
  EXPECT_EQ(index.find("QQZ", 10), std::vector<int>{9});
  EXPECT_EQ(search::sharedStockIndex(db()), base);

  // The log's rows gone past the base: only a new base is current.
  db().exec("UPDATE stok SET ADI = 'QQV SON' WHERE STOKNO = 11");
  db().exec("UPDATE stok_degisim_sinir SET SIRA = (SELECT MAX(SIRA) FROM stok_degisim) WHERE ID = 1");
  db().exec("DELETE FROM stok_degisim");
  EXPECT_EQ(index.find("QQV", 10), std::vector<int>{11});
  EXPECT_NE(search::sharedStockIndex(db()), base);
  EXPECT_EQ(search::sharedStockView(db())->overlayItems(), 0u);
}

// The search that reads a change from the log builds the new view without the
// index's lock: while it is held before the swap, another search answers at
// once from the view before it; after the swap every search sees the change.
TEST_F(StockSearchTest, SearchesAreAnsweredWhileAChangeIsRead) {
  search::IndexedStockSearch index(db());
  const std::vector<int> before = index.find("FREN", 1000);
  ASSERT_FALSE(before.empty());
  db().exec("UPDATE stok SET ADI = 'QQH YENİ FREN' WHERE STOKNO IN (8, 9, 10)");

  std::promise<void> reading, release;
  std::shared_future<void> released = release.get_future().share();
  search::setChangeReadHook([&reading, released] {
    reading.set_value();
    released.wait();
  });
  struct Unhook {
    ~Unhook() { search::setChangeReadHook({}); }
  } unhook;
  std::future<std::vector<int>> reader = std::async(std::launch::async, [address = db().path()] {
    Database own(address, Database::Schema::AsItIs);
    return search::IndexedStockSearch(own).find("QQH", 10);
  });
  // Bounded waits: a search stuck behind the reading one fails the test
  // instead of hanging it.
  ASSERT_EQ(reading.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  search::setChangeReadHook({});
  std::future<std::pair<std::vector<int>, std::vector<int>>> meanwhile =
      std::async(std::launch::async, [address = db().path()] {
        Database own(address, Database::Schema::AsItIs);
        search::IndexedStockSearch s(own);
        return std::make_pair(s.find("FREN", 1000), s.find("QQH", 10));
      });
  const bool answered = meanwhile.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(answered) << "a search waited for the change being read";
  const auto [fren, qqh] = meanwhile.get();
  EXPECT_EQ(fren, before);  // the view before the change
  EXPECT_TRUE(qqh.empty());
  const std::vector<int> found = reader.get();
  EXPECT_EQ(asSet(found), (std::set<int>{8, 9, 10}));
  EXPECT_EQ(index.find("QQH", 10), found);
  EXPECT_EQ(index.find("FREN", 1000), search::SqlStockSearch(db()).find("FREN", 1000));
}

// The overlay grown past its bound is folded into a new base without the
// index's lock: while the fold is held before the swap, another search answers
// at once from the view with the overlay, the change included.
TEST_F(StockSearchTest, SearchesAreAnsweredWhileTheOverlayIsFolded) {
  search::setOverlayFoldAbove(2);
  struct Restore {
    ~Restore() {
      search::setOverlayFoldAbove(search::kOverlayFoldAbove);
      search::setFoldHook({});
    }
  } restore;
  search::IndexedStockSearch index(db());
  index.find("FREN", 10);
  const auto base = search::sharedStockIndex(db());
  db().exec("UPDATE stok SET ADI = 'QQF KATLANAN' WHERE STOKNO IN (8, 9, 10)");

  std::promise<void> folding, release;
  std::shared_future<void> released = release.get_future().share();
  search::setFoldHook([&folding, released] {
    folding.set_value();
    released.wait();
  });
  std::future<std::vector<int>> folder = std::async(std::launch::async, [address = db().path()] {
    Database own(address, Database::Schema::AsItIs);
    return search::IndexedStockSearch(own).find("QQF", 10);
  });
  ASSERT_EQ(folding.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  search::setFoldHook({});
  std::future<std::vector<int>> meanwhile = std::async(std::launch::async, [address = db().path()] {
    Database own(address, Database::Schema::AsItIs);
    return search::IndexedStockSearch(own).find("QQF", 10);
  });
  const bool answered = meanwhile.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(answered) << "a search waited for the fold";
  EXPECT_EQ(asSet(meanwhile.get()), (std::set<int>{8, 9, 10}));  // from the overlay
  EXPECT_EQ(asSet(folder.get()), (std::set<int>{8, 9, 10}));
  EXPECT_NE(search::sharedStockIndex(db()), base);  // folded
  EXPECT_EQ(search::sharedStockView(db())->overlayItems(), 0u);
  EXPECT_EQ(index.find("QQF", 10), search::SqlStockSearch(db()).find("QQF", 10));
}

// An item without a name is ordered first (its name is empty, not its next
// text) when the answers of the base and the overlay are merged, wherever it is.
TEST_F(StockSearchTest, AnItemWithoutANameKeepsItsPlaceWhenAnswersAreMerged) {
  db().exec("UPDATE stok SET ADI = '', DIGERADI = 'ZZ QQE TABAN' WHERE STOKNO = 15");
  search::IndexedStockSearch index(db());
  search::SqlStockSearch sql(db());
  EXPECT_EQ(index.find("QQE", 10), std::vector<int>{15});
  struct Step {
    const char* what;
    const char* sql;
    std::vector<int> expected;
  };
  const std::vector<Step> steps = {
      {"named item in the overlay", "UPDATE stok SET ADI = 'QQE A' WHERE STOKNO = 16", {15, 16}},
      {"nameless item in the overlay", "UPDATE stok SET ADI = '', DIGERADI = 'ZZZ QQE EK' WHERE STOKNO = 17",
       {15, 17, 16}},
      {"all in the base", nullptr, {15, 17, 16}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.sql) {
      db().exec(step.sql);
    } else {
      search::forgetStockIndex(db().path());
    }
    EXPECT_EQ(sql.find("QQE", 10), step.expected);
    EXPECT_EQ(index.find("QQE", 10), step.expected);
    EXPECT_EQ(index.find("QQE", 2), sql.find("QQE", 2));
  }
}

// PostgreSQL: a transaction holding a change-log number below rows already read
// (it took it before another transaction's, and commits after) is read when it
// commits. B's change of item 13 takes its number between two of L's, waits for
// L's lock on the version counter and stays open while the index reads L's.
TEST_F(StockSearchTest, AChangeCommittedAfterRowsAboveItIsNotLost) {
  if (!korvena::testing::onPostgres()) GTEST_SKIP() << "PostgreSQL only";
  search::IndexedStockSearch index(db());
  index.find("FREN", 10);
  Database late(db().path(), Database::Schema::AsItIs);
  late.exec("BEGIN");
  late.exec("UPDATE stok SET ADI = 'QQL ILK' WHERE STOKNO = 12");
  std::promise<void> updated, commit;
  std::thread b([&, address = db().path()] {
    Database other(address, Database::Schema::AsItIs);
    other.exec("BEGIN");
    other.exec("UPDATE stok SET ADI = 'QQB ORTADA' WHERE STOKNO = 13");  // waits for L
    updated.set_value();
    commit.get_future().wait();
    other.exec("COMMIT");
  });
  // B waits for L's lock before L goes on (bounded: about ten seconds).
  bool waiting = false;
  for (int i = 0; i < 1000 && !waiting; ++i) {
    Statement st = db().prepare("SELECT COUNT(*) FROM pg_locks WHERE NOT granted");
    waiting = st.step() && st.getInt(0) > 0;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting);
  late.exec("UPDATE stok SET ADI = 'QQL SON' WHERE STOKNO = 14");
  late.exec("COMMIT");
  updated.get_future().wait();
  EXPECT_EQ(index.find("QQL", 10), (std::vector<int>{12, 14}));
  EXPECT_TRUE(index.find("QQB", 10).empty());  // still running
  commit.set_value();
  b.join();
  EXPECT_EQ(index.find("QQB", 10), std::vector<int>{13});
  EXPECT_EQ(index.find("QQL", 10), (std::vector<int>{12, 14}));
}

// Every stock column of a search's answer equals the stock list read from the
// database for the same items (the rows a search writes come from memory).
void expectRowsOfTheDatabase(Database& db, const Table& answer, int carino, bool staff) {
  std::vector<int> ids;
  for (int r = 0; r < answer.rowCount(); ++r) ids.push_back(static_cast<int>(toInt(answer.value(r, "STOK_STOKNO"))));
  const Table expected = stockList(db, carino, StockListKind::Search, staff, ids);
  ASSERT_EQ(answer.rowCount(), expected.rowCount());
  for (int c = 0; c < expected.columnCount(); ++c) {
    const std::string& name = expected.column(c).name;
    const int at = answer.columnIndex(name);
    ASSERT_GE(at, 0) << name;
    for (int r = 0; r < expected.rowCount(); ++r)
      ASSERT_EQ(toText(answer.value(r, at)), toText(expected.value(r, c))) << name << " of row " << r;
  }
}

// What a search row shows besides the searched texts (prices, quantities,
// marks, status, unit...) changed straight in the stock table, as the back
// office's own system writes it: the next search's rows show it, and they are
// the rows the stock list reads from the database.
TEST_F(StockSearchTest, TheNextSearchShowsEveryChangeOfARow) {
  const Session s = staff();  // the quantities are shown to staff
  std::string code;
  {
    Statement st = db().prepare("SELECT FINISHKOD FROM stok WHERE STOKNO = 1");
    ASSERT_TRUE(st.step());
    code = st.getText(0);
  }
  auto answer = [&](const std::string& text) { return table(call("StokAraGetir", {json(text), record(1)}, &s)); };
  auto rowOfItem = [&](const Table& t) { return rowOf(t, "STOK_STOKNO", 1); };
  ASSERT_GE(rowOfItem(answer(code)), 0);  // the rows are in memory from here on
  ASSERT_TRUE(search::currentStockRows(db()));

  struct Case {
    const char* what;
    std::string set;  // of item 1
    const char* column;
    std::string shown;  // "": the item is not in the answer any more
  };
  const std::vector<Case> cases = {
      {"list price", "LISTEFIYAT_KURUS = 123456", "LISTEFIYAT1", "1234.56"},
      {"quantity in stock", "KALAN = 77", "KALAN", "77"},
      {"orders taken", "ALINANSIPARIS = 5.5", "ALINANSIPARIS", "5.5"},
      {"orders given", "VERILENSIPARIS = 9", "VERILENSIPARIS", "9"},
      {"on campaign", "K = 1, KAMPFIYAT_KURUS = 5000", "FIYAT", "50"},
      {"campaign price", "KAMPFIYAT_KURUS = 4500", "KAMPFIYAT", "45"},
      {"status", "DURUM = 3", "DURUM", "3"},
      {"new mark", "Y = 1", "Y", "1"},
      {"unit", "BIRIM = 'KUTU'", "BIRIM", "KUTU"},
      {"VAT", "KDV = 1", "KDV", "1"},
      {"special code", "OZELKOD = 'Z9'", "OZELKOD", "Z9"},
      {"barcode number", "BARKODNO = 4242", "BARKOD_BARKODNO", "4242"},
      {"picture mark", "RESIMVAR = 1 - RESIMVAR", "RESIM", "?"},
      {"maker's group codes", "PKOD = 'PX', DPKOD = 'DPX'", "DPKOD", "DPX"},
      {"other name", "DIGERADI = 'OTHER NAME'", "DIGERADI", "OTHER NAME"},
      {"out of sale", "AKTIF = 0", "ADI", ""},
      {"back on sale", "AKTIF = 1", "ADI", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().exec("UPDATE stok SET " + c.set + " WHERE STOKNO = 1");
    const Table t = answer(code);
    const int r = rowOfItem(t);
    if (c.shown.empty()) {
      EXPECT_LT(r, 0);
    } else {
      ASSERT_GE(r, 0);
      if (c.shown != "?") {
        EXPECT_EQ(toText(t.value(r, c.column)), c.shown);
      }
    }
    expectRowsOfTheDatabase(db(), t, 1, true);
    EXPECT_TRUE(search::currentStockRows(db()));  // still answered from memory
  }
  // Many items in one transaction, and a long answer; a dealer sees no quantities.
  db().transaction([&] { db().exec("UPDATE stok SET LISTEFIYAT_KURUS = LISTEFIYAT_KURUS + 1, KALAN = KALAN + 2"); });
  expectRowsOfTheDatabase(db(), answer("FILTRE"), 1, true);
  const Session d = dealer();
  expectRowsOfTheDatabase(db(), table(call("StokAraGetir", {json("FILTRE"), record(1)}, &d)), 1, false);
}

// Rows loaded anew when the change log no longer reaches back to them (it was
// trimmed past their position), and after a restart.
TEST_F(StockSearchTest, RowsAreLoadedAnewWhenTheLogWasTrimmedPastThem) {
  const Session s = staff();
  auto answer = [&](const std::string& text) { return table(call("StokAraGetir", {json(text), record(1)}, &s)); };
  expectRowsOfTheDatabase(db(), answer("FILTRE"), 1, true);
  db().exec("UPDATE stok SET LISTEFIYAT_KURUS = LISTEFIYAT_KURUS + 7");
  db().exec("UPDATE stok_degisim_sinir SET SIRA = (SELECT MAX(SIRA) FROM stok_degisim) WHERE ID = 1");
  db().exec("DELETE FROM stok_degisim");
  expectRowsOfTheDatabase(db(), answer("FILTRE"), 1, true);
  search::forgetStockIndex(db().path());
  db().exec("UPDATE stok SET KALAN = KALAN + 3");
  expectRowsOfTheDatabase(db(), answer("FILTRE"), 1, true);
}

// The index (its base and the overlay of the items changed since) against the
// SQL scan after a long random sequence of inserts, renames, code changes,
// deactivations, deletes and cross-reference edits, with the overlay folded
// into a new base now and then (a bound of 25 changed items) and not.
TEST_F(StockSearchTest, AfterRandomChangesTheIndexAnswersAsTheSqlScan) {
  search::setOverlayFoldAbove(25);
  struct Restore {
    ~Restore() { search::setOverlayFoldAbove(search::kOverlayFoldAbove); }
  } restore;
  const std::uint32_t seed = 20261213;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  const std::vector<std::string> words = {"FREN", "BALATA", "DİSK", "FİLTRE", "YAĞ", "ÖN", "ARKA", "SOL", "SAĞ",
                                          "KORVA", "ZİNCİR", "KAYIŞ", "POMPA", "ŞANZIMAN", "ÇUBUK", "GÜNEŞ"};
  auto name = [&] {
    std::string n = words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))];
    for (int i = pick(3); i > 0; --i) n += " " + words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))];
    return n;
  };
  auto code = [&] {
    static const char* prefixes[] = {"QX", "QX-7", "ZB ", "77 01", "KR.", "W 71"};
    std::string c = prefixes[pick(6)];
    for (int i = 0; i < 3 + pick(4); ++i) c += static_cast<char>('0' + pick(10));
    if (pick(3) == 0) c += "/" + std::to_string(pick(90));
    return c;
  };
  std::vector<int> added;  // the items this test inserted (deletable: nothing refers to them)
  int nextNo = 900000;
  // At least three characters: shorter ones are verified on every item, not ranked by code.
  std::vector<std::string> queries = {"FREN", "FREN ON", "FILTRE", "KORVA ZINCIR", "QX7", "ZB1", "7701",
                                      "W71", "KR.1", "SAG ARKA", "GUNES", "CUBUK"};
  auto randomItem = [&] {
    Statement st = db().prepare("SELECT STOKNO FROM stok ORDER BY STOKNO LIMIT 1 OFFSET ?1");
    st.bind(1, pick(300));
    return st.step() ? static_cast<int>(st.getInt(0)) : 1;
  };
  auto run = [&](const std::string& sql, const std::vector<std::string>& texts, const std::vector<int>& ints) {
    Statement st = db().prepare(sql);
    int i = 0;
    for (const std::string& t : texts) st.bind(++i, t);
    for (int v : ints) st.bind(++i, v);
    st.run();
  };
  search::SqlStockSearch sql(db());
  search::IndexedStockSearch index(db());
  std::size_t largestOverlay = 0, folds = 0, lastOverlay = 0;
  for (int step = 0; step < 240; ++step) {
    const int op = pick(10);
    std::string what;
    if (op == 0 || added.empty()) {
      const std::string c = code();
      run("INSERT INTO stok (STOKNO, ADI, FINISHKOD, OEM1, MARKA, LISTEFIYAT_KURUS) VALUES (?4, ?1, ?2, ?3, 'KRV', 100)",
          {name(), c, code()}, {nextNo});
      added.push_back(nextNo++);
      queries.push_back(c);
      what = "insert";
    } else if (op == 1) {
      run("UPDATE stok SET ADI = ?1 WHERE STOKNO = ?2", {name()}, {pick(2) ? randomItem() : added[pick(static_cast<int>(added.size()))]});
      what = "rename";
    } else if (op == 2) {
      const std::string c = code();
      run("UPDATE stok SET FINISHKOD = ?1 WHERE STOKNO = ?2", {c}, {randomItem()});
      queries.push_back(c);
      what = "code";
    } else if (op == 3) {
      run("UPDATE stok SET AKTIF = 1 - AKTIF WHERE STOKNO = ?1", {}, {pick(2) ? randomItem() : added[pick(static_cast<int>(added.size()))]});
      what = "deactivate";
    } else if (op == 4) {
      const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(added.size())));
      run("DELETE FROM stok WHERE STOKNO = ?1", {}, {added[at]});
      added.erase(added.begin() + static_cast<long>(at));
      what = "delete";
    } else if (op <= 6) {
      const std::string c = code();
      static const char* kinds[] = {"OEM", "RAKIP", "ESKI", "BARKOD"};
      run("INSERT INTO stok_capraz (STOKNO, TUR, NO) VALUES (?3, ?1, ?2) ON CONFLICT DO NOTHING", {kinds[pick(4)], c}, {randomItem()});
      queries.push_back(c);
      what = "cross-reference";
    } else if (op == 7) {
      run("DELETE FROM stok_capraz WHERE (STOKNO, TUR, NO) IN"
          " (SELECT STOKNO, TUR, NO FROM stok_capraz ORDER BY STOKNO, TUR, NO LIMIT 1 OFFSET ?1)",
          {}, {pick(50)});
      what = "cross-reference removed";
    } else if (op == 8) {
      run("UPDATE stok SET MODEL = ?1, OEM2 = ?2 WHERE STOKNO = ?3", {name(), code()}, {randomItem()});
      what = "model and OEM";
    } else {
      // No name: ordered first, found by its other texts.
      run("UPDATE stok SET ADI = '', DIGERADI = ?1 WHERE STOKNO = ?2", {name()}, {randomItem()});
      what = "name emptied";
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    for (int q = 0; q < 3; ++q) {
      std::string query = queries[static_cast<std::size_t>(pick(static_cast<int>(queries.size())))];
      if (pick(4) == 0) query = search::normaliseCode(query).substr(0, 4);  // a code prefix
      SCOPED_TRACE(query);
      ASSERT_EQ(index.find(query, 1000), sql.find(query, 1000));
      ASSERT_EQ(index.find(query, 5), sql.find(query, 5));
      ASSERT_EQ(index.findCodes({query}, 50), sql.findCodes({query}, 50));
    }
    const std::size_t overlay = search::sharedStockView(db())->overlayItems();
    largestOverlay = std::max(largestOverlay, overlay);
    if (overlay < lastOverlay) ++folds;
    lastOverlay = overlay;
  }
  // Both states were met: answers from an overlay, and overlays folded.
  EXPECT_GT(largestOverlay, 10u);
  EXPECT_GT(folds, 2u);
}

}  // namespace
}  // namespace korvena::server::test
