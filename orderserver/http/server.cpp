/*
 * Runs the order server. bind() checks the handler table, opens the database pool, and starts the
 * background stock index, the integration API, the webhook sender, the transport, the worker pool
 * and the maintenance thread; run() or start() then drives the transport loop. route() sorts each
 * request: the health check and cheap pages answer on the engine's thread, while API calls, method
 * calls and database pages go to workers, and a full queue gets 503. Startup is shared by pointer
 * with the index callbacks, so readiness and logging outlive the server. stop() shuts the parts
 * down in order and joins their threads.
 */
#include "orderserver/http/server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/ip/address.hpp>

#include "orderserver/http/dispatch.h"
#include "orderserver/http/handler_pool.h"
#include "orderserver/http/integration_api.h"
#include "orderserver/http/pages.h"
#include "orderserver/http/transport.h"
#include "orderserver/integration/webhook.h"
#include "orderserver/methods/registry.h"
#include "orderserver/logline.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/search/stock_rows.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// Method calls are POSTs under this prefix; handleCall strips it to get the method target, and
// statusAnswer answers in JSON beneath it.
constexpr const char* kContext = "/datasnap/";

// Log fields come partly from stored data; keep each on one line.
std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Control bytes and DEL become '?', so a newline in stored data cannot split a log entry;
    // bytes 0x80 and up stay, keeping UTF-8 text whole.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// User-facing text per status; any status not listed, such as 500, gets the generic server error.
std::string defaultErrorText(int status) {
  switch (status) {
    case 400: return "Geçersiz istek.";
    case 404: return "Sayfa bulunamadı.";
    case 405: return "Bu istek türü desteklenmiyor.";
    case 413: return "İstek çok büyük.";
    case 414: return "İstek adresi çok uzun.";
    case 431: return "İstek başlıkları çok büyük.";
    case 503: return "Sunucu şu anda çok yoğun. Lütfen biraz sonra tekrar deneyiniz.";
    default: return "Sunucu hatası.";
  }
}

// An answer of the server's own (unknown path, oversized body, full queue), in
// the form the caller reads: JSON under the method context, plain text elsewhere.
HttpAnswer statusAnswer(int status, const std::string& path) {
  // API paths get the API's own error form with a short code: 503 gives "busy", while 405 or 431,
  // not listed, fall to "http_error".
  if (path.rfind(kApiPrefix, 0) == 0) {
    const char* code = status == 413   ? "too_large"
                       : status == 503 ? "busy"
                       : status == 404 ? "not_found"
                       : status == 400 ? "bad_request"
                                       : "http_error";
    return apiError(status, code, defaultErrorText(status));
  }
  HttpAnswer a;
  a.status = status;
  // Under the method context the text is wrapped by errorBody as JSON; elsewhere it goes out as it
  // is.
  if (path.rfind(kContext, 0) == 0) {
    a.contentType = kJson;
    a.body = errorBody(defaultErrorText(status));
  } else {
    a.body = defaultErrorText(status);
  }
  return a;
}

}  // namespace

// Start-up state shared with the index builder, which may finish after the
// server is gone.
struct Startup {
  // Atomic because route() and OrderServer::ready() read it without the mutex; waitUntilReady
  // reads it under the mutex so that a notify cannot slip past it.
  std::atomic<bool> isReady{false};
  std::mutex mutex;
  std::condition_variable readyChanged;
  std::function<void(LogLevel, const std::string&)> log;  // cleared when the server goes
  // The lock is held while logging, so the destructor's clearing of log cannot race a call into a
  // server already gone.
  void say(LogLevel level, const std::string& line) {
    std::lock_guard lock(mutex);
    if (log) log(level, line);
  }
  void ready(const std::string& line, bool ok) {
    {
      std::lock_guard lock(mutex);
      isReady = true;  // before the line: whoever reads it finds the health check at 200
      if (log) log(ok ? LogLevel::Info : LogLevel::Error, line);
    }
    readyChanged.notify_all();
  }
};

