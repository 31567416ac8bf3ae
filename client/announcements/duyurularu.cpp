/*
 * Builds the announcements table from the server's opening-screen list and shows it in a grid on
 * the "Duyurular" tab. The tab's load plan fetches the list again off the user interface thread
 * each time the tab is shown. A double-click and the opening screens window both lead to the same
 * tag action.
 */
#include "client/announcements/duyurularu.h"

#include <QVBoxLayout>

#include "client/announcements/acilisreklamu.h"
#include "client/announcements/announcement_action.h"
#include "client/announcements/hex_decode.h"
#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/ui/page_tab.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/session/session.h"

namespace korvena::announcements {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

namespace {

// Width given to the picture column's definition; 405 is the height of each grid row.
constexpr int kResimGenisligi = 605;
constexpr int kSatirYuksekligi = 405;

std::vector<korvena::GridColumn> duyuruKolonlari() {
  // Only "duyuru" is displayed; "baslik" and "arama" stay hidden but can still be read by name, as
  // the double-click does with "arama".
  static const ColumnDef kolonlar[] = {
      {"duyuru", "", Shown::Fixed, 1, CellKind::Image, 0, 0, kResimGenisligi},
      {"baslik", "", Shown::Never, 1},
      {"arama", "", Shown::Never, 1},
  };
  return korvena::gridColumns(kolonlar);
}

}  // namespace

korvena::Table DuyuruTablosu(const mobilstokunit::TAcilisEkranlar& liste) {
  korvena::Table t;
  t.addColumn("duyuru", korvena::FieldType::Blob);
  t.addColumn("baslik", korvena::FieldType::Text);
  t.addColumn("arama", korvena::FieldType::Text);
  t.open();
  t.reserveRows(static_cast<int>(liste.size()));
  for (const mobilstokunit::TAcilisEkran& e : liste) {
    korvena::Value resim;
    // An empty Resim skips decoding and leaves `resim` default-constructed.
    if (!e.Resim().empty()) {
      try {
        const QByteArray bytes = HexCoz(e.Resim());
        resim = korvena::Bytes(bytes.begin(), bytes.end());
      } catch (const HexHatasi&) {
        // Not a picture: the row stays, without one, and still acts.
      }
    }
    t.appendRow({std::move(resim), e.Baslik(), e.Arama()});
  }
  t.first();
  return t;
}

TDuyurular::TDuyurular(korvena::Session& session, korvena::Shell& shell, QObject* parent)
    : QObject(parent), session_(session), shell_(shell) {
  tab_ = new korvena::PageTab(korvena::TabId::Duyurular, QStringLiteral("Duyurular"),
                              QStringLiteral("tabs/duyurular"), this);
  QWidget* page = tab_->page();
  page->setObjectName(QStringLiteral("sTabSheetduyuru"));
  tab_->addBusyIndicator(QStringLiteral("gifduyuru"));

  // Starts as an empty table with the three columns, so the grid has its fields before the first
  // load.
  duyuruTablosu = DuyuruTablosu({});
  cxGrid1 = new korvena::Grid(page);
  cxGrid1->setObjectName(QStringLiteral("duyuruGrid"));
  cxGrid1->setColumns(duyuruKolonlari());
  cxGrid1->setTable(&duyuruTablosu);
  cxGrid1->setRowHeight(kSatirYuksekligi);
  cxGrid1->setHeaderVisible(false);
  cxGrid1->setRowIndicatorVisible(false);
  cxGrid1->setFilterButtonsVisible(false);
  cxGrid1->setSortingAllowed(false);
  cxGrid1->setUserGrouping(false);
  cxGrid1->setPixelScrolling(true);
  cxGrid1->setFooterVisible(false);
  tab_->layout()->addWidget(cxGrid1, 1);
  tab_->setDefaultFocus(cxGrid1);
  connect(cxGrid1, &korvena::Grid::rowDoubleClicked, this, [this] { cxGrid1DblClick(); });

  korvena::TabLoadPlan plan;
  plan.grid = cxGrid1;
  plan.table = &duyuruTablosu;
  plan.indicator = tab_->busyIndicator();
  plan.connection = &session_.baglanti();
  // prepare is called for each load and returns the loader, which runs in the background with that
  // load's server client. A missing list from AcilisEkranlarVer gives an empty table, not an
  // error.
  plan.prepare = [] {
    return [](korvena::TServerMethods1Client& server, korvena::Table& into) {
      const auto liste = server.AcilisEkranlarVer();
      into = DuyuruTablosu(liste ? *liste : mobilstokunit::TAcilisEkranlar{});
    };
  };
  yukleme_ = new korvena::TabLoad(std::move(plan), this);
  // Each showing starts a load; TabLoad::start refuses while one is already running.
  tab_->setOnShown([this] { yukleme_->start(); });
}

TDuyurular::~TDuyurular() = default;

void TDuyurular::EylemUygula(const QString& arama) { korvena::announcements::EylemUygula(arama, shell_, aramaYap_); }

void TDuyurular::cxGrid1DblClick() {
  // The grid is detached while a load runs, so double-clicks are ignored until finish reattaches
  // it.
  if (!cxGrid1->isAttached()) return;
  const int row = cxGrid1->currentTableRow();
  if (row < 0 || row >= duyuruTablosu.rowCount()) return;
  EylemUygula(korvena::cellText(duyuruTablosu, row, "arama"));
}

void TDuyurular::AcilisReklamGoster() {
  std::unique_ptr<Tacilisreklam> pencere =
      Tacilisreklam::Ac(shell_.dialogParent(), session_.bilgi(), session_.baglanti());
  emit acilisReklamAcilacak(pencere.get());
  const bool tamam = pencere->exec() == QDialog::Accepted;
  // Copied before reset destroys the window, because the action runs only after the modal window
  // is gone.
  const QString arama = pencere->arama;
  pencere.reset();
  if (tamam) EylemUygula(arama);
}

}  // namespace korvena::announcements
