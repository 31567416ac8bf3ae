// Stock search at catalogue scale, four ways over the same data and the same
// query mix: (a) the server's search index, (b) the full StokAraGetir call over
// HTTP through TServerMethods1Client, (c) a naive LIKE '%word%' scan in SQLite,
// (d) PostgreSQL with pg_trgm GIN indexes. Prints p50, p99, throughput, the
// ratios and the peak memory, and writes them to a text file. With --change N:
// the index over the catalogue's cross-references, then N items changed in one
// transaction and the time from the commit until a search finds them all (the
// overlay, no rebuild), with the resident memory meanwhile and the longest
// search another dealer made while the change was being read; then the
// overlay folded into a new base (streamed into an index file, mapped), with
// the anonymous and mapped-file memory before, during and after.
#include <httplib.h>
#include <libpq-fe.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/loopback.h"
#include "bench/common/process_stats.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "protocol/objects_json.h"
#include "orderserver/demo/demo.h"
#include "orderserver/http/server.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/search/trigram_index.h"
#include "orderserver/storage/database.h"
#include "protocol/wire.h"

using namespace korvena;
using Clock = std::chrono::steady_clock;

namespace {

// Settings read by parse. rounds, pgRounds and likeRounds are the passes over the query mix for
// (a) and (b) decoded, for (d) and for (c); limit caps the rows of each search in (a), (c) and
// (d), and is the row count a (b) answer must reach to count as a full page.
struct Options {
  int items = 1000000;
  std::string db = "/var/tmp/korvena-bench/catalogue.db";
  std::string pg;
  std::string out;
  int rounds = 20;        // passes over the mix for (a) and (b)
  int pgRounds = 3;
  int likeRounds = 1;
  std::size_t limit = 1000;
  bool generateOnly = false;  // make the catalogue and stop
  std::string server;         // korvena-server binary for the end-to-end rows
  // Each count gets its own back-to-back (b) run; --dealers replaces the whole list.
  std::vector<int> dealers = {1, 20, 100};
  int pacedDealers = 100;     // dealers searching at a person's pace (0: not run)
  double pauseMs = 2000;      // their mean pause before each search
  int e2eRounds = 4;          // passes over the mix per dealer
  bool reference = true;      // the LIKE scan and PostgreSQL rows
  bool append = false;        // add to --out instead of replacing it
  bool indexOnly = false;     // build the index, report it and stop
  // Used only when above 1; that path ends the run after its own report.
  int replicate = 0;          // index only: the catalogue read this many times (stock numbers shifted)
  int change = 0;             // the incremental index: items changed in one transaction, then stop (0: not run)
};

// The dealer sign-in and machine written into a newly generated catalogue and used to sign in for
// (b).
const char* kUser = "BENCH";
const char* kPassword = "bench-only-password";
const char* kMachine = "BENCHMACHINE";

// High-water resident size of this process, in kilobytes on Linux.
long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// /proc/self/statm gives the total and resident sizes in pages; the second is scaled by the page
// size in KiB, e.g. × 4 for 4,096-byte pages. An unreadable file leaves 0.
long currentRssKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// kind labels the query in the printed mix; text is what every method searches for.
struct Query {
  std::string kind;
  std::string text;
};

// One row of the results table. finish sorts a copy, so ms keeps its order; its qps assumes calls
// ran one after another: count × 1,000 ÷ summed milliseconds, e.g. 500 searches summing 250 ms
// give 2,000 queries/s. endToEnd overwrites qps with a wall-clock rate because its calls overlap.
struct Result {
  std::string name;
  std::vector<double> ms;
  double p50 = 0, p99 = 0, qps = 0;
  std::size_t rows = 0;
  void finish() {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
    p50 = at(0.50);
    p99 = at(0.99);
    double total = 0;
    for (double x : ms) total += x;
    qps = total > 0 ? 1000.0 * ms.size() / total : 0;
  }
};

// Times each call of run for every query over rounds passes; rows adds only the first pass's
// counts, so the rows column is one pass's total whatever rounds is.
template <class F>
Result measure(const std::string& name, const std::vector<Query>& mix, int rounds, F&& run) {
  Result r{name, {}, 0, 0, 0, 0};
  for (int round = 0; round < rounds; ++round) {
    for (const Query& q : mix) {
      auto t0 = Clock::now();
      std::size_t rows = run(q.text);
      r.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (round == 0) r.rows += rows;
    }
  }
  r.finish();
  return r;
}

// The published mix, taken from fixed stock numbers of the catalogue so that
// every run on the same catalogue asks the same questions.
std::vector<Query> queryMix(server::Database& db, int items) {
  std::vector<Query> mix;
  // Prepares a statement per column read; a stock number without a row yields an empty string.
  auto row = [&](int stokno, const char* column) {
    server::Statement st = db.prepare(std::string("SELECT ") + column + " FROM stok WHERE STOKNO = ?");
    st.bind(1, stokno);
    return st.step() ? st.getText(0) : std::string();
  };
  const int picks[] = {7, 1234, 45678, 99991, 250003, 333331, 500009, 654321, 777767, 999983};
  for (int p : picks) {
    int no = 1 + (p % items);
    std::string oem = row(no, "OEM1");
    // An item without OEM1 falls back to its finish code, so the first two queries of a pick still
    // hold a code.
    if (oem.empty()) oem = row(no, "FINISHKOD");
    mix.push_back({"oem typed as printed", oem});
    mix.push_back({"oem without blanks", search::normaliseCode(oem)});
    std::string finish = search::normaliseCode(row(no, "FINISHKOD"));
    // The first five characters of the normalised finish code, or all of it when shorter.
    mix.push_back({"code prefix", finish.substr(0, std::min<std::size_t>(5, finish.size()))});
    std::string name = search::foldText(row(no, "ADI"));
    std::istringstream words(name);
    std::string w1, w2;
    // Only the first two words of the folded name; with one word the query ends in a blank, with
    // none it is a single blank.
    words >> w1 >> w2;
    mix.push_back({"two-word name", w1 + " " + w2});
  }
  for (const char* rare : {"0986452041", "W 712/75", "KANGOO FAR", "AMORTISOR TAKOZU", "DEBRIYAJ SETI"})
    mix.push_back({"rare", rare});
  for (const char* common : {"FILTRE", "FREN", "ARKA", "BALATA", "RENAULT"})
    mix.push_back({"very common", common});
  return mix;
}

// Naive scan: every word LIKE '%word%' over the same search columns.
std::size_t likeScan(server::Database& db, const std::string& text, std::size_t limit) {
  // Each word adds an AND clause with two placeholders, bound to the word's normalised code form
  // and its folded text form; "FREN BALATA" makes two clauses, four patterns plus the limit. Rows
  // are ordered by ADI only, with no exact-code ranking, and the rows stepped are counted.
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  // Blank text returns 0 without touching the database.
  if (words.empty()) return 0;
  std::string sql = "SELECT STOKNO FROM stok WHERE AKTIF = 1";
  for (std::size_t i = 0; i < words.size(); ++i) sql += " AND (ARA_KOD LIKE ? OR ARA_METIN LIKE ?)";
  sql += " ORDER BY ADI LIMIT ?";
  server::Statement st = db.prepare(sql);
  int p = 1;
  for (const std::string& w : words) {
    st.bind(p++, "%" + search::normaliseCode(w) + "%");
    st.bind(p++, "%" + search::foldText(w) + "%");
  }
  // The limit takes the placeholder after all the word patterns.
  st.bind(p, static_cast<std::int64_t>(limit));
  std::size_t n = 0;
  while (st.step()) ++n;
  return n;
}

// Owns a libpq connection and closes it on destruction. exec counts PGRES_COPY_IN as success so
// that COPY ... FROM STDIN can start through it before the rows are streamed.
struct Pg {
  PGconn* conn = nullptr;
  ~Pg() {
    if (conn) PQfinish(conn);
  }
  void exec(const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN) {
      std::string msg = PQerrorMessage(conn);
      PQclear(r);
      throw std::runtime_error("PostgreSQL: " + msg);
    }
    PQclear(r);
  }
};

