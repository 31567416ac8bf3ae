// Start-up: the port answers at once; the health check says "starting" (503)
// until the stock search index is ready and "ok" (200) from then on. While it is
// being built a small catalogue is searched by the SQL scan with equal answers.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "client/server/connection.h"
#include "orderserver/demo/demo.h"
#include "orderserver/http/server.h"
#include "orderserver/methods/auth.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_database.h"
#include "protocol/wire.h"

namespace korvena::server::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kUser = "BASLANGIC";
constexpr const char* kPassword = "Baslangic-Test-1";
constexpr const char* kMachine = "MAKINE-BASLANGIC";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    static int counter = 0;  // a database path of its own per test: the index is shared per path
    dir_ = std::filesystem::temp_directory_path() /
           ("korvena-startup-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    path_ = korvena::testing::freshDatabase((dir_ / "test.db").string());
    Database db(path_);
    DemoOptions o;
    o.stockItems = 500;
    o.dealerUser = kUser;
    o.dealerPassword = kPassword;
    o.staffUser = "BASLANGICPERSONEL";
    o.staffPassword = "Personel-Test-1";
    o.machineIds = {kMachine};
    generateDemo(db, o);
  }
  void TearDown() override {
    search::setFirstBuildHook(nullptr);
    korvena::testing::dropDatabase(path_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  ServerOptions options() const {
    ServerOptions o;
    o.databasePath = path_;
    o.port = 0;
    o.log = [](const std::string&) {};
    return o;
  }

  // Starts `server` with its first index build held at its start; release()
  // lets the build go on.
  void startHeld(OrderServer& server) {
    std::shared_future<void> gate = release_.get_future().share();
    std::promise<void> reached;
    std::future<void> arrived = reached.get_future();
    search::setFirstBuildHook([reached = std::make_shared<std::promise<void>>(std::move(reached)), gate] {
      reached->set_value();
      gate.wait();
    });
    server.start();
    ASSERT_EQ(arrived.wait_for(60s), std::future_status::ready);
  }
  void release() { release_.set_value(); }

  // Signs the demo dealer in over raw HTTP: the session's bearer header and
  // the sign-in record.
  std::pair<httplib::Headers, json> signIn(httplib::Client& raw) {
    const std::string basic = std::string(kUser) + ":" + kPassword;
    auto r = raw.Post("/datasnap/TServerMethods1.BuyukGetir",
                      {{"Authorization", "Basic " + base64Encode(Bytes(basic.begin(), basic.end()))}},
                      json{{"params", {kMachine}}}.dump(), "application/json");
    if (!r || r->status != 200 || r->get_header_value("X-Korvena-Session").empty()) {
      ADD_FAILURE() << "sign-in failed: " << (r ? r->body : "no answer");
      return {};
    }
    return {{{"Authorization", "Bearer " + r->get_header_value("X-Korvena-Session")}},
            json::parse(r->body)["result"]};
  }

  std::filesystem::path dir_;
  std::string path_;
  std::promise<void> release_;
};

struct Answer {
  int status = 0;
  std::string body;
};

Answer get(int port, const char* path) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get(path);
  if (!r) return {};
  return {r->status, r->body};
}

