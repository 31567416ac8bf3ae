// Handler-level fixture for the history, statement, balance, report, document
// and mail methods: the demo database is made once per test program and copied
// for every test, so each test starts from the same fresh data.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "orderserver/demo/demo.h"
#include "orderserver/methods/auth.h"
#include "orderserver/methods/common.h"
#include "orderserver/storage/database.h"
#include "tests/server/method_status.h"
#include "tests/support/test_database.h"
#include "protocol/baglantiu.h"
#include "protocol/objects_json.h"
#include "protocol/wire.h"

namespace korvena::server::test {

using json = nlohmann::json;

// SetUpTestSuite must run before SetUp. SetUp copies the file named by templatePath() into
// folder(), and both are set only by the suite setup.
class HistoryFixture : public ::testing::Test {
 protected:
  static constexpr const char* kDealerName = "HBAYI";
  static constexpr const char* kDealerPassword = "Hbayi-Sifre-1";
  static constexpr const char* kStaffName = "HPERSONEL";
  static constexpr const char* kStaffPassword = "Hpersonel-Sifre-1";
  static constexpr const char* kDealerMachine = "H-MAKINE-BAYI";

  static void SetUpTestSuite() {
    // The cost is set to libsodium's minimum before generateDemo, so any password hashing during
    // demo generation or sign-in stays cheap.
    setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    // Both statics belong to this class, so a second suite deriving from it reuses the template
    // already built in this process instead of generating the demo again.
    if (!templatePath().empty()) return;
    // The process id in the folder name keeps concurrently running test programs from sharing
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("korvena-hist-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    folder() = dir;
    templatePath() = korvena::testing::freshDatabase((dir / "template.db").string());
    Database db(templatePath());
    DemoOptions o;
    o.stockItems = 250;
    o.dealerUser = kDealerName;
    o.dealerPassword = kDealerPassword;
    o.staffUser = kStaffName;
    o.staffPassword = kStaffPassword;
    o.machineIds = {kDealerMachine};
    generateDemo(db, o);
    // Checkpointing before the template is closed means the file that SetUp copies holds all the
    // generated demo data.
    db.checkpoint();
    // The whole work folder is removed once the program exits. That includes the template and any
    // copies a failed teardown left behind. Errors go into ec and are ignored.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
  }

  void SetUp() override {
    // The shared counter gives each test its own copy name (test-0.db, test-1.db, …), so no copy
    // ever overwrites another.
    static std::atomic<int> counter{0};
    path_ = korvena::testing::copyDatabase(templatePath(), (folder() / ("test-" + std::to_string(counter++) + ".db")).string());
    db_ = std::make_unique<Database>(path_);
    // Each test gets a new fixture object, so the handler table is filled again for every test.
    registerMethods(handlers_);
  }

  void TearDown() override {
    // The database is closed before its file is dropped, so the file is no longer held open.
    db_.reset();
    korvena::testing::dropDatabase(path_);
  }

  Database& db() { return *db_; }
  const HandlerTable& handlers() const { return handlers_; }
  const std::string& databasePath() const { return path_; }
  static std::filesystem::path workFolder() { return folder(); }
  // The server's documents folder for calls made through call().
  void setDocumentsDir(std::string dir) { documentsDir_ = std::move(dir); }

  CallResult call(const std::string& method, std::vector<json> in, const Session& session) {
    CallContext ctx{*db_, &session, std::nullopt, "127.0.0.1", {}};
    ctx.documentsDir = documentsDir_;
    // at() throws std::out_of_range for a method name that was never registered.
    return handlers_.at(method).handler(ctx, in);
  }

  // Sessions as the server's session table would give them, by user name.
  Session sessionOf(const std::string& user) {
    // COALESCE makes a user without an account read as CARINO 0.
    Statement st = db_->prepare("SELECT SIRANO, ADI, COALESCE(CARINO, 0), MUSTERITIPI FROM kullanici WHERE ADI = ?");
    st.bind(1, user);
    if (!st.step()) throw std::runtime_error("no demo user " + user);
    Session s;
    s.token = "test";
    s.userId = static_cast<int>(st.getInt(0));
    s.userName = st.getText(1);
    s.carino = static_cast<int>(st.getInt(2));
    s.musteriTipi = static_cast<int>(st.getInt(3));
    return s;
  }
  Session dealer() { return sessionOf(kDealerName); }          // type 3, account 1
  Session otherDealer() { return sessionOf("YILDIZBAYI"); }    // type 4, account 2
  Session staff() { return sessionOf(kStaffName); }            // type 1
  Session salesManager() { return sessionOf("SATISMUDURU"); } // type 2

  // A sign-in record copy acting for `carino`.
  static json record(int carino) {
    baglantiu::TSonucBilgisi r;
    r.SetCARINO(carino);
    return objectToJson(r);
  }

  static Table table(const CallResult& r) { return tableFromJson(r.result); }

  // The value is bound to the first placeholder only when the SQL contains a '?'. A query that
  // returns no row gives -1, which looks the same as a stored -1.
  std::int64_t scalar(const std::string& sql, std::int64_t bound = 0) {
    Statement st = db_->prepare(sql);
    if (sql.find('?') != std::string::npos) st.bind(1, bound);
    if (!st.step()) return -1;
    return st.getInt(0);
  }


  // Reads a stream result the way the client does: 1024-byte blocks until a
  // short read.
  static std::string readAll(const StreamResult& s) {
    std::string out;
    char block[1024];
    for (;;) {
      // Each read passes the length read so far as its offset. For 2500 bytes the reads give 1024,
      // 1024 and 452, and the loop then stops. For exactly 2048 bytes a third read returns 0. With
      // no read function, n is 0 at once.
      const std::size_t n = s.read ? s.read(static_cast<std::int64_t>(out.size()), block, sizeof block) : 0;
      out.append(block, n);
      if (n < sizeof block) break;
    }
    return out;
  }

  // The text of a PDF, extracted by pdftotext.
  static std::string pdfText(const std::string& pdf) {
    static std::atomic<int> counter{0};
    const auto file = folder() / ("pdf-" + std::to_string(counter++) + ".pdf");
    std::ofstream(file, std::ios::binary) << pdf;
    std::string text;
    // The path is wrapped in single quotes for the shell and stderr is discarded. If pdftotext
    // fails or is missing, the result is an empty string.
    const std::string command = "pdftotext -q -layout '" + file.string() + "' - 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
      ::pclose(p);
    }
    std::filesystem::remove(file);
    return text;
  }

 private:
  // Function-local statics hold the template path and folder for the whole program, shared by
  // every test of this fixture.
  static std::string& templatePath() {
    static std::string p;
    return p;
  }
  static std::filesystem::path& folder() {
    static std::filesystem::path f;
    return f;
  }

  std::string path_;
  std::unique_ptr<Database> db_;
  HandlerTable handlers_;
  // This is initialised when the fixture is built, after SetUpTestSuite has set folder(). By
  // default, documents therefore land in the work folder.
  std::string documentsDir_ = folder().string();
};

}  // namespace korvena::server::test
