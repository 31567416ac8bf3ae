// A real order server for tests: the HTTP endpoint and every method handler,
// in-process on 127.0.0.1 with a free port, over a fresh SQLite file filled with
// a small demo data set, optionally over HTTPS with a certificate made for the
// test. Everything lives in a temporary folder removed by stop()/destruction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/server/call_reply.h"
#include "client/server/connection.h"
#include "protocol/baglantiu.h"
#include "orderserver/demo/demo.h"
#include "orderserver/service.h"

namespace korvena::server {
class OrderServer;
}

namespace korvena::testing {

// Demo accounts of every test server. The dealer (customer type 3) is registered
// on kDealerMachineId, the staff member (type 1) on kStaffMachineId.
inline constexpr const char* kDealerUser = "TESTBAYI";
inline constexpr const char* kDealerPassword = "Bayi-Test-2026!";
inline constexpr const char* kStaffUser = "TESTPERSONEL";
inline constexpr const char* kStaffPassword = "Personel-Test-2026!";
inline constexpr const char* kDealerMachineId = "TESTMAKINE-BAYI-01";
inline constexpr const char* kStaffMachineId = "TESTMAKINE-PERSONEL-01";
inline constexpr const char* kUnknownMachineId = "TESTMAKINE-BILINMEYEN";

struct TestServerOptions {
  bool https = false;
  int stockItems = 200;
  // Changes the method table before the server starts (e.g. a handler that
  // answers what real data cannot).
  std::function<void(server::HandlerTable&)> adjustHandlers;
  // An existing database to serve, left as it is afterwards (a second server
  // instance over one database); empty: a fresh copy of the demo data.
  std::string database;
  // Proxies whose X-Forwarded-For names the caller.
  std::vector<std::string> trustedProxies;
  // Folder served under /exe/ and /deb/ (KorvenaSetup.exe, korvena.deb and
  // their .sig); empty: none.
  std::string filesDir;
  // Open connections in all; 0: the server's default.
  int maxConnections = 0;
  // Calls of the integration API per key and minute; 0: the server's default.
  int apiRequestsPerMinute = 0;
  // The delay after a failed webhook delivery (doubled after each).
  std::int64_t webhookRetryBaseMs = 100;
};

// The demo data of every test server: the accounts above, `stockItems` stock
// items, a fixed seed.
server::DemoOptions testDemoOptions(int stockItems);

class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string host() const { return "127.0.0.1"; }
  int port() const { return port_; }
  bool https() const { return options_.https; }
  bool running() const;

  // A closed connection described for this server (TLS with the test's CA).
  std::unique_ptr<Connection> connection() const;
  void describe(Connection& c) const;
  // An open connection signed in through BuyukGetir; throws when refused.
  std::unique_ptr<Connection> signIn(const std::string& user, const std::string& password,
                                     const std::string& machineId) const;
  std::unique_ptr<Connection> signInDealer() const;
  std::unique_ptr<Connection> signInStaff() const;
  // Describes `main` for this server and signs the demo dealer in on a clone of
  // it: `main` takes the session token; the sign-in record is returned.
  baglantiu::TSonucBilgisi signInDealerOn(Connection& main) const;

  // Stops serving; the database and the port stay for restart().
  void stop();
  // Serves again on the same port over the same database.
  void restart();

  const std::string& folder() const { return folder_; }
  const std::string& databasePath() const { return databasePath_; }
  const std::string& caCertFile() const { return certFile_; }

  // Every call log line the server wrote so far.
  std::vector<std::string> logLines() const;

 private:
  void startServer(int port);

  TestServerOptions options_;
  std::string folder_;
  std::string databasePath_;
  bool ownsDatabase_ = true;
  std::string certFile_;
  std::string keyFile_;
  int port_ = 0;
  std::unique_ptr<server::OrderServer> server_;
  mutable std::mutex logMutex_;
  std::vector<std::string> lines_;
};

// Writes a self-signed certificate for 127.0.0.1 and localhost (PEM) and its
// private key; throws std::runtime_error.
void makeSelfSignedCertificate(const std::string& certFile, const std::string& keyFile);

// A fresh temporary folder (mkdtemp) and its recursive removal.
std::string makeTempFolder(const std::string& prefix);
void removeFolder(const std::string& path);

}  // namespace korvena::testing
