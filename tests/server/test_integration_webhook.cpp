// Webhooks of new orders on a real server: a receiver on a loopback port of
// the test gets each new order signed (HMAC-SHA256 over the timestamp and the
// body, with the secret shown once), as the order feed gives it; a receiver
// that fails is tried again with a growing delay, also across a restart of
// the server; a revoked key's events are dropped, and after the last attempt
// an event is given up, every attempt kept.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/server/proxim.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/integration/webhook.h"
#include "orderserver/methods/auth.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_server.h"

namespace korvena {
namespace {

using namespace korvena::testing;
using json = nlohmann::json;
namespace ig = server::integration;

// An HTTP receiver on 127.0.0.1 and a free port: keeps every request and
// answers them with the statuses it is given, then 200.
class Receiver {
 public:
  struct Request {
    httplib::Headers headers;
    std::string body;
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };

  explicit Receiver(std::deque<int> statuses = {}) : statuses_(std::move(statuses)) {
    server_.Post("/kanca", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      requests_.push_back({req.headers, req.body});
      int status = 200;
      if (!statuses_.empty()) {
        status = statuses_.front();
        statuses_.pop_front();
      }
      res.status = status;
      res.set_content(status == 200 ? "tamam" : "olmadı", "text/plain");
      arrived_.notify_all();
    });
    // Bound and listening from here on: a connection waits until the loop accepts it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Receiver() {
    server_.stop();
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/kanca"; }

  // Waits (at most 20 s) for `n` requests; returns the ones received.
  std::vector<Request> waitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= n; });
    return requests_;
  }
  std::vector<Request> received() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<int> statuses_;
  std::vector<Request> requests_;
};

class IntegrationWebhook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server::setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

  // An orders:read key with a webhook to `url`: the key and the secret.
  static std::pair<std::string, std::string> keyWithWebhook(const TestServer& s, const std::string& name,
                                                            const std::string& url) {
    server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
    const std::string key = ig::createApiKey(db, name, "orders:read");
    return {key, ig::setWebhook(db, name, url)};
  }

  // The dealer orders one item through the client's method client; the
  // order's number.
  static std::int64_t dealerOrders(const TestServer& s, const std::string& note) {
    auto c = s.connection();
    const auto rec = s.signInDealerOn(*c);
    c->open();
    TServerMethods1Client m(*c);
    Table stock = m.StokAraGetir("FREN", rec);
    EXPECT_GT(stock.rowCount(), 0);
    m.SepetEkle2(rec, rec.CARINO(), static_cast<int>(toInt(stock.value(0, "STOK_STOKNO"))), "", "", 1, 18, 0, 0, 0,
                 0, 0, 0, 0);
    EXPECT_TRUE(m.SiparisKaydet(rec, rec.CARINO(), 2, 1, note, 0, 1, "webhook-" + note));
    server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
    server::Statement st = db.prepare("SELECT MAX(IDNO) FROM siparis WHERE ACIKLAMA = ?1");
    st.bind(1, note);
    return st.step() ? st.getInt(0) : 0;
  }

  static std::vector<ig::WebhookEvent> eventsOf(const TestServer& s, std::int64_t orderNo) {
    server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
    return ig::listWebhookEvents(db, 10, orderNo);
  }
};

