// Load and fault scenarios for the order server, each bounded in time and run
// on 127.0.0.1 only: a korvena-server process over a fresh demo database,
// driven through the client's connection and server-method proxy (the real
// protocol), plus raw sockets for idle and slow connections.
//
//   korvena-bench-load SERVER_BINARY RESULTS_FILE [--quick] [--only dealers|paced|idle|burst|kill]
//                      [--db postgresql://USER@HOST:PORT/DB [--instances N]] [--scaleout]
//
// With --db the suite makes a fresh database of its own on that PostgreSQL
// server (dropped at the end) instead of a SQLite file; --instances N starts N
// server processes on it behind HAProxy, and its kill scenario becomes the
// fault run: one instance killed while the load goes on through the others.
// --scaleout (with --db) runs the set-ups side by side: one instance on SQLite,
// one on PostgreSQL, two behind HAProxy on PostgreSQL, plus the fault run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/loopback.h"
#include "bench/common/run_note.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "orderserver/demo/demo.h"
#include "orderserver/methods/auth.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"

#include <libpq-fe.h>
#include <sodium.h>

using namespace korvena;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kPassword = "Yuk-Testi-2026!";

std::string machineOf(int i) { return "YUK-MAKINE-" + std::to_string(i); }
std::string userOf(int i) { return "YUKBAYI" + std::to_string(i); }

// Dealers 0..499 work in the load phases, 500..699 sign in in the burst,
// 700..719 send orders in the kill test.
constexpr int kBurstFirst = 500, kKillFirst = 700, kDealers = 720;
// A dealer's mean pause between two actions in the paced phase: reading the
// list, typing the next code.
constexpr int kPauseMs = 1000;

// A fresh database: the demo data plus dealer users, each on its own computer,
// spread over the demo accounts, every password hashed at the server's own
// cost (the load phases sign their dealers in a few at a time before the
// timed loop; the burst scenario measures sign-ins).
void prepareDatabase(const std::string& path, int dealers) {
  server::Database db(path);
  server::DemoOptions demo;
  demo.stockItems = 3000;
  demo.dealerUser = "BAYI";
  demo.staffUser = "PERSONEL";
  server::generateDemo(db, demo);
  const std::string hash = server::hashPassword(kPassword);
  std::vector<int> accounts;
  server::Statement a = db.prepare("SELECT CARINO FROM cari WHERE CARINO > 0 ORDER BY CARINO");
  while (a.step()) accounts.push_back(static_cast<int>(a.getInt(0)));
  // Every simulated dealer comes from 127.0.0.1: lift the per-address sign-in rate.
  server::setSetting(db, server::settings::kSignInPerAddressMinute, "1000000");
  db.transaction([&] {
    server::Statement u = db.prepare(
        "INSERT INTO kullanici (ADI, SIFRE_HASH, AKTIF, MUSTERITIPI, CARINO) VALUES (?, ?, 1, 3, ?)");
    server::Statement m = db.prepare("INSERT INTO kullanici_makine (BILGISAYARID, SIRANO) VALUES (?, ?)");
    for (int i = 0; i < dealers; ++i) {
      u.reset();
      u.bind(1, userOf(i)).bind(2, hash).bind(3, accounts[static_cast<std::size_t>(i) % accounts.size()]);
      u.run();
      m.reset();
      m.bind(1, machineOf(i)).bind(2, db.lastInsertId());
      m.run();
    }
  });
}

// Waits until a connection to `port` answers its health check; throws when the
// process `pid` (set to -1 then) exits first or no answer comes in `attempts`
// tenths of a second.
void waitUntilAnswering(int port, int attempts, pid_t& pid, const std::string& what, const std::string& log) {
  for (int i = 0; i < attempts; ++i) {
    Connection c;
    c.hostName = kHost;
    c.port = port;
    c.connectTimeoutMs = 500;
    try {
      c.open();
      return;
    } catch (const ServerError&) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        throw std::runtime_error(what + " exited at start (exit status " + std::to_string(WEXITSTATUS(status)) +
                                 "); see " + log);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  throw std::runtime_error(what + " did not start; see " + log);
}

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  // `log` empty: next to a SQLite database, DB.log.
  void start(const std::string& binary, const std::string& db, int port_, const std::vector<std::string>& extra,
             const std::string& log = {}) {
    port = port_;
    pid = fork();
    if (pid == 0) {
      std::vector<std::string> args = {binary, "serve", "--db", db, "--bind", kHost, "--port", std::to_string(port),
                                       "--log", log.empty() ? db + ".log" : log};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& s : args) argv.push_back(s.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    // Ready when the health check answers.
    waitUntilAnswering(port, 600, pid, "server", log.empty() ? db + ".log" : log);
  }
  // Resident memory now and at its peak, in MiB.
  std::pair<long, long> memory() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long rss = 0, peak = 0;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6)) / 1024;
      if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6)) / 1024;
    }
    return {rss, peak};
  }
  void stop(int sig = SIGTERM) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~ServerProcess() { stop(SIGKILL); }
};


// HAProxy from Debian in front of the instances: round robin per request,
// health check GET /datasnap/health expecting 200, loopback only. A request
// whose connection to an instance fails is sent to another one (redispatch);
// one already sent to an instance that dies is answered 502, and the client
// repeats it (with the same idempotency key for an order).
struct HaProxy {
  pid_t pid = -1;
  int port = 0;
  std::string folder;

