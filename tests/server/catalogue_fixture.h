// Handler-level fixture for the catalogue, basket, order and account methods:
// a fresh temp-file database with a small demo data set, the method table, and
// signed-in sessions made through BuyukGetir itself.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "orderserver/demo/demo.h"
#include "orderserver/methods/auth.h"
#include "orderserver/methods/common.h"
#include "tests/support/test_database.h"
#include "orderserver/storage/database.h"
#include "tests/server/method_status.h"
#include "protocol/baglantiu.h"
#include "protocol/objects_json.h"
#include "protocol/wire.h"

namespace korvena::server::test {

using json = nlohmann::json;

// The demo data is generated with these users, passwords and machine ids, so signing in with them
// can make sessions.
inline constexpr const char* kDealer = "BAYI1";
inline constexpr const char* kDealerPass = "Bayi-Sifre-1";
inline constexpr const char* kStaff = "PERSONEL1";
inline constexpr const char* kStaffPass = "Personel-Sifre-1";
inline constexpr const char* kDealerMachine = "MAKINE-BAYI";
inline constexpr const char* kStaffMachine = "MAKINE-PERSONEL";

class CatalogueFixture : public ::testing::Test {
 public:
  // The lowest libsodium password-hash cost, set once for the suite, keeps the hashing in every
  // demo setup and sign-in fast.
  static void SetUpTestSuite() { setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

  void SetUp() override {
    // The process id plus a counter shared by all tests gives each test its own directory, even
    // when several test processes run at once.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("korvena-cat-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    address_ = korvena::testing::freshDatabase((dir_ / "test.db").string());
    db_ = std::make_unique<Database>(address_);
    DemoOptions o;
    o.stockItems = 300;
    o.dealerUser = kDealer;
    o.dealerPassword = kDealerPass;
    o.staffUser = kStaff;
    o.staffPassword = kStaffPass;
    o.machineIds = {kDealerMachine, kStaffMachine};
    generateDemo(*db_, o);
    registerMethods(handlers_);
  }

  void TearDown() override {
    // The database handle is closed before the database is dropped and its directory removed.
    db_.reset();
    korvena::testing::dropDatabase(address_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Database& db() { return *db_; }

  // Calls a registered handler directly, with an optional session and key; handlers_.at throws
  // std::out_of_range for a method name that is not registered.
  CallResult call(const std::string& method, std::vector<json> in, const Session* session = nullptr,
                  const std::string& key = {}) {
    CallContext ctx{*db_, session, std::nullopt, "127.0.0.1", key};
    return handlers_.at(method).handler(ctx, in);
  }

  // BuyukGetir with typed credentials; the returned record and, when made, the session.
  struct SignIn {
    baglantiu::TSonucBilgisi record;
    std::optional<Session> session;
  };
  SignIn signIn(const std::string& machine, const std::string& user, const std::string& password,
                const std::string& peer = "127.0.0.1") {
    // The credentials travel in the context; the call arguments hold only the machine id.
    CallContext ctx{*db_, nullptr, Credentials{user, password}, peer, {}};
    CallResult r = handlers_.at("BuyukGetir").handler(ctx, {json(machine)});
    SignIn out{objectFromJson<baglantiu::TSonucBilgisi>(r.result), std::nullopt};
    // The session is looked up only when the handler reports a new one, so after a failed sign-in
    // it stays empty.
    if (r.newSession) out.session = findSession(*db_, *r.newSession);
    return out;
  }
  // Both helpers expect the demo sign-in to succeed and take its session directly.
  Session dealer() { return *signIn(kDealerMachine, kDealer, kDealerPass).session; }
  Session staff() { return *signIn(kStaffMachine, kStaff, kStaffPass).session; }

  // A sign-in record copy acting for `carino`.
  static json record(int carino) {
    baglantiu::TSonucBilgisi r;
    r.SetCARINO(carino);
    return objectToJson(r);
  }

  // A table result, whether held as JSON or already written as its text.
  static Table table(const CallResult& r) {
    // An empty resultText means the table is held as JSON in result.
    return tableFromJson(r.resultText.empty() ? r.result : json::parse(r.resultText));
  }

  // Row index whose column equals v, or -1.
  static int rowOf(const Table& t, const char* column, std::int64_t v) {
    for (int i = 0; i < t.rowCount(); ++i) {
      // toInt reads the cell leniently, so text and double cells are also compared as integers.
      if (toInt(t.value(i, column)) == v) return i;
    }
    return -1;
  }

  // Binds the one integer parameter at index 1 and returns the first column of the first row, so
  // the query must yield a row.
  std::int64_t scalar(const std::string& sql, int bound) {
    Statement st = db_->prepare(sql);
    st.bind(1, bound);
    st.step();
    return st.getInt(0);
  }


 private:
  std::filesystem::path dir_;
  std::string address_;
  std::unique_ptr<Database> db_;
  HandlerTable handlers_;
};

}  // namespace korvena::server::test
