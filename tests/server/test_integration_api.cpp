// The back office's HTTP API under /api/v1/ on a real server: its keys (only
// a digest stored, revocable, never crossing with the dealers' sessions), the
// batches with their idempotency keys, the order feed and the status an order
// gets back, the jobs (also across a restart) and the OpenAPI document.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/server/proxim.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/methods/auth.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_server.h"

namespace korvena {
namespace {

using namespace korvena::testing;
using json = nlohmann::json;
namespace ig = server::integration;

const std::string kAllScopes = "catalogue:write,accounts:write,documents:write,orders:read,orders:write";

// The KORVENA_SOURCE_DIR environment variable wins over the build-time default; the result locates
// docs/openapi.json and scripts/check-openapi.sh in the source tree, not the build tree.
std::string sourceDir() {
  const char* dir = std::getenv("KORVENA_SOURCE_DIR");
  return dir ? dir : KORVENA_SOURCE_DIR_DEFAULT;
}

// Opens a second Database on the running server's file, with its schema as it is, and returns the
// plain key createApiKey hands back. The first test shows that only its digest reaches the table,
// so this return value is the one chance to learn it.
std::string makeKey(const TestServer& s, const std::string& name, const std::string& scopes = kAllScopes) {
  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  return ig::createApiKey(db, name, scopes);
}

// The key always goes out as a Bearer token, even when it is empty. The Idempotency-Key header is
// added only for a non-empty value, so the default sends no such header at all.
httplib::Headers bearer(const std::string& key, const std::string& idempotencyKey = {}) {
  httplib::Headers h{{"Authorization", "Bearer " + key}};
  if (!idempotencyKey.empty()) h.emplace("Idempotency-Key", idempotencyKey);
  return h;
}

// Each call builds a fresh client on the server's host and port, so no connection or state carries
// over between requests.
httplib::Result get(const TestServer& s, const std::string& path, const std::string& key) {
  httplib::Client c(s.host(), s.port());
  return c.Get(path.c_str(), bearer(key));
}

// The body is sent as JSON unless a type is given; the job tests pass text/csv or
// application/octet-stream to test how the format is chosen.
httplib::Result post(const TestServer& s, const std::string& path, const std::string& key, const std::string& body,
                     const std::string& idempotencyKey = {}, const std::string& type = "application/json") {
  httplib::Client c(s.host(), s.port());
  return c.Post(path.c_str(), bearer(key, idempotencyKey), body, type.c_str());
}

// A failed request gives a null json. parse is told not to throw, so an unparsable body gives
// nlohmann's discarded value instead of an exception.
json bodyOf(const httplib::Result& r) {
  if (!r) return json();
  return json::parse(r->body, nullptr, false);
}

// A small check of an answer against a schema of the OpenAPI document:
// $ref, type, required, properties, items, enum, allOf. Returns what is wrong.
std::string schemaMismatch(const json& doc, const json& schema, const json& value, const std::string& at) {
  // Only references into components/schemas are followed: the name after the last slash is looked
  // up there, so "#/components/schemas/Job" resolves to "Job".
  if (schema.contains("$ref")) {
    const std::string ref = schema["$ref"];
    return schemaMismatch(doc, doc["components"]["schemas"][ref.substr(ref.rfind('/') + 1)], value, at);
  }
  // Every part of allOf must pass, and the first failure is returned. The schema's own keywords
  // below are still checked afterwards.
  if (schema.contains("allOf")) {
    for (const json& s : schema["allOf"]) {
      if (auto m = schemaMismatch(doc, s, value, at); !m.empty()) return m;
    }
  }
  // Null is accepted only when nullable is true. This check comes after allOf, so a null under
  // allOf must still pass each part.
  if (value.is_null() && schema.value("nullable", false)) return "";
  // The value is accepted as soon as any alternative matches; if none does, one message stands for
  // all of them.
  if (schema.contains("oneOf")) {
    for (const json& s : schema["oneOf"]) {
      if (schemaMismatch(doc, s, value, at).empty()) return "";
    }
    return at + ": none of oneOf";
  }
  // A schema without a type skips these checks. For "integer" the value must be stored as an
  // integer, so 12.0 fails, while "number" accepts both.
  const std::string type = schema.value("type", "");
  if (type == "object" && !value.is_object()) return at + ": not an object";
  if (type == "array" && !value.is_array()) return at + ": not an array";
  if (type == "string" && !value.is_string()) return at + ": not a string";
  if (type == "integer" && !value.is_number_integer()) return at + ": not an integer";
  if (type == "number" && !value.is_number()) return at + ": not a number";
  if (type == "boolean" && !value.is_boolean()) return at + ": not a boolean";
  // Enum members are compared as whole json values, so the number 3 and the string "3" are
  // different.
  if (schema.contains("enum") && std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end())
    return at + ": not in enum: " + value.dump();
  // Required fields must be present. Only declared properties that are present are checked in
  // turn, and fields the schema does not declare are let through.
  if (value.is_object()) {
    const json required = schema.value("required", json::array());
    for (const json& r : required) {
      if (!value.contains(r.get<std::string>())) return at + ": lacks " + r.get<std::string>();
    }
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, sub] : properties.items()) {
      if (value.contains(name)) {
        if (auto m = schemaMismatch(doc, sub, value[name], at + "." + name); !m.empty()) return m;
      }
    }
  }
  // Each element is checked against items, with its index added to the path, for example
  // "$.rows[2].KOD".
  if (value.is_array() && schema.contains("items")) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto m = schemaMismatch(doc, schema["items"], value[i], at + "[" + std::to_string(i) + "]"); !m.empty()) return m;
    }
  }
  // An empty string means the value matched.
  return "";
}

