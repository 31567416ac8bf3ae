/*
 * Runs the basket tab: a grid of the current account's basket lines from the server, a selection
 * strip, and an order panel with delivery, cargo type and company, a note, totals, and send, Excel
 * and quick-order buttons. Every server call goes through cagir or, for sending, basla/bitir
 * around korvena::run. These count the running calls, keep the page disabled with its busy
 * indicator until the last one ends, and hand each result to a completion on the user interface
 * thread. Most commands end by fetching the basket again and passing it to gosterilecekSepet,
 * which formats it, recomputes totals and refits the columns. Selection marks change locally first
 * and are reverted when the server does not hold them.
 */
#include "client/basket/sepetu.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/ui/window_calls.h"
#include "client/ui/busy_indicator.h"
#include "client/ui/page_tab.h"
#include "client/basket/hizlisiparisu.h"
#include "client/basket/onaysipu.h"
#include "client/domain/basket_totals.h"
#include "client/controls/amount_labels.h"
#include "client/controls/cells.h"
#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "client/controls/text_limit.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "protocol/limits.h"

namespace korvena::basket {

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;
using korvena::GridColumn;

namespace {

using korvena::cellInt;
using korvena::cellNumber;
using korvena::cellText;

// A warning box with a single OK button.
void uyar(const QString& text) { MesajGoster(text, mtUyari, {mbOK}, mbOK); }

const QString kSatirYenidenEklendi =
    QStringLiteral("Bu satır başka bir oturumda sepetten silinmiş; ürün seçtiğiniz miktarla sepete yeniden eklendi.");

}  // namespace

// ---- columns and summary

std::vector<GridColumn> sepetKolonlari(int musteriTipi) {
  // DURUM is limited to customer type 3 and KALAN to types 1 and 2 through forCustomerTypes, so
  // the shown columns depend on the type passed in. This is why musteriTipiUygula rebuilds them.
  static const ColumnDef kolonlar[] = {
      {"SEC", "Seç", Shown::Fixed, 1, CellKind::Check},
      {"VERILISTARIHI", "Sipariş Tarihi", Shown::Yes, 1},
      {"SIRANO", "", Shown::Never, 0},
      {"SIPARISNO", "Sipariş No", Shown::Hidden, 0},
      {"CARINO", "", Shown::Never, 0},
      {"TARIH", "Tarih", Shown::Hidden, 1},
      {"AKTAR", "", Shown::Never, 0},
      {"STOKNO", "", Shown::Never, 0},
      {"BARKOD", "Barkod", Shown::Hidden, 2},
      {"FINISHKOD", "Kod", Shown::Yes, 2},
      {"OEMNO", "OEMNo", Shown::Hidden, 2},
      {"STOKADI", "Stok Açıklama", Shown::Yes, 3},
      {"MIKTAR", "Miktar", Shown::Yes, 1, CellKind::Number},
      {"BIRIMFIYAT", "Birim Fiyat", Shown::Yes, 1, CellKind::Number},
      {"TUTAR", "Tutar", Shown::Yes, 1, CellKind::Number},
      {"INDIRIMYAZI", "İndirim Oran", Shown::Yes, 2},
      {"INDIRIMORANI1", "İndirim Oranı %", Shown::Never, 1, CellKind::Number},
      {"INDIRIMORANI2", "", Shown::Never, 1, CellKind::Number},
      {"INDIRIMORANI3", "", Shown::Never, 1, CellKind::Number},
      {"INDIRIMTUTAR", "İndirim Tutar", Shown::Never, 1, CellKind::Number},
      {"NETBIRIMFIYAT", "Net Fiyat", Shown::Yes, 1, CellKind::Number},
      {"KDV", "KDV", Shown::Yes, 1, CellKind::Number},
      {"VERGITUTARI", "Vergi Tutarı", Shown::Yes, 1, CellKind::Number},
      {"NETTUTAR", "Net Tutar", Shown::Yes, 1, CellKind::Number},
      {"KUR", "Kur", Shown::Hidden, 1},
      {"KURTL", "", Shown::Never, 1},
      {"VERENIDNO", "", Shown::Never, 1},
      {"SAAT", "Saat", Shown::Hidden, 1},
      {"TESLIMID", "", Shown::Never, 1},
      {"KARGOID", "", Shown::Never, 1},
      {"ACIKLAMA", "Açıklama", Shown::Hidden, 1},
      {"IDNO", "", Shown::Never, 1},
      {"VERENSIRANO", "", Shown::Never, 1},
      {"VEREN", "Veren", Shown::Yes, 1},
      {"CARIKOD", "Cari Kod", Shown::Never, 1},
      {"CARIADI", "Cari Adı", Shown::Never, 1},
      {"OEM1", "", Shown::Hidden, 1},
      {"OEM2", "", Shown::Hidden, 1},
      {"OEM3", "", Shown::Hidden, 1},
      {"OEM4", "", Shown::Hidden, 1},
      {"STOK_STOKNO", "", Shown::Never, 1},
      {"URETICIKODU", "", Shown::Never, 1},
      {"DIGERADI", "", Shown::Hidden, 1},
      {"DPKOD", "", Shown::Hidden, 1},
      {"MARKA", "Marka", Shown::Hidden, 1},
      {"MODEL", "Model", Shown::Hidden, 1},
      {"ANAGRUP", "Ana Grup", Shown::Hidden, 1},
      {"OZELKOD", "Özel Kod", Shown::Hidden, 1},
      {"PKOD", "", Shown::Hidden, 1},
      {"DURUM", "Durum", Shown::Yes, 1, CellKind::Status, 0, korvena::forCustomerTypes({3})},
      {"KALAN", "Kalan", Shown::Never, 1, CellKind::Number, korvena::forCustomerTypes({1, 2})},
      {"INDIRIMORANI4", "", Shown::Hidden, 0, CellKind::Number},
  };
  std::vector<GridColumn> columns = korvena::gridColumns(kolonlar, musteriTipi);
  // Codes are never cut by the weight layout (amounts and dates are kept whole by their type).
  for (GridColumn& c : columns)
    if (c.field == QLatin1String("BARKOD") || c.field == QLatin1String("FINISHKOD")) c.whole = true;
  return columns;
}

QString siparisOzeti(const QString& kullanici, const QString& cari, const QString& teslim, const QString& tutar,
                     const QString& aciklama) {
  QString mesaj = aciklama;
  // Line ends are first unified to "\n" and then all written as "\r\n", matching the join below;
  // "a\nb\r\nc" becomes "a\r\nb\r\nc". TONAYSIP::setOzet turns them back into "\n".
  mesaj.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  // The captions are padded with blanks to one width, so that the colons line up in the
  // confirmation's fixed-pitch font. An empty line sets the amount apart.
  const QStringList satirlar{QStringLiteral("Kullanıcı: ") + kullanici,
                             QStringLiteral("Cari     : ") + cari,
                             QStringLiteral("Teslim   : ") + teslim,
                             QString(),
                             QStringLiteral("Tutar    : ") + tutar,
                             QStringLiteral("Açıklama : ") + mesaj};
  return satirlar.join(QStringLiteral("\r\n"));
}

// ---- TSepet

TSepet::TSepet(korvena::Session& session, korvena::Shell& shell, QObject* parent)
    : QObject(parent), session_(session), shell_(shell), servis_(session) {
  tab_ = new korvena::PageTab(korvena::TabId::Sepet, QStringLiteral("Sepet"), QStringLiteral("tabs/sepet"), this);
  tab_->page()->setObjectName(QStringLiteral("ssepet"));
  tab_->addBusyIndicator(QStringLiteral("sepetgostergesi"));  // while a call of the tab runs
  kur();
  tab_->setDefaultFocus(cxGrid2);
  // Each time the tab is shown, the basket and the delivery and cargo choices are loaded again.
  tab_->setOnShown([this] { ssepetShow(); });
  // A change of account refetches the basket, with the default message behaviour.
  connect(&session_, &korvena::Session::cariDegisti, this, [this] { SepetGetir(); });
  connect(&session_, &korvena::Session::musteriTipiDegisti, this, &TSepet::musteriTipiUygula);
  // Applied once here, so that the columns match the customer type current at construction.
  musteriTipiUygula(session_.musteriTipi());
}

TSepet::~TSepet() = default;

void TSepet::kur() {
  QWidget* page = tab_->page();
  QVBoxLayout* layout = tab_->layout();

  cxGrid2 = new korvena::Grid(page);
  cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
  cxGrid2->setColumns(sepetKolonlari());
  // The grid is bound to the member table `sepet` itself, which every later fetch overwrites
  // through gosterilecekSepet.
  cxGrid2->setTable(&sepet);
  // One line of text a row: a small screen still shows eight rows or more.
  cxGrid2->setRowHeight(std::max(26, cxGrid2->fontMetrics().height() + 10));
  // The footer over all rows holds a count in the date column and the sums of quantity and net
  // amount.
  cxGrid2->setFooter({{QStringLiteral("VERILISTARIHI"), korvena::Summary::Count},
                      {QStringLiteral("MIKTAR"), korvena::Summary::Sum},
                      {QStringLiteral("NETTUTAR"), korvena::Summary::Sum}},
                     korvena::FooterRows::All);
  layout->addWidget(cxGrid2, 1);

  PopupMenu1 = new QMenu(cxGrid2);
  Deitir1 = PopupMenu1->addAction(QStringLiteral("Satır Değiştir"));
  SatrSil1 = PopupMenu1->addAction(QStringLiteral("Satır Sil"));
  HepsiniSil1 = PopupMenu1->addAction(QStringLiteral("Hepsini Sil"));
  cxGrid2->setPopupMenu(PopupMenu1);
  // Every command's server errors end in the one error path.
  connect(Deitir1, &QAction::triggered, this, korvena::guardedSlot(this, &TSepet::Deitir1Click));
  connect(SatrSil1, &QAction::triggered, this, korvena::guardedSlot(this, &TSepet::SatrSil1Click));
  connect(HepsiniSil1, &QAction::triggered, this, korvena::guardedSlot(this, &TSepet::HepsiniSil1Click));
  // A double click goes the same way as "Satır Değiştir": on the SEC column it toggles the
  // selection instead of opening the line.
  connect(cxGrid2, &korvena::Grid::rowDoubleClicked, this, korvena::guardedSlot(this, &TSepet::Deitir1Click));
  // A toggle reported for a negative row is ignored.
  connect(cxGrid2, &korvena::Grid::checkToggled, this, [this](int row, const QString&) {
    if (row >= 0) secimDegistir(row);
  });
  connect(cxGrid2, &korvena::Grid::resized, this, &TSepet::cxGrid2Resize);

  // The selection strip under the grid.
  auto* panelsec = new QHBoxLayout;
  Button4 = new QPushButton(QStringLiteral("Hepsini Seç"), page);
  Button5 = new QPushButton(QStringLiteral("Seçimleri Kaldır"), page);
  panelsec->addWidget(Button4);
  panelsec->addWidget(Button5);
  panelsec->addStretch();
  layout->addLayout(panelsec);
  connect(Button4, &QPushButton::clicked, this, korvena::guardedSlot(this, &TSepet::Button4Click));
  connect(Button5, &QPushButton::clicked, this, korvena::guardedSlot(this, &TSepet::Button5Click));

  // The order panel.
  auto* alt = new QHBoxLayout;
  alt->setSpacing(6);
  teslimbox = new RadioGroup(QStringLiteral("Teslim Durumu"), page);
  boxkargo = new RadioGroup(QStringLiteral("Kargo Türleri"), page);
  // Choosing a cargo type loads that type's companies and clears the previous warning.
  connect(boxkargo, &RadioGroup::itemClicked, this, [this] { boxkargoClick(); });

  auto* kargoGrubu = new QGroupBox(QStringLiteral("Kargo"), page);
  auto* kargoDuzen = new QVBoxLayout(kargoGrubu);
  kargocombo = new QComboBox(kargoGrubu);
  kargocombo->setEditable(false);
  kargocombo->setMinimumWidth(140);
  uyarikargo = new QLabel(kargoGrubu);
  uyarikargo->setWordWrap(true);  // a long warning takes lines, not the window's width
  kargoDuzen->addWidget(kargocombo);
  kargoDuzen->addWidget(uyarikargo);
  kargoDuzen->addStretch();
  // Picking a company shows that company's warning from the kargo table.
  connect(kargocombo, &QComboBox::currentIndexChanged, this, &TSepet::kargocomboChange);

  auto* mesajGrubu = new QGroupBox(QStringLiteral("Mesaj"), page);
  auto* mesajDuzen = new QHBoxLayout(mesajGrubu);
  aciklamagir = new QPlainTextEdit(mesajGrubu);
  aciklamagir->setMinimumWidth(70);  // it grows into the room there is
  // Its height follows the totals beside it, never the other way round.
  aciklamagir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  aciklamagir->setMinimumHeight(3 * aciklamagir->fontMetrics().lineSpacing() + 10);
  // No more than the server takes, with the count in sight.
  auto* notSayaci = new QLabel(mesajGrubu);
  notSayaci->setObjectName(QStringLiteral("aciklamasayaci"));
  // The note is capped at kMaxOrderNoteLength, and the counter label shows the count.
  korvena::limitPlainText(aciklamagir, korvena::kMaxOrderNoteLength, notSayaci);
  auto* notSutunu = new QVBoxLayout;
  notSutunu->addWidget(aciklamagir, 1);
  notSutunu->addWidget(notSayaci, 0, Qt::AlignRight);
  mesajDuzen->addLayout(notSutunu, 1);
  auto* toplamlar = new QGridLayout;
  toplamlar->setVerticalSpacing(0);
  // The five amount labels are placed in the totals grid. Note that the "ara" label is kept as
  // nettutarl.
  const TutarEtiketleri tutar = tutarEtiketleriKur(*toplamlar, page);
  aratoplaml = tutar.toplam;
  indiriml = tutar.indirim;
  nettutarl = tutar.ara;
  vergil = tutar.vergi;
  geneltoplaml = tutar.genel;
  mesajDuzen->addLayout(toplamlar);

  auto* tuslar = new QVBoxLayout;
  Button1 = new QPushButton(QStringLiteral("Gönder"), page);
  // Gönder is the default button, but THizliSiparis and TONAYSIP are separate windows with their
  // own key handling.
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), page);
  Button6 = new QPushButton(QStringLiteral("Hızlı Sipariş"), page);
  Button6->setObjectName(QStringLiteral("hizliSiparisTusu"));
  tuslar->addWidget(Button1);
  tuslar->addWidget(Button2);
  tuslar->addWidget(Button6);
  tuslar->addStretch();
  connect(Button1, &QPushButton::clicked, this, korvena::guardedSlot(this, &TSepet::Button1Click));
  connect(Button2, &QPushButton::clicked, this, korvena::guardedSlot(this, &TSepet::Button2Click));
  connect(Button6, &QPushButton::clicked, this, korvena::guardedSlot(this, &TSepet::HizliSiparisAc));

  alt->addWidget(teslimbox);
  alt->addWidget(boxkargo);
  alt->addWidget(kargoGrubu);
  alt->addWidget(mesajGrubu, 1);
  alt->addLayout(tuslar);
  // The order panel keeps its natural height; the grid takes the rest.
  auto* siparisPaneli = new QWidget(page);
  siparisPaneli->setLayout(alt);
  alt->setContentsMargins(0, 0, 0, 0);
  alt->setSpacing(4);
  siparisPaneli->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  layout->addWidget(siparisPaneli);
}