  static std::string config(int port, const std::vector<int>& backends) {
    std::string c =
        "global\n"
        "    maxconn 8000\n"
        "\n"
        "defaults\n"
        "    mode http\n"
        "    option http-keep-alive\n"
        "    option redispatch\n"
        "    retries 3\n"
        "    timeout connect 2s\n"
        "    timeout client 70s\n"
        "    timeout server 60s\n"
        "    timeout http-request 15s\n"
        "    timeout http-keep-alive 70s\n"
        "    timeout queue 30s\n"
        "    timeout check 2s\n"
        "\n"
        "frontend korvena\n"
        "    bind 127.0.0.1:" + std::to_string(port) + "\n"
        "    maxconn 8000\n"
        "    default_backend korvena_servers\n"
        "\n"
        "backend korvena_servers\n"
        "    balance roundrobin\n"
        "    option httpchk\n"
        "    http-check send meth GET uri /datasnap/health\n"
        "    http-check expect status 200\n"
        "    default-server inter 1s fall 2 rise 2\n";
    for (std::size_t i = 0; i < backends.size(); ++i) {
      c += "    server s" + std::to_string(i + 1) + " 127.0.0.1:" + std::to_string(backends[i]) + " check\n";
    }
    return c;
  }

  void start(const std::string& folder_, const std::vector<int>& backends) {
    folder = folder_;
    const std::string binary = std::filesystem::exists("/usr/sbin/haproxy") ? "/usr/sbin/haproxy" : "haproxy";
    const std::string cfg = folder + "/haproxy.cfg", log = folder + "/haproxy.log";
    port = korvena::bench::freeLoopbackPort();
    std::ofstream(cfg) << config(port, backends);
    pid = fork();
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execlp(binary.c_str(), "haproxy", "-db", "-f", cfg.c_str(), static_cast<char*>(nullptr));
      std::fprintf(stderr, "haproxy could not be run: %s (apt-get install haproxy)\n", std::strerror(errno));
      _exit(127);
    }
    // Ready when a health request reaches an instance through it.
    waitUntilAnswering(port, 100, pid, "haproxy", log);
  }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~HaProxy() { stop(); }
};

// N order server instances on one database; behind HAProxy when N > 1.
struct Deployment {
  std::string binary, folder, db;
  int instances = 1;
  std::vector<std::string> extra;
  std::vector<std::unique_ptr<ServerProcess>> servers;
  HaProxy proxy;

  Deployment(std::string binary_, std::string folder_, std::string db_, int instances_, std::vector<std::string> extra_)
      : binary(std::move(binary_)), folder(std::move(folder_)), db(std::move(db_)), instances(instances_),
        extra(std::move(extra_)) {}
  Deployment(const Deployment&) = delete;
  Deployment& operator=(const Deployment&) = delete;

  bool postgres() const { return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0; }
  std::string logOf(int i) const {
    return postgres() || instances > 1 ? folder + "/server-" + std::to_string(i + 1) + ".log" : std::string();
  }
  // One after another: the first migrates the database, the rest find it ready.
  void start() {
    std::vector<int> ports;
    for (int i = 0; i < instances; ++i) {
      servers.push_back(std::make_unique<ServerProcess>());
      servers.back()->start(binary, db, korvena::bench::freeLoopbackPort(), extra, logOf(i));
      ports.push_back(servers.back()->port);
    }
    if (instances > 1) proxy.start(folder, ports);
  }
  // Where the dealers connect.
  int port() const { return instances > 1 ? proxy.port : servers.front()->port; }
  void restart(int i) {
    ServerProcess& s = *servers[static_cast<std::size_t>(i)];
    s.start(binary, db, s.port, extra, logOf(i));
  }
  // Resident memory now and at its peak, in MiB, summed over the running instances.
  std::pair<long, long> memory() const {
    long rss = 0, peak = 0;
    for (auto& s : servers) {
      if (s->pid <= 0) continue;
      auto [r, p] = s->memory();
      rss += r;
      peak += p;
    }
    return {rss, peak};
  }
  void stop() {
    proxy.stop();
    for (auto& s : servers) s->stop();
  }
  ~Deployment() { stop(); }
};

// A database of the suite's own on a PostgreSQL server: made fresh under a
// unique name and dropped again at the end.
std::string withDatabaseName(const std::string& address, const std::string& name) {
  const auto scheme = address.find("://");
  const auto slash = address.find('/', scheme + 3);
  const auto query = address.find('?', scheme + 3);
  if (slash == std::string::npos || (query != std::string::npos && slash > query)) {
    return address.substr(0, query) + "/" + name + (query == std::string::npos ? "" : address.substr(query));
  }
  return address.substr(0, slash + 1) + name + (query == std::string::npos ? "" : address.substr(query));
}

