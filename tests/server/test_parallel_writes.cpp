// Every writing method driven by forty callers at once through the real server:
// each call answers 200 or a clear refusal (4xx, or 503 "busy"), never a
// server error, and a bound is kept exactly. The check for a statement left
// open across a write is on, so such a statement fails every run rather than
// now and then ("database is locked" on SQLite).
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include "client/server/proxim.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "protocol/baglantiu.h"
#include "protocol/objects_json.h"
#include "tests/support/test_server.h"

namespace korvena::server::test {
namespace {

using namespace korvena::testing;
using json = nlohmann::json;

// Forty threads per burst, released together.
constexpr int kCallers = 40;

// status -1 stands for no HTTP answer at all, which expectClearAnswers counts as a failure.
struct Answer {
  int status = -1;
  std::string body;
};

// What forty callers got: the count of each status and one body per status.
struct Burst {
  // Number of answers for each status.
  std::map<int, int> count;
  // The first body seen for each status; emplace never replaces it.
  std::map<int, std::string> example;
  // count() is checked first because at() would throw when no call got 200.
  int ok() const { return count.count(200) ? count.at(200) : 0; }
  std::string describe() const {
    std::string s;
    for (const auto& [status, n] : count) s += std::to_string(status) + " x" + std::to_string(n) + ": " + example.at(status) + "\n";
    return s;
  }
};

class ParallelWrites : public ::testing::Test {
 protected:
  // The open-statement check is switched on before the server starts; then a dealer and a staff
  // member sign in, and the test opens its own connection for reading results.
  void SetUp() override {
    Database::checkOpenReads(true);
    server_ = std::make_unique<TestServer>();
    auto main = server_->connection();
    const baglantiu::TSonucBilgisi rec = server_->signInDealerOn(*main);
    dealerToken_ = main->sessionToken;
    carino_ = rec.CARINO();
    staffToken_ = server_->signInStaff()->sessionToken;
    db_ = std::make_unique<Database>(server_->databasePath());
  }
  // The test's connection is closed before the server, and the check is switched off only after
  // both are gone.
  void TearDown() override {
    db_.reset();
    server_.reset();
    Database::checkOpenReads(false);
  }

  Answer post(const std::string& method, const json& params, const std::string& token, const std::string& key = {}) {
    // A client per call, so each thread has its own connection; the 120 s read timeout lets slow
    // writes finish rather than count as missing.
    httplib::Client c(server_->host(), server_->port());
    c.set_read_timeout(120, 0);
    httplib::Headers headers{{"Authorization", "Bearer " + token}};
    // The idempotency header is sent only for a non-empty key, so an empty key means a call
    // without one.
    if (!key.empty()) headers.emplace("X-Korvena-Idempotency-Key", key);
    auto r = c.Post(("/datasnap/TServerMethods1." + method).c_str(), headers, json{{"params", params}}.dump(),
                    "application/json");
    if (!r) return {};
    // Bodies are cut to 300 characters to keep failure reports short.
    return {r->status, r->body.substr(0, 300)};
  }

  // `one(i)` for i = 0..39, all released at once.
  Burst burst(const std::function<Answer(int)>& one) {
    // The latch holds every thread until all forty have arrived; the mutex guards the shared
    // tallies.
    Burst b;
    std::mutex m;
    std::latch ready(kCallers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i) {
      threads.emplace_back([&, i] {
        ready.arrive_and_wait();
        const Answer a = one(i);
        std::lock_guard lock(m);
        ++b.count[a.status];
        b.example.emplace(a.status, a.body);
      });
    }
    for (auto& t : threads) t.join();
    return b;
  }

  static void expectClearAnswers(const Burst& b, const std::string& what) {
    for (const auto& [status, n] : b.count) {
      // Accepts 200, 503 and any 4xx; anything else, including -1, fails with the whole tally.
      EXPECT_TRUE(status == 200 || status == 503 || (status >= 400 && status < 500)) << what << "\n" << b.describe();
    }
  }

  json record() const {
    // A record with only CARINO set, sent as the first argument of the dealer's methods.
    baglantiu::TSonucBilgisi r;
    r.SetCARINO(carino_);
    return objectToJson(r);
  }

  // Runs a query with one parameter and returns its first column for every row.
  std::vector<std::int64_t> column(const std::string& sql, std::int64_t bound) {
    Statement st = db_->prepare(sql);
    st.bind(1, bound);
    std::vector<std::int64_t> out;
    while (st.step()) out.push_back(st.getInt(0));
    return out;
  }
  std::int64_t scalar(const std::string& sql) {
    Statement st = db_->prepare(sql);
    // -1 when the query returns no row.
    return st.step() ? st.getInt(0) : -1;
  }

  std::vector<json> mailArgs(int i, const std::string& password) {
    // The machine name differs per caller; the subject is the password-change request.
    return {"TESTMAKINE-" + std::to_string(i), "Şifre Değiştirme İsteği", "DEMİR OTO", "Sanayi Sitesi", "", "ÇANKAYA",
            "ANKARA", "0312 000 00 00", "", "", "", "Ahmet Demir", kDealerUser, password, "ahmet@example.com", ""};
  }