void TSepet::musteriTipiUygula(int tipi) {
  // Columns are rebuilt for the new customer type and then refitted.
  cxGrid2->setColumns(sepetKolonlari(tipi));
  cxGrid2Resize();
}

void TSepet::cxGrid2Resize() {
  // While a call runs, the page and so the grid are disabled and no refit is done. cagir calls
  // bitir before the completion, so the refit in gosterilecekSepet finds the grid enabled.
  if (!cxGrid2->isEnabled()) return;
  const QScreen* screen = cxGrid2->screen() ? cxGrid2->screen() : QGuiApplication::primaryScreen();
  // Screens wider than 1152 px get the weight layout; narrower ones fit the columns to their
  // content.
  if (screen && screen->geometry().width() > 1152)
    cxGrid2->applyWeights();
  else
    cxGrid2->bestFit();
}

// ---- fetch and totals

// ---- calls on a worker

bool TSepet::mesgul() const { return mesgul_ > 0; }

void TSepet::basla() {
  // mesgul_ counts the calls running. Only the first one disables the page and shows the
  // indicator. Two calls leave mesgul_ at 2, and the page stays disabled until both have ended.
  if (mesgul_++ > 0) return;
  tab_->page()->setEnabled(false);
  if (korvena::BusyIndicator* i = tab_->busyIndicator()) i->show();
}

