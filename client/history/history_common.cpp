/*
 * Shared builders for the history windows: the totals group, the order detail's bottom panel and
 * its footer text, window placement, weighted column widths, the load plan for account tabs and
 * the list grid set-up. SiparisAltPaneli creates its labels, boxes, totals group and buttons and
 * exposes them as members. dipYaz then writes a TSiparisDipAyrinti into them, with alanNotuMetni
 * adding the seller's note. hesapYuklemesi returns a plan filled only with the shared parts;
 * callers add the fetch and the hooks.
 */
#include "client/history/history_common.h"

#include <algorithm>

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include "client/ui/tab_load.h"
#include "client/ui/page_tab.h"
#include "client/domain/basket_totals.h"
#include "client/controls/grid.h"
#include "client/controls/grid_fit.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "protocol/baglantiu.h"

namespace korvena::history {

QGroupBox* tutarGrubu(const QString& title, TutarEtiketleri& e, QWidget* parent) {
  auto* grup = new QGroupBox(title, parent);
  auto* duzen = new QGridLayout(grup);
  duzen->setVerticalSpacing(0);
  // `e` is overwritten with the labels tutarEtiketleriKur creates in the grid layout; any pointers
  // it held before are dropped.
  e = korvena::tutarEtiketleriKur(*duzen, grup);
  return grup;
}

SiparisAltPaneli::SiparisAltPaneli(QWidget* parent) : QWidget(parent) {
  auto* alt = new QHBoxLayout(this);
  alt->setContentsMargins(0, 0, 0, 0);
  auto* bilgiler = new QGroupBox(QStringLiteral("Sipariş Bilgileri"), this);
  auto* form = new QFormLayout(bilgiler);
  const auto deger = [bilgiler] {
    auto* l = new QLabel(bilgiler);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a value such as "Servis Aracı ile Gönderilsin" before the boxes get any.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("Servis Aracı ile Gönderilsin")));
    return l;
  };
  durum = deger();
  teslimcinsi = deger();
  kargocinsi = deger();
  kargo = deger();
  kargotakipno = deger();
  kargotakipno->setObjectName(QStringLiteral("kargotakipno"));
  veren = deger();
  form->addRow(QStringLiteral("Sipariş Durumu:"), durum);
  form->addRow(QStringLiteral("Teslim Cinsi:"), teslimcinsi);
  form->addRow(QStringLiteral("Kargo Cinsi:"), kargocinsi);
  form->addRow(QStringLiteral("Kargo:"), kargo);
  form->addRow(QStringLiteral("Kargo Takip No:"), kargotakipno);
  form->addRow(QStringLiteral("Veren:"), veren);
  alt->addWidget(bilgiler);

  const auto kutu = [this, alt](const QString& baslik, const char* ad) {
    auto* sutun = new QVBoxLayout;
    sutun->addWidget(new QLabel(baslik, this));
    auto* k = new QPlainTextEdit(this);
    k->setObjectName(QString::fromLatin1(ad));
    k->setReadOnly(true);
    k->setMinimumWidth(110);
    // Their height follows the details and totals beside them.
    k->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    sutun->addWidget(k, 1);
    alt->addLayout(sutun, 1);
    return k;
  };
  mesaj = kutu(QStringLiteral("Mesajınız:"), "mesaj");
  alannotu = kutu(QStringLiteral("Siparişi Alanın Notu:"), "alannotu");

  // The panel's `tutar` is filled here; the order dialog copies it afterwards.
  alt->addWidget(tutarGrubu(QStringLiteral("Tutar"), tutar, this));

  auto* tuslar = new QVBoxLayout;
  Kapat = new QPushButton(QStringLiteral("Kapat"), this);
  ExcelKaydet = new QPushButton(QStringLiteral("Excel Kaydet"), this);
  tuslar->addWidget(Kapat);
  tuslar->addWidget(ExcelKaydet);
  tuslar->addStretch();
  alt->addLayout(tuslar);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The panel never grows past 200 pixels high, so the line grid above gets the rest of the
  // window.
  setMaximumHeight(200);
  // The details are read whole: the message boxes give way to them.
  bilgiler->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