struct OrderServer::Impl {
  ServerOptions options;
  std::shared_ptr<Startup> startup = std::make_shared<Startup>();
  HandlerTable handlers;
  // Null until bind(); stop() checks these before use, so a server that was never bound can still
  // be destroyed.
  std::unique_ptr<DatabasePool> pool;
  std::unique_ptr<HandlerPool> workers;
  std::unique_ptr<Transport> transport;
  std::unique_ptr<IntegrationApi> api;  // the back office's /api/v1/
  std::unique_ptr<integration::WebhookSender> webhooks;  // the outbox of new orders' webhooks
  PageLimits pageLimits;
  // The port the transport reports after binding; 0 until bind() has succeeded.
  int boundPort = 0;
  std::thread thread;
  // Set by stop(); run() skips the loop when stop came between bind and run.
  std::atomic<bool> stopRequested{false};
  std::mutex logMutex;
  std::mutex stopMutex;
  // Regular checkpoints, so the write-ahead log shrinks even while readers keep
  // the automatic ones from resetting it; and a look at the database every few
  // seconds, so that the health check tells a load balancer when this instance
  // cannot reach it.
  std::thread maintenance;
  std::mutex maintenanceMutex;
  std::condition_variable maintenanceWake;
  bool maintenanceStop = false;
  std::atomic<bool> databaseReachable{true};
  static constexpr auto kDatabaseLook = std::chrono::seconds(2);
  // Looks every 2 s and checkpoints on every 15th look: about one checkpoint every 30 seconds
  // while the database answers.
  static constexpr int kLooksPerCheckpoint = 15;

  // Waits kDatabaseLook at a time until maintenanceStop; the predicate form returns true at once
  // when stop is already set, which ends the loop.
  void maintain() {
    std::unique_ptr<Database> db;
    int looks = 0;
    std::unique_lock lock(maintenanceMutex);
    while (!maintenanceWake.wait_for(lock, kDatabaseLook, [this] { return maintenanceStop; })) {
      // The lock is dropped around the database work, so stop() is never held up by a slow ping.
      lock.unlock();
      const bool checkpoint = ++looks % kLooksPerCheckpoint == 0;
      try {
        // Opened lazily and opened again after any failure, since the catch resets it.
        if (!db) db = std::make_unique<Database>(options.databasePath, Database::Schema::AsItIs);
        db->ping();  // finished before the checkpoint: an open read would hold the log back
        // exchange returns the previous state, so the recovery line is logged only on the first
        // good look after a failure.
        if (!databaseReachable.exchange(true)) log(LogLevel::Info, "veritabanına yeniden erişiliyor");
        if (checkpoint) db->checkpoint();
      } catch (const std::exception& e) {
        // Logged on the first failure and then on each checkpoint turn, so an outage repeats about
        // every 30 seconds instead of every 2.
        if (databaseReachable.exchange(false) || checkpoint) {
          log(LogLevel::Error, "veritabanı: " + oneLine(e.what()));
        }
        // Dropped so that the next look opens a fresh connection.
        db.reset();
      }
      lock.lock();
    }
  }