TEST_F(IntegrationWebhook, NewOrderArrivesSignedAsTheFeedGivesIt) {
  Receiver receiver;
  TestServer s;
  const auto [key, secret] = keyWithWebhook(s, "erp", receiver.url());
  EXPECT_EQ(secret.rfind(ig::kWebhookSecretPrefix, 0), 0u);
  EXPECT_GE(secret.size(), 6u + 43u);
  httplib::Client api(s.host(), s.port());
  const httplib::Headers bearer{{"Authorization", "Bearer " + key}};
  const std::int64_t start = json::parse(api.Get("/api/v1/orders?limit=1000", bearer)->body)["last"];

  const std::int64_t orderNo = dealerOrders(s, "KANCA1");
  ASSERT_GT(orderNo, 0);
  const auto got = receiver.waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  const Receiver::Request& r = got[0];

  // The body is the feed's entry of the order.
  const json feed = json::parse(api.Get(("/api/v1/orders?after=" + std::to_string(start)).c_str(), bearer)->body);
  ASSERT_EQ(feed["orders"].size(), 1u);
  EXPECT_EQ(json::parse(r.body), feed["orders"][0]);
  EXPECT_EQ(json::parse(r.body)["SIPARISNO"], orderNo);
  EXPECT_EQ(r.header("Content-Type").rfind("application/json", 0), 0u);
  EXPECT_EQ(r.header("X-Korvena-Event"), "order.created");
  EXPECT_EQ(r.header("X-Korvena-Attempt"), "1");

  // The signature: HMAC-SHA256 of "<timestamp>.<body>" under the secret shown.
  const std::string timestamp = r.header("X-Korvena-Timestamp");
  ASSERT_FALSE(timestamp.empty());
  const auto sentAt = std::stoll(timestamp);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(std::llabs(now - sentAt), 300);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  const std::string signedText = timestamp + "." + r.body;
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size());
  crypto_auth_hmacsha256_final(&st, mac);
  char hex[2 * sizeof mac + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  EXPECT_EQ(r.header("X-Korvena-Signature"), std::string("sha256=") + hex);
  // Another timestamp, another body or another secret do not verify.
  EXPECT_NE(ig::webhookSignature(secret, std::to_string(sentAt + 1), r.body), r.header("X-Korvena-Signature"));
  EXPECT_NE(ig::webhookSignature(secret, timestamp, r.body + " "), r.header("X-Korvena-Signature"));
  EXPECT_NE(ig::webhookSignature(secret + "x", timestamp, r.body), r.header("X-Korvena-Signature"));

  // The outbox keeps the delivery under the id the receiver got.
  const auto events = eventsOf(s, orderNo);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(r.header("X-Korvena-Event-Id"), std::to_string(events[0].id));
  EXPECT_EQ(events[0].keyName, "erp");
  for (int i = 0; i < 100 && eventsOf(s, orderNo)[0].state != "gonderildi"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto done = eventsOf(s, orderNo)[0];
  EXPECT_EQ(done.state, "gonderildi");
  ASSERT_EQ(done.history.size(), 1u);
  EXPECT_EQ(done.history[0].httpStatus, 200);

  // The secret is in no log line; the database keeps it to sign (0600 file).
  for (const std::string& line : s.logLines()) EXPECT_EQ(line.find(secret.substr(6)), std::string::npos) << line;
  EXPECT_EQ(receiver.received().size(), 1u);
}

// 500, 500, then 200: the third attempt delivers, with the same event id; the
// server is stopped and started again between the first and the second.
TEST_F(IntegrationWebhook, FailedDeliveryIsRetriedAcrossARestart) {
  Receiver receiver({500, 500});
  TestServerOptions o;
  o.webhookRetryBaseMs = 200;
  TestServer s(o);
  keyWithWebhook(s, "erp", receiver.url());
  const std::int64_t orderNo = dealerOrders(s, "KANCA2");
  ASSERT_GT(orderNo, 0);
  ASSERT_EQ(receiver.waitFor(1).size(), 1u);
  s.stop();
  // Stopped after the first attempt: the event waits with that attempt kept.
  auto events = eventsOf(s, orderNo);
  ASSERT_EQ(events.size(), 1u);
  const std::size_t before = receiver.received().size();
  if (before == 1) {
    EXPECT_EQ(events[0].state, "bekliyor");
    ASSERT_EQ(events[0].history.size(), 1u);
    EXPECT_EQ(events[0].history[0].httpStatus, 500);
  }
  s.restart();
  const auto got = receiver.waitFor(3);
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].header("X-Korvena-Event-Id"), std::to_string(events[0].id));
    EXPECT_EQ(got[i].header("X-Korvena-Attempt"), std::to_string(i + 1));
    EXPECT_EQ(got[i].body, got[0].body);
  }
  for (int i = 0; i < 100 && eventsOf(s, orderNo)[0].state != "gonderildi"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  events = eventsOf(s, orderNo);
  EXPECT_EQ(events[0].state, "gonderildi");
  EXPECT_EQ(events[0].attempts, 3);
  ASSERT_EQ(events[0].history.size(), 3u);
  EXPECT_EQ(events[0].history[0].httpStatus, 500);
  EXPECT_EQ(events[0].history[1].httpStatus, 500);
  EXPECT_EQ(events[0].history[2].httpStatus, 200);
  EXPECT_EQ(events[0].history[0].error, "HTTP 500");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(receiver.received().size(), 3u);  // delivered: never again
}