void TSepet::bitir() {
  // A surplus bitir at zero does nothing. Only the call that brings the count to 0 re-enables the
  // page, hides the indicator and emits islemBitti.
  if (mesgul_ == 0 || --mesgul_ > 0) return;
  tab_->page()->setEnabled(true);
  if (korvena::BusyIndicator* i = tab_->busyIndicator()) i->hide();
  emit islemBitti();
}

template <class Work, class Done>
void TSepet::cagir(Work work, Done done) {
  basla();
  // work runs on the session's connection through korvena::call; the completion owns `done` by
  // move.
  korvena::call(this, session_.baglanti(), std::move(work), [this, done = std::move(done)](auto r) mutable {
    // Enabled again first: `done` may show a message or start the next call.
    bitir();
    done(std::move(r));
  });
}

void TSepet::hataGoster(const korvena::CallError& hata) {
  // The server not reached: the connection message; a refusal of the server
  // goes to the application's error report, as every call error does.
  if (korvena::isConnectionError(hata.error()))
    hata.showMessage();
  else
    hata.showError();
}

namespace {

// The basket on a worker; its display formats are set on the user interface
// thread (gosterilecekSepet).
korvena::Table sepetVer(korvena::TServerMethods1Client& s, int carino) { return s.SepetVer2(carino); }

}  // namespace

