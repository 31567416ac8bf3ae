#include "orderserver/http/server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "orderserver/http/dispatch.h"
#include "orderserver/http/pages.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kContext = "/datasnap/";

// Log fields come partly from stored data; keep each on one line.
std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string utcNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

std::string defaultErrorText(int status) {
  switch (status) {
    case 400: return "Geçersiz istek.";
    case 404: return "Sayfa bulunamadı.";
    case 405: return "Bu istek türü desteklenmiyor.";
    case 413: return "İstek çok büyük.";
    case 414: return "İstek adresi çok uzun.";
    default: return "Sunucu hatası.";
  }
}

}  // namespace

struct OrderServer::Impl {
  ServerOptions options;
  HandlerTable handlers;
  std::unique_ptr<DatabasePool> pool;
  std::unique_ptr<httplib::Server> http;
  int boundPort = 0;
  std::thread thread;
  std::atomic<bool> serving{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> finished{false};
  std::mutex logMutex;
  std::mutex stopMutex;

  void log(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (options.log) {
      options.log(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    }
  }

  void logCall(const std::string& peer, const CallAnswer& a, long long ms) {
    std::string line = utcNow() + " " + oneLine(peer) + " " + oneLine(a.method) + " user=" + oneLine(a.userName) +
                       " " + std::to_string(ms) + "ms " +
                       (a.status == 200 ? std::string("ok") : "error " + std::to_string(a.status));
    if (!a.detail.empty()) line += " " + oneLine(a.detail);
    log(line);
  }

  void handleCall(const httplib::Request& req, httplib::Response& res) {
    auto started = std::chrono::steady_clock::now();
    std::string target = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    std::string authorization = req.get_header_value("Authorization");
    std::string key = req.get_header_value("X-Korvena-Idempotency-Key");

    CallAnswer a;
    try {
      Database& db = pool->forThisThread();
      a = dispatchCall(handlers, db, CallRequest{target, req.body, authorization, key, req.remote_addr});
    } catch (const std::exception& e) {
      a.status = 500;
      a.method = "-";
      a.userName = "-";
      a.detail = std::string("database: ") + e.what();
      a.body = errorBody("Sunucu hatası: veritabanına ulaşılamadı.");
    }
    authorization.assign(authorization.size(), '\0');

    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    logCall(req.remote_addr, a, ms.count());

    res.status = a.status;
    if (!a.newSession.empty()) res.set_header("X-Korvena-Session", a.newSession);
    if (!a.stream) {
      res.set_content(a.body, kJson);
      return;
    }
    res.set_header("X-Korvena-Out", a.outHeader);
    StreamResult stream = std::move(*a.stream);
    if (stream.size == 0) {
      res.set_content("", "application/octet-stream");
      return;
    }
    auto read = std::move(stream.read);
    const auto size = stream.size;
    res.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [read, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[64 * 1024];
          std::size_t want = std::min(length, sizeof buffer);
          std::size_t n = 0;
          try {
            n = read(static_cast<std::int64_t>(offset), buffer, want);
          } catch (...) {
            return false;
          }
          // A source that ends early aborts the answer: the client must never
          // take a short body for the whole stream.
          if (n == 0 || n > want || static_cast<std::int64_t>(offset + n) > size) return false;
          sink.write(buffer, n);
          return true;
        });
  }

  void install() {
    if (!options.certFile.empty() || !options.keyFile.empty()) {
      if (options.certFile.empty() || options.keyFile.empty()) {
        throw std::runtime_error("HTTPS için sertifika ve anahtar dosyası birlikte verilmelidir.");
      }
      auto ssl = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
      if (!ssl->is_valid()) {
        throw std::runtime_error("Sertifika veya anahtar dosyası yüklenemedi: " + options.certFile);
      }
      http = std::move(ssl);
    } else {
      http = std::make_unique<httplib::Server>();
    }
    http->set_payload_max_length(options.maxRequestBytes);
    http->set_tcp_nodelay(true);
    http->set_keep_alive_max_count(100);
    http->set_keep_alive_timeout(std::max(1, options.keepAliveSeconds));
    http->set_read_timeout(30, 0);
    http->set_write_timeout(30, 0);

    http->Get("/datasnap/health", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain; charset=utf-8");
    });
    http->Post(R"(/datasnap/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      handleCall(req, res);
    });
    installPages(*http, options, *pool);

