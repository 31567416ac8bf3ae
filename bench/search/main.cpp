// Stock search at catalogue scale, four ways over the same data and the same
// query mix: (a) the server's search index, (b) the full StokAraGetir call over
// HTTP through TServerMethods1Client, (c) a naive LIKE '%word%' scan in SQLite,
// (d) PostgreSQL with pg_trgm GIN indexes. Prints p50, p99, throughput, the
// ratios and the peak memory, and writes them to a text file.
#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "orderserver/demo/demo.h"
#include "orderserver/http/server.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/search/trigram_index.h"
#include "orderserver/storage/database.h"

using namespace korvena;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int items = 1000000;
  std::string db = "/var/tmp/korvena-bench/catalogue.db";
  std::string pg;
  std::string out;
  int rounds = 20;        // passes over the mix for (a) and (b)
  int pgRounds = 3;
  int likeRounds = 1;
  std::size_t limit = 1000;
};

const char* kUser = "BENCH";
const char* kPassword = "bench-only-password";
const char* kMachine = "BENCHMACHINE";

long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

long currentRssKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Query {
  std::string kind;
  std::string text;
};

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
  auto row = [&](int stokno, const char* column) {
    server::Statement st = db.prepare(std::string("SELECT ") + column + " FROM stok WHERE STOKNO = ?");
    st.bind(1, stokno);
    return st.step() ? st.getText(0) : std::string();
  };
  const int picks[] = {7, 1234, 45678, 99991, 250003, 333331, 500009, 654321, 777767, 999983};
  for (int p : picks) {
    int no = 1 + (p % items);
    std::string oem = row(no, "OEM1");
    if (oem.empty()) oem = row(no, "FINISHKOD");
    mix.push_back({"oem typed as printed", oem});
    mix.push_back({"oem without blanks", search::normaliseCode(oem)});
    std::string finish = search::normaliseCode(row(no, "FINISHKOD"));
    mix.push_back({"code prefix", finish.substr(0, std::min<std::size_t>(5, finish.size()))});
    std::string name = search::foldText(row(no, "ADI"));
    std::istringstream words(name);
    std::string w1, w2;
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
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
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
  st.bind(p, static_cast<std::int64_t>(limit));
  std::size_t n = 0;
  while (st.step()) ++n;
  return n;
}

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
  pg.exec("DROP TABLE IF EXISTS stok");
  pg.exec("CREATE EXTENSION IF NOT EXISTS pg_trgm");
  pg.exec("CREATE TABLE stok (stokno integer PRIMARY KEY, adi text, ara_kod text, ara_metin text)");
  pg.exec("COPY stok FROM STDIN");
  server::Statement st = db.prepare("SELECT STOKNO, ARA_ADI, ARA_KOD, ARA_METIN FROM stok WHERE AKTIF = 1");
  std::string buffer;
  auto clean = [](std::string s) {
    for (char& c : s)
      if (c == '\t' || c == '\n' || c == '\\' || c == '\r') c = ' ';
      else if (c == '\1') c = '|';
    return s;
  };
  while (st.step()) {
    buffer += std::to_string(st.getInt(0)) + '\t' + clean(st.getText(1)) + '\t' + clean(st.getText(2)) + '\t' +
              clean(st.getText(3)) + '\n';
    if (buffer.size() > (1 << 20)) {
      PQputCopyData(pg.conn, buffer.data(), static_cast<int>(buffer.size()));
      buffer.clear();
    }
  }
  PQputCopyData(pg.conn, buffer.data(), static_cast<int>(buffer.size()));
  PQputCopyEnd(pg.conn, nullptr);
  PGresult* r = PQgetResult(pg.conn);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(pg.conn));
  PQclear(r);
  pg.exec("CREATE INDEX stok_kod_trgm ON stok USING gin (ara_kod gin_trgm_ops)");
  pg.exec("CREATE INDEX stok_metin_trgm ON stok USING gin (ara_metin gin_trgm_ops)");
  pg.exec("ANALYZE stok");
}

