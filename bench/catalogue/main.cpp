// Times the user-interface side of a stock search answer with 1,000 and
// 100,000 rows on the offscreen platform: the finish step's work (rows moved
// into the bound table, float formats, grid re-attached, caption) and the
// first paint of the search grid, in both the wide and the narrow layout.
// Usage: korvena-bench-catalogue [results-file]
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QTableView>

#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/catalogue/stock_lists.h"
#include "client/controls/grid.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"

using namespace korvena;

namespace {

Table answer(int rows) {
  Table t;
  const char* texts[] = {"FINISHKOD", "OEM1", "OEM2", "OEM3", "BARKOD", "ADI", "OEM4", "URETICIKODU", "DIGERADI",
                         "DPKOD", "OEMNO", "BIRIM", "MARKA", "MODEL", "ANAGRUP", "OZELKOD", "PKOD",
                         "BARKOD_BARKODNO", "INDIRIMYAZI"};
  const char* ints[] = {"DURUM", "STOK_STOKNO", "RESIM", "KDV", "Y", "K"};
  const char* doubles[] = {"KALAN", "ALINANSIPARIS", "VERILENSIPARIS", "LISTEFIYAT1", "KAMPFIYAT", "FIYAT",
                           "NETFIYAT", "KDVDAHIL", "IND1", "IND2", "IND3", "IND4"};
  for (auto c : texts) t.addColumn(c, FieldType::Text);
  for (auto c : ints) t.addColumn(c, FieldType::Integer);
  for (auto c : doubles) t.addColumn(c, FieldType::Double);
  t.open();
  t.reserveRows(rows);
  for (int r = 0; r < rows; ++r) {
    std::vector<Value> cells;
    for (std::size_t i = 0; i < std::size(texts); ++i)
      cells.emplace_back(std::string(texts[i]).substr(0, 3) + "-" + std::to_string(r * 7919 % 100000));
    for (std::size_t i = 0; i < std::size(ints); ++i) cells.emplace_back(std::int64_t((r + i) % 6));
    for (std::size_t i = 0; i < std::size(doubles); ++i) cells.emplace_back(double((r * 13 + i) % 5000) + 0.25);
    t.appendRow(std::move(cells));
  }
  return t;
}

struct Result {
  double finishMs, paintMs;
};

Result run(TForm1& form, korvena::catalogue::TStokListeleri& lists, int rows, int width) {
  form.resize(width, 800);
  QApplication::processEvents();
  Table loaded = answer(rows);
  Grid* g = lists.stokGrid;
  g->detachTable();
  g->beginUpdate();
  QElapsedTimer t;
  t.start();
  // What the finish step of a search does on the user interface thread.
  OndalikBicimAyarla(loaded);
  lists.stok = std::move(loaded);
  g->attachTable();
  g->endUpdate();
  form.setTabCaption(TabId::StokListesi, QStringLiteral("%1=Stok Listesi").arg(lists.stok.rowCount()));
  lists.stokGridDuzenle();
  const double finish = t.nsecsElapsed() / 1e6;
  QImage image(g->size(), QImage::Format_ARGB32_Premultiplied);
  t.restart();
  g->render(&image);
  const double paint = t.nsecsElapsed() / 1e6;
  return {finish, paint};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Q_INIT_RESOURCE(korvena);
  korvena::Program program;
  TForm1& form = program.window();
  auto* lists = &program.katalog();
  // The window's layout keeps it wider than the narrow limit; let it narrow.
  form.layout()->setSizeConstraint(QLayout::SetNoConstraint);
  form.setMinimumSize(0, 0);
  form.show();
  std::ostringstream out;
  out << "korvena-bench-catalogue (offscreen, RelWithDebInfo), cores: " << std::thread::hardware_concurrency()
      << "\nUI-thread cost of showing a search answer; median of 5 runs, ms\n";
  for (int rows : {1000, 100000}) {
    for (int width : {1300, 1000}) {
      std::vector<double> f, p;
      for (int i = 0; i < 5; ++i) {
        const Result r = run(form, *lists, rows, width);
        f.push_back(r.finishMs);
        p.push_back(r.paintMs);
      }
      std::sort(f.begin(), f.end());
      std::sort(p.begin(), p.end());
      char line[200];
      std::snprintf(line, sizeof line, "rows %6d  %s layout: finish step %8.2f ms, first paint %8.2f ms\n", rows,
                    form.width() > 1152 ? "wide  " : "narrow", f[2], p[2]);
      out << line;
    }
  }
  std::fputs(out.str().c_str(), stdout);
  if (argc > 1) std::ofstream(argv[1]) << out.str();
  return 0;
}
