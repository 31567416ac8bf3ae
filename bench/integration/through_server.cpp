// The import's figures through a running `korvena-server serve` on 127.0.0.1:
// the HTTP API's batches of price rows, and dealers searching while an import
// runs beside the server.
#include "bench/integration/through_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/common/loopback.h"
#include "bench/common/process_stats.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "orderserver/demo/demo.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/integration/integration.h"
#include "orderserver/storage/database.h"

namespace korvena::bench {

namespace {

namespace ig = server::integration;
using Clock = std::chrono::steady_clock;

// The dealer account and machine the demo database is generated with (see searchDuringImport), and
// which the dealers sign in with.
constexpr const char* kUser = "BENCHBAYI";
constexpr const char* kPassword = "bench-only-password";
constexpr const char* kMachine = "BENCH-BAYI-PC";

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Removes the database together with its -wal, -shm and ".aktarim-kilidi" files, so each step
// starts from a new database. Names that do not exist are passed over.
void removeDatabase(const std::string& path) {
  for (const char* s : {"", "-wal", "-shm", ".aktarim-kilidi"}) std::filesystem::remove(path + s);
}

// Forks and runs `args`, with args[0] as the program path; the child's stdout and stderr go to
// `output` when that file opens, otherwise they stay the parent's.
pid_t spawn(const std::vector<std::string>& args, const std::string& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!output.empty()) {
      std::FILE* f = std::fopen(output.c_str(), "w");
      if (f) {
        dup2(fileno(f), 1);
        dup2(fileno(f), 2);
      }
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does no PATH search, so args[0] must be a path to the binary.
    execv(argv[0], argv.data());
    // Reached only when exec failed; _exit skips the exit handlers and stdio buffers the child
    // copied from this process.
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

// `korvena-server serve` over one database on a free loopback port; ready
// once its health check answers 200 (its search index built).
struct Served {
  pid_t pid = -1;
  int port = 0;
  double readySeconds = 0;

  // Polls the health check every 50 ms, each poll waiting up to 200 ms to connect, for at most
  // 1800 s. readySeconds therefore includes the index build.
  Served(const std::string& binary, const std::string& db) {
    port = freeLoopbackPort();
    const auto t0 = Clock::now();
    pid = spawn({binary, "serve", "--db", db, "--port", std::to_string(port), "--log", db + ".server.log"},
                db + ".server.out");
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 200000);
    while (since(t0) < 1800) {
      if (auto r = c.Get("/datasnap/health"); r && r->status == 200) {
        readySeconds = since(t0);
        return;
      }
      // A child that has already ended is reaped here; pid is reset so stop does not signal a
      // process that no longer exists.
      if (int status = 0; waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        throw std::runtime_error("korvena-server ended at start-up; see " + db + ".server.out");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The destructor does not run when the constructor throws, so the server is stopped by hand
    // first.
    stop();
    throw std::runtime_error("korvena-server was not ready in 30 minutes");
  }
  // Copies are deleted because two copies would each signal and wait for the same pid.
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  ~Served() { stop(); }

  // SIGTERM, then a blocking wait until the server has ended; with pid reset to -1, a second call
  // (from the destructor) does nothing.
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// The catalogue every step starts from: the stock file imported into a new
// database (not measured).
void loadCatalogue(server::Database& db, const std::string& stockFile) {
  ig::BatchOptions o;
  o.everyRow = false;
  const ig::FileImport r = ig::importFile(db, ig::Kind::Stock, stockFile, ig::FileFormat::Csv, o);
  if (!r.result.error.empty()) throw std::runtime_error("catalogue: " + r.result.error);
}

struct Latencies {
  std::vector<double> ms;
  std::size_t errors = 0;
  std::string firstError;
  double seconds = 0;

  // Sorts `ms` in place and takes index floor(q * n), kept at or below the last one. For 200
  // calls, q = 0.99 gives index 198 and q = 1.0 gives the maximum. With no calls the result is 0.
  double at(double q) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    const std::size_t i = std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())));
    return ms[i];
  }
};

// `dealers` dealers, each on a clone of the signed-in connection, searching
// back to back through the client's own method proxy (StokAraGetir) until
// `done` says so; every call's time from request to decoded answer.
Latencies searchUntil(const Connection& signedIn, const TServerMethods1Client::Bilgi& record,
                      const std::vector<std::string>& mix, int dealers, const std::function<bool()>& done) {
  // Each dealer appends to its own vector, so no lock is needed on the hot path; the vectors are
  // merged after the join.
  std::vector<std::vector<double>> ms(static_cast<std::size_t>(dealers));
  std::atomic<std::size_t> errors{0};
  std::mutex firstErrorMutex;
  std::string firstError;
  const auto failed = [&](const std::exception& e) {
    // Only the thread that takes the error count from 0 to 1 writes firstError.
    if (errors++ == 0) {
      std::lock_guard lock(firstErrorMutex);
      firstError = e.what();
    }
  };
  std::atomic<bool> stop{false};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int d = 0; d < dealers; ++d) {
    threads.emplace_back([&, d] {
      // Each dealer works on its own clone of the signed-in connection, with a 120 s read timeout.
      std::unique_ptr<Connection> c = signedIn.clone();
      c->readTimeoutMs = 120000;
      TServerMethods1Client client(*c);
      try {
        c->open();
      } catch (const std::exception& e) {
        failed(e);
      }
      // A dealer counts as ready even if opening failed; its calls then fail and are counted as
      // errors.
      ++ready;
      // Dealers start 7 searches apart in the mix. With the 15-entry mix, dealer 2 starts at entry
      // 14, so the dealers are not all sending the same text at once.
      for (std::size_t i = static_cast<std::size_t>(d) * 7; !stop; ++i) {
        const auto t0 = Clock::now();
        try {
          client.StokAraGetir(mix[i % mix.size()], record);
          // Only calls that succeed add a time, so failures are not part of the percentiles.
          ms[static_cast<std::size_t>(d)].push_back(since(t0) * 1000);
        } catch (const std::exception& e) {
          failed(e);
        }
      }
    });
  }
  while (ready < dealers) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The clock starts only once every dealer is ready, so connection set-up is not counted.
  // out.seconds is taken after the join and includes the calls still running when `done` said
  // stop.
  const auto t0 = Clock::now();
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (std::thread& t : threads) t.join();
  Latencies out;
  out.seconds = since(t0);
  out.errors = errors;
  out.firstError = firstError;
  for (auto& v : ms) out.ms.insert(out.ms.end(), v.begin(), v.end());
  return out;
}

}  // namespace