// mesajli false suppresses only a connection error's message; a server refusal is always shown.
void TSepet::SepetGetir(bool mesajli) {
  const int carino = session_.carino();
  cagir([carino](korvena::TServerMethods1Client& s) { return sepetVer(s, carino); },
        [this, mesajli](korvena::CallResult<korvena::Table> r) {
          if (r.ok()) return gosterilecekSepet(std::move(*r));
          // Without the message only where the caller shows one of its own.
          if (mesajli || !korvena::isConnectionError(r.error())) hataGoster(r);
        });
}

void TSepet::gosterilecekSepet(korvena::Table t) {
  sepet = std::move(t);
  // Display formats are set here on the user interface thread, after the worker has returned the
  // raw table.
  OndalikBicimAyarla(sepet);
  // The tab's caption carries the line count.
  tab_->setCountCaption(sepet.rowCount());
  SepetHesapla();
  cxGrid2Resize();  // widths by content follow the rows
}

void TSepet::SepetHesapla() {
  // korvena::SepetHesapla works on the table with the user's decimal separators while grid updates
  // are held. Its totals then fill the five amount labels.
  cxGrid2->beginUpdate();
  const SepetToplamlari s = korvena::SepetHesapla(sepet, userSeparators());
  cxGrid2->endUpdate();
  tutarlariYaz({aratoplaml, indiriml, nettutarl, vergil, geneltoplaml}, s);
}

void TSepet::ssepetShow() {
  // The basket and the choices in one call: one opening, one message at most.
  struct Acilis {
    // The three tables travel together, so one worker call opens the tab.
    korvena::Table sepet, teslim, turler;
  };
  const int carino = session_.carino();
  cagir(
      [carino](korvena::TServerMethods1Client& s) {
        Acilis a;
        a.sepet = sepetVer(s, carino);
        a.teslim = s.TeslimVer();
        a.turler = s.KargoVer();
        return a;
      },
      [this](korvena::CallResult<Acilis> r) {
        // Any failure shows one message and leaves both the basket and the choices as they were.
        if (!r.ok()) return hataGoster(r);
        gosterilecekSepet(std::move(r->sepet));
        secenekleriYaz(r->teslim, r->turler);
      });
}

// ---- hand-off from the stock lists

void TSepet::ensureLoaded() {
  // Once the table is active, the hand-off uses it as it stands and makes no call.
  if (sepet.active()) return;
  // The hand-off asks at once whether the stock has a line: the window waits
  // for this one load on a worker (disabled, with its indicator) while the
  // user interface runs on.
  const int carino = session_.carino();
  // The wait is tied to the shell's dialog parent, or to the tab's page when there is none.
  QWidget* pencere = shell_.dialogParent();
  if (!pencere) pencere = tab_->page();
  korvena::CallResult<korvena::Table> r = korvena::WindowCalls::of(pencere).wait(
      session_.baglanti(), [carino](korvena::TServerMethods1Client& s) { return sepetVer(s, carino); });
  // On a failed load the error is shown and the basket stays unloaded.
  if (korvena::showCallError(r)) return;
  if (sepet.active()) return;  // a load of the tab arrived meanwhile
  gosterilecekSepet(std::move(*r));
}