class IntegrationApi : public ::testing::Test {
 protected:
  // Runs once for the suite. It sets the lowest password hashing limits libsodium allows, so each
  // dealer or staff sign-in stays quick.
  static void SetUpTestSuite() { server::setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

  // Reads the document from the source tree. A missing file yields an empty string, and
  // json::parse throws on that.
  static json openapi() {
    std::ifstream in(sourceDir() + "/docs/openapi.json");
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str());
  }
  // The schema of an operation's answer with `status`.
  static json answerSchema(const json& doc, const std::string& path, const std::string& method, int status) {
    // Responses are keyed by the status as a string. A response given as a $ref is always taken as
    // the shared components/responses/Error, whatever the reference names.
    json r = doc["paths"][path][method]["responses"][std::to_string(status)];
    if (r.contains("$ref")) r = doc["components"]["responses"]["Error"];
    return r["content"]["application/json"]["schema"];
  }

  // The dealer searches, puts one item in the basket and sends the order
  // through the client's own method client.
  void dealerOrders(const TestServer& s, const std::string& search, const std::string& note) {
    // Uses its own connection and signs the demo dealer in on it before opening it, so the order
    // is saved under a real dealer session.
    auto c = s.connection();
    const auto rec = s.signInDealerOn(*c);
    c->open();
    TServerMethods1Client m(*c);
    Table stock = m.StokAraGetir(search, rec);
    // ASSERT inside this void helper returns only from the helper. The calling test goes on unless
    // it checks for fatal failures.
    ASSERT_GT(stock.rowCount(), 0);
    stock.first();
    // Adds the first search hit, by its STOK_STOKNO, to the dealer's own account basket; the other
    // arguments are fixed values.
    m.SepetEkle2(rec, rec.CARINO(), static_cast<int>(toInt(stock.value(0, "STOK_STOKNO"))), "", "", 2, 18, 0, 0, 0, 0,
                 0, 0, 0);
    // The note is saved with the order and comes back in the feed as VERENNOTU, which is how the
    // next test finds its order.
    ASSERT_TRUE(m.SiparisKaydet(rec, rec.CARINO(), 2, 1, note, 0, 1, "api-test-" + note));
  }
};

