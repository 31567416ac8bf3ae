/*
 * Builds and drives the three catalogue lists of the main window: the stock search, the new-stock
 * list and the campaign-stock list, each a Grid over its own Table and filled by a background
 * TabLoad. Enter in the search box, or the search button, copies the query and sign-in record into
 * members and starts the search load. The other two loads start when their tab is shown. The new
 * and campaign toggles filter only the search results. A double-click or the context menu passes a
 * row to satirAktar. It either reopens the basket line for that stock or opens the detail dialog,
 * and on accept hands the row and quantity to the basket.
 */
#include "client/catalogue/stoklisteleri.h"

#include <stdexcept>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include "client/app/async/tabload.h"
#include "client/app/busyindicator.h"
#include "client/app/mainwindow.h"
#include "client/catalogue/stokayarintiU.h"
#include "client/catalogue/stokkolonlari.h"
#include "client/controls/grid.h"
#include "client/controls/parcalitus.h"
#include "client/server/proxim.h"
#include "client/server/utils_ui.h"

using korvena::Grid;
using korvena::Table;
using korvena::TabLoad;
using korvena::TabLoadPlan;

namespace katalog {
namespace {

const QColor kKapali(192, 192, 192);  // silver: filter off
const QColor kAcik(255, 0, 0);        // red: filter on

// Reads a numeric field of a row; a table without that column yields 0.0 instead of failing, so
// callers can ask for optional columns such as "K" or "KDV".
double sayi(const Table& t, int row, const char* alan) {
  const int c = t.columnIndex(alan);
  return c < 0 ? 0.0 : korvena::toDouble(t.value(row, c));
}

// Text counterpart of sayi: an absent column gives an empty string.
QString metin(const Table& t, int row, const char* alan) {
  const int c = t.columnIndex(alan);
  return c < 0 ? QString() : QString::fromStdString(korvena::toText(t.value(row, c)));
}

// The page must already have a layout, since the grid is appended to it; rows and header are 40
// pixels until a relayout changes them.
Grid* gridKur(QWidget* page, const QString& name) {
  auto* g = new Grid(page);
  g->setObjectName(name);
  g->setRowHeight(40);
  g->setHeaderHeight(40);
  page->layout()->addWidget(g);
  return g;
}

}  // namespace

TStokListeleri::TStokListeleri(TForm1* form) : QObject(form), form_(form) {
  setObjectName(QStringLiteral("stoklisteleri"));
  // The customer type is read once here; later changes arrive through musteriTipiUygula.
  musteriTipi_ = form_->sbilgi.MusteriTipi();

  stokGrid = gridKur(form_->sstoklistesi, QStringLiteral("cxGrid1"));
  stokGrid->setColumns(stokListesiKolonlari(musteriTipi_));
  stokGrid->setTable(&stok);
  // The footer counts rows through a column every row fills, FINISHKOD here and BARKOD for the
  // campaign list.
  stokGrid->setFooter({{QStringLiteral("FINISHKOD"), korvena::Summary::Count}});
  yeniGrid = gridKur(form_->syeniler, QStringLiteral("cxGrid6"));
  yeniGrid->setColumns(yeniStoklarKolonlari(musteriTipi_));
  yeniGrid->setTable(&YENILER);
  yeniGrid->setFooter({{QStringLiteral("FINISHKOD"), korvena::Summary::Count}});
  kampanyaliGrid = gridKur(form_->skampanyali, QStringLiteral("cxkampanyali"));
  kampanyaliGrid->setColumns(kampanyaliKolonlari());
  kampanyaliGrid->setTable(&kampstok);
  kampanyaliGrid->setFooter({{QStringLiteral("BARKOD"), korvena::Summary::Count}});

  // Context menu of the search grid; the all-orders and balances windows are
  // not part of this program yet, so their items are not offered.
  popstok = new QMenu(stokGrid);
  popstok->setObjectName(QStringLiteral("popstok"));
  S2 = popstok->addAction(QStringLiteral("Sepete Ekle"));
  // The menu acts on the grid's current row, while double-clicks pass the clicked row; both end in
  // the same hand-off.
  connect(S2, &QAction::triggered, this, [this] { satirAktar(SourceList::Search, stokGrid->currentTableRow()); });
  stokGrid->setPopupMenu(popstok);

  connect(stokGrid, &Grid::rowDoubleClicked, this, [this](int row) { satirAktar(SourceList::Search, row); });
  connect(yeniGrid, &Grid::rowDoubleClicked, this, [this](int row) { satirAktar(SourceList::NewStock, row); });
  connect(kampanyaliGrid, &Grid::rowDoubleClicked, this,
          [this](int row) { satirAktar(SourceList::CampaignStock, row); });
  // Each resize re-applies the wide/narrow column layout of that grid.
  connect(stokGrid, &Grid::resized, this, &TStokListeleri::stokGridDuzenle);
  connect(yeniGrid, &Grid::resized, this, &TStokListeleri::yeniGridDuzenle);
  connect(kampanyaliGrid, &Grid::resized, this, &TStokListeleri::kampanyaliGridDuzenle);

  // Search strip.
  form_->araedit->installEventFilter(this);
  // Pasted text gets the same letters as typed text.
  connect(form_->araedit, &QLineEdit::textEdited, this, [this] {
    QLineEdit* e = form_->araedit;
    const QString mapped = harfDonustur(e->text());
    if (mapped == e->text()) return;
    const int cursor = e->cursorPosition();
    e->setText(mapped);
    // Clamps the old cursor to the new length, e.g. a cursor at 5 in text that maps to 3
    // characters lands at 3.
    e->setCursorPosition(std::min<int>(cursor, mapped.size()));
  });
  connect(form_->ParcaliTus1, &korvena::TParcaliTus::clicked, this, &TStokListeleri::SpeedButton2Click);
  connect(form_->temizletus, &QToolButton::clicked, this, &TStokListeleri::SpeedButton1Click);
  connect(form_->yenitus, &korvena::TParcaliTus::clicked, this, &TStokListeleri::yenitusClick);
  connect(form_->kamptus, &korvena::TParcaliTus::clicked, this, &TStokListeleri::kamptusClick);
  tusRengi(form_->yenitus, false);
  tusRengi(form_->kamptus, false);

  connect(form_, &TForm1::musteriTipiUygulandi, this, &TStokListeleri::musteriTipiUygula);
  connect(form_, &TForm1::stokListesiBosaltilmali, this, [this] {
    // Only an active table is cleared; an inactive one has no rows to drop.
    if (stok.active()) stok.clearRows();
  });

  // Loads.
  TabLoadPlan s;
  s.grid = stokGrid;
  s.table = &stok;
  s.indicator = form_->gifstokara;
  // The search box is disabled while the search runs, which is what the isEnabled guards of the
  // handlers rely on.
  s.disable = form_->araedit;
  s.connection = &form_->bagc;
  s.loader = [this](korvena::TServerMethods1Client& server, Table& into) {
    into = server.StokAraGetir(aramaMetni_, aramaBilgi_);
  };
  s.decimalFormats = true;
  s.catchCallErrors = true;
  s.captionTitle = QStringLiteral("Stok Listesi");
  s.writeCaption = [this](const QString& c) { form_->setTabCaption(TabId::StokListesi, c); };
  // Column filters of the previous result are dropped before new rows arrive.
  s.onStart = [this] { stokGrid->clearFilters(); };
  // On failure the partial result and its row-count caption are reset. Success or not, the box is
  // re-selected so the next query can be typed over the old one.
  s.onFinish = [this](bool hata, Table&) {
    if (hata) {
      stok.clearRows();
      form_->setTabCaption(TabId::StokListesi, QStringLiteral("Stok Listesi"));
    }
    form_->araedit->selectAll();
    form_->araedit->setFocus();
    stokGridDuzenle();
  };
  arama_ = new TabLoad(std::move(s), this);

  TabLoadPlan y;
  y.grid = yeniGrid;
  y.table = &YENILER;
  y.indicator = form_->gifyeniler;
  y.connection = &form_->bagc;
  y.decimalFormats = true;
  y.captionTitle = QStringLiteral("Yeni Stoklar");
  y.writeCaption = [this](const QString& c) { form_->setTabCaption(TabId::YeniStoklar, c); };
  y.onFinish = [this](bool, Table&) { yeniGridDuzenle(); };
  // Copied before y gets its loader and is moved, so k inherits the connection, decimal formats
  // and the rest, and has no loader until its own is set below.
  TabLoadPlan k = y;
  y.loader = [this](korvena::TServerMethods1Client& server, Table& into) {
    into = server.YenilerVer2(yeniCarino_);
  };
  yeniler_ = new TabLoad(std::move(y), this);

  k.grid = kampanyaliGrid;
  k.table = &kampstok;
  k.indicator = form_->gifkampanyali;
  k.captionTitle = QStringLiteral("Kampanyalı");
  k.writeCaption = [this](const QString& c) { form_->setTabCaption(TabId::KampanyaliStoklar, c); };
  k.onFinish = [this](bool, Table&) { kampanyaliGridDuzenle(); };
  k.loader = [this](korvena::TServerMethods1Client& server, Table& into) {
    into = server.KampanyaliVer2(kampCarino_, kampTipi_);
  };
  kampanyali_ = new TabLoad(std::move(k), this);

  connect(form_, &TForm1::tabShown, this, [this](TabId id) {
    if (id != TabId::YeniStoklar && id != TabId::KampanyaliStoklar) return;
    // A worker reads its arguments; they are written only while its load is idle.
    if (id == TabId::YeniStoklar) {
      if (!yeniler_->running()) yeniCarino_ = form_->sbilgi.CARINO();
      // Once the tab is shown, start is called whether or not a load is already running.
      yeniler_->start();
    } else {
      if (!kampanyali_->running()) {
        kampCarino_ = form_->sbilgi.CARINO();
        kampTipi_ = form_->sbilgi.MusteriTipi();
      }
      kampanyali_->start();
    }
  });
}

TStokListeleri::~TStokListeleri() = default;

bool TStokListeleri::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_->araedit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter is consumed so it starts the search instead of reaching the line edit.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      araeditKeyPress();
      return true;
    }
    const QString typed = key->text();
    // Only a printable keystroke without Ctrl or Alt is mapped, so shortcuts keep working. When
    // the mapping changes nothing, the key is passed on unchanged.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      const QString mapped = harfDonustur(typed);
      if (mapped != typed) {
        form_->araedit->insert(mapped);
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void TStokListeleri::tusRengi(QObject* tus, bool acik) {
  // The cast assumes both toggles passed in are TParcaliTus buttons.
  auto* b = static_cast<korvena::TParcaliTus*>(tus);
  b->setRenk(acik ? kAcik : kKapali);
  b->setUzeriRenk(acik ? kAcik : kKapali);
}

void TStokListeleri::araeditKeyPress() {
  QLineEdit* e = form_->araedit;
  // A press during a running search, or while the box is disabled, is ignored so the worker's
  // arguments are not rewritten under it.
  if (!e->isEnabled() || arama_->running()) return;
  // The new/campaign toggles and the filter are reset before the length check, so even a rejected
  // query clears them.
  yeniAcik_ = kampanyaAcik_ = false;
  tusRengi(form_->yenitus, false);
  tusRengi(form_->kamptus, false);
  StokFiltrele(false, false);
  if (form_->currentTab() != TabId::StokListesi) form_->showTab(TabId::StokListesi);
  // Surrounding spaces do not count, e.g. " ab " trims to 2 characters and gets the warning.
  if (e->text().trimmed().size() < 3) {
    MesajGoster(QStringLiteral("Lütfen en az 3 harf giriniz !"), mtUyari, {mbOK}, mbOK);
    return;
  }
  // Written while no search runs; the worker only reads them.
  aramaBilgi_ = form_->sbilgi;
  aramaMetni_ = e->text().toStdString();
  arama_->start();
}

void TStokListeleri::SpeedButton2Click() {
  if (form_->araedit->isEnabled()) araeditKeyPress();
}

void TStokListeleri::SpeedButton1Click() {
  // A running search keeps the box disabled, so clearing is refused until it ends.
  if (!form_->araedit->isEnabled()) return;
  if (stok.active()) {
    stok.clearRows();
    form_->setTabCaption(TabId::StokListesi, QStringLiteral("Stok Listesi"));
  }
  form_->showTab(TabId::StokListesi);
  stokGrid->clearFilters();
  form_->araedit->clear();
  form_->araedit->setFocus();
}

void TStokListeleri::yenitusClick() {
  // Each toggle flips its own flag but filters with both, so the two buttons combine.
  yeniAcik_ = !yeniAcik_;
  tusRengi(form_->yenitus, yeniAcik_);
  StokFiltrele(yeniAcik_, kampanyaAcik_);
}

void TStokListeleri::kamptusClick() {
  kampanyaAcik_ = !kampanyaAcik_;
  tusRengi(form_->kamptus, kampanyaAcik_);
  StokFiltrele(yeniAcik_, kampanyaAcik_);
}

// Filters the search results only: both flags give the union.
void TStokListeleri::StokFiltrele(bool yeni, bool kampanya) {
  std::string filtre;
  if (yeni && kampanya)
    filtre = "Y=1 OR K=1";
  else if (yeni)
    filtre = "Y=1";
  else if (kampanya)
    filtre = "K=1";
  // A table without the flag columns (nothing searched yet) has nothing to filter.
  if (!filtre.empty() && (stok.columnIndex("Y") < 0 || stok.columnIndex("K") < 0)) return;
  // With both flags off the filter string stays empty and is still applied, which replaces any
  // earlier filter.
  stok.setFilter(filtre);
}

void TStokListeleri::musteriTipiUygula(int tipi) {
  musteriTipi_ = tipi;
  // Only the search and new-stock columns depend on the customer type; the campaign grid's columns
  // are left as built.
  stokGrid->setColumns(stokListesiKolonlari(tipi));
  yeniGrid->setColumns(yeniStoklarKolonlari(tipi));
  stokGridDuzenle();
  yeniGridDuzenle();
}

void TStokListeleri::stokGridDuzenle() {
  if (!form_->araedit->isEnabled()) return;
  // This grid decides by the form's width, while the other two grids compare their screen's width.
  const bool genis = form_->width() > kGenisEkranSiniri;
  for (const QString& f : genisFiyatKolonlari()) {
    const int c = stokGrid->columnIndex(f);
    // Campaign prices stay hidden for customers who are not offered them.
    if (c >= 0 && !(musteriTipi_ == 4 && f == QLatin1String("KAMPFIYAT"))) stokGrid->setColumnVisible(f, genis);
  }
  stokGrid->setColumnVisible(kFiyatBilgisi, !genis);
  // Wide: price columns visible, the combined price column hidden, 40-pixel rows. Narrow: the
  // reverse, with 100-pixel rows.
  stokGrid->setRowHeight(genis ? 40 : 100);
  stokGrid->applyWeights();
  if (!genis) {
    // Set after applyWeights, so these fixed widths override the weighted ones for the narrow
    // layout.
    for (const char* f : {"OEM1", "OEM2", "OEM3"}) stokGrid->setColumnWidth(QLatin1String(f), 80);
    stokGrid->setColumnWidth(kFiyatBilgisi, 150);
    stokGrid->setRowHeight(100);
  }
}

static bool genisEkran(const QWidget* w) {
  const QScreen* s = w->screen();
  // A widget without a screen counts as narrow and gets bestFit.
  return s && s->geometry().width() > kGenisEkranSiniri;
}

void TStokListeleri::yeniGridDuzenle() {
  if (genisEkran(yeniGrid))
    yeniGrid->applyWeights();
  else
    yeniGrid->bestFit();
}

void TStokListeleri::kampanyaliGridDuzenle() {
  if (!kampanyaliGrid->isEnabled()) return;
  if (genisEkran(kampanyaliGrid))
    kampanyaliGrid->applyWeights();
  else
    kampanyaliGrid->bestFit();
}

void TStokListeleri::satirAktar(SourceList kaynak, int tableRow) {
  // The source list picks the table the row index belongs to.
  Table& t = kaynak == SourceList::Search ? stok : kaynak == SourceList::NewStock ? YENILER : kampstok;
  // Out-of-range rows, e.g. -1 when no row is current, do nothing.
  if (tableRow < 0 || tableRow >= t.rowCount()) return;
  const int stokno = static_cast<int>(korvena::toInt(t.value(tableRow, "STOK_STOKNO")));
  // Moves the table's current record to this stock. The row handed on below is recNo() after the
  // locate, not tableRow itself.
  t.locate("STOK_STOKNO", korvena::Value(std::int64_t{stokno}));
  if (handOff_) {
    // The basket is loaded first so hasLine sees its existing lines.
    handOff_->ensureLoaded();
    // A stock is never added twice from a list: its line is changed instead.
    if (handOff_->hasLine(stokno)) {
      handOff_->openLineForChange(stokno);
      return;
    }
  }
  sepeteEkle(kaynak, t, t.recNo());
}

void TStokListeleri::sepeteEkle(SourceList kaynak, Table& t, int row) {
  const int stokno = static_cast<int>(korvena::toInt(t.value(row, "STOK_STOKNO")));
  // The dialog lives on the stack and is shown modally, so everything below runs after it closes.
  Tstokayarinti pencere(form_);
  StokResmiGetir(form_->bagc, stokno, pencere);
  detayDoldur(pencere, kaynak, t, row, form_->sbilgi.MusteriTipi());
  // Emitted before exec so receivers can reach the filled dialog before it is shown.
  emit detayAcilacak(&pencere);
  if (pencere.exec() != QDialog::Accepted) return;
  const double miktar = pencere.adet->value();
  // Without a hand-off the dialog is still shown, but an accepted quantity goes nowhere.
  if (handOff_) handOff_->addFromList(kaynak, t, row, miktar);
}

void TStokListeleri::detayDoldur(Tstokayarinti& p, SourceList kaynak, const Table& t, int row, int musteriTipi) {
  p.barkod->setText(metin(t, row, "BARKOD"));
  p.adi->setText(metin(t, row, "ADI"));
  p.marka->setText(metin(t, row, "MARKA"));
  p.finishkod->setText(metin(t, row, "FINISHKOD"));
  p.model->setText(metin(t, row, "MODEL"));
  // Unit price becomes editable only for customer types 1 and 2 and never for the campaign list;
  // otherwise the dialog's own setting stands.
  if (kaynak != SourceList::CampaignStock && (musteriTipi == 1 || musteriTipi == 2))
    p.birimfiyat->setReadOnly(false);
  // A row counts as a campaign row in the campaign list or when its K flag is positive; a missing
  // K column reads 0 and counts as not.
  const bool kampanya = kaynak == SourceList::CampaignStock || sayi(t, row, "K") > 0;
  p.birimfiyat->setValue(sayi(t, row, "FIYAT"));
  p.indtutar->setValue(sayi(t, row, "NETFIYAT"));
  p.kdvdahiltutar->setValue(sayi(t, row, "KDVDAHIL"));
  // Keeps the row's KDVDAHIL even where the displayed VAT-inclusive amount is recomputed below.
  p.kdvlifiyat = sayi(t, row, "KDVDAHIL");
  const QString indirim = metin(t, row, "INDIRIMYAZI");
  if (kampanya) {
    p.Label2->setText(QStringLiteral("Kampanyalı Fiyat:"));
    p.indirimoran->setText(QStringLiteral("Kampanyalı ") + indirim);
  } else if (kaynak == SourceList::Search) {
    p.Label2->setText(QStringLiteral("Fiyat:"));
    p.indirimoran->setText(QStringLiteral("İndirim: %") + indirim);
  } else {
    p.Label2->setText(QStringLiteral("Fiyat:"));
    p.indirimoran->setText(QStringLiteral("İndirim:  % ") + indirim);
    const double kdv = sayi(t, row, "KDV");
    // New-stock rows show net price times (1 + KDV/100), e.g. 100 at 18 gives 118, rounded with
    // the user's separators.
    p.kdvdahiltutar->setValue(
        korvena::Yuvarla(sayi(t, row, "NETFIYAT") * (kdv / 100.0 + 1), KullaniciAyiraclari()));
  }
}

}  // namespace katalog