// A linear search on STOKNO; an empty basket gives false.
bool TSepet::hasLine(int stokno) {
  for (int row = 0; row < sepet.rowCount(); ++row)
    if (cellInt(sepet, row, "STOKNO") == stokno) return true;
  return false;
}

// Only the first line with that stock number is opened; nothing happens when there is none.
void TSepet::openLineForChange(int stokno) {
  for (int row = 0; row < sepet.rowCount(); ++row) {
    if (cellInt(sepet, row, "STOKNO") != stokno) continue;
    sepet.moveTo(row);
    const int sirano = cellInt(sepet, row, "SIRANO");
    SatirDegistir(sirano);
    return;
  }
}

// Copies the stock row's number, barcode, name, tax rate, price, four discounts and campaign flag
// into one new line with the chosen quantity. The session info is copied on the user interface
// thread and moved into the worker.
void TSepet::addFromList(korvena::catalogue::SourceList, const korvena::Table& list, int row, double quantity) {
  YeniSatir s;
  s.stokno = cellInt(list, row, "STOK_STOKNO");
  s.barkod = cellText(list, row, "BARKOD").toStdString();
  s.adi = cellText(list, row, "ADI").toStdString();
  s.miktar = quantity;
  s.kdv = cellInt(list, row, "KDV");
  s.fiyat = cellNumber(list, row, "FIYAT");
  const char* ind[] = {"IND1", "IND2", "IND3", "IND4"};
  for (int i = 0; i < 4; ++i) s.ind[i] = cellNumber(list, row, ind[i]);
  s.kampanya = cellInt(list, row, "K");
  baglantiu::TSonucBilgisi b;
  b.Kopyala(session_.bilgi());
  cagir(
      [s, b = std::move(b)](korvena::TServerMethods1Client& c) -> std::optional<korvena::Table> {
        if (!satirEkle(c, b, s)) return std::nullopt;  // refused: no message, no fetch
        return sepetVer(c, b.CARINO());
      },
      [this](korvena::CallResult<std::optional<korvena::Table>> r) {
        if (!r.ok()) return hataGoster(r);
        // The basket is shown only when the line was accepted and refetched.
        if (*r) gosterilecekSepet(std::move(**r));
      });
}

// ---- line commands

void TSepet::Deitir1Click() {
  // currentTableRow gives the table row under the grid's current row; anything outside the table
  // is ignored.
  const int row = cxGrid2->currentTableRow();
  if (row < 0 || row >= sepet.rowCount()) return;
  sepet.moveTo(row);
  if (cxGrid2->currentField().compare(QStringLiteral("SEC"), Qt::CaseInsensitive) == 0)
    secimDegistir(row);
  else
    SatirDegistir(cellInt(sepet, row, "SIRANO"));
}

// The line is found by SIRANO rather than by row, since a fetch can reorder or replace the rows.
void TSepet::SatirDegistir(int sirano) {
  int row = -1;
  for (int r = 0; r < sepet.rowCount() && row < 0; ++r)
    if (cellInt(sepet, r, "SIRANO") == sirano) row = r;
  if (row < 0) return;
  // The line's values are read now: the fetch below replaces the table.
  SatirDegisikligi d;
  d.sirano = sirano;
  d.stokno = cellInt(sepet, row, "STOKNO");
  d.barkod = cellText(sepet, row, "BARKOD").toStdString();
  d.stokadi = cellText(sepet, row, "STOKADI").toStdString();
  const int kdv = cellInt(sepet, row, "KDV");
  d.kdv = kdv;
  const char* oranlar[] = {"INDIRIMORANI1", "INDIRIMORANI2", "INDIRIMORANI3", "INDIRIMORANI4"};
  for (int i = 0; i < 4; ++i) d.oranlar[i] = cellNumber(sepet, row, oranlar[i]);

  {
    // Without a detail window function set, the change stops here and no call is made.
    if (!detayPenceresi_) return;
    SatirDetayi satir;
    satir.stokno = cellInt(sepet, row, "STOKNO");
    satir.barkod = QString::fromStdString(d.barkod);
    satir.stokadi = QString::fromStdString(d.stokadi);
    satir.marka = cellText(sepet, row, "MARKA");
    satir.finishkod = cellText(sepet, row, "FINISHKOD");
    satir.model = cellText(sepet, row, "MODEL");
    satir.birimfiyat = cellNumber(sepet, row, "BIRIMFIYAT");
    satir.net = cellNumber(sepet, row, "NETBIRIMFIYAT");
    // The net price with tax: net 100 at KDV 20 gives 100 * 1.2 = 120, rounded by Yuvarla with the
    // user's separators.
    satir.kdvdahil = korvena::Yuvarla(satir.net * (kdv / 100.0 + 1), userSeparators());
    satir.miktar = cellInt(sepet, row, "MIKTAR");
    const std::optional<SatirDetayCevabi> cevap = detayPenceresi_(shell_.dialogParent(), session_.baglanti(), satir);
    // A cancelled detail window ends the change with no call.
    if (!cevap) return;

    // Only quantity and unit price come from the window; every other value sent is the row's as
    // read above.
    d.miktar = cevap->miktar;
    d.birimfiyat = cevap->birimfiyat;
  }
  struct Sonuc {
    DegisiklikSonucu degisiklik = DegisiklikSonucu::Red;
    korvena::Table sepet;
  };
  baglantiu::TSonucBilgisi b;
  b.Kopyala(session_.bilgi());
  cagir(
      [d, b = std::move(b)](korvena::TServerMethods1Client& c) {
        Sonuc sonuc;
        sonuc.degisiklik = satirDegistir(c, b, d);
        // Fetched in every case: a refused change shows the line unchanged.
        sonuc.sepet = sepetVer(c, b.CARINO());
        return sonuc;
      },
      [this](korvena::CallResult<Sonuc> r) {
        if (!r.ok()) {
          hataGoster(r);
          // A refusal still shows the server's basket (without a second message).
          if (!korvena::isConnectionError(r.error())) SepetGetir(false);
          return;
        }
        gosterilecekSepet(std::move(r->sepet));
        // The server put back a line that another session had deleted; the user is told after the
        // basket is shown.
        if (r->degisiklik == DegisiklikSonucu::YenidenEklendi) MesajGoster(kSatirYenidenEklendi, mtBilgi, {mbOK}, mbOK);
      });
}