TEST_F(IntegrationApi, KeysAreStoredAsDigestsListedAndRevoked) {
  TestServer s;
  const std::string key = makeKey(s, "erp");
  // Every key starts with "kvk_" followed by at least 43 characters, and two keys made in a row
  // must differ.
  EXPECT_EQ(key.rfind("kvk_", 0), 0u);
  EXPECT_GE(key.size(), 4u + 43u);
  EXPECT_NE(makeKey(s, "erp-2"), key);

  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  {
    // Column 1 is OZET. It must equal the SHA-256 hex of the whole key and must not contain the
    // secret part after the prefix.
    server::Statement st = db.prepare("SELECT ADI, OZET, YETKILER FROM api_anahtar WHERE ADI = 'erp'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getText(1), ig::sha256Hex(key));
    EXPECT_EQ(st.getText(1).find(key.substr(4)), std::string::npos);
  }
  // Bad names and scopes, a name taken.
  for (const auto& [name, scopes] : std::vector<std::pair<std::string, std::string>>{
           {"erp", "orders:read"}, {"", "orders:read"}, {"kötü ad", "orders:read"}, {"x", "orders:delete"}, {"y", ""}}) {
    EXPECT_THROW(ig::createApiKey(db, name, scopes), std::runtime_error) << name << " " << scopes;
  }
  const auto keys = ig::listApiKeys(db);
  // Only the two keys made above exist. Both got kAllScopes, so whichever is listed first has five
  // scopes.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].scopes.size(), 5u);

  EXPECT_EQ(get(s, "/api/v1/orders", key)->status, 200);
  // Revoking returns true once and false for a name with no live key. After that the same key is
  // refused with invalid_key.
  EXPECT_TRUE(ig::revokeApiKey(db, "erp"));
  EXPECT_FALSE(ig::revokeApiKey(db, "erp"));
  auto r = get(s, "/api/v1/orders", key);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(bodyOf(r)["code"], "invalid_key");
  // The name is free again for a new key.
  EXPECT_NO_THROW(ig::createApiKey(db, "erp", "orders:read"));
}

// A dealer's (or staff member's) session never calls the API, and a key never
// calls a dealer's method; the log names the key, never shows it.
TEST_F(IntegrationApi, SessionsAndKeysNeverCross) {
  TestServer s;
  const std::string key = makeKey(s, "arka-ofis");
  // A dealer's or staff member's session token sent as a Bearer key is treated as an unknown key,
  // answering invalid_key rather than unauthorized.
  for (bool staff : {false, true}) {
    auto c = staff ? s.signInStaff() : s.signInDealer();
    ASSERT_FALSE(c->sessionToken.empty());
    // The jobs path also answers 401 and not 404, so the key is checked before any job is looked
    // up.
    for (const std::string& path : {"/api/v1/orders", "/api/v1/jobs/1"}) {
      auto r = get(s, path, c->sessionToken);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401) << path;
      EXPECT_EQ(bodyOf(r)["code"], "invalid_key");
    }
    EXPECT_EQ(post(s, "/api/v1/batch/stock", c->sessionToken, R"({"rows":[]})")->status, 401);
  }
  // The same well-formed call: the dealer's session may make it, the key not.
  {
    auto c = s.connection();
    const auto rec = s.signInDealerOn(*c);
    // Both methods take the dealer's account number. The session gets 200 on the DataSnap path,
    // and the API key gets 401 on the identical request.
    for (const std::string method : {"YenilerVer2", "BakiyelerVer2"}) {
      const std::string body = json{{"params", {rec.CARINO()}}}.dump();
      auto ok = post(s, "/datasnap/TServerMethods1." + method, c->sessionToken, body);
      ASSERT_TRUE(ok);
      EXPECT_EQ(ok->status, 200) << method << " " << ok->body;
      auto r = post(s, "/datasnap/TServerMethods1." + method, key, body);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401) << method;
    }
  }
  // An empty token is reported as unauthorized, kept apart from invalid_key for a token that is
  // present but unknown.
  auto none = get(s, "/api/v1/orders", "");
  EXPECT_EQ(none->status, 401);
  EXPECT_EQ(bodyOf(none)["code"], "unauthorized");

  // This call makes sure the log holds a line for the key. No line may contain the secret part,
  // and one must name the path followed by key=arka-ofis.
  EXPECT_EQ(get(s, "/api/v1/orders", key)->status, 200);
  bool named = false;
  for (const std::string& line : s.logLines()) {
    EXPECT_EQ(line.find(key.substr(4)), std::string::npos) << line;
    if (line.find("/api/v1/orders key=arka-ofis") != std::string::npos) named = true;
  }
  EXPECT_TRUE(named);
}

