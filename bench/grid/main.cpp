// Times the grid with 1,000 and 100,000 stock rows on the offscreen platform.
// Usage: korvena-bench-grid [results-file]
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "protocol/table.h"

using namespace korvena;

namespace {

// Reads the resident set size from the VmRSS line of /proc/self/status, which looks like "VmRSS:
// 52344 kB": after the six-character label is cut off and the rest trimmed, the first
// space-separated token ("52344") is the figure in kB. It returns -1 when the file cannot be
// opened or has no such line.
long rssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Wall time of one call of `work` in milliseconds; nsecsElapsed keeps the fraction, so 1,250,000
// ns gives 1.25.
double ms(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return t.nsecsElapsed() / 1e6;
}

// Median of several runs.
double medianMs(int runs, const std::function<void()>& work) {
  // Sorts the run times and takes the element at size/2, the middle one for the odd counts used
  // here: index 2 of 5, index 1 of 3, index 0 of a single run.
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) v.push_back(ms(work));
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The column order here must match the order of the values fill passes to appendRow, since a row
// is given as a plain list of cells. Only the four Double columns (the prices) get the
// thousands-grouped, two-decimal display format.
void defineColumns(Table& t) {
  t.addColumn("DURUM", FieldType::Integer);
  t.addColumn("STOK_STOKNO", FieldType::Integer);
  t.addColumn("FINISHKOD", FieldType::Text);
  t.addColumn("OEM1", FieldType::Text);
  t.addColumn("BARKOD", FieldType::Text);
  t.addColumn("ADI", FieldType::Text);
  t.addColumn("MARKA", FieldType::Text);
  t.addColumn("MODEL", FieldType::Text);
  t.addColumn("RESIM", FieldType::Integer);
  t.addColumn("Y", FieldType::Integer);
  t.addColumn("K", FieldType::Integer);
  t.addColumn("LISTEFIYAT1", FieldType::Double);
  t.addColumn("KAMPFIYAT", FieldType::Double);
  t.addColumn("INDIRIMYAZI", FieldType::Text);
  t.addColumn("NETFIYAT", FieldType::Double);
  t.addColumn("KDVDAHIL", FieldType::Double);
  for (int c = 0; c < t.columnCount(); ++c)
    if (t.column(c).type == FieldType::Double) t.setDisplayFormat(c, "#,###,##0.00");
}

// Rows are rebuilt from the index alone, so every run with the same count gets the same data.
// Brand and name both use i % 8, so each brand always comes with the same part name. For i = 7:
// price = 10 + 259 / 3.0 = 96.33, K is 1, so KAMPFIYAT is 86.70 instead of 0. clearRows lets the
// same table be filled again, and reserveRows sizes it once for `rows` rows.
void fill(Table& t, int rows) {
  static const char* brands[] = {"BOSCH", "VALEO", "MANN", "SACHS", "FEBI", "LEMFÖRDER", "NGK", "ŞAHİN"};
  static const char* names[] = {"Fren balatası ön", "Yağ filtresi", "Hava filtresi", "Debriyaj seti",
                                "Amortisör arka", "Buji iridyum", "Triger seti", "Su pompası"};
  t.clearRows();
  t.reserveRows(rows);
  for (int i = 0; i < rows; ++i) {
    const double price = 10 + (i * 37 % 5000) / 3.0;
    t.appendRow({std::int64_t(i % 6), std::int64_t(100000 + i), "FK-" + std::to_string(i),
                 "OEM" + std::to_string(i * 7 % 99991), std::to_string(8690000000000LL + i),
                 std::string(names[i % 8]) + " " + std::to_string(i % 977), std::string(brands[i % 8]),
                 "M" + std::to_string(i % 120), std::int64_t(i % 3 == 0), std::int64_t(i % 11 == 0),
                 std::int64_t(i % 7 == 0), price, (i % 7 == 0) ? price * 0.9 : 0.0, std::string("%10+5"),
                 price * 0.855, price * 0.855 * 1.18});
  }
  t.first();
}

// Grid columns name their table fields, and their order differs from the table's (RESIM comes
// before MARKA here). STOK_STOKNO is neither shown nor offered, while OEM1 and BARKOD are hidden
// but still offered.
std::vector<GridColumn> columns() {
  return {
      {.field = "DURUM", .caption = "Durum", .weight = 1, .kind = CellKind::Status},
      {.field = "STOK_STOKNO", .visible = false, .offered = false},
      {.field = "FINISHKOD", .caption = "Kod", .weight = 2},
      {.field = "OEM1", .caption = "Oem1", .visible = false, .weight = 2},
      {.field = "BARKOD", .caption = "Barkod", .visible = false, .weight = 2},
      {.field = "ADI", .caption = "Açıklama", .weight = 3},
      {.field = "RESIM", .caption = "Resim", .weight = 1, .kind = CellKind::Picture},
      {.field = "MARKA", .caption = "Marka", .weight = 2},
      {.field = "MODEL", .caption = "Model", .weight = 2},
      {.field = "Y", .caption = "Yeni", .weight = 1, .kind = CellKind::YesNo},
      {.field = "K", .caption = "Kampanyalı", .weight = 1, .kind = CellKind::YesNo},
      {.field = "LISTEFIYAT1", .caption = "Liste Fiyatı", .weight = 2, .kind = CellKind::Number},
      {.field = "KAMPFIYAT", .caption = "Kampanyalı Fiyat", .weight = 2, .kind = CellKind::Number},
      {.field = "INDIRIMYAZI", .caption = "İndirim Oran", .weight = 2},
      {.field = "NETFIYAT", .caption = "Net Fiyatı", .weight = 2, .kind = CellKind::Number},
      {.field = "KDVDAHIL", .caption = "KDV Dahil Fiyat", .weight = 3, .kind = CellKind::Number},
  };
}

// KORVENA_BENCH_SNAPSHOT=<folder> keeps pictures of what was painted.
void snapshot(const QImage& img, const QString& name) {
  // Saves only when the variable names a folder; the format follows the name's extension, here
  // PNG.
  const QString dir = qEnvironmentVariable("KORVENA_BENCH_SNAPSHOT");
  if (!dir.isEmpty()) img.save(dir + QLatin1Char('/') + name);
}

// The painter lives only for this call, so painting on the image has ended before the image is
// saved or painted over again.
void paint(Grid& grid, QImage& img) {
  QPainter p(&img);
  grid.render(&p);
}

}  // namespace

