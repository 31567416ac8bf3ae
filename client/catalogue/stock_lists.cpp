/*
 * Builds and runs three stock grids, each on its own tab: a server-side search, the new stocks and
 * the campaign stocks. The constructor creates the tabs, grids, context menu and search strips,
 * then wires each grid to a TabLoad that runs one server call with values captured at its start
 * and fills the grid's table. A search runs on Enter or the Ara button, after araeditKeyPress
 * resets the filter toggles and checks for at least 3 letters. The new and campaign lists reload
 * on every show of their tab. Resizes and customer type changes rerun the layout functions, which
 * switch between wide and narrow column sets. A double-click or "Sepete Ekle" goes through
 * satirAktar, which either reopens an existing basket line or opens the detail dialog and adds the
 * accepted quantity.
 */
#include "client/catalogue/stock_lists.h"

#include <algorithm>
#include <stdexcept>

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/ui/tab_load.h"
#include "client/ui/busy_indicator.h"
#include "client/ui/page_tab.h"
#include "client/ui/theme.h"
#include "client/catalogue/stokayarintiu.h"
#include "client/catalogue/stock_columns.h"
#include "client/controls/capital_box.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/controls/grid_fit.h"
#include "client/controls/parcalitus.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "protocol/limits.h"

using korvena::Grid;
using korvena::Table;
using korvena::TabLoad;
using korvena::TabLoadPlan;

