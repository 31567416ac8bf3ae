// korvena-bench-integration [--items N] [--db ADDRESS] [--dir DIR] [--orders N]: writes a stock
// file of N items (CSV, the columns a back office sends), imports it into a new
// database, imports it again (nothing changes), then a price and quantity file
// of every item; checks the search version stayed put through the last one.
// Last, new prices and quantities again as the HTTP API's batches of 10,000
// records (the model's part of the call: no HTTP, no JSON).
// Then (--orders, 10,000 by default; 0 leaves it out) a SQLite demo database
// with that many orders more in the order feed, read back at once.
// Each step prints its CPU time (user + system of this process), its wall time
// and the 1-minute load average when it ended.
// With --server [PATH] (korvena-server; the build's own by default), through a
// running server on 127.0.0.1: the prices as the HTTP API's calls of 10,000
// rows, then --dealers N (20) dealers searching back to back without an import
// and while `korvena-server import` writes the price file (--baseline S
// seconds, 30, for the first). --server-only leaves the steps before out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/process_stats.h"
#include "bench/common/run_note.h"
#include "bench/integration/through_server.h"
#include "orderserver/demo/demo.h"
#include "orderserver/integration/integration.h"
#include "orderserver/integration/store.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/order_store.h"

namespace ig = korvena::server::integration;
using korvena::server::Database;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's own CPU time so far (user + system): on a machine other work
// shares, the figure the wall clock inflates least.
void writeStock(const std::string& path, long items) {
  std::ofstream out(path, std::ios::binary);
  out << "KOD;ADI;DIGERADI;FINISHKOD;BARKOD;OEM1;MARKA;MODEL;ANAGRUP;BIRIM;KDV;LISTEFIYAT;KAMPFIYAT;K;KALAN\n";
  static const char* brands[] = {"BOSCH", "MANN-FILTER", "VALEO", "BREMBO", "GATES", "OSRAM", "MAHLE", "ATE"};
  static const char* names[] = {"YAĞ FİLTRESİ", "HAVA FİLTRESİ", "FREN BALATASI ÖN", "FREN DİSKİ", "TRİGER SETİ",
                                "FAR AMPULÜ H7", "POLEN FİLTRESİ", "DEBRİYAJ SETİ"};
  for (long i = 1; i <= items; ++i) {
    const char* brand = brands[i % 8];
    out << "KRV" << (1000000 + i) << ';' << names[(i / 8) % 8] << ' ' << (i % 997) << ";PART " << i << ';'
        << (i % 9000 + 1000) << ' ' << (i % 97) << ';' << (4000000000000 + i) << ';' << (15200 + i % 800) << '-'
        << (i % 61) << "F0A;" << brand << ";MODEL " << (i % 300) << ';' << (i % 2 ? "FİLTRE" : "FREN SİSTEMİ")
        << ";ADET;20;" << (100 + i % 5000) << ',' << (i % 100 < 10 ? "0" : "") << (i % 100) << ";0;0;" << (i % 50)
        << '\n';
  }
}

void writePrices(const std::string& path, long items) {
  std::ofstream out(path, std::ios::binary);
  out << "KOD;LISTEFIYAT;KALAN\n";
  for (long i = 1; i <= items; ++i)
    out << "KRV" << (1000000 + i) << ';' << (110 + i % 5000) << ",25;" << (i % 50 + 3) << '\n';
}

