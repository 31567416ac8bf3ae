// Quick order matching at catalogue scale: lists of 1,000 codes (OEM numbers
// as printed and without blanks, finish codes, barcodes, codes that exist
// nowhere) matched (a) by the search index alone and (b) by the full
// HizliSiparisEslestir call over HTTP through TServerMethods1Client, answer
// decoded into a table. Prints p50, p99 and the slowest call, and writes them
// to a text file. The goal: a 1,000-line list answered within 200 ms.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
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
#include "orderserver/storage/database.h"

using namespace korvena;
using Clock = std::chrono::steady_clock;

namespace {

// Settings read by parse. items sizes a newly generated catalogue and is also the modulus that
// spreads list lines over stock numbers, so when it exceeds the stock numbers of a reused
// catalogue, lines fall on missing rows and become BOS- codes.
struct Options {
  int items = 1000000;
  std::string db = "/var/tmp/korvena-bench/catalogue.db";
  std::string out;
  int rounds = 30;  // calls timed, each with another list
  int lines = 1000;
};

// The demo user of the benchmark catalogue (the same as the search benchmark's).
const char* kUser = "BENCH";
const char* kPassword = "bench-only-password";
const char* kMachine = "BENCHMACHINE";
constexpr double kGoalMs = 200.0;

// Each option that takes a value consumes the next argument through next, which throws when the
// arguments end first; an unknown option also throws, as does std::stoi on a non-numeric count,
// and main's handler reports all three and returns 1.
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
    else if (a == "--out") o.out = next();
    else if (a == "--rounds") o.rounds = std::stoi(next());
    else if (a == "--lines") o.lines = std::stoi(next());
    else throw std::runtime_error("bilinmeyen seçenek: " + a);
  }
  return o;
}

// getrusage reports the process's high-water resident size; on Linux ru_maxrss is in kilobytes,
// which main divides by 1024 for MiB.
long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// List `round`: lines of items spread over the catalogue, a different set each
// round; every fifth line a code that exists nowhere.
std::string makeList(server::Database& db, int items, int lines, int round) {
  // One prepared statement serves every line: each line resets it and binds a new stock number
  // instead of preparing the query again.
  server::Statement st = db.prepare("SELECT OEM1, FINISHKOD, BARKOD FROM stok WHERE STOKNO = ?");
  std::string out;
  for (int i = 0; i < lines; ++i) {
    const long long n = static_cast<long long>(round) * lines + i;
    const int no = 1 + static_cast<int>((n * 7919 + 13) % items);
    std::string code;
    st.reset();
    st.bind(1, no);
    if (st.step()) {
      // The line's position picks the kind: i % 5 from 0 to 3 reads a column of the row, 4 gives a
      // YOK- code; a stock number without a row leaves code empty.
      switch (i % 5) {
        case 0: code = st.getText(0); break;                          // OEM as printed
        case 1: code = search::normaliseCode(st.getText(0)); break;   // OEM without blanks
        case 2: code = st.getText(1); break;                          // finish code
        case 3: code = st.getText(2); break;                          // barcode
        default: code = "YOK-" + std::to_string(n); break;            // nowhere
      }
    }
    // An empty column or a missing row still yields a line, as a BOS- code, so every list has
    // exactly `lines` entries.
    if (code.empty()) code = "BOS-" + std::to_string(n);
    // Lines are joined with newlines and no trailing one, the form given both to splitLines and to
    // HizliSiparisEslestir.
    if (i) out += '\n';
    out += code;
  }
  return out;
}

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Percentiles are read by index from a sorted copy: q × size rounded down, clamped to the last
// element. Example: 30 timings give p50 at index 15 and p99 at index 29 (29.7 rounded down), so
// with the default 30 rounds p99 equals the maximum.
struct Timing {
  std::vector<double> ms;
  double at(double q) const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
  }
  double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// A width of 8 with two decimals keeps the report's table columns aligned.
std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%8.2f", v);
  return b;
}

}  // namespace

