/*
 * Shows one account's order lines in a modal grid, for a single stock or, with stock number 0, for
 * all of them. TumSiparisleriGoster builds the window, then calls Getir to load the lines on the
 * window's own cloned connection, then Goster to size it, and only then runs it. A failed or
 * cancelled load means the window is never shown. Which status columns appear depends on the
 * customer type of the copied result information.
 */
#include "client/balances/tumsiparisleru.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/window_calls.h"
#include "client/balances/bakiyesiparisleru.h"
#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "client/history/history_common.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/ui/utils_ui.h"

namespace korvena::balances {

Ttumsiparisler::Ttumsiparisler(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, int stokno_,
                               QWidget* parent)
    : QDialog(parent), stokno(stokno_), baglanti_(ana.clone()) {
  bilgi_.Kopyala(bilgi);
  setWindowTitle(QStringLiteral("Sipariş Hareketleri"));
  setObjectName(QStringLiteral("Ttumsiparisler"));
  auto* duzen = new QVBoxLayout(this);
  cxGrid1 = new korvena::Grid(this);
  cxGrid1->setObjectName(QStringLiteral("tumSiparislerGrid"));
  // Uses the shared balance column set; the `true` argument selects its variant for this window.
  cxGrid1->setColumns(bakiyeKolonlari(true));
  cxGrid1->setTable(&bakiyesepet);
  korvena::history::listeIzgarasiKur(*cxGrid1);
  cxGrid1->setFooter({{QStringLiteral("VERILISTARIHI"), korvena::Summary::Count},
                      {QStringLiteral("MIKTAR"), korvena::Summary::Sum},
                      {QStringLiteral("KALAN"), korvena::Summary::Sum}},
                     korvena::FooterRows::All);
  cxGrid1->setFitToWidth(true);
  duzen->addWidget(cxGrid1, 1);

  // ELDEKI is offered and shown only for customer types 1 and 2; DURUM is offered and shown for
  // every type except 3. Hiding a column also removes it from the columns the user may turn back
  // on.
  const int tip = bilgi_.MusteriTipi();
  const auto goster = [this](const char* alan, bool evet) {
    cxGrid1->setColumnOffered(QString::fromLatin1(alan), evet);
    cxGrid1->setColumnVisible(QString::fromLatin1(alan), evet);
  };
  goster("ELDEKI", tip == 1 || tip == 2);
  goster("DURUM", tip != 3);

  auto* tuslar = new QHBoxLayout;
  tuslar->addStretch(1);
  ExcelKaydet = new QPushButton(QStringLiteral("Excel Kaydet"), this);
  Kapat = new QPushButton(QStringLiteral("Kapat"), this);
  tuslar->addWidget(ExcelKaydet);
  tuslar->addWidget(Kapat);
  duzen->addLayout(tuslar);
  connect(Kapat, &QPushButton::clicked, this, &QDialog::reject);
  connect(ExcelKaydet, &QPushButton::clicked, this,
          [this] { korvena::exportGridToExcel(*cxGrid1, this, windowTitle()); });
}

Ttumsiparisler::~Ttumsiparisler() = default;

bool Ttumsiparisler::Getir() {
  // Before the window is shown its opener waits (disabled, with its indicator).
  QWidget* bekleyen = isVisible() || !parentWidget() ? this : parentWidget()->window();
  const int carino = bilgi_.CARINO();
  const int stok = stokno;
  // Opening::Once is passed to the wait, and the carino and stock number are copied so the worker
  // does not read the dialog.
  korvena::CallResult<korvena::Table> r = korvena::WindowCalls::of(bekleyen).wait(
      *baglanti_, [carino, stok](korvena::TServerMethods1Client& s) { return s.TumSiparislerVer(carino, stok); },
      korvena::Opening::Once);
  if (!r.ok()) {
    // Closed meanwhile: nothing is shown, this window may be gone.
    if (!korvena::isCallCancelled(r.error())) r.showError();
    return false;
  }
  korvena::Table yeni = std::move(*r);
  OndalikBicimAyarla(yeni);
  // The bound table is replaced inside an update bracket, then the column widths are fitted to the
  // loaded rows.
  cxGrid1->beginUpdate();
  bakiyesepet = std::move(yeni);
  cxGrid1->endUpdate();
  cxGrid1->bestFit();
  return true;
}

// Uses the parent's screen when there is one, else the primary screen, and does nothing when
// neither exists. For example, an available area of 1920×1080 at (0,0) gives a window at (50,50)
// sized 1820×930.
void Ttumsiparisler::Goster() {
  const QScreen* screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen()
                                                                     : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  setGeometry(a.x() + 50, a.y() + 50, a.width() - 100, a.height() - 150);
}

void TumSiparisleriGoster(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, int stokno,
                          QWidget* parent, const std::function<void(Ttumsiparisler&)>& acilacak) {
  Ttumsiparisler pencere(ana, bilgi, stokno, parent);
  // The load comes before sizing and exec, so a failed load returns without the window ever
  // appearing.
  if (!pencere.Getir()) return;
  pencere.Goster();
  if (acilacak) acilacak(pencere);
  pencere.exec();
}

}  // namespace korvena::balances