// The same semantics in SQL: every word in a code or a text; exact code first,
// then code prefix, then by name.
std::size_t pgQuery(Pg& pg, const std::string& text, std::size_t limit) {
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
  std::size_t n = static_cast<std::size_t>(PQntuples(r));
  PQclear(r);
  return n;
}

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
    else throw std::runtime_error("bilinmeyen seçenek: " + a);
  }
  return o;
}

}  // namespace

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

  server::Database db(opt.db);
  std::vector<Query> mix = queryMix(db, opt.items);
  say("");
  say("query mix (" + std::to_string(mix.size()) + " queries):");
  for (const Query& q : mix) say("  " + q.kind + ": \"" + q.text + "\"");

  // (a) the index alone.
  long rssBefore = currentRssKb();
  auto t0 = Clock::now();
  // Built as the server builds it at start: streamed from the database in name order.
  auto index = search::sharedStockIndex(db);
  double buildSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  long rssIndex = currentRssKb() - rssBefore;
  search::IndexStats stats = index->stats();
  say("");
  say("index: built in " + std::to_string(buildSeconds) + " s; " + std::to_string(stats.items) + " items, " +
      std::to_string(stats.trigrams) + " trigrams; postings " + std::to_string(stats.postingBytes >> 20) +
      " MiB, texts " + std::to_string(stats.haystackBytes >> 20) + " MiB, codes " +
      std::to_string(stats.codeEntries) + "; resident growth " + std::to_string(rssIndex / 1024) + " MiB");

  std::vector<Result> results;
  results.push_back(measure("(a) search index", mix, opt.rounds,
                            [&](const std::string& q) { return index->find(q, opt.limit).size(); }));
  index.reset();

  // (b) the full call over HTTP, sign-in first.
  {
    server::ServerOptions so;
    so.databasePath = opt.db;
    so.port = 0;
    so.log = [](const std::string&) {};
    server::OrderServer srv(so);
    srv.start();
    Connection c;
    c.hostName = "127.0.0.1";
    c.port = srv.port();
    c.signInUser = kUser;
    c.signInPassword = kPassword;
    c.open();
    TServerMethods1Client client(c);
    auto record = client.BuyukGetir(kMachine);
    if (!record || c.sessionToken.empty()) throw std::runtime_error("benchmark user could not sign in");
    client.StokAraGetir("FILTRE", record);  // builds the server's index before timing
    results.push_back(measure("(b) StokAraGetir over HTTP", mix, opt.rounds, [&](const std::string& q) {
      return static_cast<std::size_t>(client.StokAraGetir(q, record).rowCount());
    }));
    srv.stop();
  }

  // (c) naive LIKE scan.
  results.push_back(measure("(c) SQLite LIKE scan", mix, opt.likeRounds,
                            [&](const std::string& q) { return likeScan(db, q, opt.limit); }));

  // (d) PostgreSQL pg_trgm.
  if (!opt.pg.empty()) {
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

  say("");
  char line[256];
  std::snprintf(line, sizeof line, "%-28s %10s %10s %12s %10s %12s", "method", "p50 ms", "p99 ms", "queries/s",
                "rows", "p99 vs (a)");
  say(line);
  const double base = results.front().p99 > 0 ? results.front().p99 : 1e-9;
  for (const Result& r : results) {
    std::snprintf(line, sizeof line, "%-28s %10.3f %10.3f %12.1f %10zu %11.1fx", r.name.c_str(), r.p50, r.p99, r.qps,
                  r.rows, r.p99 / base);
    say(line);
  }
  say("");
  for (const Result& r : results) {
    if (&r == &results.front()) continue;
    std::snprintf(line, sizeof line, "(a) is %.1fx faster than %s at p50, %.1fx at p99", r.p50 / std::max(results.front().p50, 1e-9),
                  r.name.c_str(), r.p99 / base);
    say(line);
  }
  say("peak resident memory of this process: " + std::to_string(peakRssKb() / 1024) + " MiB");

  if (!opt.out.empty()) {
    std::filesystem::create_directories(std::filesystem::path(opt.out).parent_path());
    std::ofstream(opt.out) << report.str();
    std::cout << "written: " << opt.out << std::endl;
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "korvena-bench-search: " << e.what() << std::endl;
  return 1;
}