void pgExec(const std::string& address, const std::string& sql) {
  PGconn* conn = PQconnectdb(address.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string msg = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("PostgreSQL " + address + ": " + msg);
  }
  PGresult* r = PQexec(conn, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  const std::string msg = PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  if (!ok) throw std::runtime_error(sql + ": " + msg);
}

struct PgDatabase {
  std::string server, name, address;
  PgDatabase(const std::string& server_, const std::string& tag) : server(server_) {
    static int made = 0;
    name = "korvena_load_" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_" + tag;
    address = withDatabaseName(server, name);
    pgExec(server, "CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0");
  }
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;
  ~PgDatabase() {
    try {
      pgExec(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
};

int rawConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Stats {
  std::mutex mutex;
  std::vector<double> ms;
  std::map<std::string, int> errors;
  long calls = 0;
  std::map<std::string, std::vector<double>> byMethod;
  void add(double v, const char* method = nullptr) {
    std::lock_guard l(mutex);
    ms.push_back(v);
    if (method) byMethod[method].push_back(v);
    ++calls;
  }
  // "Method p99 N ms" for each method, slowest first.
  std::string methodTails() {
    std::vector<std::pair<double, std::string>> tails;
    for (auto& [name, v] : byMethod) {
      std::sort(v.begin(), v.end());
      tails.emplace_back(v[std::min(v.size() - 1, static_cast<std::size_t>(0.99 * v.size()))], name);
    }
    std::sort(tails.rbegin(), tails.rend());
    std::string out;
    char buf[96];
    for (auto& [p99, name] : tails) {
      std::snprintf(buf, sizeof buf, "%s%s %.1f", out.empty() ? "" : ", ", name.c_str(), p99);
      out += buf;
    }
    return out;
  }
  void error(const std::string& what) {
    std::lock_guard l(mutex);
    ++errors[what.substr(0, 90)];
  }
  int errorCount() {
    int n = 0;
    for (auto& [k, v] : errors) n += v;
    return n;
  }
  double percentile(double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
  }
};

std::unique_ptr<Connection> connectionTo(int port) {
  auto c = std::make_unique<Connection>();
  c->hostName = kHost;
  c->port = port;
  c->readTimeoutMs = 30000;
  return c;
}

// Signs dealer i in; the record, or null when refused.
std::optional<baglantiu::TSonucBilgisi> signIn(Connection& c, int i) {
  c.signInUser = userOf(i);
  c.signInPassword = kPassword;
  c.open();
  auto rec = TServerMethods1Client(c).BuyukGetir(machineOf(i));
  if (c.sessionToken.empty()) return std::nullopt;
  return rec;
}

int firstInt(const Table& t, const char* column) {
  for (const std::string name : {std::string(column), "STOK_" + std::string(column)}) {
    if (t.rowCount() > 0 && t.columnIndex(name) >= 0) return static_cast<int>(toInt(t.value(0, name)));
  }
  return 0;
}

template <class F>
void timed(Stats& s, const char* what, F&& f) {
  const auto t0 = Clock::now();
  try {
    f();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    s.add(ms, what);
    if (std::getenv("KORVENA_LOAD_TRACE") && ms > 300) {
      std::fprintf(stderr, "slow %s %.0f ms, started %lld\n", what, ms,
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count() - static_cast<long long>(ms)));
    }
  } catch (const std::exception& e) {
    s.error(std::string(what) + ": " + e.what());
  }
}

// One dealer's working loop: search -> add -> change -> basket -> send order.
// Every dealer signs in first; the timed loop starts when all have.
struct StartLine {
  std::mutex mutex;
  std::condition_variable cv;
  int waiting = 0;
  Clock::time_point until;
  bool open = false;
  int signingIn = 0;  // at most kSignInsAtOnce; under `mutex`, waited for on `cv`
};
constexpr int kSignInsAtOnce = 8;

// `pauseMs` > 0: a person's pause between two actions, drawn between half
// and one and a half times that; 0: calls back to back (the server's capacity).
void dealerLoop(int port, int i, int dealers, double seconds, int pauseMs, StartLine& line, Stats& stats,
                std::atomic<long>& orders) {
  auto c = connectionTo(port);
  std::optional<baglantiu::TSonucBilgisi> rec;
  {
    std::unique_lock lock(line.mutex);
    line.cv.wait(lock, [&] { return line.signingIn < kSignInsAtOnce; });
    ++line.signingIn;
  }
  try {
    rec = signIn(*c, i);
  } catch (const std::exception& e) {
    stats.error(std::string("BuyukGetir: ") + e.what());
  }
  {
    std::lock_guard lock(line.mutex);
    --line.signingIn;
  }
  line.cv.notify_all();
  Clock::time_point until;
  {
    std::unique_lock lock(line.mutex);
    if (++line.waiting == dealers) {
      line.until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
      line.open = true;
      line.cv.notify_all();
    }
    line.cv.wait(lock, [&] { return line.open; });
    until = line.until;
  }
  if (!rec) return;
  TServerMethods1Client s(*c);
  const int carino = rec->CARINO();
  const char* words[] = {"FILTRE", "BALATA", "DISK", "BUJI", "KAYIS", "AKU"};
  std::minstd_rand random(static_cast<unsigned>(i) * 7919u + 1u);
  std::uniform_int_distribution<int> pause(pauseMs / 2, pauseMs + pauseMs / 2);
  // Waits a person's pause; false once the phase is over.
  const auto think = [&] {
    if (pauseMs <= 0) return Clock::now() < until;
    const auto wake = std::min(until, Clock::now() + std::chrono::milliseconds(pause(random)));
    std::this_thread::sleep_until(wake);
    return wake < until;
  };
  // Dealers start spread over one round of five actions, as people who did not
  // all sit down at the same second.
  if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5L * pauseMs * (i % dealers) / dealers));
  int round = 0;
  while (Clock::now() < until) {
    int stokno = 0;
    timed(stats, "StokAraGetir", [&] {
      stokno = firstInt(s.StokAraGetir(words[(i + round) % 6], rec), "STOKNO");
    });
    if (stokno == 0 || !think()) break;
    timed(stats, "SepetEkle2", [&] { s.SepetEkle2(rec, carino, stokno, "", "", 1, 20, 0, 0, rec->Sirano(), 0, 0, 0, 0); });
    int line = 0;
    if (!think()) break;
    timed(stats, "SepetVer2", [&] {
      line = firstInt(s.SepetVer2(carino), "SIRANO");
    });
    if (!think()) break;
    timed(stats, "SepetGuncelle2",
          [&] { s.SepetGuncelle2(rec, carino, stokno, "", "", 2, 20, 0, 0, rec->Sirano(), line, 0, 0, 0); });
    if (!think()) break;
    timed(stats, "SiparisKaydet", [&] {
      if (s.SiparisKaydet(rec, carino, 1, 1, "yük", rec->Sirano(), 1,
                          "yuk-" + std::to_string(i) + "-" + std::to_string(round))) {
        ++orders;
      }
    });
    ++round;
    if (!think()) break;
  }
}

struct DealerRun {
  int dealers;
  int pauseMs;
  double seconds;
  long calls;
  int errors;
  double p50, p99;
  long orders;
  std::map<std::string, int> errorKinds;
  std::string tails;
};

DealerRun runDealers(int port, int dealers, int firstDealer, double seconds, int pauseMs = 0) {
  Stats stats;
  std::atomic<long> orders{0};
  StartLine line;
  std::vector<std::thread> threads;
  for (int i = 0; i < dealers; ++i) {
    threads.emplace_back([&, i] { dealerLoop(port, firstDealer + i, dealers, seconds, pauseMs, line, stats, orders); });
  }
  for (auto& t : threads) t.join();
  return {dealers, pauseMs, seconds, stats.calls, stats.errorCount(), stats.percentile(0.5), stats.percentile(0.99),
          orders.load(), stats.errors, stats.methodTails()};
}

std::string describe(const DealerRun& r) {
  char buf[320];
  const std::string pace = r.pauseMs > 0 ? ", a " + std::to_string(r.pauseMs / 2) + "-" +
                                               std::to_string(r.pauseMs + r.pauseMs / 2) + " ms pause between actions"
                                         : ", calls back to back";
  std::snprintf(buf, sizeof buf, "%d dealers (signed in first%s), %.0f s: %ld calls (%.0f/s), %d errors, p50 %.1f ms, p99 %.1f ms, %ld orders",
                r.dealers, pace.c_str(), r.seconds, r.calls, r.calls / r.seconds, r.errors, r.p50, r.p99, r.orders);
  std::string s = buf;
  s += "\n      p99 ms by method: " + r.tails;
  for (auto& [k, v] : r.errorKinds) s += "\n      error x" + std::to_string(v) + ": " + k;
  return s;
}

// Keep-alive connections that made one request and then stay silent.
std::vector<int> openIdle(int port, int count) {
  std::vector<int> fds;
  const std::string req = "GET /datasnap/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < count; ++i) {
    int fd = rawConnect(port);
    if (fd < 0) break;
    if (write(fd, req.data(), req.size()) < 0) {
      close(fd);
      continue;
    }
    char buf[512];
    if (read(fd, buf, sizeof buf) <= 0) {
      close(fd);
      continue;
    }
    fds.push_back(fd);
  }
  return fds;
}