// The outbox driven by hand with its own clock (the server stopped): the
// delay doubles, the last attempt gives up, a revoked key's event is dropped.
TEST_F(IntegrationWebhook, BackoffDoublesGivesUpAndDropsARevokedKeysEvents) {
  Receiver receiver({503, 503, 503, 503});
  TestServerOptions o;
  o.webhookRetryBaseMs = 60000;  // the server makes the first attempt only
  TestServer s(o);
  keyWithWebhook(s, "erp", receiver.url());
  const std::int64_t orderNo = dealerOrders(s, "KANCA3");
  ASSERT_GT(orderNo, 0);
  receiver.waitFor(1);
  s.stop();
  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  const auto first = ig::listWebhookEvents(db, 10, orderNo);
  ASSERT_EQ(first.size(), 1u);
  const int made = first[0].attempts;
  ASSERT_EQ(made, 1);

  ig::WebhookSettings settings;
  settings.retryBaseMs = 1000;
  settings.maxAttempts = made + 2;
  settings.timeoutSeconds = 5;
  std::int64_t due = 0;
  {
    server::Statement st = db.prepare("SELECT SONRAKI_DENEME FROM webhook_kutusu WHERE IDNO = ?1");
    st.bind(1, orderNo);
    ASSERT_TRUE(st.step());
    due = st.getInt(0);
  }
  // Not yet due: nothing is sent.
  EXPECT_EQ(ig::deliverDueWebhooks(db, settings, due - 1), 0);
  EXPECT_EQ(ig::listWebhookEvents(db, 10, orderNo)[0].attempts, made);
  // Due: one attempt, the next one 2^made seconds later.
  EXPECT_EQ(ig::deliverDueWebhooks(db, settings, due), 0);
  std::int64_t next = 0;
  {
    server::Statement st = db.prepare("SELECT SONRAKI_DENEME, DURUM, DENEME FROM webhook_kutusu WHERE IDNO = ?1");
    st.bind(1, orderNo);
    ASSERT_TRUE(st.step());
    next = st.getInt(0);
    EXPECT_EQ(next - due, 1000LL << made);
    EXPECT_EQ(st.getText(1), "bekliyor");
    EXPECT_EQ(st.getInt(2), made + 1);
  }
  // The last attempt fails: given up, every attempt kept.
  EXPECT_EQ(ig::deliverDueWebhooks(db, settings, next), 0);
  auto events = ig::listWebhookEvents(db, 10, orderNo);
  EXPECT_EQ(events[0].state, "hata");
  EXPECT_EQ(events[0].attempts, made + 2);
  EXPECT_EQ(static_cast<int>(events[0].history.size()), made + 2);
  EXPECT_EQ(events[0].lastError, "HTTP 503");
  EXPECT_EQ(ig::deliverDueWebhooks(db, settings, next + 86400000), 0);
  EXPECT_EQ(static_cast<int>(receiver.received().size()), made + 2);

  // Another order's event, then the key is revoked: dropped, never sent.
  s.restart();
  const std::int64_t second = dealerOrders(s, "KANCA4");
  s.stop();
  const std::size_t sent = receiver.received().size();
  db.exec("UPDATE webhook_kutusu SET SONRAKI_DENEME = 0, DENEME = 0, DURUM = 'bekliyor' WHERE IDNO = " +
          std::to_string(second));
  ASSERT_TRUE(ig::revokeApiKey(db, "erp"));
  EXPECT_EQ(ig::deliverDueWebhooks(db, settings, next), 0);
  EXPECT_EQ(ig::listWebhookEvents(db, 10, second)[0].state, "iptal");
  EXPECT_EQ(receiver.received().size(), sent);
}

TEST_F(IntegrationWebhook, AddressesAndKeysAreChecked) {
  TestServer s;
  s.stop();
  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  const std::vector<std::string> bad{"", "ftp://x/y", "http://", "https:///yol", "http://a b/", "http://x/\n",
                                    "file:///etc/passwd", "http://" + std::string(2000, 'a')};
  for (const std::string& url : bad) EXPECT_FALSE(ig::checkWebhookUrl(url).empty()) << url;
  for (const std::string& url : {std::string("http://127.0.0.1:8080/kanca"),
                                 std::string("https://erp.toptanci.com.tr/korvena?k=1")}) {
    EXPECT_EQ(ig::checkWebhookUrl(url), "") << url;
  }
  ig::createApiKey(db, "yazici", "orders:write");
  EXPECT_THROW(ig::setWebhook(db, "yazici", "http://127.0.0.1:1/x"), std::runtime_error);  // no orders:read
  EXPECT_THROW(ig::setWebhook(db, "yok", "http://127.0.0.1:1/x"), std::runtime_error);
  ig::createApiKey(db, "okuyucu", "orders:read");
  const std::string a = ig::setWebhook(db, "okuyucu", "http://127.0.0.1:1/x");
  const std::string b = ig::setWebhook(db, "okuyucu", "http://127.0.0.1:2/x");
  EXPECT_NE(a, b);  // a new address, a new secret
  EXPECT_EQ(ig::listApiKeys(db)[0].webhookUrl, "http://127.0.0.1:2/x");
  EXPECT_TRUE(ig::removeWebhook(db, "okuyucu"));
  EXPECT_FALSE(ig::removeWebhook(db, "okuyucu"));
  // Without a webhook an order leaves nothing in the outbox.
  s.restart();
  const std::int64_t orderNo = dealerOrders(s, "KANCA5");
  EXPECT_TRUE(eventsOf(s, orderNo).empty());
}

