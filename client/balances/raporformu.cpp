/*
 * Shows a two-tab dialog of reports between two dates: orders received, grouped by seller, and
 * stocks sold. Each tab has its own grid bound to a table member and its own Excel button.
 * "Göster" loads only the tab that is active when it is pressed. The load runs through WindowCalls
 * on the dialog's own clone of the caller's connection, and the answer replaces that tab's table
 * inside a grid update.
 */
#include "client/balances/raporformu.h"

#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/window_calls.h"
#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "client/history/history_common.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/ui/utils_ui.h"
#include "protocol/value.h"

namespace korvena::balances {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

namespace {

// Turns a calendar date into the day number that the report calls take as their range bounds,
// using korvena::encodeDate on the year, month and day.
double gunSayisi(const QDate& d) { return korvena::encodeDate(d.year(), d.month(), d.day()); }

// Builds a grid with the settings both report tabs share: user grouping, filter buttons, row and
// header heights, and a visible footer. Each caller then adds its own columns, table and footer
// sums.
korvena::Grid* raporIzgarasi(QWidget* parent, const char* ad) {
  auto* g = new korvena::Grid(parent);
  g->setObjectName(QString::fromLatin1(ad));
  g->setUserGrouping(true);
  g->setFilterButtonsVisible(true);
  g->setRowHeight(28);
  g->setHeaderHeight(32);
  g->setFooterVisible(true);
  return g;
}

}  // namespace

// Clones the caller's connection, so the dialog calls the server on a connection it owns, and
// copies the result information that every report call sends.
Traporform::Traporform(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, QWidget* parent)
    : QDialog(parent), baglanti_(ana.clone()) {
  bilgi_.Kopyala(bilgi);
  setWindowTitle(QStringLiteral("Raporlar"));
  setObjectName(QStringLiteral("Traporform"));
  auto* duzen = new QVBoxLayout(this);

  auto* tarihler = new QHBoxLayout;
  tarihler->addWidget(new QLabel(QStringLiteral("Tarihler"), this));
  // Both pickers start at today's date, so an untouched range covers a single day.
  const auto secici = [this](const char* ad) {
    auto* d = new QDateEdit(QDate::currentDate(), this);
    d->setObjectName(QString::fromLatin1(ad));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
  };
  tarih1 = secici("tarih1");
  tarih2 = secici("tarih2");
  tarihler->addWidget(tarih1);
  tarihler->addWidget(new QLabel(QStringLiteral("-"), this));
  tarihler->addWidget(tarih2);
  Goster = new QPushButton(QStringLiteral("Göster"), this);
  tarihler->addWidget(Goster);
  tarihler->addStretch(1);
  duzen->addLayout(tarihler);

  // The orders tab is added first, so GosterClick takes index 0 to mean the orders report and any
  // other index to mean the stocks report.
  sayfalar = new QTabWidget(this);
  sayfalar->setObjectName(QStringLiteral("raporSayfalari"));
  duzen->addWidget(sayfalar, 1);

  auto* siparisSayfa = new QWidget(sayfalar);
  auto* s1 = new QVBoxLayout(siparisSayfa);
  siparisGrid = raporIzgarasi(siparisSayfa, "siparisGrid");
  static const ColumnDef siparisKolonlari[] = {
      {"SATICIADI", "", Shown::Hidden, 1}, {"TARIH", "", Shown::Yes, 1},
      {"IDNO", "", Shown::Hidden, 1, CellKind::Number}, {"VERGI", "", Shown::Yes, 1, CellKind::Number},
      {"NETTUTAR", "", Shown::Yes, 1, CellKind::Number}, {"TUTAR", "", Shown::Yes, 1, CellKind::Number},
      {"CARINO", "", Shown::Hidden, 1}, {"KUR", "", Shown::Hidden, 1},
      {"KURTL", "", Shown::Hidden, 1, CellKind::Number}, {"VERENIDNO", "", Shown::Hidden, 1},
      {"KARGO", "", Shown::Yes, 1}, {"TESLIM", "", Shown::Yes, 1}, {"VEREN", "", Shown::Yes, 1},
      {"CARIKOD", "", Shown::Yes, 1}, {"CARIADI", "", Shown::Yes, 1}, {"DURUM", "", Shown::Yes, 1},
      {"KARGOADI", "", Shown::Yes, 1},
  };
  siparisGrid->setColumns(korvena::gridColumns(siparisKolonlari));
  // The grid reads the `siparis` member directly; GosterClick replaces that table in place rather
  // than handing the grid a new one.
  siparisGrid->setTable(&siparis);
  siparisGrid->setRowIndicatorVisible(true);
  // The footer sums TUTAR and counts rows by TARIH.
  siparisGrid->setFooter({{QStringLiteral("TUTAR"), korvena::Summary::Sum},
                          {QStringLiteral("TARIH"), korvena::Summary::Count}},
                         korvena::FooterRows::All);
  // Rows are grouped by seller name, a column that is itself hidden; GosterClick expands every
  // group after each load.
  siparisGrid->setGroupColumn(QStringLiteral("SATICIADI"));
  s1->addWidget(siparisGrid, 1);
  SiparisExcel = new QPushButton(QStringLiteral("Excel Kaydet"), siparisSayfa);
  s1->addWidget(SiparisExcel, 0, Qt::AlignRight);
  sayfalar->addTab(siparisSayfa, QStringLiteral("Alınan Siparişler"));

  auto* stokSayfa = new QWidget(sayfalar);
  auto* s2 = new QVBoxLayout(stokSayfa);
  stokGrid = raporIzgarasi(stokSayfa, "stokGrid");
  static const ColumnDef stokKolonlari[] = {
      {"BARKOD", "", Shown::Yes, 1},   {"KOD", "", Shown::Yes, 1},
      {"ADI", "", Shown::Yes, 1},      {"DEPARTMAN", "", Shown::Yes, 1},
      {"MIKTAR", "", Shown::Yes, 1, CellKind::Number}, {"NETTUTAR", "", Shown::Yes, 1, CellKind::Number},
      {"TLVERGI", "", Shown::Yes, 1, CellKind::Number}, {"TUTAR", "", Shown::Yes, 1, CellKind::Number},
  };
  stokGrid->setColumns(korvena::gridColumns(stokKolonlari));
  stokGrid->setTable(&stok);
  stokGrid->setFooter({{QStringLiteral("MIKTAR"), korvena::Summary::Sum},
                       {QStringLiteral("NETTUTAR"), korvena::Summary::Sum},
                       {QStringLiteral("TLVERGI"), korvena::Summary::Sum},
                       {QStringLiteral("TUTAR"), korvena::Summary::Sum}},
                      korvena::FooterRows::All);
  s2->addWidget(stokGrid, 1);
  StokExcel = new QPushButton(QStringLiteral("Excel Kaydet"), stokSayfa);
  s2->addWidget(StokExcel, 0, Qt::AlignRight);
  sayfalar->addTab(stokSayfa, QStringLiteral("Satılan Stoklar"));

  // Errors thrown by GosterClick are passed to korvena::reportErrors instead of escaping the slot.
  connect(Goster, &QPushButton::clicked, this, [this] { korvena::reportErrors([this] { GosterClick(); }); });
  connect(SiparisExcel, &QPushButton::clicked, this,
          [this] { korvena::exportGridToExcel(*siparisGrid, this, QStringLiteral("Alınan Siparişler")); });
  connect(StokExcel, &QPushButton::clicked, this,
          [this] { korvena::exportGridToExcel(*stokGrid, this, QStringLiteral("Satılan Stoklar")); });
}

Traporform::~Traporform() = default;

// Refuses a reversed range before any call is made. Equal dates are accepted and give a one-day
// report.
void Traporform::GosterClick() {
  if (tarih1->date() > tarih2->date()) {
    MesajGoster(QStringLiteral("Başlangıç tarihi bitiş tarihinden sonra olamaz."), mtUyari, {mbOK}, mbOK);
    return;
  }
  // The page is chosen at press time and captured by both lambdas, so the answer fills the tab
  // that was active when "Göster" was pressed, even if the user switches tabs while waiting.
  const bool siparisSayfasi = sayfalar->currentIndex() == 0;
  // The worker lambda captures its own copy of the result information and the two day numbers, so
  // it reads no dialog state off the GUI thread.
  baglantiu::TSonucBilgisi k;
  k.Kopyala(bilgi_);
  const double t1 = gunSayisi(tarih1->date()), t2 = gunSayisi(tarih2->date());
  // A server that cannot be reached ends the command without a message (the
  // report window's rule); a call error reaches the error report.
  korvena::WindowCalls::of(this).call(
      *baglanti_,
      [siparisSayfasi, k, t1, t2](korvena::TServerMethods1Client& s) {
        // Both report calls take the same arguments; only the server method differs between the
        // two pages.
        return siparisSayfasi ? s.RaporAlinanSiparisler(k, t1, t2) : s.RaporEnCokSatilanStoklar(k, t1, t2);
      },
      [this, siparisSayfasi](korvena::CallResult<korvena::Table> r) {
        if (!r.ok()) {
          if (!korvena::isConnectionError(r.error())) r.showError();
          return;
        }
        // Decimal display formats are set on the new table before it replaces the bound one, so
        // the grid never shows it unformatted.
        korvena::Table yeni = std::move(*r);
        OndalikBicimAyarla(yeni);
        korvena::Grid& grid = siparisSayfasi ? *siparisGrid : *stokGrid;
        korvena::Table& tablo = siparisSayfasi ? siparis : stok;
        // The table is replaced between beginUpdate and endUpdate, so the grid redraws once,
        // against the new rows.
        grid.beginUpdate();
        tablo = std::move(yeni);
        // Only the stocks table has its cursor moved to the first row.
        if (!siparisSayfasi) tablo.first();
        grid.endUpdate();
        grid.expandAll();
        grid.bestFit();
      });
}

// Runs the dialog modally on the stack. `acilacak`, when given, is called after sizing and before
// exec, so the caller can reach the window before its modal loop starts.
void RaporlariGoster(const korvena::Connection& ana, const baglantiu::TSonucBilgisi& bilgi, QWidget* parent,
                     const std::function<void(Traporform&)>& acilacak) {
  Traporform pencere(ana, bilgi, parent);
  korvena::history::ekraniKapla(pencere, parent);
  if (acilacak) acilacak(pencere);
  pencere.exec();
}

}  // namespace korvena::balances