// Writes the selection marks (line number, mark) in one call; the lines
// whose mark the server holds now.
void TSepet::secimleriYaz(std::vector<std::pair<int, int>> isaretler) {
  cagir(
      [isaretler](korvena::TServerMethods1Client& c) {
        std::vector<int> yazilan;
        // The first failure stops the run, and `yazilan` holds the lines written before it. A
        // connection error is rethrown, so it reaches the completion as a call error.
        try {
          for (const auto& [sirano, secim] : isaretler) {
            c.SepetSecimGuncelle(sirano, secim);
            yazilan.push_back(sirano);
          }
        } catch (const korvena::ServerError& e) {
          // Silent by the basket's rule: an error of the selection call
          // itself is ignored; the fetch below shows what the server holds.
          if (e.type == korvena::ServerError::Type::Connection) throw;
        }
        // True only when every mark of the run was written.
        return yazilan.size() == isaretler.size();
      },
      [this, isaretler](korvena::CallResult<bool> r) {
        // Every mark was written: the local marks already match, and nothing more is needed.
        if (r.ok() && *r) return;
        if (!r.ok()) hataGoster(r);  // one message for the whole run
        // The screen must not show a selection the server does not hold.
        for (const auto& [sirano, secim] : isaretler) {
          for (int row = 0; row < sepet.rowCount(); ++row)
            if (cellInt(sepet, row, "SIRANO") == sirano) sepet.setValue(row, "SEC", korvena::Value(std::int64_t{1 - secim}));
        }
        SepetHesapla();
        SepetGetir(false);
      });
}

void TSepet::secimDegistir(int row) {
  // The mark flips locally and the totals follow at once; the server write comes after.
  const int yeni = cellInt(sepet, row, "SEC") == 0 ? 1 : 0;
  sepet.setValue(row, "SEC", korvena::Value(std::int64_t{yeni}));
  SepetHesapla();
  secimleriYaz({{cellInt(sepet, row, "SIRANO"), yeni}});
}

void TSepet::hepsiniSec(int secim) {
  std::vector<std::pair<int, int>> isaretler;
  for (int row = 0; row < sepet.rowCount(); ++row) {
    // Rows already at the wanted mark are skipped, so only changes are sent. With 5 rows of which
    // 2 are selected, hepsiniSec(1) sends 3 marks.
    if (cellInt(sepet, row, "SEC") == secim) continue;
    sepet.setValue(row, "SEC", korvena::Value(std::int64_t{secim}));
    isaretler.emplace_back(cellInt(sepet, row, "SIRANO"), secim);
  }
  SepetHesapla();
  if (!isaretler.empty()) secimleriYaz(std::move(isaretler));
  // Focus goes back to the shell's search, whether or not anything changed.
  shell_.focusSearch();
}

void TSepet::Button4Click() { hepsiniSec(1); }
void TSepet::Button5Click() { hepsiniSec(0); }

void TSepet::SatrSil1Click() {
  const int row = cxGrid2->currentTableRow();
  if (row < 0 || row >= sepet.rowCount()) return;
  sepet.moveTo(row);
  const int sirano = cellInt(sepet, row, "SIRANO");
  // The line's description "BARKOD-STOKADI" goes with the delete call.
  const std::string aciklama = (cellText(sepet, row, "BARKOD") + QLatin1Char('-') + cellText(sepet, row, "STOKADI")).toStdString();
  // The question defaults to No; any answer but Yes ends here.
  if (MesajGoster(QStringLiteral("Satırı silmek istiyor musunuz "), mtSoru, {mbYes, mbNo}, mbNo) != mrYes) return;
  baglantiu::TSonucBilgisi b;
  b.Kopyala(session_.bilgi());
  cagir(
      [sirano, aciklama, b = std::move(b)](korvena::TServerMethods1Client& c) {
        c.SepetSatirSil(b, sirano, aciklama);
        return sepetVer(c, b.CARINO());
      },
      [this](korvena::CallResult<korvena::Table> r) {
        if (!r.ok()) return hataGoster(r);
        gosterilecekSepet(std::move(*r));
        MesajGoster(QStringLiteral("Satır silindi !"), mtBilgi, {mbOK}, mbOK);
      });
}

