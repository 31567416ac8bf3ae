// Several server instances over one database (each a real server on its own
// loopback port), and a SQLite database moved into a new one. On the default
// run both instances share a SQLite file; on the PostgreSQL run a PostgreSQL
// database, as a multi-instance deployment does.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <chrono>
#include <thread>

#include "client/server/proxim.h"
#include "orderserver/demo/demo.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/methods/auth.h"
#include "orderserver/storage/copy.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_database.h"
#include "tests/support/test_server.h"

namespace korvena {
namespace {

using namespace korvena::testing;

// Searches "FREN" and puts one of the first item found into the dealer's
// basket; the number of items found.
int addFirstFound(TServerMethods1Client& s, const baglantiu::TSonucBilgisi& rec) {
  Table stock = s.StokAraGetir("FREN", rec);
  if (stock.rowCount() == 0) return 0;
  stock.first();
  s.SepetEkle2(rec, rec.CARINO(), static_cast<int>(toInt(stock.value(0, "STOK_STOKNO"))), "", "", 1, 18, 0, 0, 0, 0, 0,
               0, 0);
  return stock.rowCount();
}

std::int64_t count(const std::string& address, const std::string& sql) {
  server::Database db(address, server::Database::Schema::AsItIs);
  server::Statement st = db.prepare(sql);
  return st.step() ? st.getInt(0) : -1;
}

class SharedDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server::setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