// Slow clients: one byte of a request every `gap`, reconnecting when cut.
struct SlowClients {
  std::atomic<bool> stop{false};
  std::atomic<int> cut{0};
  std::vector<std::thread> threads;
  void start(int port, int count, std::chrono::milliseconds gap) {
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([this, port, gap] {
        const std::string req = "POST /datasnap/TServerMethods1.TeslimVer HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        while (!stop) {
          int fd = rawConnect(port);
          if (fd < 0) return;
          for (std::size_t k = 0; !stop; k = (k + 1) % req.size()) {
            if (send(fd, &req[k], 1, MSG_NOSIGNAL) != 1) {
              ++cut;
              break;
            }
            for (auto waited = std::chrono::milliseconds(0); waited < gap && !stop; waited += std::chrono::milliseconds(100)) {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
          }
          close(fd);
        }
      });
    }
  }
  ~SlowClients() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

// 200 dealers signing in within one second.
struct BurstRun {
  int ok = 0, refused = 0, errors = 0;
  double seconds = 0, p50 = 0, p99 = 0;
  std::map<std::string, int> errorKinds;
};

BurstRun runBurst(int port) {
  Stats stats;
  std::atomic<int> ok{0}, refused{0};
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 200; ++i) {
    threads.emplace_back([&, i] {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(i * 5));
      auto c = connectionTo(port);
      timed(stats, "BuyukGetir", [&] {
        if (signIn(*c, kBurstFirst + i)) ++ok;
        else ++refused;
      });
    });
  }
  for (auto& t : threads) t.join();
  BurstRun r;
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.ok = ok.load();
  r.refused = refused.load();
  r.errors = stats.errorCount();
  r.p50 = stats.percentile(0.5);
  r.p99 = stats.percentile(0.99);
  r.errorKinds = stats.errors;
  return r;
}

// The orders of a burst, checked in the database: every key answered as saved
// exists once, with lines whose sums are its totals.
struct OrderCheck {
  long inDatabase = 0;
  int missing = 0, duplicated = 0, badTotals = 0;
  int twice = 0;  // of the keys in `repeated`, saved more than once
};