void TSepet::HepsiniSil1Click() {
  // No question and no call when KayitVarMi(sepet) is false.
  if (!korvena::KayitVarMi(sepet)) return;
  if (MesajGoster(QStringLiteral("Tüm Sepeti Silmek İstiyor musunuz "), mtSoru, {mbYes, mbNo}, mbNo) != mrYes)
    return;
  baglantiu::TSonucBilgisi b;
  b.Kopyala(session_.bilgi());
  cagir(
      [b = std::move(b)](korvena::TServerMethods1Client& c) {
        c.SepetHepsiniSil(b);
        return sepetVer(c, b.CARINO());
      },
      [this](korvena::CallResult<korvena::Table> r) {
        if (!r.ok()) return hataGoster(r);
        // The message comes before the grid takes the emptied basket.
        MesajGoster(QStringLiteral("Sepet Silindi !"), mtBilgi, {mbOK}, mbOK);
        gosterilecekSepet(std::move(*r));
      });
}

void TSepet::Button2Click() { korvena::exportGridToExcel(*cxGrid2, shell_.dialogParent(), QStringLiteral("Sepet")); }

void TSepet::HizliSiparisAc() {
  // The window lives on the stack for the modal run; the signal lets listeners reach it before
  // exec.
  THizliSiparis pencere(session_, shell_.dialogParent());
  emit hizliSiparisAcilacak(&pencere);
  pencere.exec();
  // Only when the window added lines does the tab come forward and fetch the basket.
  if (pencere.eklenenSatir() > 0) {
    shell_.showTab(korvena::TabId::Sepet);
    SepetGetir();
  }
}

// ---- delivery, cargo and sending

void TSepet::TeslimKargoGetir() {
  cagir(
      [](korvena::TServerMethods1Client& s) { return std::make_pair(s.TeslimVer(), s.KargoVer()); },
      [this](korvena::CallResult<std::pair<korvena::Table, korvena::Table>> r) {
        if (!r.ok()) return hataGoster(r);
        secenekleriYaz(r->first, r->second);
      });
}

void TSepet::secenekleriYaz(const korvena::Table& teslim, const korvena::Table& turler) {
  teslimbox->clear();
  // Column 1 holds the text and column 0 the id.
  for (int row = 0; row < teslim.rowCount(); ++row)
    teslimbox->addItem(QString::fromStdString(korvena::toText(teslim.value(row, 1))),
                    static_cast<int>(korvena::toInt(teslim.value(row, 0))));
  // The second delivery option is preselected when there are two or more; otherwise the only one,
  // or -1 when the table is empty.
  teslimbox->setItemIndex(teslimbox->count() > 1 ? 1 : teslimbox->count() - 1);
  boxkargo->clear();
  for (int row = 0; row < turler.rowCount(); ++row) {
    const QString text = QString::fromStdString(korvena::toText(turler.value(row, 1)));
    // Cargo types with a blank name are not offered.
    if (text.trimmed().isEmpty()) continue;
    boxkargo->addItem(text, static_cast<int>(korvena::toInt(turler.value(row, 0))));
  }
}

void TSepet::boxkargoClick() {
  uyarikargo->clear();
  // Companies are loaded only when a cargo type is chosen.
  if (boxkargo->itemIndex() >= 0) KargolarGetir(boxkargo->selectedId());
}

void TSepet::KargolarGetir(int kargoTuru) {
  cagir([kargoTuru](korvena::TServerMethods1Client& s) { return s.KargolarVer(kargoTuru); },
        [this](korvena::CallResult<korvena::Table> r) {
          if (!r.ok()) return hataGoster(r);
          kargolariYaz(std::move(*r));
        });
}

void TSepet::kargolariYaz(korvena::Table t) {
  kargo = std::move(t);
  kargocombo->clear();
  // A blank first item makes index 0 mean no company; Button1Click refuses index 0 and below.
  kargocombo->addItem(QStringLiteral(" "));
  for (int row = 0; row < kargo.rowCount(); ++row) {
    const QString ad = cellText(kargo, row, "ADI");
    // Blank names are skipped, so combo indexes do not follow kargo rows. Matching, here and when
    // sending, is by name.
    if (!ad.trimmed().isEmpty()) kargocombo->addItem(ad);
  }
}

void TSepet::kargocomboChange() {
  uyarikargo->clear();
  // Without the table or its ADI and UYARI columns, no warning is shown.
  if (!kargo.active() || kargo.columnIndex("ADI") < 0 || kargo.columnIndex("UYARI") < 0) return;
  const QString secilen = kargocombo->currentText();
  for (int row = 0; row < kargo.rowCount(); ++row) {
    if (cellText(kargo, row, "ADI") == secilen) {
      uyarikargo->setText(cellText(kargo, row, "UYARI"));
      return;
    }
  }
}