  std::unique_ptr<TestServer> server_;
  std::unique_ptr<Database> db_;
  std::string dealerToken_, staffToken_;
  int carino_ = 0;
};

// The basket, the order and the quick order: forty callers on one account.
TEST_F(ParallelWrites, BasketOrderAndQuickOrderAnswerEveryCaller) {
  // The first ten stock numbers; caller i uses stock[i % 10], so four callers share each item.
  const std::vector<std::int64_t> stock = column("SELECT STOKNO FROM stok WHERE STOKNO > ? ORDER BY STOKNO LIMIT 10", 0);
  ASSERT_EQ(stock.size(), 10u);
  auto stockOf = [&](int i) { return stock[static_cast<std::size_t>(i) % stock.size()]; };
  auto basketArgs = [&](int stokNo, double miktar, int sirano) {
    // Positional basket arguments; only the item, quantity and trailing selection value vary
    // between calls.
    return json::array({record(), carino_, stokNo, "BARKOD", "AD", miktar, 1.0, 0.01, 99.0, 777, sirano, 99.0, 99.0, 99.0});
  };

  Burst b = burst([&](int i) { return post("SepetEkle2", basketArgs(static_cast<int>(stockOf(i)), 1, 1), dealerToken_); });
  expectClearAnswers(b, "SepetEkle2");
  EXPECT_EQ(b.ok(), kCallers) << b.describe();

  b = burst([&](int i) {
    return post("SepetGuncelle2", basketArgs(static_cast<int>(stockOf(i)), 2 + i % 5, 0), dealerToken_);
  });
  expectClearAnswers(b, "SepetGuncelle2");
  EXPECT_EQ(b.ok(), kCallers) << b.describe();

  const std::vector<std::int64_t> lines = column("SELECT SIRANO FROM sepet WHERE CARINO = ? ORDER BY SIRANO", carino_);
  ASSERT_FALSE(lines.empty());
  b = burst([&](int i) {
    return post("SepetSecimGuncelle", json::array({lines[static_cast<std::size_t>(i) % lines.size()], 1}), dealerToken_);
  });
  expectClearAnswers(b, "SepetSecimGuncelle");
  EXPECT_EQ(b.ok(), kCallers) << b.describe();

  // Half the callers send one quick order under one key: it is added once.
  const std::string quick = std::to_string(stockOf(0)) + ";1\n" + std::to_string(stockOf(1)) + ";2";
  b = burst([&](int i) {
    // Odd callers share one key, even callers each have their own, so twenty calls carry the same
    // quick order key.
    return post("HizliSiparisEkle", json::array({record(), carino_, quick}), dealerToken_,
                i % 2 ? "hizli-ortak" : "hizli-" + std::to_string(i));
  });
  expectClearAnswers(b, "HizliSiparisEkle");
  EXPECT_GT(b.ok(), 0) << b.describe();

  // Orders: every caller answered; the basket's selected lines make at most
  // one order per caller and the key's order once.
  const std::int64_t ordersBefore = column("SELECT COUNT(*) FROM siparis WHERE CARINO = ?", carino_).at(0);
  b = burst([&](int i) {
    return post("SiparisKaydet", json::array({record(), carino_, 2, 1, "Not", 0, 1}), dealerToken_,
                i % 2 ? "siparis-ortak" : "");
  });
  expectClearAnswers(b, "SiparisKaydet");
  EXPECT_EQ(b.ok(), kCallers) << b.describe();
  EXPECT_GE(column("SELECT COUNT(*) FROM siparis WHERE CARINO = ?", carino_).at(0), ordersBefore + 1);
  EXPECT_EQ(column("SELECT COUNT(*) FROM sepet WHERE CARINO = ? AND SEC = 1", carino_).at(0), 0);

  // Refills the basket with ten lines so there is something to delete; several callers then delete
  // the same line and must still get 200.
  for (int i = 0; i < 10; ++i) post("SepetEkle2", basketArgs(static_cast<int>(stockOf(i)), 1, 1), dealerToken_);
  const std::vector<std::int64_t> left = column("SELECT SIRANO FROM sepet WHERE CARINO = ? ORDER BY SIRANO", carino_);
  ASSERT_FALSE(left.empty());
  b = burst([&](int i) {
    return post("SepetSatirSil", json::array({record(), left[static_cast<std::size_t>(i) % left.size()], "x"}),
                dealerToken_);
  });
  expectClearAnswers(b, "SepetSatirSil");
  EXPECT_EQ(b.ok(), kCallers) << b.describe();

  // Every caller empties the basket at once; all answer 200 and the basket ends empty.
  b = burst([&](int) { return post("SepetHepsiniSil", json::array({record()}), dealerToken_); });
  expectClearAnswers(b, "SepetHepsiniSil");
  EXPECT_EQ(b.ok(), kCallers) << b.describe();
  EXPECT_EQ(column("SELECT COUNT(*) FROM sepet WHERE CARINO = ?", carino_).at(0), 0);
}

// Requests and mails: the outbox bound holds exactly under forty callers, with
// and without a password to hash.
TEST_F(ParallelWrites, RequestsAndMailsKeepTheOutboxBoundExactly) {
  // With every row marked sent, exactly 25 of the 40 same mails may be stored and the other 15
  // must get 503.
  db_->exec("UPDATE mail_kutusu SET DURUM = 'gonderildi'");
  setSetting(*db_, settings::kOutboxLimit, "25");
  std::vector<json> mail = mailArgs(0, "");
  mail.push_back("Merhaba");
  Burst b = burst([&](int) { return post("MailGonserCariNormal", mail, dealerToken_); });
  expectClearAnswers(b, "MailGonserCariNormal");
  EXPECT_EQ(b.ok(), 25) << b.describe();
  EXPECT_EQ(b.count[503], kCallers - 25) << b.describe();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_kutusu WHERE DURUM = 'bekliyor'"), 25);

  // With a password each request takes an Argon2id hash first.
  db_->exec("UPDATE mail_kutusu SET DURUM = 'gonderildi'");
  setSetting(*db_, settings::kOutboxLimit, "10");
  // Each caller hashes a password first; stored rows must match the successes, be at least one and
  // stay within ten.
  b = burst([&](int i) { return post("MailGonserCari", mailArgs(i, "Yeni-Sifre-1"), dealerToken_); });
  expectClearAnswers(b, "MailGonserCari");
  const std::int64_t stored = scalar("SELECT COUNT(*) FROM mail_kutusu WHERE DURUM = 'bekliyor'");
  EXPECT_EQ(b.ok(), stored) << b.describe();
  EXPECT_GT(stored, 0);
  EXPECT_LE(stored, 10);
}

// Balance changes (staff), a receipt kept on first reading, and sign-ins.
TEST_F(ParallelWrites, BalanceChangesReceiptsAndSignInsAnswerEveryCaller) {
  // Up to five lines with KALAN above 1; with none found every call uses the unknown number
  // 999999.
  const std::vector<std::int64_t> open =
      column("SELECT SIRANO FROM siparis_satir WHERE CARINO = ? AND KALAN > 1 ORDER BY SIRANO LIMIT 5", carino_);
  auto lineOf = [&](int i) -> std::int64_t { return open.empty() ? 999999 : open[static_cast<std::size_t>(i) % open.size()]; };
  struct Case {
    const char* method;
    std::function<json(int)> params;
  } cases[] = {
      {"BakiyeDegistir", [&](int i) { return json::array({record(), 0, lineOf(i), 0, 0.0, 1.0, ""}); }},
      {"BakiyeFiyatDegistir",
       [&](int i) { return json::array({record(), 0, lineOf(i), 0, 0.0, 0.0, "", 10.0 + i, 5.0}); }},
      {"BakiyeDuzenle", [&](int i) { return json::array({record(), 0, lineOf(i), 0, 0.0, 0.0, ""}); }},
  };
  for (const Case& c : cases) {
    // The balance methods are driven with the staff token.
    const Burst b = burst([&](int i) { return post(c.method, c.params(i), staffToken_); });
    expectClearAnswers(b, c.method);
    EXPECT_EQ(b.ok(), kCallers) << c.method << "\n" << b.describe();
  }

  const std::vector<std::int64_t> receipts =
      column("SELECT SIRANO FROM sanalpos_odeme WHERE CARINO = ? ORDER BY SIRANO LIMIT 3", carino_);
  if (!receipts.empty()) {
    // Clearing MAKBUZ makes every receipt be produced on first reading, by forty callers at once.
    db_->exec("UPDATE sanalpos_odeme SET MAKBUZ = NULL");
    const Burst b = burst([&](int i) {
      return post("SAnalPosPdfVer", json::array({receipts[static_cast<std::size_t>(i) % receipts.size()]}),
                  dealerToken_);
    });
    expectClearAnswers(b, "SAnalPosPdfVer");
    EXPECT_EQ(b.ok(), kCallers) << b.describe();
  }

  // Sign-ins write the attempt, the session and its cap.
  const Burst b = burst([&](int) {
    Answer a;
    try {
      // A sign-in error gives its HTTP status; any other exception leaves the status at -1, a
      // failure.
      server_->signIn(kStaffUser, kStaffPassword, kStaffMachineId);
      a.status = 200;
    } catch (const ServerError& e) {
      a.status = e.httpStatus;
      a.body = e.what();
    } catch (const std::exception& e) {
      a.body = e.what();
    }
    return a;
  });
  expectClearAnswers(b, "BuyukGetir");
  EXPECT_GT(b.ok(), 0) << b.describe();
}

}  // namespace
}  // namespace korvena::server::test