// A demo database (its accounts, stock, cargo) with `orders` more orders of
// three lines, each in the order feed as a new order; then the whole feed read
// as GET /api/v1/orders reads it: the orders with their lines, each as its
// JSON text.
void feed(const std::string& dir, int orders) {
  const std::string path = dir + "/siparis.db";
  for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s);
  Database db(path);
  korvena::server::DemoOptions demo;
  demo.stockItems = 3000;
  korvena::server::generateDemo(db, demo);
  namespace store = korvena::server::store;
  db.transaction([&] {
    const std::int64_t movements = store::lastStockMovementNo(db);
    for (int n = 0; n < orders; ++n) {
      store::OrderHead head;
      head.carino = 1 + n % 30;
      head.tarih = "2026-12-01T10:00:00";
      head.teslim = head.kargo = head.firma = 1;
      head.aciklama = "Toplu sipariş " + std::to_string(n);
      const std::int64_t idno = store::insertOrder(db, head);
      std::int64_t total = 0;
      for (int sira = 1; sira <= 3; ++sira) {
        store::OrderLine line;
        line.sira = sira;
        line.stokHarNo = movements + static_cast<std::int64_t>(n) * 3 + sira;
        line.line.carino = head.carino;
        line.line.stokNo = 1 + (n * 3 + sira) % 3000;
        line.line.quantity = sira;
        line.line.stokAdi = "PARÇA";
        line.line.kdv = 20;
        line.line.unit = 12550;
        line.line.tutar = line.line.netTutar = 12550 * sira;
        line.line.netBirim = 12550;
        line.line.vergi = 2510 * sira;
        line.line.tarih = head.tarih;
        store::insertOrderLine(db, idno, line);
        total += line.line.tutar;
      }
      store::setOrderTotals(db, idno, total, 0, total, total / 5, total + total / 5);
      ig::recordOrderEvent(db, idno, ig::OrderEvent::Created);
    }
  });
  const std::int64_t after = ig::lastOrderSeq(db) - orders;
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = korvena::bench::ownCpuSeconds();
  const std::vector<ig::OrderOut> read = ig::readOrdersAfter(db, after, orders);
  std::size_t bytes = 0;
  for (const ig::OrderOut& o : read) bytes += ig::orderJsonText(o).size();
  const double c = korvena::bench::ownCpuSeconds() - c0, s = seconds(t0);
  std::printf("%-40s %8.2f %8.2f %6s %9zu orders, %zu bytes of JSON\n", "orders read from the feed", c, s,
              korvena::bench::loadAverage().c_str(), read.size(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  long items = 1000000;
  int orders = 10000, dealers = 20;
  double baseline = 30;
  bool serverOnly = false;
  std::string db = "", dir = std::filesystem::temp_directory_path() / "korvena-bench-integration", server;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc && argv[i + 1][0] != '-';
    if (a == "--server-only") serverOnly = true;
    else if (a == "--server")
      server = value ? std::string(argv[++i])
                     : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../orderserver/korvena-server")
                           .lexically_normal()
                           .string();
    else if (!value) continue;
    else if (a == "--items") items = std::atol(argv[++i]);
    else if (a == "--db") db = argv[++i];
    else if (a == "--dir") dir = argv[++i];
    else if (a == "--orders") orders = std::atoi(argv[++i]);
    else if (a == "--dealers") dealers = std::atoi(argv[++i]);
    else if (a == "--baseline") baseline = std::atof(argv[++i]);
  }
  std::filesystem::create_directories(dir);
  if (db.empty()) {
    db = dir + "/bench.db";
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(db + s);
  }
  const std::string stock = dir + "/stok.csv", prices = dir + "/fiyat.csv";
  writeStock(stock, items);
  writePrices(prices, items);
  std::printf("# %ld items, database %s\n", items, korvena::server::displayAddress(db).c_str());
  std::printf("%-40s %8s %8s %6s %9s %9s %9s\n", "step", "cpu s", "wall s", "load", "new", "changed",
              "unchanged");
  Database database(db);
  auto report = [](const char* what, double c, double s, const ig::BatchResult& r) {
    if (!r.error.empty()) std::printf("# %s: %s\n", what, r.error.c_str());
    std::printf("%-40s %8.1f %8.1f %6s %9ld %9ld %9ld\n", what, c, s, korvena::bench::loadAverage().c_str(), r.counts.added,
                r.counts.changed, r.counts.unchanged);
    std::fflush(stdout);
  };
  auto run = [&](const char* what, const std::string& file) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = korvena::bench::ownCpuSeconds();
    ig::BatchOptions o;
    o.everyRow = false;
    const ig::FileImport r = ig::importFile(database, ig::Kind::Stock, file, ig::FileFormat::Csv, o);
    report(what, korvena::bench::ownCpuSeconds() - c0, seconds(t0), r.result);
  };
  // What a POST /api/v1/batch/stock does with its rows once they are read from
  // the JSON body: batches of 10,000 records, each applied wholly, a result for
  // every row. The records are made before the clock starts.
  auto runBatches = [&](const char* what) {
    constexpr long kBatch = 10000;
    std::vector<std::vector<ig::Record>> batches;
    for (long first = 1; first <= items; first += kBatch) {
      auto& b = batches.emplace_back();
      for (long i = first; i < first + kBatch && i <= items; ++i)
        b.push_back({{"KOD", "KRV" + std::to_string(1000000 + i)},
                     {"LISTEFIYAT", std::to_string(120 + i % 5000) + ".75"},
                     {"KALAN", std::to_string(i % 40 + 1)}});
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = korvena::bench::ownCpuSeconds();
    ig::BatchResult total;
    for (const auto& b : batches) {
      const ig::BatchResult r = ig::applyBatch(database, ig::Kind::Stock, b, ig::BatchOptions{});
      total.counts.added += r.counts.added;
      total.counts.changed += r.counts.changed;
      total.counts.unchanged += r.counts.unchanged;
      if (total.error.empty()) total.error = r.error;
    }
    const double c = korvena::bench::ownCpuSeconds() - c0, s = seconds(t0);
    report(what, c, s, total);
    std::printf("#   %.0f rows/s on CPU time, %.0f rows/s on the wall clock\n", static_cast<double>(items) / c,
                static_cast<double>(items) / s);
  };
  if (!serverOnly) {
    run("stock file into an empty database", stock);
    run("the same file again (nothing changes)", stock);
    const std::int64_t version = korvena::search::stockSearchVersion(database);
    run("price and quantity of every item", prices);
    std::printf("# search version before/after the price update: %lld / %lld (%s)\n", static_cast<long long>(version),
                static_cast<long long>(korvena::search::stockSearchVersion(database)),
                version == korvena::search::stockSearchVersion(database) ? "index not rebuilt" : "INDEX REBUILT");
    runBatches("prices again, API batches of 10,000");
    if (orders > 0) feed(dir, orders);
  }
  if (!server.empty()) {
    std::printf("# through korvena-server serve on 127.0.0.1 (%s), SQLite; \"cpu s\": the server process\n",
                server.c_str());
    std::fflush(stdout);
    korvena::bench::apiThroughHttp(server, dir, items, stock);
    korvena::bench::searchDuringImport(server, dir, items, dealers, stock, prices, baseline);
  }
  std::printf("%s\n", korvena::bench::runNote().c_str());
  return 0;
}