OrderCheck checkOrders(const std::string& db, const std::string& prefix, const std::vector<std::string>& saved,
                       const std::vector<std::string>& repeated = {}) {
  server::Database check(db);
  OrderCheck r;
  const auto count = [&](const std::string& key) {
    server::Statement st = check.prepare("SELECT COUNT(*), MAX(IDNO) FROM siparis WHERE ISTEKANAHTARI = ?");
    st.bind(1, key);
    st.step();
    return st.getInt(0);
  };
  for (const std::string& key : saved) {
    const auto n = count(key);
    if (n == 0) ++r.missing;
    if (n > 1) ++r.duplicated;
  }
  for (const std::string& key : repeated) {
    if (count(key) > 1) ++r.twice;
  }
  server::Statement half = check.prepare(
      "SELECT COUNT(*) FROM siparis s WHERE s.ISTEKANAHTARI LIKE ? AND ("
      " NOT EXISTS (SELECT 1 FROM siparis_satir l WHERE l.IDNO = s.IDNO)"
      " OR s.NETTUTAR_KURUS <> (SELECT SUM(NETTUTAR_KURUS) FROM siparis_satir l WHERE l.IDNO = s.IDNO)"
      // VAT is worked out per rate on the rate's net sum (as the order is written),
      // in integer division (PostgreSQL's SUM of integers is numeric).
      " OR s.VERGI_KURUS <> (SELECT SUM((g.n * (100 + g.KDV) + 50) / 100 - g.n) FROM"
      "   (SELECT KDV, CAST(SUM(NETTUTAR_KURUS) AS BIGINT) AS n FROM siparis_satir l WHERE l.IDNO = s.IDNO"
      "    GROUP BY KDV) g)"
      " OR s.GENELTOPLAM_KURUS <> s.NETTUTAR_KURUS + s.VERGI_KURUS)");
  half.bind(1, prefix + "%");
  half.step();
  r.badTotals = static_cast<int>(half.getInt(0));
  server::Statement all = check.prepare("SELECT COUNT(*) FROM siparis WHERE ISTEKANAHTARI LIKE ?");
  all.bind(1, prefix + "%");
  all.step();
  r.inDatabase = all.getInt(0);
  return r;
}

// No answer came: the connection failed or was cut, or HAProxy had no
// instance for the request (502/503/504). The same call may be repeated.
bool noAnswer(const ServerError& e) {
  return e.type == ServerError::Type::Connection || e.httpStatus == 502 || e.httpStatus == 503 ||
         e.httpStatus == 504;
}

