/*
 * Runs real order servers in-process for tests. A demo database is generated once per stock size
 * into a process-wide temporary folder. Each TestServer then copies it, unless it is given an
 * existing database, optionally writes a self-signed certificate, and starts an OrderServer whose
 * log lines it collects. Connections are described from the server's host, port and certificate,
 * and the sign-in helpers open them and call BuyukGetir, requiring a session token. stop and
 * restart keep the database and port, and destruction drops an owned copy and removes the server's
 * folder.
 */
#include "tests/support/test_server.h"
#include "tests/support/test_database.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "client/server/proxim.h"
#include "orderserver/demo/demo.h"
#include "orderserver/http/server.h"
#include "orderserver/storage/database.h"

namespace korvena::testing {

namespace fs = std::filesystem;

// The fixed seed makes every server's demo data identical from run to run.
server::DemoOptions testDemoOptions(int stockItems) {
  server::DemoOptions demo;
  demo.stockItems = stockItems;
  demo.seed = 42;
  demo.dealerUser = kDealerUser;
  demo.dealerPassword = kDealerPassword;
  demo.staffUser = kStaffUser;
  demo.staffPassword = kStaffPassword;
  demo.machineIds = {kDealerMachineId, kStaffMachineId};
  return demo;
}

namespace {

// Empty until the first template database is made.
std::string& templateFolder() {
  static std::string folder;
  return folder;
}

void removeTemplateFolder() {
  if (!templateFolder().empty()) removeFolder(templateFolder());
}

// The demo database is made once per process and size, then copied for each
// server: every test starts from the same data without paying for it again.
std::string templateDatabase(int stockItems) {
  // Keyed by stock count; the lock keeps concurrent servers from generating the same template
  // twice.
  static std::mutex mutex;
  static std::map<int, std::string> made;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = made.find(stockItems); it != made.end()) return it->second;
  if (templateFolder().empty()) {
    templateFolder() = makeTempFolder("korvena-demo-");
    // Registered once, since the folder is non-empty from here on.
    std::atexit(removeTemplateFolder);
  }
  const std::string path = freshDatabase(templateFolder() + "/demo-" + std::to_string(stockItems) + ".db");
  try {
    server::Database db(path);
    server::generateDemo(db, testDemoOptions(stockItems));
    // Checkpointed so the main file alone carries the data, because copyDatabase copies only that
    // file.
    db.checkpoint();
  } catch (...) {
    // A failed template is dropped and not recorded, so the next call tries again.
    dropDatabase(path);
    throw;
  }
  made[stockItems] = path;
  return path;
}

// Owns the generated key and certificate and frees both on every exit path, including exceptions.
struct Pem {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~Pem() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Subject and issuer are the certificate itself, as a self-signed certificate needs for values
  // such as the key identifier hash.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) {
    X509_EXTENSION_free(ext);
    throw std::runtime_error("certificate extension failed");
  }
  // X509_add_ext stores its own copy, so the extension is freed on success too.
  X509_EXTENSION_free(ext);
}

void writePem(const std::string& path, const std::function<int(FILE*)>& write) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  const int ok = write(f);
  // Closed before the result is checked, so a failed write does not leak the handle.
  std::fclose(f);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string makeTempFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, hence the writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void removeFolder(const std::string& path) {
  std::error_code ec;
  // Errors are ignored, so removing a missing folder does nothing.
  fs::remove_all(path, ec);
}

void makeSelfSignedCertificate(const std::string& certFile, const std::string& keyFile) {
  Pem pem;
  pem.key = EVP_EC_gen("P-256");
  pem.cert = X509_new();
  if (!pem.key || !pem.cert) throw std::runtime_error("key generation failed");
  X509* cert = pem.cert;
  // The value 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial number positive.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Valid from an hour ago, to allow for clock skew, until seven days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, pem.key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  // CA:TRUE lets the certificate be its own trust anchor: describe passes it as caCertFile.
  addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert, NID_subject_key_identifier, "hash");
  addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (!X509_sign(cert, pem.key, EVP_sha256())) throw std::runtime_error("certificate signing failed");
  writePem(keyFile, [&](FILE* f) { return PEM_write_PrivateKey(f, pem.key, nullptr, nullptr, 0, nullptr, nullptr); });
  // Limits the private key to its owner.
  fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  writePem(certFile, [&](FILE* f) { return PEM_write_X509(f, cert); });
}