TEST_F(IntegrationApi, ScopesPathsAndSizesAnswerJsonErrors) {
  TestServerOptions o;
  // Twenty-five requests a minute is low enough that the reader's loop of 30 calls below runs into
  // it. The writer key's count stays separate.
  o.apiRequestsPerMinute = 25;
  TestServer s(o);
  const std::string reader = makeKey(s, "okuyucu", "orders:read");
  struct Case {
    std::string method, path, body;
    int status;
    std::string code;
  };
  // The reader holds only orders:read, so writes answer forbidden_scope. An unknown batch kind is
  // 404 unknown_kind even for this key, and an unknown path is 404 not_found. GET on a POST route
  // is 405, a negative after or a limit of 5000 is 400, and an unknown job is 404.
  const std::vector<Case> cases{
      {"POST", "/api/v1/batch/stock", R"({"rows":[]})", 403, "forbidden_scope"},
      {"POST", "/api/v1/batch/documents", R"({"rows":[]})", 403, "forbidden_scope"},
      {"POST", "/api/v1/orders/1/status", R"({"state":3})", 403, "forbidden_scope"},
      {"POST", "/api/v1/batch/nothing", R"({"rows":[]})", 404, "unknown_kind"},
      {"GET", "/api/v1/elsewhere", "", 404, "not_found"},
      {"GET", "/api/v1/batch/stock", "", 405, "method_not_allowed"},
      {"GET", "/api/v1/orders?after=-1", "", 400, "bad_after"},
      {"GET", "/api/v1/orders?limit=5000", "", 400, "bad_limit"},
      {"GET", "/api/v1/jobs/999", "", 404, "job_not_found"},
  };
  for (const Case& c : cases) {
    auto r = c.method == "GET" ? get(s, c.path, reader) : post(s, c.path, reader, c.body);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << r->body;
    EXPECT_EQ(bodyOf(r)["code"], c.code) << c.path;
    // Every error body carries a non-empty message beside its code.
    EXPECT_FALSE(bodyOf(r)["message"].get<std::string>().empty());
  }
  const std::string writer = makeKey(s, "yazici");
  // More rows than a batch takes; a body over the transport's limit.
  std::string many = R"({"rows":[)";
  // 10001 empty objects: the rows carry no content, so the refusal can come only from their count.
  for (int i = 0; i < 10001; ++i) many += i ? ",{}" : "{}";
  many += "]}";
  auto r = post(s, "/api/v1/batch/stock", writer, many);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(bodyOf(r)["code"], "too_many_rows");
  // 2 << 20 is 2097152 bytes of spaces, over the transport's limit. It must be refused as
  // too_large without parsing it as JSON.
  r = post(s, "/api/v1/batch/stock", writer, std::string(2 << 20, ' '));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(bodyOf(r)["code"], "too_large");
  // Each must be 400: a top-level array, rows that is not an array, a row that is not an object, a
  // field value that is an array, and text that is not JSON.
  for (const std::string bad : {"[1]", "{\"rows\":{}}", "{\"rows\":[[1]]}", "{\"rows\":[{\"KOD\":[1]}]}", "nope"}) {
    EXPECT_EQ(post(s, "/api/v1/batch/stock", writer, bad)->status, 400) << bad;
  }

  // The reader's own limit: what is over it is 429, another key goes on.
  int limited = 0;
  for (int i = 0; i < 30; ++i) {
    auto a = get(s, "/api/v1/orders", reader);
    if (a->status == 429) {
      ++limited;
      EXPECT_EQ(bodyOf(a)["code"], "rate_limited");
      // A limited request is told to retry after 60 seconds.
      EXPECT_EQ(a->get_header_value("Retry-After"), "60");
    }
  }
  EXPECT_GT(limited, 0);
  EXPECT_EQ(get(s, "/api/v1/orders", writer)->status, 200);
}