  // The line is formatted outside the lock; logMutex keeps lines from different threads whole,
  // whether they go to options.log or to stderr.
  void log(LogLevel level, const std::string& message) {
    const std::string line = logLine(level, message);
    std::lock_guard<std::mutex> lock(logMutex);
    if (options.log) {
      options.log(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    }
  }

  void logCall(const std::string& peer, const CallAnswer& a, long long ms) {
    // Peer, method, user and detail pass through oneLine, since they may come from the request or
    // from stored data.
    std::string line = oneLine(peer) + " " + oneLine(a.method) + " user=" + oneLine(a.userName) +
                       " " + std::to_string(ms) + "ms " +
                       (a.status != 200     ? "error " + std::to_string(a.status)
                        : a.signInFailed    ? std::string("error sign-in failed")
                                            : std::string("ok"));
    if (!a.detail.empty()) line += " " + oneLine(a.detail);
    // 5xx is Error; any other non-200, or a 200 whose sign-in failed, is Warning; the rest is
    // Info. For example, status 401 logs "error 401" at Warning.
    log(a.status >= 500 ? LogLevel::Error : a.status != 200 || a.signInFailed ? LogLevel::Warning : LogLevel::Info, line);
  }

  HttpAnswer handleCall(const HttpRequest& req) {
    auto started = std::chrono::steady_clock::now();
    // route() sends only paths that start with kContext here, so what follows "/datasnap/" is the
    // method target.
    const std::string target = req.path.substr(std::string_view(kContext).size());
    std::string authorization = req.header("Authorization");
    const std::string key = req.header("X-Korvena-Idempotency-Key");

    CallAnswer a;
    // A failure to get this thread's database, or any exception out of the dispatch, becomes a 500
    // with placeholder method and user for the log line.
    try {
      Database& db = pool->forThisThread();
      a = dispatchCall(handlers, db, CallRequest{target, req.body, authorization, key, req.peerAddress, options.documentsDir});
    } catch (const std::exception& e) {
      a.status = 500;
      a.method = "-";
      a.userName = "-";
      a.detail = std::string("database: ") + e.what();
      a.body = errorBody("Sunucu hatası: veritabanına ulaşılamadı.");
    }
    // Blanks this copy of the header value before the string is freed.
    authorization.assign(authorization.size(), '\0');

    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    logCall(req.peerAddress, a, ms.count());

    HttpAnswer res;
    res.status = a.status;
    // Sign-in takes the typed credentials, every other call the session's token.
    if (a.status == 401) res.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"korvena\"");
    // A new session token from sign-in goes back in a header, not in the body.
    if (!a.newSession.empty()) res.headers.emplace_back("X-Korvena-Session", a.newSession);
    if (!a.stream) {
      res.contentType = kJson;
      res.body = std::move(a.body);
      return res;
    }
    // A streamed answer goes out as raw bytes, with its description carried in X-Korvena-Out
    // instead of a JSON body.
    res.contentType = "application/octet-stream";
    res.headers.emplace_back("X-Korvena-Out", a.outHeader);
    res.stream = std::move(a.stream);
    return res;
  }

  // Behind a proxy the options trust, the caller is the last address the
  // proxy added to X-Forwarded-For (what the proxy itself saw); whatever a
  // caller wrote there before is ignored. Anyone else's header is ignored.
  void takeForwardedPeer(HttpRequest& req) const {
    if (options.trustedProxies.empty()) return;
    if (std::find(options.trustedProxies.begin(), options.trustedProxies.end(), req.peerAddress) ==
        options.trustedProxies.end()) {
      return;
    }
    const std::string forwarded = req.header("X-Forwarded-For");
    const auto comma = forwarded.rfind(',');
    std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    // An entry of only blanks becomes empty here and then fails to parse below.
    last.erase(0, last.find_first_not_of(" \t"));
    last.erase(last.find_last_not_of(" \t") + 1);
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(last, ec);
    // An empty or unparsable entry leaves the socket's address in place; a parsed one is stored in
    // the address library's text form.
    if (!ec) req.peerAddress = address.to_string();
  }