int main(int argc, char** argv) {
  // An already set platform is kept, so the run can also be watched on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::ostringstream out;
  // Each result line is printed and flushed at once, so progress shows during long steps, and is
  // kept for the results file.
  auto line = [&](const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    out << text << "\n";
  };
  // Results longer than 255 characters would be cut off by snprintf.
  auto fmt = [](const char* f, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, args...);
    return std::string(buf);
  };

  line(fmt("grid benchmark: %u hardware threads, Qt %s, offscreen, 1366x700 grid, 16 columns (12 shown)",
           std::thread::hardware_concurrency(), qVersion()));
  const long rssStart = rssKb();

  Grid grid;
  grid.setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
  grid.setColumns(columns());
  grid.setFooter({{"FINISHKOD", Summary::Count}, {"NETFIYAT", Summary::Sum}, {"KDVDAHIL", Summary::Sum}});
  grid.resize(1366, 700);
  grid.show();
  grid.applyWeights();
  // One image the size of the grid is reused for every paint.
  QImage img(grid.size(), QImage::Format_ARGB32_Premultiplied);

  for (int rows : {1000, 100000}) {
    Table table;
    defineColumns(table);
    table.open();
    // The table is set and then detached, so fill runs without a bound grid and the attach is
    // timed on its own.
    grid.setTable(&table);
    grid.detachTable();
    // The RSS taken before and after fill gives the table's own memory, and the one after the
    // first paint gives what attaching and painting add.
    const long rssBefore = rssKb();
    const double fillMs = ms([&] { fill(table, rows); });
    const long rssTable = rssKb();
    const double attachMs = ms([&] { grid.attachTable(); });
    const double firstPaintMs = ms([&] { paint(grid, img); });
    snapshot(img, QStringLiteral("grid-%1.png").arg(rows));
    const long rssAttached = rssKb();
    line(fmt("%6d rows: fill table %.1f ms; attach %.2f ms; first paint %.1f ms", rows, fillMs, attachMs, firstPaintMs));
    line(fmt("%6d rows: RSS %ld kB before, %ld kB with the table (+%ld), %ld kB attached and painted (+%ld)", rows,
             rssBefore, rssTable, rssTable - rssBefore, rssAttached, rssAttached - rssTable));

    QScrollBar* bar = grid.view()->verticalScrollBar();
    // A single timed run of 50 jumps, each to the next fiftieth of the range followed by a paint,
    // divided by 50 to give one page. With a maximum of 99,990 the first jump goes to 1,999.
    const double scrollMs = medianMs(1, [&] {
      for (int i = 1; i <= 50; ++i) {
        bar->setValue(bar->maximum() * i / 50);
        paint(grid, img);
      }
    }) / 50;
    // The scroll position goes back to the top before the later steps.
    bar->setValue(0);
    line(fmt("%6d rows: scrolling paint %.2f ms per page (50 jumps across the table)", rows, scrollMs));

    const double footerMs = medianMs(5, [&] {
      // The same value is written on every run; the footer text is read straight after it.
      table.setValue(0, "NETFIYAT", 1.0);  // invalidates the sums
      (void)grid.footerText("NETFIYAT");
    });
    // Each run sets the filter and clears it again, so every run starts from the unfiltered grid.
    const double filterMs = medianMs(5, [&] {
      grid.setColumnFilter("MARKA", "VALEO");
      grid.clearFilters();
    });
    // Set once more, outside the timing, to count the rows it leaves. VALEO is every eighth row (i
    // % 8 == 1): 125 of 1,000 rows, 12,500 of 100,000.
    grid.setColumnFilter("MARKA", "VALEO");
    const int shown = grid.shownRowCount();
    grid.clearFilters();
    const double tableFilterMs = medianMs(5, [&] {
      // Y is set on every eleventh row and K on every seventh, so the filter keeps the rows with
      // either.
      table.setFilter("Y=1 OR K=1");
      table.setFilter("");
    });
    const double valuesMs = medianMs(3, [&] { (void)grid.filterValues("ADI"); });
    line(fmt("%6d rows: footer sums %.2f ms; header filter set+clear %.1f ms (%d rows match); "
             "table filter set+clear %.1f ms; filter value list of ADI %.1f ms",
             rows, footerMs, filterMs, shown, tableFilterMs, valuesMs));

    // Each sort is undone with an empty sortBy, so every run and every later step starts unsorted;
    // the grouping below is undone the same way.
    const double sortMs = medianMs(3, [&] {
      grid.sortBy("ADI", Qt::AscendingOrder);
      grid.sortBy({});
    });
    const double numSortMs = medianMs(3, [&] {
      grid.sortBy("NETFIYAT", Qt::DescendingOrder);
      grid.sortBy({});
    });
    const double groupMs = medianMs(3, [&] {
      grid.setGroupColumn("MARKA");
      grid.setGroupColumn({});
    });
    // The grouped, filtered picture is taken only for the small table, and both settings are
    // cleared before the next step.
    if (rows == 1000) {
      grid.setGroupColumn("MARKA");
      grid.setColumnFilter("K", "Evet");
      paint(grid, img);
      snapshot(img, QStringLiteral("grid-grouped.png"));
      grid.clearFilters();
      grid.setGroupColumn({});
    }
    const double fitMs = medianMs(3, [&] { grid.bestFit(); });
    // Column widths go back to the weights before the next row count.
    grid.applyWeights();
    line(fmt("%6d rows: sort by text %.1f ms, by number %.1f ms; group by MARKA %.1f ms; best fit %.1f ms", rows,
             sortMs, numSortMs, groupMs, fitMs));

    // The temporary folder is removed when this loop pass ends, so the file size is read right
    // after the export.
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.xls");
    const double exportMs = ms([&] { writeXls(grid, path); });
    line(fmt("%6d rows: Excel export %.0f ms, %lld bytes", rows, exportMs, QFileInfo(path).size()));
    // The grid lets go of the table before `table`, local to this pass, is destroyed at its end.
    grid.setTable(nullptr);
  }
  // The last RSS, after both tables are gone.
  line(fmt("RSS at start %ld kB, at end %ld kB", rssStart, rssKb()));

  // The results file is written only when a path is given.
  if (argc > 1) {
    std::ofstream file(argv[1]);
    file << out.str();
  }
  return 0;
}
