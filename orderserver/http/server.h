// The order server's HTTP(S) endpoint: method calls under the context
// "datasnap/" (POST /datasnap/TServerMethods1.<Method>), the back office's
// integration API under /api/v1/ (http/integration_api.h), a health check, and the
// small pages the desktop program opens (ip.php, formmailgonder.aspx, the
// program installer under /exe/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "orderserver/service.h"

namespace korvena::server {

struct ServerOptions {
  std::string databasePath;
  std::string bindAddress = "127.0.0.1";
  int port = 9090;                 // 0: any free port (see OrderServer::port())
  std::string certFile;            // PEM; with keyFile: HTTPS
  std::string keyFile;
  std::string filesDir;            // holds KorvenaSetup.exe, korvena.deb and their .sig files
  // Documents published by path are served only from inside this folder (empty: none).
  std::string documentsDir;
  // The folder of the stock search index's snapshot file (named after the
  // database address); empty: beside a SQLite file, none for PostgreSQL.
  std::string indexDir;
  std::size_t maxRequestBytes = 1 << 20;
  // How long an idle kept-alive connection is held.
  int keepAliveSeconds = 5;
  // One deadline for a request's whole header and body.
  int requestSeconds = 20;
  // Open connections allowed from one peer address.
  int maxConnectionsPerAddress = 256;
  // Open connections in all (lowered to what the descriptor limit allows); a
  // new connection beyond it closes the longest idle one, or is refused when
  // none is idle.
  int maxConnections = 8000;
  // Proxies (their addresses) whose X-Forwarded-For names the caller: sign-in
  // and page limits then count the dealers, not the proxy.
  std::vector<std::string> trustedProxies;
  // Threads running method calls (0: two per core, at least 4) and the calls
  // that may wait for one; a call beyond them is answered 503.
  int handlerThreads = 0;
  int queueLimit = 2048;
  // Calls of the back office's API (/api/v1/) per integration key and minute.
  int apiRequestsPerMinute = 600;
  // Webhooks of new orders (integration/webhook.h): the delay after a failed
  // delivery (doubled after each), the attempts in all, one attempt's
  // time-out, the trusted certificates for https:// (empty: the system's) and
  // how often the outbox is looked at.
  std::int64_t webhookRetryBaseMs = 30000;
  int webhookMaxAttempts = 10;
  int webhookTimeoutSeconds = 15;
  std::string webhookCaFile;
  int webhookKeepDays = 30;          // finished webhook events kept this many days (0: all)
  int webhookPollMs = 1000;
  // One line per method call. Default: standard error. Never given a password,
  // a password hash, a session token or an Authorization header.
  std::function<void(const std::string& line)> log;
};

class OrderServer {
 public:
  // Handlers from registerMethods().
  explicit OrderServer(ServerOptions options);
  OrderServer(ServerOptions options, HandlerTable handlers);
  ~OrderServer();  // stops and waits for the serving thread
  OrderServer(const OrderServer&) = delete;
  OrderServer& operator=(const OrderServer&) = delete;

  // Opens the database (migrating it) and binds the listening socket; port()
  // is known afterwards. Throws std::runtime_error with a Turkish message.
  void bind();
  // Serves until stop(); binds first when needed. Blocks the calling thread.
  void run();
  // bind() and then run() on a background thread; returns once calls are accepted.
  void start();
  // Stops accepting calls and waits for the background thread of start().
  // Safe from any thread, and more than once.
  void stop();

  int port() const;
  bool https() const;
  // Whether the stock search index is ready (the health check answers 200);
  // waitUntilReady waits at most `seconds` for it.
  bool ready() const;
  bool waitUntilReady(double seconds) const;
  const ServerOptions& options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace korvena::server