  // On the engine's thread: cheap answers at once, the rest on a worker.
  void route(HttpRequest req, Transport::Reply reply) {
    // Done first, so the health check, the page limits and every log line see the forwarded
    // address.
    takeForwardedPeer(req);
    // Answered inline with no database access: 503 "starting" until the index reports, 503 while
    // the maintenance look fails, and otherwise "ok".
    if (req.path == "/datasnap/health" && req.method == "GET") {
      HttpAnswer a;
      if (!startup->isReady) {
        a.status = 503;
        a.body = "starting";
      } else if (!databaseReachable) {
        a.status = 503;
        a.body = "database unreachable";
      } else {
        a.body = "ok";
      }
      return reply(std::move(a));
    }
    // API requests go to a worker whatever their method; the request moves into a shared_ptr so
    // that the queued task can own it.
    if (req.path.rfind(kApiPrefix, 0) == 0) {
      auto shared = std::make_shared<HttpRequest>(std::move(req));
      if (!workers->trySubmit([this, shared, reply] {
            HttpAnswer a;
            try {
              a = api->handle(*shared, pool->forThisThread());
            } catch (const std::exception& e) {
              log(LogLevel::Error, "api: " + oneLine(e.what()));
              a = statusAnswer(503, shared->path);
            }
            reply(std::move(a));
          })) {
        log(LogLevel::Warning, oneLine(shared->peerAddress) + " " + oneLine(shared->path) + " error 503 queue full");
        reply(statusAnswer(503, shared->path));
      }
      return;
    }
    // Only a POST under the method context is a call; anything else, a GET under /datasnap/
    // included, must be one of pageCost's pages or it gets 404.
    const bool call = req.method == "POST" && req.path.rfind(kContext, 0) == 0;
    const auto page = call ? std::nullopt : pageCost(req);
    if (!call && !page) return reply(statusAnswer(404, req.path));
    // Cheap pages answer on the engine's thread without a worker; Database pages fall through to
    // the queue.
    if (page == PageCost::Cheap) return reply(answerPage(req, options, *pool, pageLimits));
    auto shared = std::make_shared<HttpRequest>(std::move(req));
    const bool queued = workers->trySubmit([this, shared, reply, call] {
      HttpAnswer a;
      try {
        if (call) {
          a = handleCall(*shared);
        } else {
          a = answerPage(*shared, options, *pool, pageLimits);
          // Pages are logged here; calls log themselves inside handleCall.
          log(a.status >= 500 ? LogLevel::Error : a.status != 200 ? LogLevel::Warning : LogLevel::Info,
              oneLine(shared->peerAddress) + " " + shared->method + " " + oneLine(shared->path) + " " +
                  (a.status == 200 ? std::string("ok") : "error " + std::to_string(a.status)));
        }
      } catch (const std::exception&) {
        // A page exception is logged without its text and answered with the plain 500 form for
        // that path.
        log(LogLevel::Error, "unhandled exception in a page handler");
        a = statusAnswer(500, shared->path);
      }
      reply(std::move(a));
    });
    // A full queue is refused at once with 503 on the engine's thread rather than waiting for a
    // worker.
    if (!queued) {
      log(LogLevel::Warning, oneLine(shared->peerAddress) + " " + oneLine(shared->path) + " error 503 queue full");
      reply(statusAnswer(503, shared->path));
    }
  }
};

// The default handler table comes from registerMethods; bind() checks it against the catalogue
// before anything starts.
OrderServer::OrderServer(ServerOptions options) : OrderServer(std::move(options), [] {
  HandlerTable t;
  registerMethods(t);
  return t;
}()) {}

// Options and handlers are only stored here; nothing opens until bind().
OrderServer::OrderServer(ServerOptions options, HandlerTable handlers) : d(std::make_unique<Impl>()) {
  d->options = std::move(options);
  d->handlers = std::move(handlers);
}

// stop() joins the threads first. The log hook is then cleared under Startup's lock, so an index
// callback that finishes later logs nothing into a destroyed Impl.
OrderServer::~OrderServer() {
  stop();
  std::lock_guard lock(d->startup->mutex);
  d->startup->log = nullptr;
}