// Finished events go after the days kept, with their attempts; a waiting one
// stays whatever its age, and so does everything with keeping switched off.
TEST_F(IntegrationWebhook, OldFinishedEventsArePrunedWaitingOnesKept) {
  Receiver receiver;
  TestServer s;
  keyWithWebhook(s, "erp", receiver.url());
  const std::int64_t orderNo = dealerOrders(s, "KANCA6");
  ASSERT_GT(orderNo, 0);
  receiver.waitFor(1);
  s.stop();
  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  db.exec("DELETE FROM webhook_deneme");
  db.exec("DELETE FROM webhook_kutusu");
  struct Case {
    const char* state;
    const char* created;
    bool kept;
  };
  const std::vector<Case> cases{{"gonderildi", "2020-01-15T10:00:00", false}, {"hata", "2020-01-15T10:00:00", false},
                                {"iptal", "2020-01-15T10:00:00", false},      {"bekliyor", "2019-06-01T10:00:00", true},
                                {"gonderildi", "2020-02-25T10:00:00", true},  {"hata", "2020-02-20T10:00:00", true}};
  std::map<std::int64_t, bool> expected;
  for (const Case& c : cases) {
    server::Statement ins = db.prepare(
        "INSERT INTO webhook_kutusu (ANAHTARNO, OLAY, IDNO, AKISNO, GOVDE, DURUM, OLUSTURMA)"
        " SELECT NO, 'order.created', ?1, 1, '{}', ?2, ?3 FROM api_anahtar WHERE ADI = 'erp'");
    ins.bind(1, orderNo).bind(2, c.state).bind(3, c.created);
    ASSERT_EQ(ins.run(), 1);
    const std::int64_t id = db.lastInsertId();
    server::Statement at = db.prepare(
        "INSERT INTO webhook_deneme (OLAYNO, DENEME, ZAMAN, HTTPDURUM) VALUES (?1, 1, ?2, 503)");
    at.bind(1, id).bind(2, c.created);
    at.run();
    expected[id] = c.kept;
  }
  std::tm noon{};
  noon.tm_year = 120;  // 2020-03-01 12:00 local time, 30 days keep everything from 2020-01-31 on
  noon.tm_mon = 2;
  noon.tm_mday = 1;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const std::int64_t nowMs = static_cast<std::int64_t>(std::mktime(&noon)) * 1000;

  EXPECT_EQ(ig::pruneWebhookEvents(db, nowMs, 0), 0);
  EXPECT_EQ(ig::listWebhookEvents(db, 100).size(), cases.size());
  EXPECT_EQ(ig::pruneWebhookEvents(db, nowMs, 30), 3);
  const auto left = ig::listWebhookEvents(db, 100);
  std::set<std::int64_t> leftIds;
  for (const auto& e : left) {
    leftIds.insert(e.id);
    EXPECT_EQ(e.history.size(), 1u) << e.id;
  }
  for (const auto& [id, kept] : expected) EXPECT_EQ(leftIds.count(id) == 1, kept) << id;
  server::Statement orphans = db.prepare(
      "SELECT COUNT(*) FROM webhook_deneme d WHERE NOT EXISTS"
      " (SELECT 1 FROM webhook_kutusu w WHERE w.OLAYNO = d.OLAYNO)");
  ASSERT_TRUE(orphans.step());
  EXPECT_EQ(orphans.getInt(0), 0);
  EXPECT_EQ(ig::pruneWebhookEvents(db, nowMs, 30), 0);
}

}  // namespace
}  // namespace korvena