TEST_F(IntegrationApi, BatchesUpsertReportEachRowAndReplayByIdempotencyKey) {
  TestServer s;
  const std::string key = makeKey(s, "erp");
  const json doc = openapi();
  // The bad row gives its price as text where a number is expected.
  const json good = {{"KOD", "API-0001"}, {"ADI", "API YAĞ FİLTRESİ"}, {"LISTEFIYAT", 125.5}, {"KALAN", 12}};
  const json bad = {{"KOD", "API-0002"}, {"ADI", "API HAVA FİLTRESİ"}, {"LISTEFIYAT", "on iki"}};

  // All or nothing: one bad row, nothing written.
  auto r = post(s, "/api/v1/batch/stock", key, json{{"rows", {good, bad}}}.dump());
  // All or nothing is the default, so one refused row leaves written false and a status of 400.
  ASSERT_EQ(r->status, 400) << r->body;
  json out = bodyOf(r);
  EXPECT_EQ(out["code"], "rows_refused");
  EXPECT_EQ(out["counts"]["refused"], 1);
  EXPECT_EQ(out["written"], false);
  EXPECT_EQ(schemaMismatch(doc, answerSchema(doc, "/api/v1/batch/{kind}", "post", 400), out, "$"), "");
  bool reported = false;
  // The refused row is reported with its 1-based position (2), its KOD as key, and the column and
  // value as sent.
  for (const json& row : out["rows"]) {
    if (row["outcome"] == "refused") {
      reported = true;
      EXPECT_EQ(row["row"], 2);
      EXPECT_EQ(row["key"], "API-0002");
      EXPECT_EQ(row["column"], "LISTEFIYAT");
      EXPECT_EQ(row["value"], "on iki");
      EXPECT_FALSE(row["reason"].get<std::string>().empty());
    }
  }
  EXPECT_TRUE(reported);

  // Without allOrNothing the good row goes in; a dry run writes nothing.
  r = post(s, "/api/v1/batch/stock", key, json{{"rows", {good}}, {"dryRun", true}}.dump());
  EXPECT_EQ(bodyOf(r)["counts"]["new"], 1);
  // With allOrNothing off, the good row is written and the bad one refused in the same 200 answer,
  // under the idempotency key erp-1.
  r = post(s, "/api/v1/batch/stock", key, json{{"rows", {good, bad}}, {"allOrNothing", false}}.dump(), "erp-1");
  ASSERT_EQ(r->status, 200) << r->body;
  out = bodyOf(r);
  EXPECT_EQ(out["counts"]["new"], 1);
  EXPECT_EQ(out["counts"]["refused"], 1);
  EXPECT_EQ(out["rows"][0]["outcome"], "new");
  EXPECT_EQ(schemaMismatch(doc, answerSchema(doc, "/api/v1/batch/{kind}", "post", 200), out, "$"), "");

  // The same request again answers as the first time and writes nothing;
  // the same key with another body is a conflict.
  auto again = post(s, "/api/v1/batch/stock", key, json{{"rows", {good, bad}}, {"allOrNothing", false}}.dump(), "erp-1");
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(again->body, r->body);
  EXPECT_EQ(again->get_header_value("Idempotent-Replayed"), "true");
  auto other = post(s, "/api/v1/batch/stock", key, json{{"rows", {good}}}.dump(), "erp-1");
  EXPECT_EQ(other->status, 409);
  EXPECT_EQ(bodyOf(other)["code"], "idempotency_conflict");
  // Without the key the same rows are simply unchanged.
  r = post(s, "/api/v1/batch/stock", key, json{{"rows", {good}}}.dump());
  EXPECT_EQ(bodyOf(r)["counts"]["unchanged"], 1);

  // Deletion through the model: ISLEM = SIL deactivates the item.
  r = post(s, "/api/v1/batch/stok", key, json{{"rows", {{{"KOD", "API-0001"}, {"ISLEM", "SIL"}}}}}.dump());
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(bodyOf(r)["counts"]["deactivated"], 1);
  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  // The row stays, with AKTIF 0. The price 125.5 is kept in kuruş: 125.5 × 100 = 12550.
  server::Statement st = db.prepare("SELECT AKTIF, LISTEFIYAT_KURUS FROM stok WHERE KOD = 'API-0001'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), 0);
  EXPECT_EQ(st.getInt(1), 12550);
}

// A dealer's order reaches the feed; the back office confirms, ships it with
// a cargo company and a tracking number, delivers part of a line; the feed
// shows each change once, and the dealer reads state, cargo and note.
TEST_F(IntegrationApi, OrderFeedAndStatusGoBothWays) {
  TestServer s;
  const std::string key = makeKey(s, "erp");
  const json doc = openapi();
  // This first read is only to learn the last feed number before the dealer orders. Only last is
  // used from it.
  auto r = get(s, "/api/v1/orders?after=0&limit=1000", key);
  ASSERT_EQ(r->status, 200);
  const std::int64_t start = bodyOf(r)["last"];

  dealerOrders(s, "FREN", "APIACIL");
  // Reading after that number must return exactly the new order, in the shape the OpenAPI document
  // gives for the feed.
  r = get(s, "/api/v1/orders?after=" + std::to_string(start), key);
  ASSERT_EQ(r->status, 200) << r->body;
  json feed = bodyOf(r);
  EXPECT_EQ(schemaMismatch(doc, answerSchema(doc, "/api/v1/orders", "get", 200), feed, "$"), "");
  ASSERT_EQ(feed["orders"].size(), 1u);
  const json order = feed["orders"][0];
  EXPECT_EQ(order["VERENNOTU"], "APIACIL");
  ASSERT_GE(order["SATIRLAR"].size(), 1u);  // with what the demo basket held
  const std::int64_t orderNo = order["SIPARISNO"];
  const std::int64_t seen = feed["last"];
  // When a page ends at an order, last equals that order's AKISNO. The next read starts after it.
  EXPECT_EQ(seen, order["AKISNO"].get<std::int64_t>());

  // Cargo company of the back office, then the status.
  r = post(s, "/api/v1/batch/cargo", key,
           json{{"rows", {{{"KOD", "APIKARGO"}, {"KARGOTURU", "Anlaşmalı Kargo"}, {"ADI", "API KARGO"}}}}}.dump());
  if (r->status != 200) {
    // The demo's cargo types: take the first one.
    server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
    server::Statement st = db.prepare("SELECT ADI FROM kargo_turu ORDER BY KARGOID LIMIT 1");
    ASSERT_TRUE(st.step());
    r = post(s, "/api/v1/batch/cargo", key,
             json{{"rows", {{{"KOD", "APIKARGO"}, {"KARGOTURU", st.getText(0)}, {"ADI", "API KARGO"}}}}}.dump());
  }
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string path = "/api/v1/orders/" + std::to_string(orderNo) + "/status";
  // Delivered 1 plus open MIKTAR − 1 equals the ordered quantity; more than ordered is refused, as
  // the feed tests show.
  const json status = {{"state", "shipped"},
                       {"cargoCompany", "APIKARGO"},
                       {"trackingNo", "TR123456789"},
                       {"sellerNote", "Bugün kargoya verildi"},
                       {"lines", {{{"line", order["SATIRLAR"][0]["SIRA"]},
                                   {"delivered", 1},
                                   {"open", order["SATIRLAR"][0]["MIKTAR"].get<int>() - 1}}}}};
  r = post(s, path, key, status.dump(), "durum-1");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(schemaMismatch(doc, answerSchema(doc, "/api/v1/orders/{orderNo}/status", "post", 200), bodyOf(r), "$"), "");
  // The answer counts the state change and the line change separately.
  EXPECT_EQ(bodyOf(r)["state"]["counts"]["changed"], 1);
  EXPECT_EQ(bodyOf(r)["lines"]["counts"]["changed"], 1);

  // After the change the order appears once, under a new feed number. The state "shipped" reads
  // back as DURUM 6.
  r = get(s, "/api/v1/orders?after=" + std::to_string(seen), key);
  feed = bodyOf(r);
  ASSERT_EQ(feed["orders"].size(), 1u);  // once, at its latest number
  EXPECT_EQ(feed["orders"][0]["DURUM"], 6);
  EXPECT_EQ(feed["orders"][0]["KARGOFIRMAKOD"], "APIKARGO");
  EXPECT_EQ(feed["orders"][0]["KARGOTAKIPNO"], "TR123456789");
  EXPECT_EQ(feed["orders"][0]["SATIRLAR"][0]["TESLIMEDILEN"], 1);
  const std::int64_t shipped = feed["last"];

  // Errors: an unknown order, a bad state, a line that is not there.
  struct Case {
    std::string path;
    json body;
    int status;
    std::string code;
  };
  // A non-numeric order number is 404, like an unknown one, not 400. The state may be sent as a
  // number. An unknown cargo code and a missing line are refused as rows.
  for (const Case& c : std::vector<Case>{
           {"/api/v1/orders/99999999/status", {{"state", 3}}, 404, "order_not_found"},
           {"/api/v1/orders/abc/status", {{"state", 3}}, 404, "order_not_found"},
           {path, {{"state", 9}}, 400, "bad_state"},
           {path, {{"cargoCompany", "YOKKARGO"}}, 400, "rows_refused"},
           {path, {{"lines", {{{"line", 999}, {"delivered", 1}}}}}, 400, "rows_refused"}}) {
    auto a = post(s, c.path, key, c.body.dump());
    EXPECT_EQ(a->status, c.status) << c.path << " " << a->body;
    EXPECT_EQ(bodyOf(a)["code"], c.code) << a->body;
  }

  // The dealer reads the state, the cargo company and the seller's note.
  {
    auto c = s.connection();
    const auto rec = s.signInDealerOn(*c);
    c->open();
    TServerMethods1Client m(*c);
    // The history is matched on IDNO. ALANNOTU carries the seller note and KARGOADI the ADI given
    // to the cargo company above.
    Table history = m.OncekiSiparisler(rec.CARINO());
    bool found = false;
    for (int row = 0; row < history.rowCount(); ++row) {
      if (toInt(history.value(row, "IDNO")) != orderNo) continue;
      found = true;
      EXPECT_EQ(toText(history.value(row, "ALANNOTU")), "Bugün kargoya verildi");
      EXPECT_EQ(toText(history.value(row, "KARGOADI")), "API KARGO");
      EXPECT_FALSE(toText(history.value(row, "DURUM")).empty());
    }
    EXPECT_TRUE(found);
  }
  (void)shipped;
}

TEST_F(IntegrationApi, JobsRunInTheBackgroundAndSurviveARestart) {
  TestServer s;
  const std::string key = makeKey(s, "erp");
  const std::string csv = "KOD;ADI;LISTEFIYAT;KALAN\nJOB-0001;İŞ FİLTRESİ;10,50;3\nJOB-0002;İŞ BUJİSİ;abc;1\n";
  // Polls up to 300 times, 50 ms apart, so about 15 seconds. It returns the last state seen even
  // when unfinished, leaving the check to the caller.
  auto waitDone = [&](std::int64_t id) {
    json job;
    for (int i = 0; i < 300; ++i) {
      job = bodyOf(get(s, "/api/v1/jobs/" + std::to_string(id), key));
      if (job["state"] == "done" || job["state"] == "failed") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return job;
  };
  // No format: refused; skipBad writes the good row and lists the bad one.
  EXPECT_EQ(post(s, "/api/v1/jobs/stock", key, csv, {}, "application/octet-stream")->status, 400);
  auto r = post(s, "/api/v1/jobs/stock?skipBad=1", key, csv, "dosya-1", "text/csv");
  // A job answers 202 with its id, and Location points at the job's own path.
  ASSERT_EQ(r->status, 202) << r->body;
  const std::int64_t id = bodyOf(r)["id"];
  EXPECT_EQ(r->get_header_value("Location"), "/api/v1/jobs/" + std::to_string(id));
  json job = waitDone(id);
  ASSERT_EQ(job["state"], "done") << job.dump();
  EXPECT_EQ(job["report"]["counts"]["new"], 1);
  EXPECT_EQ(job["report"]["counts"]["refused"], 1);
  EXPECT_EQ(job["report"]["rows"][0]["row"], 3);  // the file's line
  const json doc = openapi();
  EXPECT_EQ(schemaMismatch(doc, doc["components"]["schemas"]["Job"], job, "$"), "");
  // Sent again with its key: the same job.
  r = post(s, "/api/v1/jobs/stock?skipBad=1", key, csv, "dosya-1", "text/csv");
  EXPECT_EQ(r->status, 202);
  EXPECT_EQ(bodyOf(r)["id"], id);
  EXPECT_EQ(post(s, "/api/v1/jobs/stock", key, csv, "dosya-1", "text/csv")->status, 409);
  // Another key does not see it.
  EXPECT_EQ(get(s, "/api/v1/jobs/" + std::to_string(id), makeKey(s, "baska"))->status, 404);

  // A job the server was running when it stopped is failed at the next start
  // and may be sent again with the same key.
  const std::string jsonl = "{\"KOD\":\"JOB-0003\",\"ADI\":\"İŞ KAYIŞI\",\"LISTEFIYAT\":\"7.25\"}\n";
  // With the server stopped, a job is written straight to the database and marked running, as if
  // the server had died mid-job.
  s.stop();
  {
    server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
    ig::Job cut;
    cut.keyName = "erp";
    cut.kind = ig::Kind::Stock;
    cut.format = ig::FileFormat::Jsonl;
    cut.requestKey = "dosya-2";
    cut.digest = "eski";
    const std::int64_t cutId = ig::createJob(db, cut, jsonl);
    db.exec("UPDATE api_is SET DURUM = 'running' WHERE ISNO = " + std::to_string(cutId));
  }
  // On start the server must turn the running job into a failed one.
  s.restart();
  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  const auto failed = ig::findJobByRequestKey(db, "erp", "dosya-2");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->state, ig::JobState::Failed);
  // The digest differs (the request is new), yet a failed job's key is free.
  db.exec("UPDATE api_is SET OZET = '" +
          ig::sha256Hex("POST /api/v1/jobs/stock?format=jsonl\n" + jsonl) + "' WHERE ISTEKANAHTARI = 'dosya-2'");
  // The format can come from the query, here jsonl, even with an octet-stream body.
  r = post(s, "/api/v1/jobs/stock?format=jsonl", key, jsonl, "dosya-2", "application/octet-stream");
  ASSERT_EQ(r->status, 202) << r->body;
  EXPECT_NE(bodyOf(r)["id"], failed->id);
  job = waitDone(bodyOf(r)["id"]);
  EXPECT_EQ(job["state"], "done") << job.dump();
  EXPECT_EQ(job["report"]["counts"]["new"], 1);
}

TEST_F(IntegrationApi, OpenApiDocumentIsServedAndValid) {
  TestServer s;
  httplib::Client c(s.host(), s.port());
  auto r = c.Get("/api/v1/openapi.json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // The served document must equal the file in the source tree.
  EXPECT_EQ(json::parse(r->body), openapi());

  const std::string command = "bash '" + sourceDir() + "/scripts/check-openapi.sh' '" + sourceDir() +
                              "/docs/openapi.json' 2>&1";
  // std::system returns a wait status; −1 means no shell could run. The script exits 77 when it
  // has no validator, and 0 when the document is valid.
  const int rc = std::system(command.c_str());
  ASSERT_NE(rc, -1);
  if (WIFEXITED(rc) && WEXITSTATUS(rc) == 77) GTEST_SKIP() << "no OpenAPI validator (npm unreachable)";
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "scripts/check-openapi.sh found the document invalid";
}

}  // namespace
}  // namespace korvena