  // A second instance over the first one's database.
  static TestServerOptions over(const TestServer& first) {
    TestServerOptions o;
    o.database = first.databasePath();
    return o;
  }

};

TEST_F(SharedDatabase, AStockChangeIsFoundBySearchesOnEveryInstance) {
  TestServer a;
  TestServer b(over(a));
  auto onA = a.connection();
  auto onB = b.connection();
  const auto recA = a.signInDealerOn(*onA);
  const auto recB = b.signInDealerOn(*onB);
  onA->open();
  onB->open();
  TServerMethods1Client searchA(*onA), searchB(*onB);
  // Both indexes are built before the change.
  EXPECT_EQ(searchA.StokAraGetir("ZEPLINOKS", recA).rowCount(), 0);
  EXPECT_EQ(searchB.StokAraGetir("ZEPLINOKS", recB).rowCount(), 0);

  {
    // The change as the wholesaler's own system makes it: straight into the database.
    server::Database db(a.databasePath(), server::Database::Schema::AsItIs);
    server::Statement st = db.prepare(
        "UPDATE stok SET ADI = 'ZEPLINOKS FREN DISKI', LISTEFIYAT_KURUS = 123456 WHERE STOKNO ="
        " (SELECT MIN(STOKNO) FROM stok WHERE AKTIF = 1)");
    ASSERT_EQ(st.run(), 1);
  }
  for (auto* search : {&searchA, &searchB}) {
    Table found = search->StokAraGetir("ZEPLINOKS", search == &searchA ? recA : recB);
    ASSERT_EQ(found.rowCount(), 1);
    found.first();
    EXPECT_EQ(toText(found.value(0, "ADI")), "ZEPLINOKS FREN DISKI");
    EXPECT_DOUBLE_EQ(toDouble(found.value(0, "LISTEFIYAT1")), 1234.56);
  }
  {
    // Then only the price: no searched text changes.
    server::Database db(a.databasePath(), server::Database::Schema::AsItIs);
    server::Statement st = db.prepare("UPDATE stok SET LISTEFIYAT_KURUS = 654321 WHERE ADI = 'ZEPLINOKS FREN DISKI'");
    ASSERT_EQ(st.run(), 1);
  }
  for (auto* search : {&searchB, &searchA}) {
    Table found = search->StokAraGetir("ZEPLINOKS", search == &searchA ? recA : recB);
    ASSERT_EQ(found.rowCount(), 1);
    found.first();
    EXPECT_DOUBLE_EQ(toDouble(found.value(0, "LISTEFIYAT1")), 6543.21);
  }
}

// A server process of its own (`korvena-server serve`) over `address`, on a
// free loopback port; stopped with SIGTERM when it goes.
class ServerProcess {
 public:
  ServerProcess(const std::string& address, const std::string& folder, const std::string& name)
      : log_(folder + "/" + name + ".log") {
    std::vector<std::string> args{KORVENA_SERVER_BIN, "serve", "--db", address, "--port", "0",
                                  "--bind", "127.0.0.1", "--log", log_};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits (a bounded number of looks) until its index is ready; its port, 0 when it never was.
  int waitReady() {
    const std::regex address(R"(http://127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 600 && pid_ > 0; ++i) {
      const std::string text = log();
      std::smatch m;
      if (text.find("arama dizini hazır") != std::string::npos && std::regex_search(text, m, address))
        return std::stoi(m[1]);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }
  std::string log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string log_;
  pid_t pid_ = 0;
};

// Two server processes over one PostgreSQL database, each with an index of its
// own: an item renamed through the integration API of one is found by a
// search on the other, and the other way round.
TEST_F(SharedDatabase, TwoServerProcessesFindWhatTheOtherWrote) {
  if (!onPostgres()) GTEST_SKIP() << "PostgreSQL only";
  TestServer setup;  // the demo data and its accounts in a fresh database
  const std::string address = setup.databasePath();
  std::string key;
  {
    server::Database db(address, server::Database::Schema::AsItIs);
    key = server::integration::createApiKey(db, "erp", "catalogue:write");
  }
  auto codeOf = [&](const char* sql) {
    server::Database db(address, server::Database::Schema::AsItIs);
    server::Statement st = db.prepare(sql);
    return st.step() ? st.getText(0) : std::string();
  };
  const std::string first = codeOf("SELECT KOD FROM stok WHERE AKTIF = 1 ORDER BY STOKNO LIMIT 1");
  const std::string second = codeOf("SELECT KOD FROM stok WHERE AKTIF = 1 ORDER BY STOKNO DESC LIMIT 1");
  ASSERT_FALSE(first.empty());

  ServerProcess one(address, setup.folder(), "bir"), two(address, setup.folder(), "iki");
  const int ports[] = {one.waitReady(), two.waitReady()};
  ASSERT_NE(ports[0], 0) << one.log();
  ASSERT_NE(ports[1], 0) << two.log();
  // A dealer's session (kept in the database) used on both.
  Connection signedIn;
  const auto rec = setup.signInDealerOn(signedIn);
  auto search = [&](int port, const std::string& text) {
    Connection c;
    setup.describe(c);
    c.port = port;
    c.sessionToken = signedIn.sessionToken;
    c.open();
    return TServerMethods1Client(c).StokAraGetir(text, rec);
  };
  auto rename = [&](int port, const std::string& kod, const std::string& name) {
    httplib::Client c("127.0.0.1", port);
    const std::string body = R"({"rows":[{"KOD":")" + kod + R"(","ADI":")" + name + R"("}]})";
    auto r = c.Post("/api/v1/batch/stock", httplib::Headers{{"Authorization", "Bearer " + key}}, body,
                    "application/json");
    return r ? r->status : 0;
  };
  // Both indexes are built before the changes.
  for (int port : ports) {
    EXPECT_EQ(search(port, "ZEPLINOKS").rowCount(), 0);
    EXPECT_EQ(search(port, "KORSANOKS").rowCount(), 0);
  }
  struct Case {
    int through, searchedOn;
    std::string kod, word;
  };
  for (const Case& c : {Case{ports[0], ports[1], first, "ZEPLINOKS"}, Case{ports[1], ports[0], second, "KORSANOKS"}}) {
    SCOPED_TRACE(c.word);
    ASSERT_EQ(rename(c.through, c.kod, c.word + " FREN DISKI"), 200);
    Table found = search(c.searchedOn, c.word);
    ASSERT_EQ(found.rowCount(), 1);
    found.first();
    EXPECT_EQ(toText(found.value(0, "ADI")), c.word + " FREN DISKI");
    EXPECT_EQ(search(c.through, c.word).rowCount(), 1);
  }
  // Only what a row shows besides the searched texts, changed through one
  // instance: the next search on either shows it (each keeps the rows in memory).
  {
    httplib::Client c("127.0.0.1", ports[0]);
    const std::string body = R"({"rows":[{"KOD":")" + first + R"(","LISTEFIYAT":4321.5,"KALAN":7}]})";
    auto r = c.Post("/api/v1/batch/stock", httplib::Headers{{"Authorization", "Bearer " + key}}, body,
                    "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
  }
  for (int port : {ports[1], ports[0]}) {
    Table found = search(port, "ZEPLINOKS");
    ASSERT_EQ(found.rowCount(), 1);
    found.first();
    EXPECT_DOUBLE_EQ(toDouble(found.value(0, "LISTEFIYAT1")), 4321.5) << port;
  }
}

TEST_F(SharedDatabase, ASessionMadeOnOneInstanceIsHonouredAndEndedOnTheOther) {
  TestServer a;
  TestServer b(over(a));
  auto onA = a.connection();
  const auto rec = a.signInDealerOn(*onA);
  ASSERT_FALSE(onA->sessionToken.empty());
  auto onB = b.connection();
  onB->sessionToken = onA->sessionToken;
  onB->open();
  EXPECT_GT(TServerMethods1Client(*onB).StokAraGetir("FREN", rec).rowCount(), 0);
  // A password change through either ends the session on both.
  {
    server::Database db(a.databasePath(), server::Database::Schema::AsItIs);
    server::setUserPassword(db, kDealerUser, "Yeni-Sifre-2026!");
  }
  EXPECT_THROW(TServerMethods1Client(*onB).StokAraGetir("FREN", rec), std::exception);
}

TEST_F(SharedDatabase, OneIdempotencyKeySentToTwoInstancesAtOnceMakesOneOrder) {
  TestServer a;
  TestServer b(over(a));
  auto onA = a.connection();
  auto onB = b.connection();
  const auto rec = a.signInDealerOn(*onA);
  onA->open();
  onB->sessionToken = onA->sessionToken;
  onB->open();
  const int carino = rec.CARINO();
  const std::string orders = "SELECT COUNT(*) FROM siparis WHERE CARINO = " + std::to_string(carino);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TServerMethods1Client s(*onA);
    addFirstFound(s, rec);
    const std::int64_t before = count(a.databasePath(), orders);
    const std::string key = "iki-sunucu-" + std::to_string(round);
    bool answers[2] = {false, false};
    std::thread viaA([&] { answers[0] = TServerMethods1Client(*onA).SiparisKaydet(rec, carino, 2, 1, "İki", 0, 1, key); });
    std::thread viaB([&] { answers[1] = TServerMethods1Client(*onB).SiparisKaydet(rec, carino, 2, 1, "İki", 0, 1, key); });
    viaA.join();
    viaB.join();
    EXPECT_TRUE(answers[0]);
    EXPECT_TRUE(answers[1]);
    EXPECT_EQ(count(a.databasePath(), orders), before + 1);
  }
}

// The database server drops the instance's connections (a restart, a
// failover): the next calls are served on new ones.
TEST_F(SharedDatabase, DroppedDatabaseConnectionsAreMadeAgain) {
  if (!onPostgres()) GTEST_SKIP() << "PostgreSQL only";
  TestServer a;
  auto c = a.connection();
  const auto rec = a.signInDealerOn(*c);
  c->open();
  TServerMethods1Client s(*c);
  const std::size_t rows = s.StokAraGetir("FREN", rec).rowCount();
  ASSERT_GT(rows, 0u);
  {
    server::Database admin(a.databasePath(), server::Database::Schema::AsItIs);
    admin.exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
        " WHERE datname = current_database() AND pid <> pg_backend_pid()");
  }
  EXPECT_EQ(s.StokAraGetir("FREN", rec).rowCount(), rows);
  addFirstFound(s, rec);
  EXPECT_TRUE(s.SiparisKaydet(rec, rec.CARINO(), 2, 1, "Yeniden", 0, 1, "yeniden-1"));
}

// The administration commands take a PostgreSQL address: init fills an empty
// database, copy moves a SQLite file into one, backup points to the tools
// PostgreSQL has for that.
TEST(CommandsOnPostgres, InitAndCopyFillDatabasesAndBackupSaysWhatToUse) {
  if (!onPostgres()) GTEST_SKIP() << "PostgreSQL only";
  const std::string dir = makeTempFolder("korvena-pgcli-");
  const std::string bin = KORVENA_SERVER_BIN;
  auto run = [&](const std::string& args, const std::string& input = "") {
    const std::string cmd = "printf '" + input + "' | " + bin + " " + args + " > " + dir + "/out.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(dir + "/out.txt");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_pair(WEXITSTATUS(rc), out);
  };
  const std::string empty = freshDatabase(dir + "/a.db");
  auto [initCode, initOut] = run("init --db '" + empty + "' --items 150 --dealer-user BAYI --staff-user PERSONEL",
                                 "Bayi-Sifre-1\\nPersonel-Sifre-1\\n");
  EXPECT_EQ(initCode, 0) << initOut;
  EXPECT_EQ(count(empty, "SELECT COUNT(*) FROM stok"), 150);
  // A second init keeps what is there.
  EXPECT_NE(run("init --db '" + empty + "' --dealer-user BAYI --staff-user PERSONEL", "a\\nb\\n").first, 0);

  const std::string file = dir + "/kaynak.db";
  EXPECT_EQ(run("init --db " + file + " --items 120 --dealer-user BAYI --staff-user PERSONEL",
                "Bayi-Sifre-1\\nPersonel-Sifre-1\\n").first, 0);
  const std::string target = freshDatabase(dir + "/b.db");
  auto [copyCode, copyOut] = run("copy --from " + file + " --to '" + target + "'");
  EXPECT_EQ(copyCode, 0) << copyOut;
  EXPECT_NE(copyOut.find("Aktarıldı"), std::string::npos) << copyOut;
  EXPECT_EQ(count(target, "SELECT COUNT(*) FROM stok"), 120);
  auto [againCode, againOut] = run("copy --from " + file + " --to '" + target + "'");
  EXPECT_NE(againCode, 0);
  EXPECT_NE(againOut.find("boş değil"), std::string::npos) << againOut;

  auto [backupCode, backupOut] = run("backup --db '" + target + "' --to " + dir + "/yedek.db");
  EXPECT_NE(backupCode, 0);
  EXPECT_NE(backupOut.find("pg_dump"), std::string::npos) << backupOut;
  dropDatabase(empty);
  dropDatabase(target);
  removeFolder(dir);
}

// Behind a proxy the server trusts, the caller is the address the proxy saw
// (the last one it added to X-Forwarded-For); from anyone else the header
// changes nothing.
TEST(BehindAProxy, TheCallerIsTheAddressTheTrustedProxySaw) {
  auto ip = [](const TestServer& s, const char* forwarded) {
    httplib::Client c(s.host(), s.port());
    httplib::Headers h;
    if (forwarded) h.emplace("X-Forwarded-For", forwarded);
    auto r = c.Get("/ip.php", h);
    return r ? r->body : std::string("no answer");
  };
  TestServerOptions trusting;
  trusting.trustedProxies = {"127.0.0.1"};
  TestServer behind(trusting);
  const struct {
    const char* forwarded;
    const char* seen;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"10.1.1.1, 203.0.113.8", "203.0.113.8"},  // what the caller wrote first is not believed
      {"2001:db8::5", "2001:db8::5"},
      {"bir yalan", "127.0.0.1"},
      {"", "127.0.0.1"},
      {nullptr, "127.0.0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ip(behind, c.forwarded), c.seen) << (c.forwarded ? c.forwarded : "none");
  TestServer direct;
  EXPECT_EQ(ip(direct, "203.0.113.7"), "127.0.0.1");
}

// An instance that cannot reach its database says so to the load balancer.
TEST(HealthCheck, SaysWhenTheDatabaseCannotBeReached) {
  if (!onPostgres()) GTEST_SKIP() << "PostgreSQL only";
  auto health = [](const TestServer& s) {
    httplib::Client c(s.host(), s.port());
    auto r = c.Get("/datasnap/health");
    return r ? r->status : 0;
  };
  TestServer a;
  ASSERT_EQ(health(a), 200);
  dropDatabase(a.databasePath());
  // The server looks at its database every two seconds.
  int status = 200;
  for (int i = 0; i < 300 && status == 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = health(a);
  }
  EXPECT_EQ(status, 503);
}

// A seller's SQLite file moved into a new database: the same rows and sums,
// and a server over the copy signs in, searches and takes an order (new rows
// get keys past the copied ones).
TEST(CopyDatabase, ASqliteDatabaseMovesWholeAndTheCopyServes) {
  server::setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  const std::string dir = makeTempFolder("korvena-copy-");
  const std::string source = dir + "/kaynak.db";
  {
    server::Database db(source);
    server::generateDemo(db, testDemoOptions(200));
  }
  const std::string target = freshDatabase(dir + "/kopya.db");
  const auto tables = server::copyDatabase(source, target);
  ASSERT_GT(tables.size(), 20u);
  {
    server::Database from(source), to(target);
    for (const char* sql : {"SELECT COUNT(*) FROM stok", "SELECT SUM(GENELTOPLAM_KURUS) FROM siparis",
                            "SELECT SUM(BORC_KURUS) - SUM(ALACAK_KURUS) FROM cari_hareket",
                            "SELECT SUM(LENGTH(ICERIK)) FROM belge", "SELECT MAX(SURUM) FROM stok_arama_surum"}) {
      server::Statement x = from.prepare(sql), y = to.prepare(sql);
      ASSERT_TRUE(x.step() && y.step()) << sql;
      EXPECT_EQ(x.getInt(0), y.getInt(0)) << sql;
    }
  }
  // A second copy into the same database is refused and changes nothing.
  EXPECT_THROW(server::copyDatabase(source, target), std::runtime_error);

  TestServerOptions o;
  o.database = target;
  {
    TestServer copy(o);
    auto c = copy.connection();
    const auto rec = copy.signInDealerOn(*c);
    c->open();
    TServerMethods1Client s(*c);
    ASSERT_GT(addFirstFound(s, rec), 0);
    EXPECT_TRUE(s.SiparisKaydet(rec, rec.CARINO(), 2, 1, "Kopyada", 0, 1, "kopya-1"));
  }
  dropDatabase(target);
  removeFolder(dir);
}

}  // namespace
}  // namespace korvena