TestServer::TestServer(TestServerOptions options) : options_(std::move(options)) {
  ownsDatabase_ = options_.database.empty();
  // The template is fetched before the folder exists, so a failure there leaves nothing to remove.
  const std::string source = ownsDatabase_ ? templateDatabase(options_.stockItems) : options_.database;
  folder_ = makeTempFolder("korvena-test-");
  try {
    databasePath_ = ownsDatabase_ ? copyDatabase(source, folder_ + "/korvena.db") : source;
    if (options_.https) {
      certFile_ = folder_ + "/server.crt";
      keyFile_ = folder_ + "/server.key";
      makeSelfSignedCertificate(certFile_, keyFile_);
    }
    startServer(0);
  } catch (...) {
    server_.reset();
    removeFolder(folder_);
    throw;
  }
}

TestServer::~TestServer() {
  stop();
  try {
    // Drop failures are swallowed so the destructor never throws.
    if (ownsDatabase_) dropDatabase(databasePath_);
  } catch (...) {
  }
  removeFolder(folder_);
}

void TestServer::startServer(int port) {
  server::ServerOptions o;
  o.databasePath = databasePath_;
  o.bindAddress = host();
  // Port 0 on the first start lets the server pick a free port; restart passes the one it got.
  o.port = port;
  o.certFile = certFile_;
  o.keyFile = keyFile_;
  o.filesDir = options_.filesDir;
  o.trustedProxies = options_.trustedProxies;
  // A zero option keeps the server's default.
  if (options_.maxConnections > 0) o.maxConnections = options_.maxConnections;
  if (options_.apiRequestsPerMinute > 0) o.apiRequestsPerMinute = options_.apiRequestsPerMinute;
  // Webhooks: the outbox looked at often, a failed delivery tried again soon.
  o.webhookRetryBaseMs = options_.webhookRetryBaseMs;
  o.webhookPollMs = 50;
  o.webhookTimeoutSeconds = 5;
  // Guarded by logMutex_, since logLines reads the lines from the test's thread.
  o.log = [this](const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    lines_.push_back(line);
  };
  server::HandlerTable handlers;
  server::registerMethods(handlers);
  if (options_.adjustHandlers) options_.adjustHandlers(handlers);
  auto s = std::make_unique<server::OrderServer>(std::move(o), std::move(handlers));
  s->start();
  // The search index of the small demo catalogue is ready within moments.
  if (!s->waitUntilReady(120)) throw std::runtime_error("test server: the search index did not get ready");
  // The port actually bound, which matters when 0 was asked for.
  port_ = s->port();
  server_ = std::move(s);
}

bool TestServer::running() const { return server_ != nullptr; }

void TestServer::stop() {
  if (server_) {
    server_->stop();
    server_.reset();
  }
}

void TestServer::restart() {
  // Reuses port_ and databasePath_, so clients reconnect to the same address and data.
  stop();
  startServer(port_);
}

void TestServer::describe(Connection& c) const {
  c.hostName = host();
  c.port = port_;
  c.context = "datasnap/";
  c.tls.enabled = options_.https;
  c.tls.caCertFile = certFile_;
  // Peers are verified against the test's own certificate.
  c.tls.verifyPeer = true;
}

std::unique_ptr<Connection> TestServer::connection() const {
  auto c = std::make_unique<Connection>();
  describe(*c);
  return c;
}

std::unique_ptr<Connection> TestServer::signIn(const std::string& user, const std::string& password,
                                               const std::string& machineId) const {
  auto c = connection();
  c->signInUser = user;
  c->signInPassword = password;
  c->open();
  TServerMethods1Client client(*c);
  client.BuyukGetir(machineId);
  // Success is judged by the token the sign-in left on the connection, not by what BuyukGetir
  // returns.
  if (c->sessionToken.empty()) throw std::runtime_error("sign-in refused for " + user);
  return c;
}

std::unique_ptr<Connection> TestServer::signInDealer() const {
  return signIn(kDealerUser, kDealerPassword, kDealerMachineId);
}

baglantiu::TSonucBilgisi TestServer::signInDealerOn(Connection& main) const {
  // The sign-in runs on a clone; main only receives the session token and describe's settings.
  describe(main);
  auto c = main.clone();
  c->signInUser = kDealerUser;
  c->signInPassword = kDealerPassword;
  c->open();
  std::optional<baglantiu::TSonucBilgisi> record = TServerMethods1Client(*c).BuyukGetir(kDealerMachineId);
  if (!record || c->sessionToken.empty()) throw std::runtime_error(std::string("sign-in refused for ") + kDealerUser);
  main.sessionToken = c->sessionToken;
  return *record;
}

std::unique_ptr<Connection> TestServer::signInStaff() const {
  return signIn(kStaffUser, kStaffPassword, kStaffMachineId);
}

std::vector<std::string> TestServer::logLines() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  // Returns a copy taken under the lock.
  return lines_;
}

}  // namespace korvena::testing