void TSepet::Button1Click() {
  // gonderiliyor_ stops a second send while a confirmation or a send is running.
  if (gonderiliyor_) return;
  // At least one line must exist and be selected.
  if (!korvena::KayitVarMi(sepet) || !korvena::SeciliVarMi(sepet)) return uyar(QStringLiteral("Gönderilecek Parça Yok "));
  if (teslimbox->itemIndex() < 0) return uyar(QStringLiteral("Lütfen Teslim Durumu Seçiniz !"));
  if (boxkargo->itemIndex() < 0) return uyar(QStringLiteral("Lütfen Kargo Türünü Seçiniz !"));
  if (kargocombo->currentIndex() <= 0) {
    uyar(QStringLiteral("Lütfen Kargo  Seçiniz !"));
    kargocombo->setFocus();
    return;
  }

  // The company id is the SIRANO of the first kargo row with the chosen name; it stays 0 when none
  // matches.
  int firma = 0;
  for (int row = 0; row < kargo.rowCount(); ++row) {
    if (cellText(kargo, row, "ADI") == kargocombo->currentText()) {
      firma = cellInt(kargo, row, "SIRANO");
      break;
    }
  }

  gonderiliyor_ = true;
  // The button stays disabled from here until the confirmation is refused or the send completes.
  Button1->setEnabled(false);
  {
    TONAYSIP onay(shell_.dialogParent());
    onay.setOzet(siparisOzeti(QString::fromStdString(session_.bilgi().ADI()),
                              QString::fromStdString(session_.bilgi().CariAdi()), teslimbox->selectedText(),
                              geneltoplaml->text(), aciklamagir->toPlainText()));
    emit onayAcilacak(&onay);
    // A refusal, or closing the confirmation, restores the button and sends nothing.
    if (onay.exec() != QDialog::Accepted) {
      gonderiliyor_ = false;
      Button1->setEnabled(true);
      return;
    }
  }
  // One key per confirmation: every repeat of this send carries it.
  SiparisGonder(yeniSiparisAnahtari(), firma);
}

void TSepet::SiparisGonder(const std::string& anahtar, int kargoFirmasi) {
  SiparisBilgisi siparis;
  siparis.teslim = teslimbox->selectedId();
  siparis.kargoTuru = boxkargo->selectedId();
  siparis.kargoFirmasi = kargoFirmasi;
  siparis.aciklama = aciklamagir->toPlainText().toStdString();
  // The flags are set here as well, so they hold for every caller of SiparisGonder.
  gonderiliyor_ = true;
  Button1->setEnabled(false);
  // korvena::run is not cagir, so the busy count is raised here and lowered by the completion's
  // bitir.
  basla();
  struct Sonuc {
    bool gonderildi = false;
    QStringList farklar;                 // the basket changed elsewhere
    std::optional<korvena::Table> guncel;  // the server's basket after a refusal
  };
  baglantiu::TSonucBilgisi b;
  b.Kopyala(session_.bilgi());
  // The worker uses its own clone of the session connection, shared by both of its calls.
  std::shared_ptr<const korvena::Connection> ana(session_.baglanti().clone());
  korvena::run(
      this,
      [ana, siparis, anahtar, gosterilen = sepet, b = std::move(b)](std::stop_token stop) {
        Sonuc sonuc;
        {
          // The basket as the server holds it now: what was confirmed is what is sent.
          korvena::ServerCall call(*ana, korvena::Opening::Retries, stop);
          korvena::Table simdi = sepetVer(call.server(), b.CARINO());
          sonuc.farklar = sepetFarklari(gosterilen, simdi);
          // Any difference stops the send before saving; the fresh basket and the differences go
          // back to be shown.
          if (!sonuc.farklar.isEmpty()) {
            sonuc.guncel = std::move(simdi);
            return sonuc;
          }
        }
        // The key made at confirmation goes with the save, and the stop token can end it.
        sonuc.gonderildi = siparisKaydet(*ana, b, siparis, anahtar, stop);
        if (!sonuc.gonderildi) {
          // Refused: when the basket changed meanwhile, that is what the user is told.
          korvena::ServerCall call(*ana, korvena::Opening::Retries, stop);
          sonuc.guncel = sepetVer(call.server(), b.CARINO());
          sonuc.farklar = sepetFarklari(gosterilen, *sonuc.guncel);
        }
        return sonuc;
      },
      [this](korvena::CallResult<Sonuc> r) {
        // The button and the page are enabled again before any message, as cagir does.
        gonderiliyor_ = false;
        Button1->setEnabled(true);
        bitir();
        if (!r.ok()) {
          // The connection message, then the send's own.
          hataGoster(r);
          // For a connection error, the connection message is followed by the send-failed one; any
          // other error shows only its report.
          if (korvena::isConnectionError(r.error()))
            MesajGoster(QStringLiteral("Sipariş Göndermede Hata"), mtHata, {mbOK}, mbOK);
          return;
        }
        if (r->gonderildi) {
          MesajGoster(QStringLiteral("Siparişiniz Gönderildi !"), mtBilgi, {mbOK}, mbOK);
          // The note is cleared only after a successful send, and the basket is then fetched
          // again.
          aciklamagir->clear();
          SepetGetir();
          return;
        }
        // After a refusal the server's basket is shown. The differences explain the refusal; when
        // there are none, a generic error is shown.
        if (r->guncel) gosterilecekSepet(std::move(*r->guncel));
        if (!r->farklar.isEmpty())
          MesajGoster(farkMesaji(r->farklar), mtUyari, {mbOK}, mbOK);
        else
          MesajGoster(QStringLiteral("Sipariş Göndermede Hata"), mtHata, {mbOK}, mbOK);
      });
}

}  // namespace korvena::basket
