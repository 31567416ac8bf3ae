/*
 * Builds the account statement tab. The constructor sets up the grid over EKSTRE, with a popup
 * action and a double click both routed to HareketIncele. It also creates a TabLoad whose plan
 * fetches the statement for the session's account when the tab is shown. Before the loaded table
 * reaches the grid, YuruyenBakiye rewrites the balance and marker columns in row order, which is
 * why sorting is off. HareketIncele picks the detail window from the row's TURADI through
 * EvrakTuruBul.
 */
#include "client/history/cariekstreu.h"

#include <cmath>
#include <cstdint>

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/ui/page_tab.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/history/ayrintifaturau.h"
#include "client/history/ayrintitahsilatu.h"
#include "client/history/history_common.h"
#include "client/server/proxim.h"
#include "client/session/session.h"

namespace korvena::history {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

std::vector<korvena::GridColumn> ekstreKolonlari() {
  static const ColumnDef kolonlar[] = {
      {"CARINO", "", Shown::Never, 1},
      {"TARIH", "Tarih", Shown::Yes, 1},
      {"TURADI", "Tür Adı", Shown::Yes, 1},
      {"EVRAK", "Evrak No", Shown::Yes, 1},
      {"BORC", "Borç", Shown::Yes, 1, CellKind::Number},
      {"ALACAK", "Alacak", Shown::Yes, 1, CellKind::Number},
      {"KUR", "Kur", Shown::Yes, 1},
      {"BAKIYE", "Bakiye", Shown::Yes, 1, CellKind::Number},
      {"D", "", Shown::Yes, 1},
      {"IDNO", "", Shown::Never, 1},
      {"ACIKLAMA", "Açıklama", Shown::Yes, 1},
  };
  std::vector<korvena::GridColumn> columns = korvena::gridColumns(kolonlar);
  for (korvena::GridColumn& c : columns)
    if (c.field == QLatin1String("D")) c.alignment = Qt::AlignCenter;
  return columns;
}

void YuruyenBakiye(korvena::Table& ekstre) {
  const int bakiye = ekstre.columnIndex("BAKIYE");
  const int d = ekstre.columnIndex("D");
  // Without either column, the table is left exactly as the server sent it.
  if (bakiye < 0 || d < 0) return;
  std::int64_t kurus = 0;
  for (int row = 0; row < ekstre.rowCount(); ++row) {
    const double hareket = korvena::cellNumber(ekstre, row, "BORC") - korvena::cellNumber(ekstre, row, "ALACAK");
    // Each movement is rounded to whole kuruş and summed as an integer, so rounding errors cannot
    // add up. Example: BORC 10.10 gives 1010 and "B"; a following ALACAK 10.10 gives 0, so that
    // row shows 0 and " ".
    kurus += std::llround(hareket * 100.0);
    ekstre.setValue(row, bakiye, korvena::Value(static_cast<double>(kurus) / 100.0));
    ekstre.setValue(row, d, korvena::Value(std::string(kurus > 0 ? "B" : kurus < 0 ? "A" : " ")));
  }
  // Leaves the table's current row on the first row.
  ekstre.first();
}

EvrakTuru EvrakTuruBul(const QString& turadi) {
  // Only these two exact names open a collection. Any name containing "Fatura", matched
  // case-sensitively (for example "Satış Faturası"), opens an invoice; "fatura" in lower case
  // opens nothing.
  if (turadi == QLatin1String("Tediye") || turadi == QLatin1String("Tahsilat")) return EvrakTuru::Tahsilat;
  if (turadi.contains(QLatin1String("Fatura"), Qt::CaseSensitive)) return EvrakTuru::Fatura;
  return EvrakTuru::Yok;
}

TCariEkstre::TCariEkstre(korvena::Session& session, korvena::Shell& shell, QObject* parent)
    : QObject(parent), session_(session), shell_(shell) {
  tab_ = new korvena::PageTab(korvena::TabId::CariEkstre, QStringLiteral("Cari Ekstre"),
                              QStringLiteral("tabs/cariekstre"), this);
  QWidget* page = tab_->page();
  page->setObjectName(QStringLiteral("sccariekstre"));
  tab_->addBusyIndicator(QStringLiteral("gifekstre"));

  cxGrid1 = new korvena::Grid(page);
  cxGrid1->setObjectName(QStringLiteral("ekstreGrid"));
  cxGrid1->setColumns(ekstreKolonlari());
  cxGrid1->setTable(&EKSTRE);
  listeIzgarasiKur(*cxGrid1);
  cxGrid1->setSortingAllowed(false);  // the running balance follows the row order
  cxGrid1->setFitToWidth(true);
  cxGrid1->setFooter({{QStringLiteral("BORC"), korvena::Summary::Sum},
                      {QStringLiteral("ALACAK"), korvena::Summary::Sum}},
                     korvena::FooterRows::All);
  cxGrid1->setEnterActivates(true);
  tab_->layout()->addWidget(cxGrid1, 1);
  tab_->setDefaultFocus(cxGrid1);

  PopupMenu1 = new QMenu(cxGrid1);
  HareketIncele1 = PopupMenu1->addAction(QStringLiteral("Hareket İncele"));
  cxGrid1->setPopupMenu(PopupMenu1);
  // The menu action and the double click share this handler, so both run HareketIncele through
  // reportErrors.
  const auto incele = [this] { korvena::reportErrors([this] { HareketIncele(); }); };
  connect(HareketIncele1, &QAction::triggered, this, incele);
  connect(cxGrid1, &korvena::Grid::rowDoubleClicked, this, incele);

  korvena::TabLoadPlan plan = hesapYuklemesi(*cxGrid1, EKSTRE, *tab_, session_);
  plan.prepare = [this] {
    // carino is read each time a load is prepared, so a later load follows the session's current
    // account.
    return [carino = session_.carino()](korvena::TServerMethods1Client& server, korvena::Table& into) {
      into = server.CariEkstreVer(carino);
    };
  };
  // This runs before the grid attaches, so the grid never shows the server's own BAKIYE and D
  // values.
  plan.beforeAttach = [](korvena::Table& loaded) { YuruyenBakiye(loaded); };
  // bestFit runs after every load, whatever its outcome.
  plan.onFinish = [this](bool, korvena::Table&) { cxGrid1->bestFit(); };
  yukleme_ = new korvena::TabLoad(std::move(plan), this);
  tab_->setOnShown([this] { yukleme_->start(); });
}

TCariEkstre::~TCariEkstre() = default;

void TCariEkstre::HareketIncele() {
  if (!cxGrid1->isAttached()) return;
  const int row = cxGrid1->currentTableRow();
  // The row index comes from the grid and is checked against EKSTRE before any cell is read.
  if (row < 0 || row >= EKSTRE.rowCount()) return;
  const int idno = korvena::cellInt(EKSTRE, row, "IDNO");
  switch (EvrakTuruBul(korvena::cellText(EKSTRE, row, "TURADI"))) {
    case EvrakTuru::Tahsilat:
      // The callback re-emits the filled window as a signal just before it runs modally.
      TahsilatAyrintisiGoster(session_, shell_.dialogParent(), idno,
                              [this](Tayrinti_tahsilat& p) { emit tahsilatAcilacak(&p); });
      break;
    case EvrakTuru::Fatura:
      FaturaAyrintisiGoster(session_, shell_.dialogParent(), idno,
                            [this](Tayrinti_fatura& p) { emit faturaAcilacak(&p); });
      break;
    case EvrakTuru::Yok:
      break;
  }
}

}  // namespace korvena::history