// The database is built and the API key made while no server runs; the block closes the database
// before the server opens it.
void apiThroughHttp(const std::string& serverBinary, const std::string& dir, long items,
                    const std::string& stockFile) {
  const std::string path = dir + "/api.db";
  removeDatabase(path);
  std::string key;
  {
    server::Database db(path);
    loadCatalogue(db, stockFile);
    key = ig::createApiKey(db, "bench", "catalogue:write");
  }
  // The bodies, made before the clock starts: 10,000 price rows each.
  constexpr long kBatch = 10000;
  std::vector<std::string> bodies;
  // One body per 10,000 items: 1,000,000 items give 100 bodies, and 25,000 give 3, the last with
  // 5,000 rows.
  for (long first = 1; first <= items; first += kBatch) {
    nlohmann::json rows = nlohmann::json::array();
    for (long i = first; i < first + kBatch && i <= items; ++i)
      rows.push_back({{"KOD", "KRV" + std::to_string(1000000 + i)},
                      {"LISTEFIYAT", std::to_string(130 + i % 5000) + ".75"},
                      {"KALAN", std::to_string(i % 30 + 2)}});
    bodies.push_back(nlohmann::json{{"rows", std::move(rows)}}.dump());
  }
  Served srv(serverBinary, path);
  httplib::Client c("127.0.0.1", srv.port);
  // Keep-alive keeps one connection for every call, and the 600 s read timeout allows for a slow
  // batch.
  c.set_keep_alive(true);
  c.set_read_timeout(600, 0);
  const httplib::Headers headers = {{"Authorization", "Bearer " + key}};
  const auto t0 = Clock::now();
  // CPU time is taken both for this process and for the server, so each side's share of the work
  // can be told apart.
  const double c0 = korvena::bench::ownCpuSeconds(), s0 = korvena::bench::processCpuSeconds(srv.pid);
  long changed = 0, failed = 0;
  std::size_t largest = 0;
  for (const std::string& body : bodies) {
    largest = std::max(largest, body.size());
    auto r = c.Post("/api/v1/batch/stock", headers, body, "application/json");
    // Only the first failed call is printed; later ones are counted, and no failed call adds to
    // `changed`.
    if (!r || r->status != 200) {
      if (failed++ == 0)
        std::printf("# a batch failed: %s\n",
                    r ? (std::to_string(r->status) + " " + r->body.substr(0, 300)).c_str() : "no answer");
      continue;
    }
    changed += nlohmann::json::parse(r->body).at("counts").value("changed", 0L);
  }
  // The server's CPU goes in the "cpu s" column. The "new" column gets 0 and "unchanged" a dash,
  // since only `changed` is read from the answers.
  const double wall = since(t0), cpu = korvena::bench::ownCpuSeconds() - c0, serverCpu = korvena::bench::processCpuSeconds(srv.pid) - s0;
  std::printf("%-40s %8.1f %8.1f %6s %9d %9ld %9s\n", "prices, POST /api/v1/batch/stock", serverCpu, wall,
              korvena::bench::loadAverage().c_str(), 0, changed, "-");
  std::printf("#   %zu calls of 10,000 rows (largest body %zu bytes), %ld failed; server CPU %.1f s, this client's "
              "%.1f s\n",
              bodies.size(), largest, failed, serverCpu, cpu);
  // The wall-clock rate is checked first. For example, 1,000,000 rows in 40 s is 25,000 rows/s,
  // which counts as met; if the wall clock misses, a server-CPU rate of at least 20,000 is
  // reported as met on CPU time only.
  std::printf("#   %.0f rows/s on the wall clock, %.0f rows/s on the server's CPU time: goal >= 20,000 rows/s %s\n",
              static_cast<double>(items) / wall, static_cast<double>(items) / serverCpu,
              static_cast<double>(items) / wall >= 20000 ? "MET on the wall clock"
              : static_cast<double>(items) / serverCpu >= 20000
                  ? "met on the server's CPU time only, NOT on the wall clock"
                  : "NOT MET");
  std::fflush(stdout);
}