// Loads the same normalised search data into PostgreSQL and indexes it with pg_trgm.
void loadPostgres(Pg& pg, server::Database& db) {
  pg.exec("SET client_min_messages = warning");
  // The table is dropped and recreated on each run, so rows of an earlier catalogue never remain.
  pg.exec("DROP TABLE IF EXISTS stok");
  pg.exec("CREATE EXTENSION IF NOT EXISTS pg_trgm");
  pg.exec("CREATE TABLE stok (stokno integer PRIMARY KEY, adi text, ara_kod text, ara_metin text)");
  pg.exec("COPY stok FROM STDIN");
  server::Statement st = db.prepare("SELECT STOKNO, ARA_ADI, ARA_KOD, ARA_METIN FROM stok WHERE AKTIF = 1");
  std::string buffer;
  // Tab, newline, carriage return and backslash are the delimiters and escape of COPY's text
  // format, so they become blanks; '\1' becomes '|', the separator pgQuery's exact-code and prefix
  // patterns look for around a code.
  auto clean = [](std::string s) {
    for (char& c : s)
      if (c == '\t' || c == '\n' || c == '\\' || c == '\r') c = ' ';
      else if (c == '\1') c = '|';
    return s;
  };
  while (st.step()) {
    buffer += std::to_string(st.getInt(0)) + '\t' + clean(st.getText(1)) + '\t' + clean(st.getText(2)) + '\t' +
              clean(st.getText(3)) + '\n';
    // Rows go out in chunks once the buffer passes 1 MiB (1 << 20 bytes), which bounds this
    // process's memory on a large catalogue.
    if (buffer.size() > (1 << 20)) {
      PQputCopyData(pg.conn, buffer.data(), static_cast<int>(buffer.size()));
      buffer.clear();
    }
  }
  // The remainder, then the end of the copy; PQgetResult then reads the COPY's own result, which
  // tells whether the rows were accepted.
  PQputCopyData(pg.conn, buffer.data(), static_cast<int>(buffer.size()));
  PQputCopyEnd(pg.conn, nullptr);
  PGresult* r = PQgetResult(pg.conn);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(pg.conn));
  PQclear(r);
  // The trigram indexes are built after the load rather than before it, and ANALYZE gives the
  // planner statistics for them.
  pg.exec("CREATE INDEX stok_kod_trgm ON stok USING gin (ara_kod gin_trgm_ops)");
  pg.exec("CREATE INDEX stok_metin_trgm ON stok USING gin (ara_metin gin_trgm_ops)");
  pg.exec("ANALYZE stok");
}

// The same semantics in SQL: every word in a code or a text; exact code first,
// then code prefix, then by name.
std::size_t pgQuery(Pg& pg, const std::string& text, std::size_t limit) {
  // Placeholders are numbered from the parameter count after each pair is pushed: one word uses $1
  // for code and $2 for text, then $3 exact and $4 prefix; two words use $1 to $4, then $5 and $6.
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return 0;
  std::vector<std::string> params;
  std::string sql = "SELECT stokno FROM stok WHERE true";
  for (const std::string& w : words) {
    params.push_back("%" + search::normaliseCode(w) + "%");
    params.push_back("%" + search::foldText(w) + "%");
    sql += " AND (ara_kod LIKE $" + std::to_string(params.size() - 1) + " OR ara_metin LIKE $" +
           std::to_string(params.size()) + ")";
  }
  // The whole query, normalised, ranks 0 when it is a complete code between '|' separators and 1
  // when a code after a '|' starts with it; other rows rank 2, and ties sort by adi.
  std::string whole = search::normaliseCode(text);
  params.push_back("%|" + whole + "|%");
  params.push_back("%|" + whole + "%");
  sql += " ORDER BY CASE WHEN ara_kod LIKE $" + std::to_string(params.size() - 1) + " THEN 0 WHEN ara_kod LIKE $" +
         std::to_string(params.size()) + " THEN 1 ELSE 2 END, adi LIMIT " + std::to_string(limit);
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* r = PQexecParams(pg.conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    std::string msg = PQerrorMessage(pg.conn);
    PQclear(r);
    throw std::runtime_error(msg);
  }
  // Only the row count is kept; the result is cleared before returning.
  std::size_t n = static_cast<std::size_t>(PQntuples(r));
  PQclear(r);
  return n;
}

// Options taking a value consume the next argument through next, which throws when the arguments
// end; flags such as --generate-only or --append take none, and an unknown option throws.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("eksik değer: " + a);
      return argv[++i];
    };
    if (a == "--items") o.items = std::stoi(next());
    else if (a == "--db") o.db = next();
    else if (a == "--pg") o.pg = next();
    else if (a == "--out") o.out = next();
    else if (a == "--rounds") o.rounds = std::stoi(next());
    else if (a == "--pg-rounds") o.pgRounds = std::stoi(next());
    else if (a == "--like-rounds") o.likeRounds = std::stoi(next());
    else if (a == "--generate-only") o.generateOnly = true;
    else if (a == "--server") o.server = next();
    else if (a == "--e2e-rounds") o.e2eRounds = std::stoi(next());
    else if (a == "--no-reference") o.reference = false;
    else if (a == "--paced-dealers") o.pacedDealers = std::stoi(next());
    else if (a == "--pause-ms") o.pauseMs = std::stod(next());
    else if (a == "--append") o.append = true;
    else if (a == "--index-only") o.indexOnly = true;
    else if (a == "--replicate") o.replicate = std::stoi(next());
    else if (a == "--change") o.change = std::stoi(next());
    else if (a == "--dealers") {
      o.dealers.clear();
      // A comma list such as "1,20,100"; an empty item makes std::stoi throw.
      std::stringstream list(next());
      for (std::string d; std::getline(list, d, ',');) o.dealers.push_back(std::stoi(d));
    }
    else throw std::runtime_error("bilinmeyen seçenek: " + a);
  }
  return o;
}