TEST_F(StartupTest, HealthSaysStartingUntilTheIndexIsReadyThenOk) {
  OrderServer server(options());
  ASSERT_NO_FATAL_FAILURE(startHeld(server));  // returns with the index build held at its start
  EXPECT_FALSE(server.ready());

  const Answer starting = get(server.port(), "/datasnap/health");
  EXPECT_EQ(starting.status, 503);
  EXPECT_EQ(starting.body, "starting");

  // The client's connection refuses a server that is not ready, in Turkish.
  Connection probe;
  probe.hostName = "127.0.0.1";
  probe.port = server.port();
  try {
    probe.open();
    ADD_FAILURE() << "opened a connection to a starting server";
  } catch (const ServerError& e) {
    EXPECT_NE(std::string(e.what()).find("hazır değil"), std::string::npos) << e.what();
  }

  // Calls are answered meanwhile: sign-in, and a search by the SQL scan.
  httplib::Client raw("127.0.0.1", server.port());
  const auto [bearer, record] = signIn(raw);
  ASSERT_FALSE(record.is_null());
  const std::string searchBody = json{{"params", {"FILTRE", record}}}.dump();
  auto duringStart = raw.Post("/datasnap/TServerMethods1.StokAraGetir", bearer, searchBody, "application/json");
  ASSERT_TRUE(duringStart);
  ASSERT_EQ(duringStart->status, 200) << duringStart->body;
  EXPECT_FALSE(json::parse(duringStart->body)["result"]["rows"].empty());
  EXPECT_FALSE(server.ready());

  // Released, the index gets ready: 503s, then 200 "ok" for good.
  release();
  std::vector<int> statuses;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    const Answer a = get(server.port(), "/datasnap/health");
    statuses.push_back(a.status);
    if (a.status == 200) {
      EXPECT_EQ(a.body, "ok");
      break;
    }
    ASSERT_EQ(a.status, 503);
    ASSERT_EQ(a.body, "starting");
    server.waitUntilReady(0.05);
  }
  ASSERT_FALSE(statuses.empty());
  ASSERT_EQ(statuses.back(), 200) << "not ready within the bound";
  EXPECT_TRUE(server.ready());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(server.port(), "/datasnap/health").status, 200);

  // The index answers what the SQL scan answered.
  auto afterStart = raw.Post("/datasnap/TServerMethods1.StokAraGetir", bearer, searchBody, "application/json");
  ASSERT_TRUE(afterStart);
  ASSERT_EQ(afterStart->status, 200);
  EXPECT_EQ(afterStart->body, duringStart->body);

  Connection ready;
  ready.hostName = "127.0.0.1";
  ready.port = server.port();
  EXPECT_NO_THROW(ready.open());
  server.stop();
}

// A large catalogue (here: stock numbers up to 250,000) is not scanned while its
// index is being built: the search answers 503 with the Turkish message, and the
// same search is answered once the index is ready.
TEST_F(StartupTest, ALargeCatalogueAnswers503UntilItsIndexIsReady) {
  {
    Database db(path_);
    db.exec("INSERT INTO stok (STOKNO, ADI, LISTEFIYAT_KURUS) VALUES (250000, 'ZZQX DENEMEKALEMİ', 100)");
  }
  OrderServer server(options());
  ASSERT_NO_FATAL_FAILURE(startHeld(server));

  httplib::Client raw("127.0.0.1", server.port());
  const auto [bearer, record] = signIn(raw);
  ASSERT_FALSE(record.is_null());
  const std::string searchBody = json{{"params", {"ZZQX DENEMEKALEMI", record}}}.dump();
  auto during = raw.Post("/datasnap/TServerMethods1.StokAraGetir", bearer, searchBody, "application/json");
  ASSERT_TRUE(during);
  EXPECT_EQ(during->status, 503);
  EXPECT_EQ(json::parse(during->body)["error"], "Stok arama dizini hazırlanıyor. Lütfen birkaç saniye sonra tekrar deneyiniz.");

  release();
  ASSERT_TRUE(server.waitUntilReady(60));
  auto after = raw.Post("/datasnap/TServerMethods1.StokAraGetir", bearer, searchBody, "application/json");
  ASSERT_TRUE(after);
  ASSERT_EQ(after->status, 200) << after->body;
  const Table t = tableFromJson(json::parse(after->body)["result"]);
  ASSERT_EQ(t.totalRowCount(), 1);
  EXPECT_EQ(toInt(t.value(0, "STOK_STOKNO")), 250000);
  server.stop();
}

// A server started over a database whose index exists already is ready at once.
TEST_F(StartupTest, ASecondServerOverTheSameDatabaseIsReadyAtOnce) {
  {
    OrderServer first(options());
    first.start();
    ASSERT_TRUE(first.waitUntilReady(60));
  }
  OrderServer second(options());
  second.start();
  EXPECT_TRUE(second.ready());
  EXPECT_EQ(get(second.port(), "/datasnap/health").status, 200);
}

}  // namespace
}  // namespace korvena::server::test