void SiparisAltPaneli::dipYaz(const baglantiu::TSiparisDipAyrinti& dip, bool saticiNotuIle) {
  durum->setText(QString::fromStdString(dip.Durumu()));
  teslimcinsi->setText(QString::fromStdString(dip.TeslimCinsi()));
  kargocinsi->setText(QString::fromStdString(dip.KargoCinsi()));
  kargo->setText(QString::fromStdString(dip.Kargo()));
  kargotakipno->setText(QString::fromStdString(dip.KargoTakipNo()));
  veren->setText(QString::fromStdString(dip.Veren()));
  mesaj->setPlainText(QString::fromStdString(dip.SizinMesaj()));
  // With saticiNotuIle the seller's note is appended (see alanNotuMetni); without it, the box
  // shows only BizimMesaj.
  alannotu->setPlainText(saticiNotuIle ? alanNotuMetni(dip) : QString::fromStdString(dip.BizimMesaj()));
}

QString alanNotuMetni(const baglantiu::TSiparisDipAyrinti& dip) {
  QString metin = QString::fromStdString(dip.BizimMesaj());
  const QString satici = QString::fromStdString(dip.SaticiNotu());
  // A note made only of whitespace adds nothing. Otherwise a separator line, "Satıcı Notu:" and
  // the note follow on new lines. The leading newline is added only when BizimMesaj is not empty.
  if (!satici.trimmed().isEmpty()) {
    const QStringList ekler{QStringLiteral("----------------------"), QStringLiteral("Satıcı Notu:"), satici};
    metin += (metin.isEmpty() ? QString() : QStringLiteral("\n")) + ekler.join(QLatin1Char('\n'));
  }
  return metin;
}

void ekranaYerlestir(QWidget& pencere, QWidget* parent, int sol) {
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  pencere.setGeometry(a.x() + sol, a.y() + 75, a.width() - 2 * sol, a.height() - 150);
}

void ekraniKapla(QWidget& pencere, QWidget* parent) {
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) pencere.setGeometry(screen->availableGeometry());
  // The maximized state is set even when no screen is found.
  pencere.setWindowState(pencere.windowState() | Qt::WindowMaximized);
}

// The room the weights leave unused, or give a column beyond its need, goes to
// the text columns that are cut. When the weights would cut a caption the
// widths follow the content, fitted to the width (the text columns giving way
// down to their captions; only when even that does not fit does the grid
// scroll sideways).
void agirliklaYerlestir(korvena::Grid& grid) {
  grid.applyWeights();
  korvena::widenCutColumns(grid);
  const QHeaderView* header = grid.view()->horizontalHeader();
  const auto& kolonlar = grid.columns();
  for (int c : grid.shownColumns()) {
    // Only weighted columns are checked. A caption counts as cut when its section is narrower than
    // the header's size hint.
    if (kolonlar[c].weight > 0 && header->sectionSize(c) < header->sectionSizeHint(c)) {
      // Fit-to-width is on only for this bestFit and is switched off again right after. One refit
      // covers every column, so the loop stops at the first cut caption.
      grid.setFitToWidth(true);
      grid.bestFit();
      grid.setFitToWidth(false);
      return;
    }
  }
}

korvena::TabLoadPlan hesapYuklemesi(korvena::Grid& grid, korvena::Table& table, korvena::PageTab& tab,
                                    const korvena::Session& session) {
  // Only the shared parts are set here; each tab adds its own prepare and the other hooks before
  // handing the plan to TabLoad.
  korvena::TabLoadPlan plan;
  plan.grid = &grid;
  plan.table = &table;
  plan.indicator = tab.busyIndicator();
  plan.connection = &session.baglanti();
  plan.decimalFormats = true;
  plan.catchCallErrors = true;
  return plan;
}

void listeIzgarasiKur(korvena::Grid& grid) {
  // One line of text a row: a small screen still shows eight rows or more.
  grid.setRowHeight(std::max(26, grid.fontMetrics().height() + 10));
  grid.setHeaderHeight(40);
  grid.setUserGrouping(false);
  grid.setFilterButtonsVisible(true);
  grid.setFooterVisible(true);
}

}  // namespace korvena::history