// Fields of /proc/PID/status in MiB (VmRSS, VmHWM, RssAnon, RssFile).
std::map<std::string, long> memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::map<std::string, long> out;
  for (std::string line; std::getline(in, line);) {
    for (const char* key : {"VmRSS", "VmHWM", "RssAnon", "RssFile"}) {
      const std::string k = std::string(key) + ":";
      if (line.rfind(k, 0) == 0) out[key] = std::stol(line.substr(k.size())) / 1024;
    }
  }
  return out;
}

// A key absent from the map prints as 0.
std::string memoryText(const std::map<std::string, long>& m) {
  auto at = [&](const char* k) {
    auto it = m.find(k);
    return std::to_string(it == m.end() ? 0 : it->second);
  };
  return "resident " + at("VmRSS") + " MiB (anonymous " + at("RssAnon") + ", mapped file " + at("RssFile") +
         "), peak " + at("VmHWM") + " MiB";
}

// A korvena-server process on a free loopback port over the catalogue.
struct ServerProcess {
  // stop in the destructor ends the child on every way out of a scope, an exception included.
  pid_t pid = -1;
  int port = 0;
  std::string log;
  double readySeconds = 0;   // exec to the health check's 200
  double firstAnswerSeconds = 0;  // exec to the first answer of the health check (503 or 200)


  void start(const std::string& binary, const std::string& db) {
    // Each start gets a free port; the log file is removed first because every start on the same
    // db writes to the same path, and logLine must see this start's lines only.
    port = korvena::bench::freeLoopbackPort();
    log = db + ".bench-server.log";
    std::filesystem::remove(log);
    const auto t0 = Clock::now();
    pid = fork();
    // In the child: exec the server; if execv returns, _exit(127) leaves without running the
    // benchmark's code or destructors in the copied process.
    if (pid == 0) {
      std::vector<std::string> args = {binary, "serve", "--db", db, "--port", std::to_string(port), "--log", log};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    // Poll the health check (bounded): the first answer, then "ok".
    httplib::Client c("127.0.0.1", port);
    // At most 60,000 polls, each bounded by a 200 ms connect timeout plus a 5 ms sleep. Any answer
    // sets firstAnswerSeconds once; only a 200 sets readySeconds and returns. A child that has
    // exited is caught by the non-blocking waitpid and throws instead of polling on.
    c.set_connection_timeout(0, 200000);
    for (int i = 0; i < 60000; ++i) {
      auto r = c.Get("/datasnap/health");
      const double at = std::chrono::duration<double>(Clock::now() - t0).count();
      if (r && firstAnswerSeconds == 0) firstAnswerSeconds = at;
      if (r && r->status == 200) {
        readySeconds = at;
        return;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) throw std::runtime_error("korvena-server ended at start-up");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("korvena-server did not get ready");
  }

  // The index line of the server's log ("arama dizini hazır: ...").
  std::string indexLine() const { return logLine("arama dizini hazır"); }

  // The first line of the server's log holding `text`, from there on; empty when none.
  std::string logLine(const std::string& text) const {
    // Rereads the whole log on each call and returns the text from the match to the end of that
    // line.
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) return line.substr(line.find(text));
    return {};
  }

  // Waits (bounded) for a line of the log holding `text`; throws when none comes.
  std::string waitForLogLine(const std::string& text, double seconds) const {
    // Polls every 50 ms until the deadline; a child that has exited ends the wait early with an
    // exception.
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      if (std::string line = logLine(text); !line.empty()) return line;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) throw std::runtime_error("korvena-server ended");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("no \"" + text + "\" in the server's log");
  }

  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // pid is reset after the wait, so a second stop, such as the destructor's, does nothing.
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~ServerProcess() { stop(); }
};

// One (b) run over HTTP; main fills the server CPU, per-call CPU and load fields after endToEnd
// returns.
struct E2eResult {
  int dealers = 0;
  bool paced = false;  // at a person's pace, not back to back
  double serverCpuMsPerCall = 0;
  double serverCpuSeconds = 0;
  std::string load;  // the load average at the run's end
  Result http;       // request to the whole answer received
  std::size_t calls = 0;
  std::size_t errors = 0;
  double seconds = 0;
};

// `dealers` threads, each on its own kept-alive connection, each asking the
// whole mix `rounds` times (starting at a different query) with no pause; or,
// with `pauseMs` > 0, pausing before each search for a random time of that
// mean (exponential, a fixed seed per dealer): dealers at a person's pace.
E2eResult endToEnd(int port, const std::string& token, const std::string& record, const std::vector<Query>& mix,
                   int dealers, int rounds, double pauseMs = 0) {
  E2eResult out;
  out.dealers = dealers;
  // One timing vector per dealer, so no two threads write to the same vector; they are merged
  // after the joins.
  std::vector<std::vector<double>> ms(static_cast<std::size_t>(dealers));
  std::atomic<std::size_t> errors{0};
  // A start barrier: each thread decrements it once connected and spins until it reaches 0, so all
  // dealers' timed searches begin together. out.seconds runs from t0, before the threads exist, so
  // it also covers connecting and the barrier.
  std::atomic<int> waiting{dealers};
  std::vector<std::thread> threads;
  const auto t0 = Clock::now();
  for (int d = 0; d < dealers; ++d) {
    threads.emplace_back([&, d] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      c.set_read_timeout(60, 0);
      httplib::Headers headers = {{"Authorization", "Bearer " + token}};
      c.Get("/datasnap/health");  // connect before the start line
      std::mt19937 random(static_cast<unsigned>(d + 1));
      // Rate 1 ÷ pauseMs gives a mean pause of pauseMs milliseconds. With pauseMs 0 the
      // distribution gets rate 1, since a zero rate is not allowed, and is never drawn from. Seed
      // d + 1 gives each dealer the same pauses on every run.
      std::exponential_distribution<double> pause(pauseMs > 0 ? 1.0 / pauseMs : 1.0);
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < mix.size(); ++i) {
          if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pause(random)));
          // Dealer d starts at query d × 7 and wraps: with 50 queries dealer 2 starts at query 14,
          // so the dealers do not all ask the same query at once.
          const Query& q = mix[(i + static_cast<std::size_t>(d) * 7) % mix.size()];
          // A params array of the JSON-escaped query text followed by the signed-in record's JSON.
          const std::string body = "{\"params\":[" + nlohmann::json(q.text).dump() + "," + record + "]}";
          const auto s0 = Clock::now();
          auto res = c.Post("/datasnap/TServerMethods1.StokAraGetir", headers, body, "application/json");
          // Failed calls are still timed; no answer or a status other than 200 counts as an error.
          ms[static_cast<std::size_t>(d)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
          if (!res || res->status != 200) ++errors;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  out.http.name = "(b) StokAraGetir HTTP, " + std::to_string(dealers) + (dealers == 1 ? " dealer" : " dealers");
  out.paced = pauseMs > 0;
  if (out.paced) out.http.name += ", paced";
  for (auto& v : ms) out.http.ms.insert(out.http.ms.end(), v.begin(), v.end());
  out.calls = out.http.ms.size();
  out.errors = errors;
  // finish sets the percentiles; its qps is then replaced by calls per wall second, since the
  // dealers' calls overlap.
  out.http.finish();
  out.http.qps = out.seconds > 0 ? out.calls / out.seconds : 0;
  return out;
}

}  // namespace

