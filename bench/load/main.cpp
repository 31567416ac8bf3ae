// Load and fault scenarios for the order server, each bounded in time and run
// on 127.0.0.1 only: a korvena-server process over a fresh demo database,
// driven through the client's connection and server-method proxy (the real
// protocol), plus raw sockets for idle and slow connections.
//
//   korvena-bench-load SERVER_BINARY RESULTS_FILE [--quick] [--only dealers|paced|idle|burst|kill]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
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

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  void start(const std::string& binary, const std::string& db, int port_, const std::vector<std::string>& extra) {
    port = port_;
    pid = fork();
    if (pid == 0) {
      std::vector<std::string> args = {binary, "serve", "--db", db, "--bind", kHost, "--port", std::to_string(port),
                                       "--log", db + ".log"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& s : args) argv.push_back(s.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    // Ready when the health check answers.
    for (int i = 0; i < 600; ++i) {
      Connection c;
      c.hostName = kHost;
      c.port = port;
      c.connectTimeoutMs = 500;
      try {
        c.open();
        return;
      } catch (const ServerError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    throw std::runtime_error("server did not start");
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SERVER_BINARY RESULTS_FILE [--quick] [--only dealers|paced|idle|burst|kill]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string binary = argv[1];
  bool quick = false;
  std::string only;
  for (int a = 3; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--quick") quick = true;
    else if (arg == "--only" && a + 1 < argc) only = argv[++a];
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  const auto runs = [&](const char* scenario) { return only.empty() || only == scenario; };
  const double seconds = quick ? 5 : 20;
  char folderTemplate[] = "/tmp/korvena-load-XXXXXX";
  const std::string folder = mkdtemp(folderTemplate);
  const std::string db = folder + "/load.db";
  std::ostringstream out;
  auto report = [&](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    out << line << "\n";
  };

  std::fprintf(stderr, "preparing %s\n", db.c_str());
  prepareDatabase(db, kDealers);
  // The idle scenario holds >1,000 connections from this one address.
  const std::vector<std::string> extra = {"--keep-alive", "60", "--max-connections-per-address", "4000"};
  const unsigned cores = std::thread::hardware_concurrency();
  report("# Order server load and fault suite (bench/load), 127.0.0.1, " + std::to_string(cores) + " cores, " +
         (quick ? "quick" : "full") + " run, " + std::to_string(static_cast<int>(seconds)) + " s per load phase");

  ServerProcess server;
  server.start(binary, db, korvena::bench::freeLoopbackPort(), extra);
  const int port = server.port;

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
    const double all = std::chrono::duration<double>(Clock::now() - t0).count();
    auto [rss, peak] = server.memory();
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "sign-in burst 200 within 1 s: %d signed in, %d refused, %d errors, all answered in %.1f s, "
                  "p50 %.0f ms, p99 %.0f ms; server RSS %ld MiB, peak %ld MiB",
                  ok.load(), refused.load(), stats.errorCount(), all, stats.percentile(0.5), stats.percentile(0.99),
                  rss, peak);
    report(buf);
    for (auto& [k, v] : stats.errors) report("      error x" + std::to_string(v) + ": " + k);
    report(std::string("  goal all answered within 15 s, peak RSS < 1 GiB: ") +
           (all <= 15 && peak < 1024 && stats.errorCount() == 0 ? "met" : "NOT met"));
  }

  // 4. kill -9 in the middle of order bursts, restart, check.
  if (runs("kill")) {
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
    server.stop(SIGKILL);
    stop = true;
    for (auto& t : threads) t.join();
    server.start(binary, db, port, extra);
    // Every order answered as saved exists once, with lines whose sums are its totals.
    server::Database check(db);
    int missing = 0, duplicated = 0, badTotals = 0;
    for (const std::string& key : saved) {
      server::Statement st = check.prepare("SELECT COUNT(*), MAX(IDNO) FROM siparis WHERE ISTEKANAHTARI = ?");
      st.bind(1, key);
      st.step();
      const auto n = st.getInt(0);
      if (n == 0) ++missing;
      if (n > 1) ++duplicated;
    }
    server::Statement half = check.prepare(
        "SELECT COUNT(*) FROM siparis s WHERE s.ISTEKANAHTARI LIKE 'kill-%' AND ("
        " NOT EXISTS (SELECT 1 FROM siparis_satir l WHERE l.IDNO = s.IDNO)"
        " OR s.NETTUTAR_KURUS <> (SELECT SUM(NETTUTAR_KURUS) FROM siparis_satir l WHERE l.IDNO = s.IDNO)"
        // VAT is worked out per rate on the rate's net sum (as the order is written).
        " OR s.VERGI_KURUS <> (SELECT SUM((g.n * (100 + g.KDV) + 50) / 100 - g.n) FROM"
        "   (SELECT KDV, SUM(NETTUTAR_KURUS) AS n FROM siparis_satir l WHERE l.IDNO = s.IDNO GROUP BY KDV) g)"
        " OR s.GENELTOPLAM_KURUS <> s.NETTUTAR_KURUS + s.VERGI_KURUS)");
    half.step();
    badTotals = static_cast<int>(half.getInt(0));
    server::Statement all = check.prepare("SELECT COUNT(*) FROM siparis WHERE ISTEKANAHTARI LIKE 'kill-%'");
    all.step();
    report("kill -9 during order bursts (20 dealers): " + std::to_string(saved.size()) + " orders answered as saved, " +
           std::to_string(all.getInt(0)) + " in the database after restart; missing " + std::to_string(missing) +
           ", duplicated " + std::to_string(duplicated) + ", without lines or with wrong totals " +
           std::to_string(badTotals));
    report(std::string("  goal nothing lost: ") + (missing == 0 && duplicated == 0 && badTotals == 0 ? "met" : "NOT met"));
  }
  server.stop();

  report(korvena::bench::runNote());
  std::ofstream(argv[2]) << out.str();
  if (!std::getenv("KORVENA_LOAD_KEEP")) std::filesystem::remove_all(folder);
  else std::fprintf(stderr, "kept %s\n", folder.c_str());
  return 0;
}