    // Statuses the library sets itself (unknown path, oversized body) get a body
    // in the form the client reads.
    http->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (!res.body.empty() || res.content_length_ > 0) return;
      const std::string text = defaultErrorText(res.status);
      if (req.path.rfind(kContext, 0) == 0) {
        res.set_content(errorBody(text), kJson);
      } else {
        res.set_content(text, "text/plain; charset=utf-8");
      }
    });
    http->set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      log(utcNow() + " unhandled exception in a page handler");
      res.status = 500;
      res.set_content(errorBody("Sunucu hatası."), kJson);
    });
  }
};

OrderServer::OrderServer(ServerOptions options) : OrderServer(std::move(options), [] {
  HandlerTable t;
  registerMethods(t);
  return t;
}()) {}

OrderServer::OrderServer(ServerOptions options, HandlerTable handlers) : d(std::make_unique<Impl>()) {
  d->options = std::move(options);
  d->handlers = std::move(handlers);
}

OrderServer::~OrderServer() { stop(); }

void OrderServer::bind() {
  if (d->http) return;
  if (d->options.port < 0 || d->options.port > 65535) throw std::runtime_error("Geçersiz port numarası.");
  d->pool = std::make_unique<DatabasePool>(d->options.databasePath);
  // Opens and migrates now, so that a bad database fails here, and builds the
  // stock search index before the first search has to wait for it.
  Database& db = d->pool->forThisThread();
  {
    const auto t0 = std::chrono::steady_clock::now();
    auto index = search::sharedStockIndex(db);
    const auto stats = index->stats();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    char line[160];
    std::snprintf(line, sizeof line, "arama dizini hazır: %zu stok, %.1f s, %zu MiB", stats.items, seconds,
                  stats.totalBytes >> 20);
    d->log(line);
  }
  d->install();
  const std::string& host = d->options.bindAddress;
  if (d->options.port == 0) {
    d->boundPort = d->http->bind_to_any_port(host);
    if (d->boundPort <= 0) {
      d->http.reset();
      throw std::runtime_error("Sunucu adresine bağlanılamadı: " + host);
    }
  } else {
    if (!d->http->bind_to_port(host, d->options.port)) {
      d->http.reset();
      throw std::runtime_error("Sunucu adresine bağlanılamadı: " + host + ":" + std::to_string(d->options.port) +
                               " (port kullanımda olabilir)");
    }
    d->boundPort = d->options.port;
  }
}

void OrderServer::run() {
  bind();
  // serving is raised before stopRequested is read and stop() does the reverse,
  // so a concurrent stop() either prevents listening or waits for it and ends it.
  d->serving = true;
  if (!d->stopRequested) d->http->listen_after_bind();
  d->serving = false;
}

void OrderServer::start() {
  bind();
  d->finished = false;
  d->thread = std::thread([this] {
    run();
    d->finished = true;
  });
  while (!d->http->is_running() && !d->finished) std::this_thread::yield();
}

void OrderServer::stop() {
  std::lock_guard<std::mutex> lock(d->stopMutex);
  d->stopRequested = true;
  if (d->http) {
    // The library only stops a server that already listens.
    while (d->serving && !d->http->is_running()) std::this_thread::yield();
    d->http->stop();
  }
  if (d->thread.joinable()) d->thread.join();
}

int OrderServer::port() const { return d->boundPort; }

bool OrderServer::https() const { return !d->options.certFile.empty(); }

const ServerOptions& OrderServer::options() const { return d->options; }

}  // namespace korvena::server