// Any exception, from parsing to the server or PostgreSQL, reaches the handler at the end, which
// prints it and returns 1.
int main(int argc, char** argv) try {
  Options opt = parse(argc, argv);
  std::ostringstream report;
  auto say = [&](const std::string& line) {
    std::cout << line << std::endl;
    report << line << '\n';
  };
  say("korvena stock search benchmark");
  say("cores: " + std::to_string(std::thread::hardware_concurrency()) + ", items: " + std::to_string(opt.items));

  std::filesystem::create_directories(std::filesystem::path(opt.db).parent_path());
  bool reuse = std::filesystem::exists(opt.db);
  {
    server::Database db(opt.db);
    if (!reuse) {
      auto t0 = Clock::now();
      server::DemoOptions demo;
      demo.stockItems = opt.items;
      demo.dealerUser = kUser;
      demo.dealerPassword = kPassword;
      demo.machineIds = {kMachine};
      server::generateDemo(db, demo);
      say("catalogue generated in " +
          std::to_string(std::chrono::duration<double>(Clock::now() - t0).count()) + " s: " + opt.db);
    } else {
      say("catalogue reused: " + opt.db);
    }
  }

  // Stops once the catalogue exists, before any index is built.
  if (opt.generateOnly) return 0;
  server::Database db(opt.db);
  std::vector<Query> mix = queryMix(db, opt.items);
  say("");
  say("query mix (" + std::to_string(mix.size()) + " queries):");
  for (const Query& q : mix) say("  " + q.kind + ": \"" + q.text + "\"");

  // The machine's load: the two cores may be shared with other work.
  {
    std::ifstream la("/proc/loadavg");
    std::string l1, l5, l15;
    la >> l1 >> l5 >> l15;
    say("load average at start: " + l1 + " " + l5 + " " + l15 + " (2 cores; above 2 means shared with other work)");
  }

  if (opt.replicate > 1) {
    // A larger catalogue made in memory: every item `replicate` times with its
    // stock number shifted, read on two threads as the server reads its stock.
    const int copies = opt.replicate;
    // span, the highest stock number, is the shift per copy: with span 1,000,000, stock number 17
    // of copy 2 becomes 2,000,017, so copies never share a number.
    std::int64_t span = 0;
    {
      server::Statement st = db.prepare("SELECT MAX(STOKNO) FROM stok");
      st.step();
      span = st.getInt(0);
    }
    // Makes a StockSource yielding copies firstCopy to lastCopy in turn: each copy opens its own
    // Database and statement, both are released when the statement runs out and the next copy
    // starts, and false comes once the last copy is done. The state sits behind a shared_ptr,
    // which keeps the callable copyable although its members are move-only.
    auto source = [&](int firstCopy, int lastCopy) -> search::StockSource {
      struct State {
        std::unique_ptr<server::Database> db;
        std::unique_ptr<server::Statement> st;
        int copy = 0;
      };
      auto state = std::make_shared<State>();
      state->copy = firstCopy;
      const std::string path = opt.db;
      return [state, path, lastCopy, span](search::StockTextViews& v) {
        for (;;) {
          if (!state->st) {
            if (state->copy > lastCopy) return false;
            state->db = std::make_unique<server::Database>(path);
            state->st = std::make_unique<server::Statement>(state->db->prepare(
                "SELECT STOKNO, FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,"
                " ADI, DIGERADI, MARKA, MODEL, ANAGRUP FROM stok WHERE AKTIF = 1"));
          }
          if (state->st->step()) break;
          state->st.reset();
          state->db.reset();
          ++state->copy;
        }
        server::Statement& st = *state->st;
        v.stokNo = static_cast<int>(st.getInt(0) + state->copy * span);
        v.codes.resize(8);
        // Columns 1 to 8 are the eight codes and 9 to 13 the five texts, in the SELECT's order;
        // name is the first text, ADI.
        for (int i = 0; i < 8; ++i) v.codes[i] = st.getTextView(i + 1);
        v.texts.resize(5);
        for (int i = 0; i < 5; ++i) v.texts[i] = st.getTextView(i + 9);
        v.name = v.texts.front();
        return true;
      };
    };
    long rssBefore = currentRssKb();
    const double cpu0 = korvena::bench::ownCpuSeconds();
    auto t0 = Clock::now();
    std::vector<search::StockSource> sources;
    // The copies are split in half between two sources, e.g. replicate 5 gives copies 0–1 and 2–4.
    sources.push_back(source(0, copies / 2 - 1));
    sources.push_back(source(copies / 2, copies - 1));
    search::TrigramIndex big(std::move(sources));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = korvena::bench::ownCpuSeconds() - cpu0;
    const long grown = (currentRssKb() - rssBefore) / 1024;
    const search::IndexStats st = big.stats();
    char line[400];
    // MiB per million items is total MiB ÷ items in millions: 1,500 MiB over 3,000,000 items is
    // 500.
    std::snprintf(line, sizeof line,
                  "index of %zu items (the catalogue read %d times, stock numbers shifted): built in %.2f s (%.2f s of"
                  " CPU); %zu trigrams; postings %zu MiB, texts %zu MiB, codes %zu; index %zu MiB (%.0f MiB per"
                  " million); resident growth %ld MiB; peak resident %ld MiB",
                  st.items, copies, seconds, cpu, st.trigrams, st.postingBytes >> 20, st.haystackBytes >> 20,
                  st.codeEntries, st.totalBytes >> 20, (st.totalBytes / 1048576.0) / (st.items / 1e6), grown,
                  peakRssKb() / 1024);
    say(line);
    Result r = measure("(a) search index, " + std::to_string(st.items) + " items", mix, opt.rounds,
                       [&](const std::string& q) { return big.find(q, opt.limit).size(); });
    std::snprintf(line, sizeof line, "%-38s %10.3f %10.3f %12.1f %10zu", r.name.c_str(), r.p50, r.p99, r.qps, r.rows);
    say(line);
    char verdict[300];
    // The goal at this larger size is a p99 of at most 30 ms.
    std::snprintf(verdict, sizeof verdict, "  %s index p99 at %zu items: %.2f ms (goal <= 30%s)",
                  r.p99 <= 30 ? "met    " : "NOT met", st.items, r.p99, r.p99 <= 30 ? "" : ", over");
    say(verdict);
    if (!opt.out.empty()) {
      std::ofstream(opt.out, opt.append ? std::ios::app : std::ios::trunc) << report.str();
      std::cout << "written: " << opt.out << std::endl;
    }
    return 0;
  }

  // (a) the index alone, built as the server builds it at start.
  long rssBefore = currentRssKb();
  // Wall time, own CPU and resident growth are all taken around sharedStockIndex alone, so they
  // describe the build only.
  const double cpu0 = korvena::bench::ownCpuSeconds();
  auto t0 = Clock::now();
  auto index = search::sharedStockIndex(db);
  double buildSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double buildCpu = korvena::bench::ownCpuSeconds() - cpu0;
  long rssIndex = currentRssKb() - rssBefore;
  search::IndexStats stats = index->stats();
  say("");
  char line[400];
  // With zero items the per-million figure prints 0 instead of dividing by zero.
  std::snprintf(line, sizeof line,
                "index: built in %.2f s (%.2f s of CPU over both cores); %zu items, %zu trigrams; postings %zu MiB, "
                "texts %zu MiB, codes %zu; index %zu MiB (%.0f MiB per million items); resident growth %ld MiB",
                buildSeconds, buildCpu, stats.items, stats.trigrams, stats.postingBytes >> 20, stats.haystackBytes >> 20,
                stats.codeEntries, stats.totalBytes >> 20,
                stats.items ? (stats.totalBytes / 1048576.0) / (stats.items / 1e6) : 0.0, rssIndex / 1024);
  say(line);
  // --index-only stops after the build report, before any search.
  if (opt.indexOnly) return 0;

  std::vector<Result> results;
  {
    const double cpu0 = korvena::bench::ownCpuSeconds();
    const auto wall0 = Clock::now();
    // This stays results.front(): the ratio column and the index goals below read it.
    results.push_back(measure("(a) search index", mix, opt.rounds,
                              [&](const std::string& q) { return index->find(q, opt.limit).size(); }));
    std::snprintf(line, sizeof line, "(a) search index: p99 %.3f ms over %zu searches in %.2f s wall, %.2f s CPU;"
                  " load average %s", results.back().p99, results.back().ms.size(),
                  std::chrono::duration<double>(Clock::now() - wall0).count(), korvena::bench::ownCpuSeconds() - cpu0,
                  korvena::bench::loadAverage(true).c_str());
    say(line);
  }
  // This reference to the shared index is released before the later phases.
  index.reset();

  if (opt.change > 0) {
    // The incremental index: `change` items renamed and given a new
    // cross-reference number in one transaction; from the commit to the first
    // search that finds them (the server's search path: the version, the
    // change log, the overlay), with the resident memory meanwhile.
    {
      server::Statement st = db.prepare("SELECT COUNT(*) FROM stok_capraz");
      st.step();
      say("cross-reference numbers loaded: " + std::to_string(st.getInt(0)));
    }
    // The (a) row measured above, over a catalogue that holds the stok_capraz numbers counted
    // here.
    const Result& a = results.front();
    std::snprintf(line, sizeof line, "(a) search index with them: p50 %.3f ms, p99 %.3f ms, %.1f queries/s, %zu rows",
                  a.p50, a.p99, a.qps, a.rows);
    say(line);
    search::IndexedStockSearch searcher(db);
    searcher.find("FREN", 10);  // the view current before the change
    const long steady = currentRssKb();
    // A marker for this run taken from the clock, e.g. ZQXBENCH12345; it goes into both the new
    // names and the new numbers, so one search for it finds every changed item.
    const std::string mark = "ZQXBENCH" + std::to_string(std::time(nullptr) % 100000);
    std::int64_t first = 0;
    {
      server::Statement st = db.prepare("SELECT MAX(STOKNO) FROM stok WHERE AKTIF = 1");
      st.step();
      // The changed items are every seventh stock number up to near the highest active one, never
      // below 1: with a maximum of 1,000,000 and --change 1000, first is 993,000 and the last is
      // 999,993.
      first = std::max<std::int64_t>(1, st.getInt(0) - opt.change * 7);
    }
    db.transaction([&] {
      // Both statements bind mark as ?1 and the stock number as ?2; ON CONFLICT DO NOTHING skips a
      // cross-reference that already exists instead of failing the transaction.
      server::Statement name = db.prepare("UPDATE stok SET ADI = ADI || ' ' || ?1 WHERE STOKNO = ?2");
      server::Statement ref = db.prepare(
          "INSERT INTO stok_capraz (STOKNO, TUR, NO) VALUES (?2, 'RAKIP', ?1 || '-' || ?2) ON CONFLICT DO NOTHING");
      for (int i = 0; i < opt.change; ++i) {
        const std::int64_t no = first + i * 7;
        name.reset();
        name.bind(1, mark).bind(2, no);
        name.run();
        ref.reset();
        ref.bind(1, mark).bind(2, no);
        ref.run();
      }
    });
    // Taken once transaction has returned, after the commit.
    const auto committed = Clock::now();
    // Another dealer searching meanwhile, on a connection of its own: the
    // longest any of its searches took while the change was being read.
    // (A search of its own that read the change itself is not counted.)
    std::atomic<bool> updated{false};
    int otherSearches = 0;
    double otherLongest = 0;
    // thread_local, so the hook marks only the thread whose search read the change; each thread
    // sees its own flag.
    thread_local bool readTheChange = false;
    search::setChangeReadHook([] { readTheChange = true; });
    std::thread other([&] {
      server::Database own(opt.db);
      search::IndexedStockSearch s(own);
      // Its own Database and IndexedStockSearch; it stops on updated or after 1,000,000 counted
      // searches, and otherSearches and otherLongest are read only after the join.
      while (!updated && otherSearches < 1000000) {
        const auto t = Clock::now();
        readTheChange = false;
        s.find("FILTRE", 10);
        if (readTheChange) continue;
        otherLongest = std::max(otherLongest, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        ++otherSearches;
      }
    });
    long peak = steady;
    std::size_t found = 0;
    int searches = 0;
    // Repeats the marker search, with room for twice the changed count, until all are found or
    // 100,000 searches have run, sampling resident memory after each.
    while (found < static_cast<std::size_t>(opt.change) && searches < 100000) {
      found = searcher.find(mark, static_cast<std::size_t>(opt.change) * 2).size();
      ++searches;
      peak = std::max(peak, currentRssKb());
    }
    const double searchable = std::chrono::duration<double>(Clock::now() - committed).count();
    // updated ends the other thread's loop; the hook is cleared only after the join, when no
    // search can still call it.
    updated = true;
    other.join();
    search::setChangeReadHook({});
    std::snprintf(line, sizeof line,
                  "another dealer's searches meanwhile (own connection, \"FILTRE\"): %d, the longest %.3f ms",
                  otherSearches, otherLongest);
    say(line);
    // A view taken after the update, reporting how many items the overlay holds beside the
    // unchanged base.
    auto view = search::sharedStockView(db);
    // The number inserted for the last changed item, e.g. ZQXBENCH12345-999993, searched to show
    // the new cross-references are found.
    const std::string lastNumber = mark + "-" + std::to_string(first + (opt.change - 1) * 7);
    const std::size_t byNumber = searcher.find(lastNumber, 10).size();
    std::snprintf(line, sizeof line,
                  "%d items changed in one transaction (renamed, a cross-reference each): all %zu found %.3f s after"
                  " the commit (%d searches); by the new number: %zu; overlay %zu items, base %zu items (not rebuilt)",
                  opt.change, found, searchable, searches, byNumber, view->overlayItems(), view->base->size());
    say(line);
    std::snprintf(line, sizeof line,
                  "resident memory: steady %ld MiB, highest during the update %ld MiB, after %ld MiB", steady / 1024,
                  peak / 1024, currentRssKb() / 1024);
    say(line);
    const Result after = measure("(a) search index with the overlay", mix, opt.rounds,
                                 [&](const std::string& q) { return view->find(q, opt.limit).size(); });
    std::snprintf(line, sizeof line, "%s: p50 %.3f ms, p99 %.3f ms, %.1f queries/s, %zu rows", after.name.c_str(),
                  after.p50, after.p99, after.qps, after.rows);
    say(line);
    // The change undone, so the catalogue serves the next run as it was.
    db.transaction([&] {
      // Names ending in a blank and the marker, the rows the LIKE pattern selects, lose that
      // suffix; then every cross-reference whose number starts with the marker and a dash is
      // deleted.
      server::Statement name = db.prepare("UPDATE stok SET ADI = replace(ADI, ' ' || ?1, '') WHERE ADI LIKE ?2");
      name.bind(1, mark).bind(2, "% " + mark);
      name.run();
      server::Statement ref = db.prepare("DELETE FROM stok_capraz WHERE NO LIKE ?1");
      ref.bind(1, mark + "-%");
      ref.run();
    });
    // The fold: with the bound just below the overlay, the search that reads
    // the undo folds the overlay into a new base in the background (streamed
    // into an index file in the temporary folder, then mapped); the process's
    // anonymous memory before, at its highest meanwhile and after.
    {
      search::setOverlayFoldAbove(static_cast<std::size_t>(opt.change) - 1);
      const std::map<std::string, long> before = memoryOf(::getpid());
      const auto started = Clock::now();
      std::atomic<bool> folding{true};
      // Starts at the value before, so the highest is never below it; the sampler reads every 20
      // ms, so a shorter peak can go unseen.
      long highestAnon = before.count("RssAnon") ? before.at("RssAnon") : 0;
      std::thread sampler([&] {
        while (folding) {
          const auto m = memoryOf(::getpid());
          if (m.count("RssAnon")) highestAnon = std::max(highestAnon, m.at("RssAnon"));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
      searcher.find("FREN", 10);
      // Waits for the background build on this database's path before the sampler stops;
      // foldSeconds therefore also covers the sampler's join, up to one 20 ms sleep.
      search::waitForStockIndexBuilds(db.path());
      folding = false;
      sampler.join();
      const double foldSeconds = std::chrono::duration<double>(Clock::now() - started).count();
      // The bound goes back to kOverlayFoldAbove, so later searches fold at the usual size.
      search::setOverlayFoldAbove(search::kOverlayFoldAbove);
      const std::map<std::string, long> after = memoryOf(::getpid());
      auto folded = search::sharedStockView(db);
      // A key missing from a reading counts as 0.
      auto at = [](const std::map<std::string, long>& m, const char* k) { return m.count(k) ? m.at(k) : 0L; };
      std::snprintf(line, sizeof line,
                    "the overlay folded into a new base (streamed into an index file, mapped): %.2f s after the"
                    " search that read the undo; overlay now %zu items, base %zu items; anonymous memory before"
                    " %ld MiB, highest meanwhile %ld MiB, after %ld MiB; mapped file before %ld MiB, after %ld MiB",
                    foldSeconds, folded->overlayItems(), folded->base->size(), at(before, "RssAnon"), highestAnon,
                    at(after, "RssAnon"), at(before, "RssFile"), at(after, "RssFile"));
      say(line);
      const Result f = measure("(a) search index after the fold", mix, opt.rounds,
                               [&](const std::string& q) { return folded->find(q, opt.limit).size(); });
      std::snprintf(line, sizeof line, "%s: p50 %.3f ms, p99 %.3f ms, %.1f queries/s, %zu rows", f.name.c_str(),
                    f.p50, f.p99, f.qps, f.rows);
      say(line);
    }
    if (!opt.out.empty()) {
      std::ofstream(opt.out, opt.append ? std::ios::app : std::ios::trunc) << report.str();
      std::cout << "written: " << opt.out << std::endl;
    }
    return 0;
  }

  // (b) the full call against a real korvena-server process.
  std::vector<E2eResult> e2e;
  std::map<std::string, long> memReady, memAfter;
  double readySeconds = 0;          // first start: the index built
  double snapshotReadySeconds = 0;  // second start: the index read from its snapshot file
  double staleReadySeconds = 0;     // third start: the stock changed since the snapshot
  // Stays 0 when no query of the mix reaches limit rows, which skips that goal.
  double fullPageCpuMs = 0;         // the server's CPU per answer of opt.limit rows
  if (!opt.server.empty()) {
    // First start without a snapshot: the index is built, then written to
    // the snapshot file beside the catalogue.
    const std::string snapshot = opt.db + ".arama-dizini";
    // Removing the snapshot makes the first start build the index.
    std::filesystem::remove(snapshot);
    {
      ServerProcess first;
      first.start(opt.server, opt.db);
      readySeconds = first.readySeconds;
      // Memory and CPU are read right after ready, before the snapshot write below.
      const auto memFirst = memoryOf(first.pid);
      const double firstCpu = korvena::bench::processCpuSeconds(first.pid);
      say("");
      std::snprintf(line, sizeof line,
                    "server, first start (no snapshot): port answering after %.3f s, ready (health 200) after %.2f s",
                    first.firstAnswerSeconds, first.readySeconds);
      say(line);
      say("server log: " + first.indexLine());
      say("server memory when ready: " + memoryText(memFirst));
      std::snprintf(line, sizeof line, "server CPU until ready: %.2f s (both cores); load average %s", firstCpu,
                    korvena::bench::loadAverage(true).c_str());
      say(line);
      // Waits up to 1,800 s for the snapshot-written line before reading the file's size in MiB
      // (>> 20) and stopping the server.
      say("server log: " + first.waitForLogLine("stok dizini dosyaya yazıldı", 1800));
      say("snapshot file: " + std::to_string(std::filesystem::file_size(snapshot) >> 20) + " MiB");
      first.stop();
    }
    // Second start: ready from the snapshot; the end-to-end rows run on it.
    ServerProcess srv;
    srv.start(opt.server, opt.db);
    snapshotReadySeconds = srv.readySeconds;
    memReady = memoryOf(srv.pid);
    const double startCpu = korvena::bench::processCpuSeconds(srv.pid);
    std::snprintf(line, sizeof line,
                  "server, second start (snapshot present): port answering after %.3f s, ready (health 200) after "
                  "%.2f s",
                  srv.firstAnswerSeconds, srv.readySeconds);
    say(line);
    say("server log: " + srv.logLine("stok dizini dosya"));
    say("server log: " + srv.indexLine());
    say("server memory when ready: " + memoryText(memReady));
    std::snprintf(line, sizeof line, "server CPU until ready: %.2f s (both cores); load average %s", startCpu,
                  korvena::bench::loadAverage(true).c_str());
    say(line);
    {
      // The rows a search shows are read into memory once the index is ready;
      // until then searches read them from the database.
      const auto rowsFrom = Clock::now();
      // Waits up to 1,800 s; the time is measured from the line above, after ready was reported.
      say("server log: " + srv.waitForLogLine("arama satırları belleğe", 1800));
      std::snprintf(line, sizeof line, "rows in memory %.2f s after ready; server memory then: ",
                    std::chrono::duration<double>(Clock::now() - rowsFrom).count());
      say(line + memoryText(memoryOf(srv.pid)) + "; load average " + korvena::bench::loadAverage(true));
    }

    Connection c;
    c.hostName = "127.0.0.1";
    c.port = srv.port;
    c.signInUser = kUser;
    c.signInPassword = kPassword;
    c.open();
    TServerMethods1Client client(c);
    auto record = client.BuyukGetir(kMachine);
    if (!record || c.sessionToken.empty()) throw std::runtime_error("benchmark user could not sign in");
    // The record as JSON text, spliced into the raw request bodies endToEnd sends.
    const std::string recordJson = objectToJson(*record).dump();
    client.StokAraGetir("FILTRE", record);  // warm the caches
    // This result is results[1]; the dealer rows below copy its rows, because endToEnd does not
    // count rows.
    results.push_back(measure("(b) decoded by the client", mix, opt.rounds, [&](const std::string& q) {
      return static_cast<std::size_t>(client.StokAraGetir(q, record).rowCount());
    }));
    {
      // The server's CPU per answer of a full page (the limit's rows): one
      // dealer asking the mix's queries that give that many, back to back.
      std::vector<Query> full;
      // Each query is asked once here, untimed, to find those whose answer reaches limit rows.
      for (const Query& q : mix)
        if (static_cast<std::size_t>(client.StokAraGetir(q.text, record).rowCount()) >= opt.limit) full.push_back(q);
      if (!full.empty()) {
        const double cpuBefore = korvena::bench::processCpuSeconds(srv.pid);
        // Enough rounds for at least 1,000 calls: with 7 such queries, (1,000 + 6) ÷ 7 = 143
        // rounds, 1,001 calls.
        const int rounds = static_cast<int>((1000 + full.size() - 1) / full.size());
        E2eResult r = endToEnd(srv.port, c.sessionToken, recordJson, full, 1, rounds);
        const double cpu = korvena::bench::processCpuSeconds(srv.pid) - cpuBefore;
        fullPageCpuMs = r.calls ? 1000.0 * cpu / static_cast<double>(r.calls) : 0;
        std::snprintf(line, sizeof line,
                      "server CPU per %zu-row answer: %.3f ms (1 dealer, %zu calls of the mix's %zu queries that"
                      " give %zu rows, in %.1f s wall, server CPU %.2f s, p50 %.3f ms, p99 %.3f ms; load average %s)",
                      opt.limit, fullPageCpuMs, r.calls, full.size(), opt.limit, r.seconds, cpu, r.http.p50,
                      r.http.p99, korvena::bench::loadAverage(true).c_str());
        say(line);
      }
    }
    for (int dealers : opt.dealers) {
      // With 50 queries and e2eRounds 4: 1 dealer runs max(4, 20) = 20 rounds, 1,000 calls; 100
      // dealers run max(4, 1) = 4 rounds, 20,000 calls.
      const double cpuBefore = korvena::bench::processCpuSeconds(srv.pid);
      // At least 1,000 calls a run: the p99 is then the tenth slowest, not the second.
      const int rounds = std::max(opt.e2eRounds, static_cast<int>((1000 + dealers * mix.size() - 1) / (dealers * mix.size())));
      e2e.push_back(endToEnd(srv.port, c.sessionToken, recordJson, mix, dealers, rounds));
      e2e.back().serverCpuSeconds = korvena::bench::processCpuSeconds(srv.pid) - cpuBefore;
      e2e.back().load = korvena::bench::loadAverage(true);
      // Server CPU is divided over all calls, failed ones included.
      if (e2e.back().calls) e2e.back().serverCpuMsPerCall = 1000.0 * e2e.back().serverCpuSeconds / e2e.back().calls;
      char cpuLine[300];
      std::snprintf(cpuLine, sizeof cpuLine,
                    "  %d dealer(s): %zu calls in %.1f s wall, server CPU %.2f s, %.3f ms per call; load average %s",
                    dealers, e2e.back().calls, e2e.back().seconds, e2e.back().serverCpuSeconds,
                    e2e.back().serverCpuMsPerCall, e2e.back().load.c_str());
      say(cpuLine);
      results.push_back(e2e.back().http);
      results.back().rows = results[1].rows;
      if (e2e.back().errors)
        say("  " + e2e.back().http.name + ": " + std::to_string(e2e.back().errors) + " calls failed");
    }
    if (opt.pacedDealers > 0) {
      const double cpuBefore = korvena::bench::processCpuSeconds(srv.pid);
      // One pass over the mix per dealer, each search after a random pause of mean pauseMs.
      E2eResult paced = endToEnd(srv.port, c.sessionToken, recordJson, mix, opt.pacedDealers, 1, opt.pauseMs);
      if (paced.calls) paced.serverCpuMsPerCall = 1000.0 * (korvena::bench::processCpuSeconds(srv.pid) - cpuBefore) / paced.calls;
      char cpuLine[240];
      std::snprintf(cpuLine, sizeof cpuLine,
                    "  %d dealer(s) at a person's pace (a search after a pause of %.1f s on average): %zu calls in "
                    "%.1f s, server CPU %.3f ms per call",
                    opt.pacedDealers, opt.pauseMs / 1000.0, paced.calls, paced.seconds, paced.serverCpuMsPerCall);
      say(cpuLine);
      results.push_back(paced.http);
      results.back().rows = results[1].rows;
      if (paced.errors) say("  " + paced.http.name + ": " + std::to_string(paced.errors) + " calls failed");
      e2e.push_back(paced);
    }
    memAfter = memoryOf(srv.pid);
    say("server memory after the runs: " + memoryText(memAfter));
    srv.stop();

    // Third start after a stock change (one name written again: the version
    // counter moves, the texts stay): ready from the stale snapshot, the
    // current index built beside it.
    {
      // Opened in its own block, so this connection is closed before the third server starts.
      server::Database change(opt.db);
      change.exec("UPDATE stok SET ADI = ADI WHERE STOKNO = (SELECT MAX(STOKNO) FROM stok WHERE AKTIF = 1)");
    }
    ServerProcess third;
    // Taken before start, so the current index's time below counts from the start of the process.
    const auto thirdStart = Clock::now();
    third.start(opt.server, opt.db);
    staleReadySeconds = third.readySeconds;
    std::snprintf(line, sizeof line,
                  "server, third start (stock changed since the snapshot): ready (health 200) after %.2f s", third.readySeconds);
    say(line);
    say("server log: " + third.logLine("stok dizini dosyadan okundu"));
    say("server log: " + third.waitForLogLine("stok dizini güncellendi", 1800));
    std::snprintf(line, sizeof line, "current index answering %.2f s after the start",
                  std::chrono::duration<double>(Clock::now() - thirdStart).count());
    say(line);
    say("server memory then: " + memoryText(memoryOf(third.pid)));
    // The server is stopped only after its log reports the index file written.
    third.waitForLogLine("stok dizini dosyaya yazıldı", 1800);
    third.stop();
  } else {
    say("(b) skipped: no --server binary given");
  }

  if (opt.reference) {
    // (c) naive LIKE scan.
    results.push_back(measure("(c) SQLite LIKE scan", mix, opt.likeRounds,
                              [&](const std::string& q) { return likeScan(db, q, opt.limit); }));

    // (d) PostgreSQL pg_trgm.
    if (!opt.pg.empty()) {
      // Pg closes the connection on every way out, the throws below included.
      Pg pg;
      pg.conn = PQconnectdb(opt.pg.c_str());
      if (PQstatus(pg.conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(pg.conn));
      auto l0 = Clock::now();
      loadPostgres(pg, db);
      say("PostgreSQL loaded and indexed in " +
          std::to_string(std::chrono::duration<double>(Clock::now() - l0).count()) + " s");
      pgQuery(pg, "FILTRE", opt.limit);  // warm the cache
      results.push_back(measure("(d) PostgreSQL pg_trgm", mix, opt.pgRounds,
                                [&](const std::string& q) { return pgQuery(pg, q, opt.limit); }));
    } else {
      say("(d) PostgreSQL skipped: no --pg connection given");
    }
  } else {
    say("(c) LIKE scan and (d) PostgreSQL not run at this size (reference rows of the 1,000,000-item run)");
  }

  say("");
  std::snprintf(line, sizeof line, "%-38s %10s %10s %12s %10s %12s", "method", "p50 ms", "p99 ms", "queries/s",
                "rows", "p99 vs (a)");
  say(line);
  // 1e-9 keeps the ratio finite when (a)'s p99 is 0; the ratio is each row's p99 ÷ (a)'s.
  const double base = results.front().p99 > 0 ? results.front().p99 : 1e-9;
  for (const Result& r : results) {
    std::snprintf(line, sizeof line, "%-38s %10.3f %10.3f %12.1f %10zu %11.1fx", r.name.c_str(), r.p50, r.p99, r.qps,
                  r.rows, r.p99 / base);
    say(line);
  }
  say("(rows: of one pass over the mix; (b) HTTP: request sent to the whole answer received, each dealer on its own"
      " kept-alive connection asking the mix " + std::to_string(opt.e2eRounds) + " times (1 dealer: 20 times, at"
      " least 1,000 calls a run) without a pause, one"
      " session shared; paced: each of them asking the mix once, pausing before each search for a random time"
      " (exponential, mean " + std::to_string(static_cast<int>(opt.pauseMs)) + " ms); (b) decoded: the client's"
      " TServerMethods1Client, answer parsed into its table)");
  say("peak resident memory of this process: " + std::to_string(peakRssKb() / 1024) + " MiB");

  // The goals of the issue for this size.
  say("");
  say("goals (items " + std::to_string(opt.items) + "):");
  // Met when value ≤ limit; otherwise the factor over is shown: a p99 of 4.5 ms against 3 prints
  // 1.5x over.
  auto verdict = [&](const std::string& what, double value, double limit, const std::string& unit) {
    char b[300];
    if (value <= limit)
      std::snprintf(b, sizeof b, "  met     %-44s %.2f %s (goal <= %g)", what.c_str(), value, unit.c_str(), limit);
    else
      std::snprintf(b, sizeof b, "  NOT met %-44s %.2f %s (goal <= %g: %.1fx over)", what.c_str(), value,
                    unit.c_str(), limit, value / limit);
    say(b);
  };
  // Pointers into e2e, which no longer grows; when a dealer count repeats, the last run wins. The
  // conditional expression is an lvalue, so it assigns to the paced or the back-to-back 100-dealer
  // pointer.
  const E2eResult* one = nullptr;
  const E2eResult* hundred = nullptr;
  const E2eResult* paced = nullptr;
  for (const E2eResult& r : e2e) {
    if (r.dealers == 1 && !r.paced) one = &r;
    if (r.dealers == 100) (r.paced ? paced : hundred) = &r;
  }
  // VmRSS after the runs, in MiB, divided by 1024 below for GiB; 0 when (b) did not run, which
  // skips that goal.
  const long resident = memAfter.count("VmRSS") ? memAfter["VmRSS"] : 0;
  // Catalogues up to 1,000,000 items are held to tighter goals than larger ones.
  if (opt.items <= 1000000) {
    if (one) {
      verdict("end to end p50, 1 dealer", one->http.p50, 2, "ms");
      verdict("end to end p99, 1 dealer", one->http.p99, 10, "ms");
    }
    if (hundred) verdict("end to end p99, 100 dealers without a pause", hundred->http.p99, 20, "ms");
    if (paced) verdict("end to end p99, 100 dealers at a person's pace", paced->http.p99, 20, "ms");
    verdict("index p99", results.front().p99, 3, "ms");
    if (fullPageCpuMs > 0) verdict("server CPU per 1,000-row answer", fullPageCpuMs, 0.7, "ms");
    if (hundred) verdict("end to end p99, 100 dealers back to back", hundred->http.p99, 60, "ms");
    if (readySeconds > 0) verdict("ready after start, index built", readySeconds, 3, "s");
    if (snapshotReadySeconds > 0) verdict("ready after start, snapshot present", snapshotReadySeconds, 3, "s");
    if (staleReadySeconds > 0) verdict("ready after start, stock changed since", staleReadySeconds, 3, "s");
  } else {
    verdict("index p99", results.front().p99, 30, "ms");
    if (resident > 0) verdict("server resident memory", resident / 1024.0, 3, "GiB");
    if (readySeconds > 0) verdict("ready after start, index built", readySeconds, 30, "s");
    if (snapshotReadySeconds > 0) verdict("ready after start, snapshot present", snapshotReadySeconds, 30, "s");
    if (staleReadySeconds > 0) verdict("ready after start, stock changed since", staleReadySeconds, 30, "s");
  }
  say("");

  if (!opt.out.empty()) {
    // The output file's folder is created first; --append adds to the file instead of replacing
    // it.
    std::filesystem::create_directories(std::filesystem::path(opt.out).parent_path());
    std::ofstream(opt.out, opt.append ? std::ios::app : std::ios::trunc) << report.str();
    std::cout << "written: " << opt.out << std::endl;
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "korvena-bench-search: " << e.what() << std::endl;
  return 1;
}