// Any failure, from parsing to sign-in, lands in the handler at the end, which prints it and
// returns 1; the --out file is written only on a normal finish.
int main(int argc, char** argv) try {
  const Options opt = parse(argc, argv);
  std::ostringstream report;
  // Each line goes to the console and into report, so the --out file holds the same text the
  // console showed.
  auto say = [&](const std::string& line) {
    std::cout << line << std::endl;
    report << line << '\n';
  };
  say("korvena quick order matching benchmark");
  say("cores: " + std::to_string(std::thread::hardware_concurrency()) + ", items: " + std::to_string(opt.items) +
      ", lines per list: " + std::to_string(opt.lines) + ", lists timed: " + std::to_string(opt.rounds));

  std::filesystem::create_directories(std::filesystem::path(opt.db).parent_path());
  const bool reuse = std::filesystem::exists(opt.db);
  {
    // This connection serves generation only and closes at the block's end; the lists, the index
    // and the server use the database opened below.
    server::Database db(opt.db);
    if (!reuse) {
      auto t0 = Clock::now();
      server::DemoOptions demo;
      demo.stockItems = opt.items;
      demo.dealerUser = kUser;
      demo.dealerPassword = kPassword;
      demo.machineIds = {kMachine};
      server::generateDemo(db, demo);
      say("catalogue generated in " + std::to_string(std::chrono::duration<double>(Clock::now() - t0).count()) +
          " s: " + opt.db);
    } else {
      say("catalogue reused: " + opt.db);
    }
  }

  server::Database db(opt.db);
  std::vector<std::string> lists;
  // rounds + 1 lists: lists[0] only warms up (b), while (a) and (b) both time lists 1..rounds, so
  // both face the same codes.
  for (int r = 0; r <= opt.rounds; ++r) lists.push_back(makeList(db, opt.items, opt.lines, r));
  say("list: every fifth line each an OEM number as printed, the same without blanks, a finish code, a barcode,");
  say("      a code that exists nowhere; the first list warms up and is not timed");

  // (a) the index alone, built as the server builds it.
  auto t0 = Clock::now();
  // The first findCodes call runs before the build time is read, so any work it sets off is
  // counted in that time and not in a timed round.
  search::IndexedStockSearch index(db);
  index.findCodes({"X"}, 1);
  say("index built in " + std::to_string(std::chrono::duration<double>(Clock::now() - t0).count()) + " s");
  Timing a;
  std::size_t found = 0, several = 0, none = 0;
  for (int r = 1; r <= opt.rounds; ++r) {
    // Splitting stays outside the timed span; only findCodes, with at most 20 hits per code, is
    // timed.
    const std::vector<std::string> codes = splitLines(lists[static_cast<std::size_t>(r)]);
    auto s = Clock::now();
    const auto hits = index.findCodes(codes, 20);
    a.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
    // Each code's hit list is classed as none when empty, found with one hit, several with more;
    // the sums over all rounds are divided by rounds below.
    for (const auto& h : hits) (h.empty() ? none : h.size() == 1 ? found : several)++;
  }

  // (b) the full call over HTTP, sign-in first.
  Timing b;
  std::size_t rows = 0;
  {
    server::ServerOptions so;
    so.databasePath = opt.db;
    // Port 0 is passed, and the client then reads srv.port(), the port the started server actually
    // uses.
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
    // A missing record or an empty session token means sign-in failed; the run stops rather than
    // timing failed calls.
    if (!record || c.sessionToken.empty()) throw std::runtime_error("benchmark user could not sign in");
    const int carino = record->CARINO();
    client.HizliSiparisEslestir(record, carino, lists[0]);  // the server's index and caches, not timed
    for (int r = 1; r <= opt.rounds; ++r) {
      auto s = Clock::now();
      // The timed span covers the HTTP round trip and decoding the answer into a Table.
      const Table t = client.HizliSiparisEslestir(record, carino, lists[static_cast<std::size_t>(r)]);
      b.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
      rows += static_cast<std::size_t>(t.rowCount());
    }
    srv.stop();
  }

  say("");
  // Integer division, so these per-list averages are rounded down.
  say("lines per list on average: " + std::to_string(found / opt.rounds) + " found, " +
      std::to_string(several / opt.rounds) + " several, " + std::to_string(none / opt.rounds) +
      " not found; rows answered per list: " + std::to_string(static_cast<std::size_t>(rows / opt.rounds)));
  say("");
  say("method                                     p50 ms    p99 ms    max ms");
  say("(a) index: exact codes of 1,000 lines     " + fmt(a.at(0.5)) + "  " + fmt(a.at(0.99)) + "  " + fmt(a.max()));
  say("(b) HizliSiparisEslestir over HTTP        " + fmt(b.at(0.5)) + "  " + fmt(b.at(0.99)) + "  " + fmt(b.max()));
  say("");
  // The goal is judged on the slowest timed call, not on a percentile.
  say("goal: a 1,000-line list answered within " + std::to_string(static_cast<int>(kGoalMs)) + " ms end to end: " +
      (b.max() <= kGoalMs ? "met (slowest call " : "NOT met (slowest call ") + fmt(b.max()) + " ms)");
  // p50 milliseconds × 1,000 ÷ lines gives microseconds per line: 150 ms for 1,000 lines is 150
  // µs.
  say("per line at p50: " + fmt(b.at(0.5) * 1000.0 / opt.lines) + " us");
  say("peak resident memory of this process: " + std::to_string(peakRssKb() / 1024) + " MiB");
  {
    // /proc/loadavg begins with the 1, 5 and 15 minute averages; the first two are read.
    std::ifstream load("/proc/loadavg");
    std::string one, five;
    load >> one >> five;
    say("machine load at the end (1 and 5 minute averages): " + one + " " + five +
        " (the machine is shared; the build type is the build folder's)");
  }

  if (!opt.out.empty()) {
    std::ofstream f(opt.out);
    f << report.str();
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "benchmark failed: " << e.what() << std::endl;
  return 1;
}