// Returns at once once a transport exists, so the run() that start() launches does not bind a
// second time.
void OrderServer::bind() {
  if (d->transport) return;
  if (d->options.port < 0 || d->options.port > 65535) throw std::runtime_error("Geçersiz port numarası.");
  if (const auto problems = checkHandlers(d->handlers); !problems.empty()) {
    std::string text = "Sunucu metotları katalogla uyuşmuyor:";
    for (const std::string& p : problems) text += "\n  " + p;
    throw std::runtime_error(text);
  }
  d->pool = std::make_unique<DatabasePool>(d->options.databasePath);
  // Set before the index starts, so that its first lines reach the server's log.
  d->startup->log = [impl = d.get()](LogLevel level, const std::string& line) { impl->log(level, line); };
  // Opens and migrates now, so that a bad database fails here, and builds the
  // stock search index before the first search has to wait for it.
  Database& db = d->pool->forThisThread();
  // A database that opens but cannot be written stops bind() with its path and a hint about
  // permissions.
  if (!db.writable()) {
    throw std::runtime_error("Veritabanına yazılamıyor: " + displayAddress(d->options.databasePath) +
                             " (dosya ve klasör izinlerini kontrol ediniz)");
  }
  // The stock search index is built in the background: the port opens at once
  // and the health check answers "starting" until the index is ready.
  search::StockIndexFiles files;
  files.snapshotFile = search::stockIndexSnapshotFile(d->options.databasePath, d->options.indexDir);
  // The callbacks hold Startup by shared_ptr, not Impl: they may run after the server is
  // destroyed, when Startup::say finds log already cleared.
  files.log = [startup = d->startup](bool warning, const std::string& line) {
    startup->say(warning ? LogLevel::Warning : LogLevel::Info, line);
  };
  search::startStockIndex(db, std::move(files), [startup = d->startup, address = d->options.databasePath](
                                                    const search::IndexReady& r) {
    // A failed index still marks the server ready, logged at Error, so the health check does not
    // stay at 503; the row cache is not started then.
    if (!r.error.empty()) {
      startup->ready("arama dizini kurulamadı (ilk aramada yeniden denenir): " + oneLine(r.error), false);
      return;
    }
    // Then the rows a search shows, read into memory beside the index.
    search::startStockRows(address, [startup](bool warning, const std::string& line) {
      startup->say(warning ? LogLevel::Warning : LogLevel::Info, line);
    });
    char line[160];
    // snprintf cuts the line to fit 160 bytes. totalBytes >> 20 divides by 1048576 and rounds
    // down: 52428800 bytes gives 50 MiB.
    std::snprintf(line, sizeof line, "arama dizini hazır: %zu stok, %.1f s, %zu MiB%s", r.stats.items, r.seconds,
                  r.stats.totalBytes >> 20,
                  r.stale ? " (eski dosyadan; güncel dizin kuruluyor)" : r.fromSnapshot ? " (dosyadan)" : "");
    startup->ready(line, true);
  });
  IntegrationApiOptions apiOptions;
  apiOptions.databaseAddress = d->options.databasePath;
  apiOptions.requestsPerMinute = d->options.apiRequestsPerMinute;
  apiOptions.log = [impl = d.get()](LogLevel level, const std::string& line) { impl->log(level, line); };
  d->api = std::make_unique<IntegrationApi>(std::move(apiOptions));
  d->api->start(db);
  integration::WebhookSettings hooks;
  // Each of these webhook settings is floored at 1, so zero or negative options cannot give zero
  // attempts, delay or timeout.
  hooks.retryBaseMs = std::max<std::int64_t>(1, d->options.webhookRetryBaseMs);
  hooks.maxAttempts = std::max(1, d->options.webhookMaxAttempts);
  hooks.timeoutSeconds = std::max(1, d->options.webhookTimeoutSeconds);
  hooks.caFile = d->options.webhookCaFile;
  hooks.keepDays = d->options.webhookKeepDays;
  d->webhooks = std::make_unique<integration::WebhookSender>(
      d->options.databasePath, hooks, d->options.webhookPollMs, [impl = d.get()](bool warning, const std::string& line) {
        impl->log(warning ? LogLevel::Warning : LogLevel::Info, line);
      });
  d->webhooks->start();
  TransportOptions t;
  t.certFile = d->options.certFile;
  t.keyFile = d->options.keyFile;
  t.maxRequestBytes = d->options.maxRequestBytes;
  // The same floor of 1 applies to the transport's times and connection counts.
  t.keepAliveSeconds = std::max(1, d->options.keepAliveSeconds);
  t.requestSeconds = std::max(1, d->options.requestSeconds);
  t.maxConnectionsPerAddress = std::max(1, d->options.maxConnectionsPerAddress);
  t.maxConnections = std::max(1, d->options.maxConnections);
  // Each connection is a descriptor: keep room for the database, the log and
  // the mail relay under the process's limit.
  constexpr rlim_t kReservedFiles = 256;
  rlimit descriptors{};
  // With a soft limit of 1024 and maxConnections 1000, 1256 > 1024, so connections drop to 1024 -
  // 256 = 768. At a limit of 272 or less, 16 is used instead. An unlimited limit or a failed query
  // leaves the setting alone.
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(t.maxConnections) + kReservedFiles > descriptors.rlim_cur) {
    const int allowed = descriptors.rlim_cur > kReservedFiles + 16
                            ? static_cast<int>(descriptors.rlim_cur - kReservedFiles)
                            : 16;
    d->log(LogLevel::Warning, "bağlantı sınırı " + std::to_string(t.maxConnections) + " yerine " +
                                  std::to_string(allowed) + " (açık dosya sınırı " +
                                  std::to_string(static_cast<unsigned long long>(descriptors.rlim_cur)) + ")");
    t.maxConnections = allowed;
  }
  // The transport's own error answers go through statusAnswer, so they take the same form as
  // route's.
  t.errorAnswer = statusAnswer;
  // The public pages are a plain form with its own inline style: nothing may
  // load, frame or sniff them, and no answer is kept by a cache.
  t.defaultHeaders = {
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  t.log = [impl = d.get()](const std::string& message) { impl->log(LogLevel::Error, message); };
  auto transport = std::make_unique<Transport>(std::move(t), [impl = d.get()](HttpRequest req, Transport::Reply reply) {
    impl->route(std::move(req), std::move(reply));
  });
  transport->bind(d->options.bindAddress, d->options.port);
  d->boundPort = transport->port();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // With no positive option, threads are twice the cores and at least 4: 8 cores give 16. The
  // queue limit is floored at 1.
  const int threads = d->options.handlerThreads > 0 ? d->options.handlerThreads : static_cast<int>(std::max(4u, 2 * cores));
  d->workers = std::make_unique<HandlerPool>(static_cast<std::size_t>(threads),
                                             static_cast<std::size_t>(std::max(1, d->options.queueLimit)));
  d->transport = std::move(transport);
  d->maintenance = std::thread([impl = d.get()] { impl->maintain(); });
}