// Calls `f` until it is answered, for at most `limit`; `repeats` counts the
// repetitions. Throws the last failure when it is not a missing answer or the
// time is up.
template <class F>
auto untilAnswered(F&& f, std::atomic<long>& repeats, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    try {
      return f();
    } catch (const ServerError& e) {
      if (!noAnswer(e) || Clock::now() > deadline) throw;
      ++repeats;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

// The fault run with several instances: order bursts with idempotency keys
// through HAProxy, the first instance killed with -9 in the middle while the
// load goes on through the others; a call with no answer is repeated through
// HAProxy, an order with its own key.
struct FaultRun {
  int dealers = 20, instances = 0;
  double before = 0, after = 0;  // seconds of load before and after the kill
  long saved = 0, savedAfterKill = 0, repeatedCalls = 0, repeatedOrders = 0, unanswered = 0;
  OrderCheck check;
  std::map<std::string, int> errorKinds;
  bool met() const {
    return check.missing == 0 && check.duplicated == 0 && check.badTotals == 0 && check.twice == 0 && saved > 0 &&
           savedAfterKill > 0;
  }
  std::string describe() const {
    char buf[640];
    std::snprintf(buf, sizeof buf,
                  "fault run (%d instances behind HAProxy, %d dealers in order bursts, instance 1 killed with -9 after "
                  "%.0f s, %.0f s more through the others): %ld orders answered as saved (%ld of them after the kill), "
                  "%ld calls repeated after no answer (%ld of them orders, with the same key), %ld orders still "
                  "unanswered after 30 s; %ld in the database; missing %d, duplicated %d, without lines or with wrong "
                  "totals %d, repeated orders saved twice %d",
                  instances, dealers, before, after, saved, savedAfterKill, repeatedCalls, repeatedOrders, unanswered,
                  check.inDatabase, check.missing, check.duplicated, check.badTotals, check.twice);
    std::string s = buf;
    for (auto& [k, v] : errorKinds) s += "\n      error x" + std::to_string(v) + ": " + k;
    s += std::string("\n  goal nothing lost, nothing half, no repeated order saved twice, load carried on: ") +
         (met() ? "met" : "NOT met");
    return s;
  }
};

FaultRun runFault(Deployment& dep, bool quick) {
  FaultRun r;
  r.instances = dep.instances;
  r.before = r.after = quick ? 3 : 6;
  const int port = dep.port();
  Stats errors;
  std::mutex mutex;
  std::vector<std::string> saved, repeated;
  std::atomic<bool> stop{false}, killed{false};
  std::atomic<long> repeats{0}, savedAfterKill{0}, unanswered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < r.dealers; ++i) {
    threads.emplace_back([&, i] {
      const int dealer = kKillFirst + i;
      auto c = connectionTo(port);
      std::optional<baglantiu::TSonucBilgisi> rec;
      try {
        rec = signIn(*c, dealer);
      } catch (const std::exception& e) {
        errors.error(std::string("BuyukGetir: ") + e.what());
      }
      if (!rec) return;
      TServerMethods1Client s(*c);
      for (int round = 0; !stop; ++round) {
        const std::string key = "fault-" + std::to_string(dealer) + "-" + std::to_string(round);
        try {
          const int stokno =
              untilAnswered([&] { return firstInt(s.StokAraGetir("FILTRE", rec), "STOKNO"); }, repeats);
          untilAnswered([&] {
            s.SepetEkle2(rec, rec->CARINO(), stokno, "", "", 1 + round % 3, 20, 0, 0, rec->Sirano(), 0, 0, 0, 0);
            return 0;
          }, repeats);
        } catch (const std::exception& e) {
          errors.error(e.what());
          continue;
        }
        // The order is repeated with its key until it is answered, also after the run's end.
        std::atomic<long> orderRepeats{0};
        try {
          const bool ok = untilAnswered(
              [&] { return s.SiparisKaydet(rec, rec->CARINO(), 1, 1, "fault", rec->Sirano(), 1, key); }, orderRepeats);
          std::lock_guard l(mutex);
          if (ok) {
            saved.push_back(key);
            if (killed) ++savedAfterKill;
          }
        } catch (const ServerError& e) {
          if (noAnswer(e)) ++unanswered;
          errors.error(std::string("SiparisKaydet: ") + e.what());
        }
        if (orderRepeats > 0) {
          std::lock_guard l(mutex);
          repeated.push_back(key);
          repeats += orderRepeats;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(r.before));
  dep.servers.front()->stop(SIGKILL);
  killed = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(r.after));
  stop = true;
  for (auto& t : threads) t.join();
  r.saved = static_cast<long>(saved.size());
  r.savedAfterKill = savedAfterKill;
  r.repeatedCalls = repeats;
  r.repeatedOrders = static_cast<long>(repeated.size());
  r.unanswered = unanswered;
  r.errorKinds = errors.errors;
  r.check = checkOrders(dep.db, "fault-", saved, repeated);
  return r;
}

struct Options {
  std::string binary, results;
  bool quick = false, scaleout = false;
  std::string only, postgres;
  int instances = 1;
};

bool isPostgres(const std::string& address) {
  return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

// A private folder for the run's databases, logs and HAProxy configuration;
// removed at the end unless KORVENA_LOAD_KEEP is set.
struct RunFolder {
  std::string path;
  RunFolder() {
    char folderTemplate[] = "/tmp/korvena-load-XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    if (!made) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path = made;
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder() {
    if (!std::getenv("KORVENA_LOAD_KEEP")) std::filesystem::remove_all(path);
    else std::fprintf(stderr, "kept %s\n", path.c_str());
  }
};

// The idle scenario holds >1,000 connections from this one address.
const std::vector<std::string> kServeOptions = {"--keep-alive", "60", "--max-connections-per-address", "4000"};

// Every scenario on one set-up: a SQLite file, or a fresh database on the
// PostgreSQL server given, with one instance or several behind HAProxy.
void runSuite(const Options& o) {
  const std::string& binary = o.binary;
  const bool quick = o.quick;
  const std::string& only = o.only;
  const auto runs = [&](const char* scenario) { return only.empty() || only == scenario; };
  const double seconds = quick ? 5 : 20;
  const RunFolder run;
  const std::string& folder = run.path;
  std::optional<PgDatabase> pg;
  if (!o.postgres.empty()) pg.emplace(o.postgres, "suite");
  const std::string db = pg ? pg->address : folder + "/load.db";
  std::ostringstream out;
  auto report = [&](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    out << line << "\n";
  };

  std::fprintf(stderr, "preparing %s\n", db.c_str());
  prepareDatabase(db, kDealers);
  const std::vector<std::string>& extra = kServeOptions;
  const unsigned cores = std::thread::hardware_concurrency();
  std::string setup;
  if (pg) {
    setup = o.instances > 1 ? ", " + std::to_string(o.instances) + " instances behind HAProxy on one PostgreSQL"
                            : ", PostgreSQL";
  }
  report("# Order server load and fault suite (bench/load), 127.0.0.1, " + std::to_string(cores) + " cores, " +
         (quick ? "quick" : "full") + " run, " + std::to_string(static_cast<int>(seconds)) + " s per load phase" +
         setup);

  Deployment server{binary, folder, db, o.instances, extra};
  server.start();
  const int port = server.port();

  // 1. Concurrent dealers: calls back to back (the server's capacity), then
  // paced as people work (the goal).
  DealerRun base{};
  bool haveBase = false;
  if (runs("dealers")) {
    for (int n : {20, 100, 500}) {
      DealerRun r = runDealers(port, n, 0, seconds);
      if (n == 20) base = r, haveBase = true;
      auto [rss, peak] = server.memory();
      report("dealers " + describe(r) + "; server RSS " + std::to_string(rss) + " MiB");
    }
  }
  if (runs("paced")) {
    for (int n : {100, 500}) {
      DealerRun r = runDealers(port, n, 0, std::max(seconds, 10.0), kPauseMs);
      auto [rss, peak] = server.memory();
      report("dealers " + describe(r) + "; server RSS " + std::to_string(rss) + " MiB");
      if (n == 500) {
        report(std::string("  goal 500 dealers: 0 errors and p99 <= 200 ms: ") +
               (r.errors == 0 && r.p99 <= 200 ? "met" : "NOT met"));
      }
    }
  }

  // 2. 1,000 idle keep-alive and 50 slow connections while 20 dealers work.
  if (runs("idle")) {
    if (!haveBase) base = runDealers(port, 20, 20, seconds);
    std::vector<int> idle = openIdle(port, 1000);
    SlowClients slow;
    slow.start(port, 50, std::chrono::milliseconds(10000));
    DealerRun r = runDealers(port, 20, 20, seconds);
    int stillOpen = 0;
    for (int fd : idle) {
      char c;
      ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
      if (n < 0 && errno == EAGAIN) ++stillOpen;
    }
    report("idle+slow " + std::to_string(idle.size()) + " idle keep-alive (" + std::to_string(stillOpen) +
           " still open after the run), 50 slow (1 byte / 10 s; cut " + std::to_string(slow.cut.load()) +
           " times by the request deadline), " + describe(r));
    report(std::string("  goal p99 within 2x of the 20 dealers alone (") + std::to_string(base.p99) + " ms): " +
           (r.p99 <= 2 * std::max(base.p99, 1.0) && r.errors == 0 ? "met" : "NOT met"));
    for (int fd : idle) close(fd);
  }

  // 3. 200 dealers signing in within one second.
  if (runs("burst")) {
    const BurstRun b = runBurst(port);
    auto [rss, peak] = server.memory();
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "sign-in burst 200 within 1 s: %d signed in, %d refused, %d errors, all answered in %.1f s, "
                  "p50 %.0f ms, p99 %.0f ms; server RSS %ld MiB, peak %ld MiB",
                  b.ok, b.refused, b.errors, b.seconds, b.p50, b.p99, rss, peak);
    report(buf);
    for (auto& [k, v] : b.errorKinds) report("      error x" + std::to_string(v) + ": " + k);
    report(std::string("  goal all answered within 15 s, peak RSS < 1 GiB: ") +
           (b.seconds <= 15 && peak < 1024 && b.errors == 0 ? "met" : "NOT met"));
  }

  // 4. kill -9 in the middle of order bursts, restart, check; with several
  // instances, the fault run: one killed, the load going on through the others.
  if (runs("kill") && o.instances > 1) {
    report(runFault(server, quick).describe());
  } else if (runs("kill")) {
    std::mutex mutex;
    std::vector<std::string> saved;  // keys answered true
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
      threads.emplace_back([&, i] {
        const int dealer = kKillFirst + i;
        auto c = connectionTo(port);
        std::optional<baglantiu::TSonucBilgisi> rec;
        try {
          rec = signIn(*c, dealer);
        } catch (...) {
        }
        if (!rec) return;
        TServerMethods1Client s(*c);
        for (int round = 0; !stop; ++round) {
          try {
            const int stokno = firstInt(s.StokAraGetir("FILTRE", rec), "STOKNO");
            s.SepetEkle2(rec, rec->CARINO(), stokno, "", "", 1 + round % 3, 20, 0, 0, rec->Sirano(), 0, 0, 0, 0);
            const std::string key = "kill-" + std::to_string(dealer) + "-" + std::to_string(round);
            if (s.SiparisKaydet(rec, rec->CARINO(), 1, 1, "kill", rec->Sirano(), 1, key)) {
              std::lock_guard l(mutex);
              saved.push_back(key);
            }
          } catch (...) {
            if (stop) return;
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(quick ? 3 : 6));
    server.servers.front()->stop(SIGKILL);
    stop = true;
    for (auto& t : threads) t.join();
    server.restart(0);
    const OrderCheck check = checkOrders(db, "kill-", saved);
    report("kill -9 during order bursts (20 dealers): " + std::to_string(saved.size()) + " orders answered as saved, " +
           std::to_string(check.inDatabase) + " in the database after restart; missing " +
           std::to_string(check.missing) + ", duplicated " + std::to_string(check.duplicated) +
           ", without lines or with wrong totals " + std::to_string(check.badTotals));
    report(std::string("  goal nothing lost: ") +
           (check.missing == 0 && check.duplicated == 0 && check.badTotals == 0 ? "met" : "NOT met"));
  }
  server.stop();

  report(korvena::bench::runNote());
  std::ofstream(o.results) << out.str();
}

// The set-ups side by side: (a) one instance on SQLite, (b) one on PostgreSQL,
// (c) two behind HAProxy on one PostgreSQL, each on a fresh database with the
// same demo data; then the fault run in (c).
void runScaleout(const Options& o) {
  const double seconds = o.quick ? 5 : 15;
  const RunFolder run;
  const std::string& folder = run.path;
  std::ostringstream out;
  auto report = [&](std::string line) {
    line.erase(line.find_last_not_of(' ') + 1);
    std::fprintf(stderr, "%s\n", line.c_str());
    out << line << "\n";
  };
  struct Setup {
    const char* title;
    bool postgres;
    int instances;
  };
  const Setup setups[] = {{"(a) 1 instance, SQLite", false, 1},
                          {"(b) 1 instance, PostgreSQL", true, 1},
                          {"(c) 2 behind HAProxy, PostgreSQL", true, 2}};
  const char* rows[] = {"20 dealers, back to back", "100 dealers, back to back", "500 dealers, 0.5-1.5 s pauses",
                        "sign-in burst, 200 within 1 s", "server RSS (all instances)"};
  constexpr int kRows = 5;
  std::vector<std::array<std::string, kRows>> cells;
  std::vector<std::string> notes;
  std::optional<FaultRun> fault;
  const auto cell = [](const DealerRun& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0f/s %.1f/%.1f ms %d err", r.calls / r.seconds, r.p50, r.p99, r.errors);
    return std::string(buf);
  };
  const auto noteErrors = [&](const std::string& where, const std::map<std::string, int>& kinds) {
    for (auto& [k, v] : kinds) notes.push_back(where + ": error x" + std::to_string(v) + ": " + k);
  };

  for (const Setup& setup : setups) {
    std::fprintf(stderr, "%s\n", setup.title);
    std::optional<PgDatabase> pg;
    if (setup.postgres) pg.emplace(o.postgres, std::string(1, setup.title[1]));
    const std::string db = pg ? pg->address : folder + "/scaleout.db";
    prepareDatabase(db, kDealers);
    Deployment dep{o.binary, folder, db, setup.instances, kServeOptions};
    dep.start();
    std::array<std::string, kRows> c;
    long peakRss = 0;
    const auto sample = [&] { peakRss = std::max(peakRss, dep.memory().first); };
    DealerRun r20 = runDealers(dep.port(), 20, 0, seconds);
    sample();
    DealerRun r100 = runDealers(dep.port(), 100, 0, seconds);
    sample();
    DealerRun r500 = runDealers(dep.port(), 500, 0, seconds, kPauseMs);
    sample();
    const BurstRun b = runBurst(dep.port());
    sample();
    c[0] = cell(r20);
    c[1] = cell(r100);
    c[2] = cell(r500);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d in %.1f s, p99 %.0f ms %d err", b.ok, b.seconds, b.p99, b.errors + b.refused);
    c[3] = buf;
    c[4] = std::to_string(peakRss) + " MiB at most";
    cells.push_back(c);
    const std::string where = std::string(setup.title).substr(0, 3);
    noteErrors(where + " 20 dealers", r20.errorKinds);
    noteErrors(where + " 100 dealers", r100.errorKinds);
    noteErrors(where + " 500 dealers paced", r500.errorKinds);
    noteErrors(where + " sign-in burst", b.errorKinds);
    notes.push_back(where + " p99 ms by method, 100 dealers back to back: " + r100.tails);
    if (setup.instances > 1) fault = runFault(dep, o.quick);
    dep.stop();
  }

  const unsigned cores = std::thread::hardware_concurrency();
  report("# Order server scale-out (bench/load --scaleout), 127.0.0.1, " + std::to_string(cores) + " cores, " +
         (o.quick ? "quick" : "full") + " run, " + std::to_string(static_cast<int>(seconds)) +
         " s per load phase; every set-up on a fresh database with the same demo data (3,000 items, 720 dealers)");
  report("# all on this one machine: the servers, PostgreSQL, HAProxy and the simulated dealers share its cores");
  report("# cells: calls per second, p50/p99 latency, errors (sign-in burst: signed in, all answered within, p99)");
  std::string header = "";
  char line[256];
  std::snprintf(line, sizeof line, "%-31s", "");
  header = line;
  for (const Setup& setup : setups) {
    std::snprintf(line, sizeof line, " | %-33s", setup.title);
    header += line;
  }
  report(header);
  for (int row = 0; row < kRows; ++row) {
    std::snprintf(line, sizeof line, "%-31s", rows[row]);
    std::string text = line;
    for (auto& c : cells) {
      std::snprintf(line, sizeof line, " | %-33s", c[static_cast<std::size_t>(row)].c_str());
      text += line;
    }
    report(text);
  }
  for (const std::string& n : notes) report(n);
  if (fault) report(fault->describe());
  report(korvena::bench::runNote());
  std::ofstream(o.results) << out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: %s SERVER_BINARY RESULTS_FILE [--quick] [--only dealers|paced|idle|burst|kill]\n"
      "          [--db postgresql://USER@HOST:PORT/DB [--instances N]] [--scaleout]\n";
  if (argc < 3) {
    std::fprintf(stderr, usage, argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Options o;
  o.binary = argv[1];
  o.results = argv[2];
  for (int a = 3; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--quick") o.quick = true;
    else if (arg == "--scaleout") o.scaleout = true;
    else if (arg == "--only" && a + 1 < argc) o.only = argv[++a];
    else if (arg == "--db" && a + 1 < argc) o.postgres = argv[++a];
    else if (arg == "--instances" && a + 1 < argc) o.instances = std::atoi(argv[++a]);
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      std::fprintf(stderr, usage, argv[0]);
      return 2;
    }
  }
  if (!o.postgres.empty() && !isPostgres(o.postgres)) {
    std::fprintf(stderr, "--db takes a PostgreSQL address (postgresql://USER@HOST:PORT/DB); without it the suite "
                         "makes its own SQLite file\n");
    return 2;
  }
  if (o.instances < 1 || o.instances > 16) {
    std::fprintf(stderr, "--instances takes 1 to 16\n");
    return 2;
  }
  if (o.instances > 1 && o.postgres.empty()) {
    std::fprintf(stderr, "--instances %d needs --db postgresql://...: several instances share one PostgreSQL database\n",
                 o.instances);
    return 2;
  }
  if (o.scaleout && o.postgres.empty()) {
    std::fprintf(stderr, "--scaleout needs --db postgresql://... (the server the PostgreSQL set-ups use)\n");
    return 2;
  }
  try {
    if (o.scaleout) runScaleout(o);
    else runSuite(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvena-bench-load: %s\n", e.what());
    return 1;
  }
  return 0;
}
