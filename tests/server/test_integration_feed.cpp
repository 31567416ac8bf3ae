// The order feed: every saved order and every state change the back office
// imports gets the next feed number inside its own transaction; the export and
// the spool folder read the feed after a number and skip nothing.
#include <fstream>
#include <zip.h>

#include "orderserver/integration/integration.h"
#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

namespace ig = integration;

// Saves orders through call() as the demo dealer and imports back-office rows with applyBatch
// using default options.
class FeedTest : public CatalogueFixture {
 protected:
  // The demo dealer sends the selected lines of account 1's basket.
  std::int64_t sendOrder(const Session& d) {
    const std::vector<json> args{record(1), json(1), json(2), json(1), json("Acil"), json(0), json(1)};
    EXPECT_EQ(call("SiparisKaydet", args, &d).result, json(true));
    // The highest IDNO in siparis is taken as the order just saved.
    Statement st = db().prepare("SELECT MAX(IDNO) FROM siparis");
    st.step();
    return st.getInt(0);
  }
  void addToBasket(const Session& d, int stokNo) {
    const std::vector<json> args{record(1), json(1), json(stokNo), json(""), json(""), json(2.0), json(1.0),
                                 json(0.0), json(0.0), json(1), json(0), json(0.0), json(0.0), json(0.0)};
    // The call's result is not checked here.
    call("SepetEkle2", args, &d);
  }
  ig::BatchResult importRows(ig::Kind kind, std::vector<ig::Record> rows) { return ig::applyBatch(db(), kind, rows, {}); }
};

TEST_F(FeedTest, OrdersAndStateChangesComeInFeedOrder) {
  const Session d = dealer();
  // Every feed read below starts after this number, so orders already in the demo are left out.
  const std::int64_t start = ig::lastOrderSeq(db());
  const std::int64_t first = sendOrder(d);
  addToBasket(d, 3);
  const std::int64_t second = sendOrder(d);

  std::vector<ig::OrderOut> out = ig::readOrdersAfter(db(), start, 100);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].orderNo, first);
  EXPECT_EQ(out[1].orderNo, second);
  // Feed numbers grow in the order things were saved; a newly saved order has state 1.
  EXPECT_LT(out[0].seq, out[1].seq);
  EXPECT_EQ(out[0].customerNote, "Acil");
  EXPECT_FALSE(out[0].accountCode.empty());
  ASSERT_FALSE(out[0].lines.empty());
  EXPECT_FALSE(out[0].lines[0].stockCode.empty());
  EXPECT_EQ(out[0].state, 1);

  // The back office confirms the first order and delivers part of its line.
  const std::int64_t seen = out[1].seq;
  const ig::OrderLineOut line = out[0].lines[0];
  ig::BatchResult r = importRows(ig::Kind::OrderStates, {{{"SIPARISNO", std::to_string(first)},
                                                          {"DURUM", "3"},
                                                          {"ALANNOTU", "Yarın sevk edilecek"}}});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.counts.changed, 1);
  r = importRows(ig::Kind::OrderLines, {{{"SIPARISNO", std::to_string(first)},
                                         {"SIRA", std::to_string(line.sira)},
                                         {"TESLIMEDILEN", "1"},
                                         {"KALAN", std::to_string(line.quantity - 1)}}});
  ASSERT_TRUE(r.error.empty()) << r.error;

  // Two imports touched the first order, yet it appears once, with the new state, note and
  // delivered quantity. Nothing follows its number.
  out = ig::readOrdersAfter(db(), seen, 100);
  ASSERT_EQ(out.size(), 1u);  // once, at its latest number
  EXPECT_EQ(out[0].orderNo, first);
  EXPECT_EQ(out[0].state, 3);
  EXPECT_EQ(out[0].sellerNote, "Yarın sevk edilecek");
  EXPECT_EQ(out[0].lines[0].delivered, 1);
  EXPECT_EQ(ig::readOrdersAfter(db(), out[0].seq, 100).size(), 0u);

  // The same states again change nothing and add nothing to the feed.
  r = importRows(ig::Kind::OrderStates, {{{"SIPARISNO", std::to_string(first)}, {"DURUM", "3"}}});
  EXPECT_EQ(r.counts.unchanged, 1);
  EXPECT_EQ(ig::readOrdersAfter(db(), out[0].seq, 100).size(), 0u);

  // More delivered and open than ordered is refused.
  r = importRows(ig::Kind::OrderLines, {{{"SIPARISNO", std::to_string(first)},
                                         {"SIRA", std::to_string(line.sira)},
                                         {"TESLIMEDILEN", std::to_string(line.quantity)},
                                         {"KALAN", "1"}}});
  EXPECT_FALSE(r.error.empty());
  ASSERT_FALSE(r.rows.empty());
  EXPECT_NE(r.rows[0].reason.find("aşamaz"), std::string::npos);

  // A limit of one still walks the feed without skipping.
  std::int64_t seq = start;
  std::vector<std::int64_t> walked;
  for (int i = 0; i < 10; ++i) {
    const auto page = ig::readOrdersAfter(db(), seq, 1);
    if (page.empty()) break;
    walked.push_back(page[0].orderNo);
    seq = page[0].seq;
  }
  EXPECT_EQ(walked, (std::vector<std::int64_t>{second, first}));
}