namespace korvena::catalogue {
namespace {

// tusRengi sets both the face and the hover colour of a filter toggle from this pair, so an off
// toggle stays silver even under the mouse.
const QColor kKapali(192, 192, 192);  // silver: filter off
const QColor kAcik(255, 0, 0);        // red: filter on

using korvena::cellNumber;
using korvena::cellText;

// Makes a grid with 40 px rows and header, appends it to the tab's layout and makes it the tab's
// default focus. The search tab replaces that focus with araedit once the strip exists.
Grid* gridKur(korvena::PageTab* tab, const QString& name) {
  auto* g = new Grid(tab->page());
  g->setObjectName(name);
  g->setRowHeight(40);
  g->setHeaderHeight(40);
  g->setEnterActivates(true);  // Enter on a row acts as its double-click
  tab->layout()->addWidget(g);
  tab->setDefaultFocus(g);
  return g;
}

// One of the search bar's segmented buttons, 100 × 33, caption Tahoma-like
// 13 px bold white.
korvena::TParcaliTus* segmented(const QString& caption, const QColor& renk, const QColor& zemin,
                                const QColor& uzeri, double normalBlend, double uzeriBlend, QWidget* parent) {
  auto* b = new korvena::TParcaliTus(parent);
  b->setCaption(caption);
  b->setRenk(renk);
  b->setZeminRenk(zemin);
  b->setUzeriRenk(uzeri);
  b->setNormalBlend(normalBlend);
  b->setUzeriBlend(uzeriBlend);
  b->setFontRenk(Qt::white);
  b->setFont(korvena::mainWindowFont());
  b->setFixedSize(100, 33);
  return b;
}

// Returns a widget whose layout is a zero-margin QHBoxLayout with 6 px spacing; seritKur
// static_casts the layout back to QHBoxLayout, so this layout type must stay.
QWidget* serit(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  return w;
}

}  // namespace

// Setup order matters here: the customer type is read before the column sets are built, and
// seritKur must run before setDefaultFocus(araedit) and yuklemeleriKur, because both use araedit.
TStokListeleri::TStokListeleri(korvena::Session& session, korvena::Shell& shell, QObject* parent)
    : QObject(parent), session_(session), shell_(shell) {
  setObjectName(QStringLiteral("stoklisteleri"));
  musteriTipi_ = session_.musteriTipi();

  stokTab_ = new korvena::PageTab(korvena::TabId::StokListesi, QStringLiteral("Stok Listesi"),
                                  QStringLiteral("tabs/stoklistesi"), this);
  stokTab_->page()->setObjectName(QStringLiteral("sstoklistesi"));
  stokTab_->addBusyIndicator(QStringLiteral("gifstokara"));
  yeniTab_ = new korvena::PageTab(korvena::TabId::YeniStoklar, QStringLiteral("Yeni Stoklar"),
                                  QStringLiteral("tabs/yenistoklar"), this);
  yeniTab_->page()->setObjectName(QStringLiteral("syeniler"));
  yeniTab_->addBusyIndicator(QStringLiteral("gifyeniler"));
  kampTab_ = new korvena::PageTab(korvena::TabId::KampanyaliStoklar, QStringLiteral("Kampanyalı Stoklar"),
                                  QStringLiteral("tabs/kampanyali"), this);
  kampTab_->page()->setObjectName(QStringLiteral("skampanyali"));
  kampTab_->addBusyIndicator(QStringLiteral("gifkampanyali"));
  // Customer type 4 is offered no campaign.
  kampTab_->setOfferedTo([](int tipi) { return tipi != 4; });

  stokGrid = gridKur(stokTab_, QStringLiteral("cxGrid1"));
  // The search load's onFinish shows this label when the result reaches kSearchResultLimit rows.
  // Inserting it at index 0 places it above the grid.
  sinirUyarisi = new QLabel(QStringLiteral("Arama ilk %1 üründe durdu; aradığınız ürün listede yoksa aramayı "
                                           "daraltınız (ör. kodun tamamını ya da marka ile birlikte yazınız).")
                                .arg(korvena::kSearchResultLimit),
                            stokTab_->page());
  sinirUyarisi->setObjectName(QStringLiteral("sinirUyarisi"));
  sinirUyarisi->setWordWrap(true);
  sinirUyarisi->setStyleSheet(QStringLiteral("QLabel { background: #fff4d6; color: #6b4a00; padding: 4px 8px; }"));
  sinirUyarisi->hide();
  stokTab_->layout()->insertWidget(0, sinirUyarisi);
  // The column set depends on the customer type; musteriTipiUygula replaces it when the type
  // changes.
  stokGrid->setColumns(stokListesiKolonlari(musteriTipi_));
  stokGrid->setTable(&stok);
  // The footer counts rows by FINISHKOD, while the campaign grid counts by BARKOD.
  stokGrid->setFooter({{QStringLiteral("FINISHKOD"), korvena::Summary::Count}});
  yeniGrid = gridKur(yeniTab_, QStringLiteral("cxGrid6"));
  yeniGrid->setColumns(yeniStoklarKolonlari(musteriTipi_));
  yeniGrid->setTable(&YENILER);
  yeniGrid->setFooter({{QStringLiteral("FINISHKOD"), korvena::Summary::Count}});
  kampanyaliGrid = gridKur(kampTab_, QStringLiteral("cxkampanyali"));
  kampanyaliGrid->setColumns(kampanyaliKolonlari());
  kampanyaliGrid->setTable(&kampstok);
  kampanyaliGrid->setFooter({{QStringLiteral("BARKOD"), korvena::Summary::Count}});

  // Context menu of the search grid.
  popstok = new QMenu(stokGrid);
  popstok->setObjectName(QStringLiteral("popstok"));
  // The current table row may be -1 with no selection; satirAktar ignores rows out of range.
  S2 = popstok->addAction(QStringLiteral("Sepete Ekle"));
  connect(S2, &QAction::triggered, this, [this] { satirAktar(SourceList::Search, stokGrid->currentTableRow()); });
  // This action stays hidden until setSiparisleriGoster installs a handler.
  siparisler = popstok->addAction(QStringLiteral("Siparişleri Göster"));
  siparisler->setVisible(false);
  connect(siparisler, &QAction::triggered, this, [this] {
    const int row = stokGrid->currentTableRow();
    if (siparisleriGoster_ && row >= 0) siparisleriGoster_(korvena::cellInt(stok, row, "STOK_STOKNO"));
  });
  stokGrid->setPopupMenu(popstok);

  connect(stokGrid, &Grid::rowDoubleClicked, this, [this](int row) { satirAktar(SourceList::Search, row); });
  connect(yeniGrid, &Grid::rowDoubleClicked, this, [this](int row) { satirAktar(SourceList::NewStock, row); });
  connect(kampanyaliGrid, &Grid::rowDoubleClicked, this,
          [this](int row) { satirAktar(SourceList::CampaignStock, row); });
  // Each resize reruns that grid's column layout.
  connect(stokGrid, &Grid::resized, this, &TStokListeleri::stokGridDuzenle);
  connect(yeniGrid, &Grid::resized, this, &TStokListeleri::yeniGridDuzenle);
  connect(kampanyaliGrid, &Grid::resized, this, &TStokListeleri::kampanyaliGridDuzenle);

  seritKur();
  stokTab_->setDefaultFocus(araedit);
  yuklemeleriKur();

  // A type change rebuilds the column sets, and an account change empties the search results.
  connect(&session_, &korvena::Session::musteriTipiDegisti, this, &TStokListeleri::musteriTipiUygula);
  connect(&session_, &korvena::Session::cariDegisti, this, &TStokListeleri::cariDegisti);
}

// Builds two strips. The search strip holds a magnifier, the search edit, the Ara button and the
// clear button. The filter strip holds the Yeni and Kampanyalı toggles.
void TStokListeleri::seritKur() {
  aramaSeridi_ = serit(nullptr);
  aramaSeridi_->setObjectName(QStringLiteral("aramaseridi"));
  auto* row = static_cast<QHBoxLayout*>(aramaSeridi_->layout());
  auto* magnifier = new QLabel(aramaSeridi_);
  magnifier->setPixmap(korvena::themeIcon(QStringLiteral("ara")).pixmap(24, 24));
  row->addWidget(magnifier);

  araedit = new QLineEdit(aramaSeridi_);
  araedit->setObjectName(QStringLiteral("araedit"));
  araedit->setPlaceholderText(QStringLiteral("Ürün ara..."));
  QFont editFont = korvena::mainWindowFont();
  editFont.setPixelSize(18);
  araedit->setFont(editFont);
  // Tall enough for the descenders of the font.
  araedit->setFixedSize(360, std::max(31, QFontMetrics(editFont).height() + 8));
  araedit->setMaxLength(korvena::kMaxSearchTextLength);
  // Turkish letters to their plain letters, upper case: typed, pasted or set.
  korvena::makeCapitalBox(araedit, harfDonustur);
  // The event filter turns Enter or Return in the edit into a search.
  araedit->installEventFilter(this);
  row->addWidget(araedit);

  ParcaliTus1 = segmented(QStringLiteral("Ara"), QColor(237, 27, 38), Qt::red, Qt::red, 0.4, 0.2, aramaSeridi_);
  ParcaliTus1->setObjectName(QStringLiteral("ParcaliTus1"));
  row->addWidget(ParcaliTus1);

  temizletus = new QToolButton(aramaSeridi_);
  temizletus->setObjectName(QStringLiteral("temizletus"));
  temizletus->setIcon(korvena::themeIcon(QStringLiteral("temizle")));
  temizletus->setIconSize(QSize(20, 20));
  temizletus->setToolTip(QStringLiteral("Temizle"));
  temizletus->setFixedSize(31, 31);
  row->addWidget(temizletus);

  filtreSeridi_ = serit(nullptr);
  filtreSeridi_->setObjectName(QStringLiteral("filtreseridi"));
  const QColor silver(192, 192, 192);
  // The hover colours given here are replaced right away by the tusRengi calls below, which set
  // the off colours.
  yenitus = segmented(QStringLiteral("Yeni"), silver, silver, QColor(0, 255, 0), 0.2, 0.2, filtreSeridi_);
  yenitus->setObjectName(QStringLiteral("yenitus"));
  kamptus = segmented(QStringLiteral("Kampanyalı"), silver, silver, Qt::red, 0.2, 0.2, filtreSeridi_);
  kamptus->setObjectName(QStringLiteral("kamptus"));
  filtreSeridi_->layout()->addWidget(yenitus);
  filtreSeridi_->layout()->addWidget(kamptus);

  connect(ParcaliTus1, &korvena::TParcaliTus::clicked, this, &TStokListeleri::SpeedButton2Click);
  connect(temizletus, &QToolButton::clicked, this, &TStokListeleri::SpeedButton1Click);
  connect(yenitus, &korvena::TParcaliTus::clicked, this, &TStokListeleri::yenitusClick);
  connect(kamptus, &korvena::TParcaliTus::clicked, this, &TStokListeleri::kamptusClick);
  // Both toggles start with their off colours.
  tusRengi(yenitus, false);
  tusRengi(kamptus, false);
}

// Wires the three grids to their loaders. The search runs only when asked, while the two lists
// start on every show of their tab.
void TStokListeleri::yuklemeleriKur() {
  TabLoadPlan s;
  s.grid = stokGrid;
  s.table = &stok;
  s.indicator = stokTab_->busyIndicator();
  // The edit is disabled while a search runs. araeditKeyPress, SpeedButton1Click and
  // stokGridDuzenle all do nothing while it is disabled.
  s.disable = araedit;
  s.connection = &session_.baglanti();
  // The worker gets the text and a copy of the record as they are at the start.
  s.prepare = [this] {
    return [metin = araedit->text().toStdString(), bilgi = session_.bilgi()](
               korvena::TServerMethods1Client& server, Table& into) { into = server.StokAraGetir(metin, bilgi); };
  };
  s.decimalFormats = true;
  // With call errors caught, onFinish receives hata set instead of an exception escaping.
  s.catchCallErrors = true;
  s.captionTitle = QStringLiteral("Stok Listesi");
  s.writeCaption = [this](const QString& c) { stokTab_->setCaption(c); };
  // Grid filters from the previous result are cleared before new rows arrive.
  s.onStart = [this] { stokGrid->clearFilters(); };
  s.onFinish = [this](bool hata, Table&) {
    if (hata) {
      // A failed search leaves an empty grid and the plain caption rather than stale rows.
      stok.clearRows();
      stokTab_->setCaption(QStringLiteral("Stok Listesi"));
    }
    // The warning shows only on success, and also when the result hits the limit exactly (rows ==
    // limit).
    sinirUyarisi->setVisible(!hata && stok.rowCount() >= korvena::kSearchResultLimit);
    // Selecting the text lets the next typing replace the query.
    araedit->selectAll();
    araedit->setFocus();
    // The narrow staff cell's width depends on the row contents, so the layout is redone for the
    // new rows.
    stokGridDuzenle();
  };
  arama_ = new TabLoad(std::move(s), this);

  // The new and campaign lists load the same way on every show of their tab.
  const auto listeYuklemesi = [this](korvena::PageTab* tab, Grid* grid, Table* table, const QString& baslik,
                                     void (TStokListeleri::*duzenle)(), std::function<TabLoadPlan::Loader()> hazirla) {
    TabLoadPlan plan;
    plan.grid = grid;
    plan.table = table;
    plan.indicator = tab->busyIndicator();
    plan.connection = &session_.baglanti();
    plan.decimalFormats = true;
    plan.captionTitle = baslik;
    plan.writeCaption = [tab](const QString& c) { tab->setCaption(c); };
    plan.onFinish = [this, duzenle](bool, Table&) { (this->*duzenle)(); };
    plan.prepare = std::move(hazirla);
    auto* load = new TabLoad(std::move(plan), this);
    // Every show of the tab starts a fresh load.
    tab->setOnShown([load] { load->start(); });
    return load;
  };
  yeniler_ = listeYuklemesi(yeniTab_, yeniGrid, &YENILER, QStringLiteral("Yeni Stoklar"),
                            &TStokListeleri::yeniGridDuzenle, [this] {
                              // The account number is captured when the load starts, so a later
                              // account change does not affect a running call.
                              return [carino = session_.carino()](korvena::TServerMethods1Client& server,
                                                                  Table& into) { into = server.YenilerVer2(carino); };
                            });
  kampanyali_ = listeYuklemesi(kampTab_, kampanyaliGrid, &kampstok, QStringLiteral("Kampanyalı"),
                               &TStokListeleri::kampanyaliGridDuzenle, [this] {
                                 // The campaign call also sends the customer type current at
                                 // start.
                                 return [carino = session_.carino(), tipi = session_.musteriTipi()](
                                            korvena::TServerMethods1Client& server, Table& into) {
                                   into = server.KampanyaliVer2(carino, tipi);
                                 };
                               });
}

// An empty function hides the "Siparişleri Göster" item. The item's handler checks the function
// again before calling it.
void TStokListeleri::setSiparisleriGoster(std::function<void(int stokno)> window) {
  siparisleriGoster_ = std::move(window);
  siparisler->setVisible(static_cast<bool>(siparisleriGoster_));
}

// Only the search results are cleared. The new and campaign lists reload on their next show
// anyway.
void TStokListeleri::cariDegisti() {
  if (stok.active()) stok.clearRows();
  sinirUyarisi->hide();
  stokTab_->setCaption(QStringLiteral("0=Stok Listesi"));
}

// Runs the same path as Enter, including the 3-letter check and the skip while a search is
// running.
void TStokListeleri::aramaYap(const QString& text) {
  araedit->setText(text);
  araeditKeyPress();
}

TStokListeleri::~TStokListeleri() = default;

// Only Return and Enter in the edit are consumed; every other key and object goes on to QObject.
bool TStokListeleri::eventFilter(QObject* watched, QEvent* event) {
  if (watched == araedit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      araeditKeyPress();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void TStokListeleri::tusRengi(korvena::TParcaliTus* b, bool acik) {
  b->setRenk(acik ? kAcik : kKapali);
  b->setUzeriRenk(acik ? kAcik : kKapali);
}

// The toggles are reset and the filter cleared before the length check, so even a rejected query
// drops the filters. The tab switch also happens first.
void TStokListeleri::araeditKeyPress() {
  if (!araedit->isEnabled() || arama_->running()) return;
  yeniAcik_ = kampanyaAcik_ = false;
  tusRengi(yenitus, false);
  tusRengi(kamptus, false);
  StokFiltrele(false, false);
  if (shell_.currentTab() != korvena::TabId::StokListesi) shell_.showTab(korvena::TabId::StokListesi);
  // The check uses the trimmed text: " ab " counts as 2 letters and is refused.
  if (araedit->text().trimmed().size() < 3) {
    MesajGoster(QStringLiteral("Lütfen en az 3 harf giriniz !"), mtUyari, {mbOK}, mbOK);
    return;
  }
  arama_->start();
}

void TStokListeleri::SpeedButton2Click() {
  if (araedit->isEnabled()) araeditKeyPress();
}

// Clears the results, warning, filters and text, and returns focus to the edit. It does nothing
// while a search runs.
void TStokListeleri::SpeedButton1Click() {
  if (!araedit->isEnabled()) return;
  if (stok.active()) {
    stok.clearRows();
    stokTab_->setCaption(QStringLiteral("Stok Listesi"));
  }
  sinirUyarisi->hide();
  shell_.showTab(korvena::TabId::StokListesi);
  stokGrid->clearFilters();
  araedit->clear();
  araedit->setFocus();
}

// Each click flips its flag. For example, Yeni on and then Kampanyalı on gives the filter "Y=1 OR
// K=1".
void TStokListeleri::yenitusClick() {
  yeniAcik_ = !yeniAcik_;
  tusRengi(yenitus, yeniAcik_);
  StokFiltrele(yeniAcik_, kampanyaAcik_);
}

void TStokListeleri::kamptusClick() {
  kampanyaAcik_ = !kampanyaAcik_;
  tusRengi(kamptus, kampanyaAcik_);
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
  stok.setFilter(filtre);
}

// Only the search and new grids are rebuilt, because kampanyaliKolonlari takes no customer type.
void TStokListeleri::musteriTipiUygula(int tipi) {
  musteriTipi_ = tipi;
  stokGrid->setColumns(stokListesiKolonlari(tipi));
  yeniGrid->setColumns(yeniStoklarKolonlari(tipi));
  stokGridDuzenle();
  yeniGridDuzenle();
}

// Chooses between the wide and narrow column sets and sizes the rows and drawn cells. It is
// skipped while a search runs, because araedit is then disabled.
void TStokListeleri::stokGridDuzenle() {
  if (!araedit->isEnabled()) return;
  // The main window's width decides, as the strip and the grid share it.
  const bool genis = stokGrid->window()->width() > kGenisEkranSiniri;
  const bool personel = musteriTipi_ == 1 || musteriTipi_ == 2;
  for (const QString& f : genisFiyatKolonlari()) {
    const int c = stokGrid->columnIndex(f);
    // Campaign prices stay hidden for customers who are not offered them.
    if (c >= 0 && !(musteriTipi_ == 4 && f == QLatin1String("KAMPFIYAT"))) stokGrid->setColumnVisible(f, genis);
  }
  stokGrid->setColumnVisible(kFiyatBilgisi, !genis);
  // Staff: the remaining stock and order columns side by side when wide,
  // stacked in one two-line cell when narrow.
  if (personel) {
    for (const QString& f : personelKolonlari()) stokGrid->setColumnVisible(f, genis);
    stokGrid->setColumnVisible(kStokSiparis, !genis);
  }
  // Narrow: the price lines two by two at the grid's own font (never a smaller
  // one), so a row is two lines high and a small screen shows enough rows. The
  // drawn cells are never narrower than their lines; the other columns share
  // the rest by weight.
  const QFontMetrics fm(stokGrid->view()->font());
  // Two lines plus 8 px, at least 40. For example, a lineSpacing of 16 gives 40, and 20 gives 48.
  const int dar = std::max(40, 2 * fm.lineSpacing() + 8);
  stokGrid->setRowHeight(genis ? 40 : dar);
  // The width of one label and amount pair, measured with the longest label and a sample amount.
  const int satir = fm.horizontalAdvance(QStringLiteral("Kampanyalı Fiyat: ") + formatForUser(99999.99));
  // The staff cell as wide as its longest line among the rows, and its caption.
  int stokSatiri = 0;
  if (personel && !genis) {
    // Starts from the header's size hint, so the two-line caption fits even when there are no
    // rows.
    stokSatiri = stokGrid->view()->horizontalHeader()->sectionSizeHint(stokGrid->columnIndex(kStokSiparis));
    for (int r = 0; stok.active() && r < stok.rowCount(); ++r) {
      const QStringList satirlar = stokSiparisSatirlari(stok, r);
      // 16 px is padding: a 100 px line asks for 116.
      for (const QString& satirMetni : satirlar) stokSatiri = std::max(stokSatiri, fm.horizontalAdvance(satirMetni) + 16);
    }
  }
  // Weights are applied first. In the narrow layout the OEM columns are then pinned to 80 px, and
  // only after that are the cut columns widened with the drawn cells' minimum widths.
  stokGrid->applyWeights();
  if (!genis)
    for (const char* f : {"OEM1", "OEM2", "OEM3"}) stokGrid->setColumnWidth(QLatin1String(f), 80);
  std::map<QString, int> cizilen;
  // The price cell holds two pairs side by side plus 24 px: a satir of 150 gives 324. When wide,
  // no minimum widths are set.
  if (!genis) cizilen = {{kFiyatBilgisi, 2 * satir + 24}, {kStokSiparis, stokSatiri}};
  korvena::widenCutColumns(*stokGrid, cizilen);
}

// Uses the screen width, not the window width that stokGridDuzenle uses. With no screen it counts
// as narrow.
static bool genisEkran(const QWidget* w) {
  const QScreen* s = w->screen();
  return s && s->geometry().width() > kGenisEkranSiniri;
}

// Wide screens: by weight, with the room the columns do not need going to the
// text columns that are cut (a long model name). Otherwise by content.
static void listeDuzenle(Grid& grid) {
  if (genisEkran(&grid)) {
    grid.applyWeights();
    korvena::widenCutColumns(grid);
  } else {
    grid.bestFit();
  }
}

void TStokListeleri::yeniGridDuzenle() { listeDuzenle(*yeniGrid); }

// The campaign grid is skipped while disabled; the new stock grid has no such check.
void TStokListeleri::kampanyaliGridDuzenle() {
  if (!kampanyaliGrid->isEnabled()) return;
  listeDuzenle(*kampanyaliGrid);
}

// The table is chosen by source. After locate moves the table's current record to the row's stock
// number, the dialog uses recNo rather than tableRow.
void TStokListeleri::satirAktar(SourceList kaynak, int tableRow) {
  Table& t = kaynak == SourceList::Search ? stok : kaynak == SourceList::NewStock ? YENILER : kampstok;
  if (tableRow < 0 || tableRow >= t.rowCount()) return;
  const int stokno = korvena::cellInt(t, tableRow, "STOK_STOKNO");
  t.locate("STOK_STOKNO", korvena::Value(std::int64_t{stokno}));
  if (handOff_) {
    // The basket is loaded before hasLine so that an existing line is found.
    handOff_->ensureLoaded();
    // A stock is never added twice from a list: its line is changed instead.
    if (handOff_->hasLine(stokno)) {
      handOff_->openLineForChange(stokno);
      return;
    }
  }
  sepeteEkle(kaynak, t, t.recNo());
}

// The dialog is created on the stack and filled with the image, cross numbers and row fields.
// detayAcilacak lets receivers adjust it before the modal exec. Only an accepted dialog adds, and
// only when handOff_ is set.
void TStokListeleri::sepeteEkle(SourceList kaynak, Table& t, int row) {
  const int stokno = korvena::cellInt(t, row, "STOK_STOKNO");
  Tstokayarinti pencere(shell_.dialogParent());
  StokResmiGetir(session_.baglanti(), stokno, pencere);
  CaprazNumaralariGetir(session_.baglanti(), stokno, pencere);
  detayDoldur(pencere, kaynak, t, row, session_.musteriTipi());
  emit detayAcilacak(&pencere);
  if (pencere.exec() != QDialog::Accepted) return;
  const double miktar = pencere.adet->value();
  if (handOff_) handOff_->addFromList(kaynak, t, row, miktar);
}

void TStokListeleri::detayDoldur(Tstokayarinti& p, SourceList kaynak, const Table& t, int row,
                                 [[maybe_unused]] int musteriTipi) {
  p.barkod->setText(cellText(t, row, "BARKOD"));
  p.adi->setText(cellText(t, row, "ADI"));
  p.marka->setText(cellText(t, row, "MARKA"));
  p.finishkod->setText(cellText(t, row, "FINISHKOD"));
  p.model->setText(cellText(t, row, "MODEL"));
  // The unit price stays read-only for staff too: an add is priced by the
  // server from the list row, so a price typed here would be silently lost.
  // Staff change prices where they have the right to (the balances' "Fiyat
  // Değiştir").
  const bool kampanya = kaynak == SourceList::CampaignStock || cellNumber(t, row, "K") > 0;
  p.birimfiyat->setValue(cellNumber(t, row, "FIYAT"));
  p.indtutar->setValue(cellNumber(t, row, "NETFIYAT"));
  p.kdvdahiltutar->setValue(cellNumber(t, row, "KDVDAHIL"));
  // kdvlifiyat keeps the row's VAT-inclusive price even where the shown amount is recomputed
  // below.
  p.kdvlifiyat = cellNumber(t, row, "KDVDAHIL");
  const QString indirim = cellText(t, row, "INDIRIMYAZI");
  if (kampanya) {
    p.Label2->setText(QStringLiteral("Kampanyalı Fiyat:"));
    p.indirimoran->setText(QStringLiteral("Kampanyalı ") + indirim);
  } else if (kaynak == SourceList::Search) {
    p.Label2->setText(QStringLiteral("Fiyat:"));
    p.indirimoran->setText(QStringLiteral("İndirim: %") + indirim);
  } else {
    p.Label2->setText(QStringLiteral("Fiyat:"));
    p.indirimoran->setText(QStringLiteral("İndirim:  % ") + indirim);
    const double kdv = cellNumber(t, row, "KDV");
    p.kdvdahiltutar->setValue(
        korvena::Yuvarla(cellNumber(t, row, "NETFIYAT") * (kdv / 100.0 + 1), userSeparators()));
  }
}

}  // namespace korvena::catalogue
