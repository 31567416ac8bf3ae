/*
 * Builds the "Önceki Siparişler" tab: a grid bound to the ONCEKILER table, a pop-up menu and a tab
 * load that fills the table with the account's orders each time the tab is shown. The column list
 * fixes which fields of the loaded table appear. The shared plan from hesapYuklemesi supplies the
 * busy indicator, connection and error reporting; here only the server call and the after-load
 * widths are added. Opening an order reads the IDNO of the focused row and hands it to the detail
 * window. The two balance entries stay disabled until the program supplies their windows through
 * the setters.
 */
#include "client/history/oncekisiparisleru.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/ui/page_tab.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/history/ayrintisiparisu.h"
#include "client/history/history_common.h"
#include "client/server/proxim.h"
#include "client/session/session.h"

namespace korvena::history {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

// The array is static, so it is built once and reused by every call. Each entry names a field of
// ONCEKILER and its caption; the three CellKind::Number columns hold the amounts. The two note
// columns carry extra settings, and onFinish also fixes them at 200 pixels.
std::vector<korvena::GridColumn> oncekiSiparisKolonlari() {
  static const ColumnDef kolonlar[] = {
      {"CARINO", "", Shown::Never, 1},
      {"IDNO", "Sipariş No", Shown::Yes, 1},
      {"TARIH", "Tarih", Shown::Yes, 1},
      {"KUR", "Kur", Shown::Never, 1},
      {"KURTL", "Kur TL", Shown::Never, 1},
      {"VERENIDNO", "", Shown::Never, 1},
      {"KARGO", "Kargo Türü", Shown::Yes, 1},
      {"TESLIM", "Teslim", Shown::Yes, 1},
      {"VEREN", "Veren", Shown::Yes, 1},
      {"CARIKOD", "Cari Kod", Shown::Hidden, 1},
      {"CARIADI", "Cari Adı", Shown::Hidden, 1},
      {"VERGI", "Vergi Tutarı", Shown::Yes, 1, CellKind::Number},
      {"NETTUTAR", "Net Tutar", Shown::Yes, 1, CellKind::Number},
      {"TUTAR", "Tutar", Shown::Yes, 1, CellKind::Number},
      {"DURUM", "Durum", Shown::Yes, 1},
      {"KARGOADI", "Kargo Adı", Shown::Yes, 1},
      {"KARGOTAKIPNO", "Kargo Takip No", Shown::Yes, 1},
      {"VERENINNOTU", "Verenin Notu", Shown::Yes, 1, CellKind::Text, 0, 0, 200, true},
      {"ALANNOTU", "Alanın Notu", Shown::Yes, 1, CellKind::Text, 0, 0, 200, true},
  };
  return korvena::gridColumns(kolonlar);
}

TOncekiSiparisler::TOncekiSiparisler(korvena::Session& session, korvena::Shell& shell, QObject* parent)
    : QObject(parent), session_(session), shell_(shell) {
  tab_ = new korvena::PageTab(korvena::TabId::OncekiSiparisler, QStringLiteral("Önceki Siparişler"),
                              QStringLiteral("tabs/oncekisiparisler"), this);
  QWidget* page = tab_->page();
  page->setObjectName(QStringLiteral("sonceki"));
  tab_->addBusyIndicator(QStringLiteral("gifoncekiler"));

  // The grid shows ONCEKILER itself, the same table hesapYuklemesi is given, so whatever the load
  // writes into that table is what the grid lists.
  cxGrid1 = new korvena::Grid(page);
  cxGrid1->setObjectName(QStringLiteral("oncekilerGrid"));
  cxGrid1->setColumns(oncekiSiparisKolonlari());
  cxGrid1->setTable(&ONCEKILER);
  listeIzgarasiKur(*cxGrid1);
  cxGrid1->setFooter({}, korvena::FooterRows::All);
  cxGrid1->setEnterActivates(true);
  tab_->layout()->addWidget(cxGrid1, 1);
  tab_->setDefaultFocus(cxGrid1);

  PopupMenu1 = new QMenu(cxGrid1);
  SiparisiIncele1 = PopupMenu1->addAction(QStringLiteral("Siparişi İncele"));
  SiparisBakiyeleriniz1 = PopupMenu1->addAction(QStringLiteral("Sipariş Bakiyeleriniz"));
  TumSiparisler1 = PopupMenu1->addAction(QStringLiteral("Tüm Siparişler"));
  // Both entries stay disabled until setBakiyeler or setTumSiparisler supplies a non-empty window.
  SiparisBakiyeleriniz1->setEnabled(false);
  TumSiparisler1->setEnabled(false);
  cxGrid1->setPopupMenu(PopupMenu1);
  // The menu entry and a double-click share one handler, so either way the order is opened through
  // reportErrors.
  const auto incele = [this] { korvena::reportErrors([this] { SiparisiIncele(); }); };
  connect(SiparisiIncele1, &QAction::triggered, this, incele);
  connect(cxGrid1, &korvena::Grid::rowDoubleClicked, this, incele);
  // The stored function is checked again, because a setter may have been given an empty one.
  connect(SiparisBakiyeleriniz1, &QAction::triggered, this, [this] {
    if (bakiyeler_) korvena::reportErrors(bakiyeler_);
  });
  connect(TumSiparisler1, &QAction::triggered, this, [this] {
    // Stock number 0 asks for the orders of every stock.
    if (tumSiparisler_) korvena::reportErrors([this] { tumSiparisler_(0); });
  });

  korvena::TabLoadPlan plan = hesapYuklemesi(*cxGrid1, ONCEKILER, *tab_, session_);
  // The account number is captured by value when prepare runs, so the server call uses the account
  // that was current when that load began.
  plan.prepare = [this] {
    return [carino = session_.carino()](korvena::TServerMethods1Client& server, korvena::Table& into) {
      into = server.OncekiSiparisler(carino);
    };
  };
  // The success flag is ignored. The note columns are set after bestFit, because bestFit would
  // otherwise widen them to fit their longest note.
  plan.onFinish = [this](bool, korvena::Table&) {
    cxGrid1->bestFit();
    cxGrid1->setColumnWidth(QStringLiteral("VERENINNOTU"), 200);
    cxGrid1->setColumnWidth(QStringLiteral("ALANNOTU"), 200);
  };
  yukleme_ = new korvena::TabLoad(std::move(plan), this);
  // Every show starts a new load, so the list is fetched fresh each time.
  tab_->setOnShown([this] { yukleme_->start(); });
}

TOncekiSiparisler::~TOncekiSiparisler() = default;

// Does nothing when the grid is detached or no valid row is focused; currentTableRow can be
// negative or past the end of the table.
void TOncekiSiparisler::SiparisiIncele() {
  if (!cxGrid1->isAttached()) return;
  const int row = cxGrid1->currentTableRow();
  if (row < 0 || row >= ONCEKILER.rowCount()) return;
  const int idno = korvena::cellInt(ONCEKILER, row, "IDNO");
  // The callback emits ayrintiAcilacak with the window before it is shown.
  SiparisAyrintisiGoster(session_, shell_.dialogParent(), idno,
                         [this](Tayrinti_siparis& p) { emit ayrintiAcilacak(&p); });
}

// The entry is enabled only for a non-empty function; passing an empty one disables it again.
void TOncekiSiparisler::setBakiyeler(std::function<void()> window) {
  bakiyeler_ = std::move(window);
  SiparisBakiyeleriniz1->setEnabled(static_cast<bool>(bakiyeler_));
}

void TOncekiSiparisler::setTumSiparisler(std::function<void(int stokno)> window) {
  tumSiparisler_ = std::move(window);
  TumSiparisler1->setEnabled(static_cast<bool>(tumSiparisler_));
}

}  // namespace korvena::history