TEST_F(FeedTest, ExportFilesAndTheSpoolFolder) {
  const Session d = dealer();
  const std::int64_t start = ig::lastOrderSeq(db());
  const std::int64_t no = sendOrder(d);
  const auto orders = ig::readOrdersAfter(db(), start, 100);
  ASSERT_EQ(orders.size(), 1u);

  const std::string csv = ig::ordersText(orders, ig::ExportFormat::Csv);
  EXPECT_EQ(csv.rfind("AKISNO;SIPARISNO;", 0), 0u);
  EXPECT_NE(csv.find(";" + std::to_string(no) + ";"), std::string::npos);
  const std::string jsonl = ig::ordersText(orders, ig::ExportFormat::Jsonl);
  const json j = json::parse(jsonl.substr(0, jsonl.find('\n')));
  EXPECT_EQ(j["SIPARISNO"], no);
  EXPECT_EQ(j["SATIRLAR"].size(), orders[0].lines.size());
  // The total is text with two decimals. For "125.50" the dot is at index 3, and 3 + 3 equals its
  // length of 6.
  EXPECT_EQ(j["GENELTOPLAM"].get<std::string>().find('.') + 3, j["GENELTOPLAM"].get<std::string>().size());

  // A folder per process id, emptied first, so earlier runs leave nothing behind.
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                    ("korvena-spool-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string xlsx = (dir / "siparisler.xlsx").string();
  ig::writeOrdersFile(orders, ig::ExportFormat::Xlsx, xlsx);
  int error = 0;
  // An XLSX file is a zip archive, which must hold the first worksheet; zip_discard closes it
  // without writing.
  zip_t* z = zip_open(xlsx.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  zip_stat_t st;
  EXPECT_EQ(zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st), 0);
  zip_discard(z);

  const std::filesystem::path spool = dir / "spool";
  std::filesystem::create_directories(spool);
  // Writes one siparis-<no>.json per new order; a second call finds nothing new.
  EXPECT_GE(ig::spoolNewOrders(db(), spool.string()), 1);
  EXPECT_TRUE(std::filesystem::exists(spool / ("siparis-" + std::to_string(no) + ".json")));
  EXPECT_EQ(ig::spoolNewOrders(db(), spool.string()), 0);  // nothing new
  // A state change is no new order: no file again.
  std::filesystem::remove(spool / ("siparis-" + std::to_string(no) + ".json"));
  ASSERT_TRUE(importRows(ig::Kind::OrderStates, {{{"SIPARISNO", std::to_string(no)}, {"DURUM", "2"}}}).error.empty());
  EXPECT_EQ(ig::spoolNewOrders(db(), spool.string()), 0);
  // Files are written under a temporary name ending in .yaziliyor, and none may remain.
  for (const auto& e : std::filesystem::directory_iterator(spool))
    EXPECT_EQ(e.path().filename().string().find(".yaziliyor"), std::string::npos);  // no temporary left
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvena::server::test