void searchDuringImport(const std::string& serverBinary, const std::string& dir, long items, int dealers,
                        const std::string& stockFile, const std::string& priceFile, double baselineSeconds) {
  const std::string path = dir + "/arama.db";
  removeDatabase(path);
  {
    // A small demo database holding the bench dealer and machine, with the stock file's catalogue
    // imported on top of it.
    server::Database db(path);
    server::DemoOptions demo;
    demo.stockItems = 300;
    demo.dealerUser = kUser;
    demo.dealerPassword = kPassword;
    demo.machineIds = {kMachine};
    server::generateDemo(db, demo);
    loadCatalogue(db, stockFile);
  }
  Served srv(serverBinary, path);
  std::printf("# %d dealers searching back to back over %ld items (server ready after %.1f s)\n", dealers, items,
              srv.readySeconds);
  Connection main;
  main.hostName = "127.0.0.1";
  main.port = srv.port;
  main.signInUser = kUser;
  main.signInPassword = kPassword;
  // The main connection signs in once; its record and session are what every dealer's clone and
  // every search use.
  main.open();
  const TServerMethods1Client::Bilgi record = TServerMethods1Client(main).BuyukGetir(kMachine);
  if (!record || main.sessionToken.empty()) throw std::runtime_error("the bench dealer could not sign in");
  // Names, brands, codes and numbers of the stock file's items.
  const std::vector<std::string> mix = {"YAĞ FİLTRESİ",  "BOSCH",      "FREN DİSKİ", "KRV1012345",  "15200-1",
                                        "TRİGER SETİ 4", "MANN",       "4000000000777", "FAR AMPULÜ", "PART 9876",
                                        "FİLTRE MODEL 12", "DEBRİYAJ", "BREMBO FREN", "KRV1100000", "POLEN"};
  // This warming call's time is not counted.
  TServerMethods1Client(main).StokAraGetir("FİLTRE", record);  // warm the caches

  auto report = [&](const char* what, Latencies& l, double serverCpu) {
    std::printf("%-44s %7zu calls %6.1f s  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms  %zu errors  server CPU %.1f s"
                "  load %s\n",
                what, l.ms.size(), l.seconds, l.at(0.50), l.at(0.99), l.at(1.0), l.errors, serverCpu,
                korvena::bench::loadAverage().c_str());
    if (l.errors) std::printf("#   the first error: %s\n", l.firstError.c_str());
    std::fflush(stdout);
  };

  // The server's CPU is read before each phase, so each phase reports only its own share.
  double s0 = korvena::bench::processCpuSeconds(srv.pid);
  const auto b0 = Clock::now();
  Latencies alone = searchUntil(main, record, mix, dealers, [&] { return since(b0) >= baselineSeconds; });
  report("without an import", alone, korvena::bench::processCpuSeconds(srv.pid) - s0);

  // The import: `korvena-server import` of the price and quantity file, as the
  // back office runs it beside the serving server.
  s0 = korvena::bench::processCpuSeconds(srv.pid);
  // The import runs as its own process on the same database file the server is serving.
  const pid_t import = spawn({serverBinary, "import", "--db", path, "stock", priceFile}, path + ".import.out");
  int status = -1;
  double importCpu = 0;
  const auto i0 = Clock::now();
  Latencies during = searchUntil(main, record, mix, dealers, [&] {
    // Once the import has ended its /proc entry is gone and the reading is 0, so the last nonzero
    // reading is kept; that is why the CPU figure is "about".
    if (const double cpu = korvena::bench::processCpuSeconds(import); cpu > 0) importCpu = cpu;
    // Reaping the import with WNOHANG ends the search phase and fills in `status`.
    if (waitpid(import, &status, WNOHANG) == import) return true;
    // An import still running after an hour is stopped, and the phase ends.
    if (since(i0) > 3600) {
      kill(import, SIGTERM);
      waitpid(import, &status, 0);
      return true;
    }
    return false;
  });
  const double importWall = since(i0);
  report("while the import runs", during, korvena::bench::processCpuSeconds(srv.pid) - s0);
  // An import ended by a signal is not WIFEXITED and shows as exit status -1.
  std::printf("#   the import (price and quantity of %ld items): %.1f s wall, about %.1f s CPU, exit status %d\n",
              items, importWall, importCpu, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  // The ratio is printed as 0 when the baseline p99 is 0, which happens when the first phase has
  // no successful calls.
  std::printf("#   p99 while the import runs / without it: %.1f / %.1f ms (x%.2f)\n", during.at(0.99), alone.at(0.99),
              alone.at(0.99) > 0 ? during.at(0.99) / alone.at(0.99) : 0.0);
  std::fflush(stdout);
}

}  // namespace korvena::bench