void OrderServer::run() {
  bind();
  // A stop() that came first leaves the loop unstarted.
  if (!d->stopRequested) d->transport->run();
}

void OrderServer::start() {
  bind();
  d->thread = std::thread([this] { run(); });
  // Connections are accepted from here on (the listener is bound); calls are
  // answered once the loop runs.
}

void OrderServer::stop() {
  // stopMutex serializes stop(), which the destructor also calls. The order is: end the loop and
  // join its thread, then drain the workers, then stop the API, the webhooks and the maintenance
  // thread.
  std::lock_guard<std::mutex> lock(d->stopMutex);
  d->stopRequested = true;
  if (d->transport) d->transport->stop();
  if (d->thread.joinable()) d->thread.join();
  // Running calls finish; their answers go nowhere.
  if (d->workers) d->workers->stop();
  if (d->api) d->api->stop();
  if (d->webhooks) d->webhooks->stop();
  {
    std::lock_guard guard(d->maintenanceMutex);
    d->maintenanceStop = true;
  }
  // maintenanceStop is set under the mutex before the notify, so maintain's predicate cannot miss
  // it.
  d->maintenanceWake.notify_all();
  if (d->maintenance.joinable()) d->maintenance.join();
}

int OrderServer::port() const { return d->boundPort; }

bool OrderServer::ready() const { return d->startup->isReady; }

// Returns false when the time runs out first; the predicate returns true at once if the server is
// already ready.
bool OrderServer::waitUntilReady(double seconds) const {
  std::unique_lock lock(d->startup->mutex);
  return d->startup->readyChanged.wait_for(lock, std::chrono::duration<double>(seconds),
                                           [this] { return d->startup->isReady.load(); });
}

// HTTPS depends only on whether a certificate file is configured.
bool OrderServer::https() const { return !d->options.certFile.empty(); }

const ServerOptions& OrderServer::options() const { return d->options; }

}  // namespace korvena::server
