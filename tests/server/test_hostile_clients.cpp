// The order server against clients that hold connections, guess passwords,
// reuse keys or fill the public form: through the real server on loopback
// where the transport matters, through the handlers where it does not.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <thread>

#include "client/server/proxim.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "tests/server/catalogue_fixture.h"
#include "tests/support/test_server.h"

namespace korvena::server::test {
namespace {

using namespace korvena::testing;

int rawConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// More half-sent requests and idle kept-alive connections than the old fixed
// pool had workers: a signed-in client's calls still go through.
TEST(HostileClients, SlowAndIdleConnectionsDoNotHoldUpOtherCalls) {
  TestServer server;
  std::vector<int> held;
  for (int i = 0; i < 24; ++i) {
    int fd = rawConnect(server.port());
    ASSERT_GE(fd, 0);
    const std::string part = i % 2 ? "POST /datasnap/TServerMethods1.TeslimVer HTTP/1.1\r\nHost: x\r\n"
                                   : "GET /datasnap/health HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    held.push_back(fd);
  }
  auto c = server.signInDealer();
  c->readTimeoutMs = 5000;  // far above a call's time; a held-up call fails instead of waiting
  TServerMethods1Client client(*c);
  for (int i = 0; i < 10; ++i) EXPECT_GT(client.TeslimVer().rowCount(), 0);
  for (int fd : held) ::close(fd);
}

// Forty guesses at once against one (computer, user): no more are checked than
// the limit allows, the rest are refused before any password is looked at.
TEST(HostileClients, ParallelGuessesCannotPassTheFailureLimit) {
  TestServer server;
  std::atomic<int> refused{0}, answered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 40; ++i) {
    threads.emplace_back([&] {
      auto c = server.connection();
      c->signInUser = kDealerUser;
      c->signInPassword = "yanlis";
      try {
        c->open();
        TServerMethods1Client(*c).BuyukGetir(kDealerMachineId);
        ++answered;
      } catch (const ServerError& e) {
        if (e.httpStatus == 429) ++refused;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(answered.load(), 5);
  EXPECT_EQ(refused.load(), 35);
  Database db(server.databasePath());
  Statement st = db.prepare("SELECT COUNT(*) FROM giris_denemesi WHERE BILGISAYARID = ?");
  st.bind(1, kDealerMachineId);
  st.step();
  EXPECT_EQ(st.getInt(0), 5);
  // A failed sign-in is logged as one.
  int failures = 0;
  for (const std::string& line : server.logLines()) failures += line.find(" error sign-in failed") != std::string::npos;
  EXPECT_EQ(failures, 5);
}

using LockoutTest = CatalogueFixture;

// Failures elsewhere never lock a user out of their own registered computer.
TEST_F(LockoutTest, FailuresCountPerComputerAndUser) {
  setSetting(db(), settings::kSignInLockSeconds, "3600");
  registerMachine(db(), kStaff, "MAKINE-SALDIRGAN");
  struct Case {
    const char* machine;
    const char* user;
  } guesses[] = {
      {"MAKINE-SALDIRGAN", kDealer},  // the dealer's name typed on another registered computer
      {"BILINMEYEN-MAKINE", kDealer}, // an unknown computer
      {kDealerMachine, kStaff},       // another user's name on the dealer's computer
  };
  for (const Case& g : guesses) {
    SCOPED_TRACE(std::string(g.machine) + "/" + g.user);
    for (int i = 0; i < 8; ++i) {
      try {
        signIn(g.machine, g.user, "yanlis");
      } catch (const MethodError& e) {
        EXPECT_EQ(e.status, 429);
      }
    }
    EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass).session);
  }
  // The locked pair itself stays locked, even for the right password.
  EXPECT_THROW(signIn("MAKINE-SALDIRGAN", kDealer, kDealerPass), MethodError);
}

TEST_F(LockoutTest, SessionsPerUserAndComputerAreCapped) {
  std::vector<Session> sessions;
  for (int i = 0; i < 7; ++i) sessions.push_back(*signIn(kDealerMachine, kDealer, kDealerPass).session);
  int alive = 0;
  for (const Session& s : sessions) alive += findSession(db(), s.token).has_value();
  EXPECT_EQ(alive, 5);
  EXPECT_FALSE(findSession(db(), sessions.front().token));  // the oldest gave way
  EXPECT_TRUE(findSession(db(), sessions.back().token));
}

TEST_F(LockoutTest, ADealerWithoutAnAccountIsRefused) {
  // The schema refuses such a user outright ...
  EXPECT_THROW(db().exec("INSERT INTO kullanici (ADI, MUSTERITIPI) VALUES ('CARISIZ', 3)"), std::runtime_error);
  EXPECT_THROW(db().exec("UPDATE kullanici SET CARINO = NULL WHERE ADI = 'BAYI1'"), std::runtime_error);
  // ... and one that got past it (a database edited by hand) signs in to nothing.
  db().exec(db().dialect() == Dialect::Postgres ? "DROP TRIGGER kullanici_bayi_cari_degistir ON kullanici"
                                                : "DROP TRIGGER kullanici_bayi_cari_degistir");
  const Session before = dealer();
  db().exec("UPDATE kullanici SET CARINO = NULL WHERE ADI = 'BAYI1'");
  EXPECT_FALSE(findSession(db(), before.token));
  try {
    signIn(kDealerMachine, kDealer, kDealerPass);
    FAIL() << "a dealer without an account signed in";
  } catch (const MethodError& e) {
    EXPECT_EQ(e.status, 403);
  }
}

TEST_F(LockoutTest, AReusedKeyWithAChangedRequestIsRefused) {
  const Session d = dealer();
  auto order = [&](const std::string& note) {
    return call("SiparisKaydet", {record(1), json(1), json(2), json(1), json(note), json(0), json(1)}, &d,
                "anahtar-409");
  };
  const json first = order("İlk").result;
  EXPECT_EQ(order("İlk").result, first);  // the same request: its first answer
  try {
    order("Değişmiş");
    FAIL() << "a changed request under a reused key was accepted";
  } catch (const MethodError& e) {
    EXPECT_EQ(e.status, 409);
    EXPECT_NE(std::string(e.what()).find("farklı bilgilerle"), std::string::npos);
  }
}

// The form needs no sign-in: posts are limited per address and per computer,
// and a refused post stores nothing.
TEST(HostileClients, TheRequestFormIsLimited) {
  TestServer server;
  httplib::Client raw(server.host(), server.port());
  auto post = [&](const std::string& id) {
    auto r = raw.Post("/formmailgonder.aspx", "id=" + id + "&firmaadi=Demir+Oto&yetkili=Ay%C5%9Fe&telefon=0212",
                      "application/x-www-form-urlencoded");
    return r ? r->status : -1;
  };
  struct Step {
    const char* id;
    int status;
  } steps[] = {
      {"FORM-A", 200}, {"FORM-A", 200}, {"FORM-A", 200},
      {"FORM-A", 429},  // the computer's limit
      {"FORM-B", 200},  // the address's fifth
      {"FORM-C", 429},  // the address's limit
  };
  for (const Step& s : steps) EXPECT_EQ(post(s.id), s.status) << s.id;
  Database db(server.databasePath());
  Statement st = db.prepare("SELECT COUNT(*) FROM mail_kutusu WHERE BILGISAYARID LIKE 'FORM-%'");
  st.step();
  EXPECT_EQ(st.getInt(0), 4);
  int logged = 0;
  for (const std::string& line : server.logLines()) logged += line.find("POST /formmailgonder.aspx") != std::string::npos;
  EXPECT_EQ(logged, 6);
}

}  // namespace
}  // namespace korvena::server::test
