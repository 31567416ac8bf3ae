/*
 * Builds the five-line totals group and writes totals into it, places a detail window inside its
 * screen's available area, and sets up history list grids. tutarGrubu fills the TutarEtiketleri
 * that tutarlariYaz later writes through, so the group has to be built first.
 */
#include "client/history/gecmisortak.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include "client/basket/sepethesap.h"
#include "client/controls/grid.h"
#include "client/server/utils_ui.h"

namespace gecmis {

QGroupBox* tutarGrubu(const QString& title, TutarEtiketleri& e, QWidget* parent) {
  auto* grup = new QGroupBox(title, parent);
  auto* duzen = new QGridLayout(grup);
  // Each value label is a child of the group. The caption labels below copy the value label's
  // font, so the grand-total line is bold in both columns.
  const auto deger = [grup](bool kalin) {
    auto* l = new QLabel(grup);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(90);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (kalin) {
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
    }
    return l;
  };
  e.toplam = deger(false);
  e.indirim = deger(false);
  e.ara = deger(false);
  e.vergi = deger(false);
  e.genel = deger(true);
  e.toplam->setObjectName(QStringLiteral("toplam"));
  e.indirim->setObjectName(QStringLiteral("indirimtoplam"));
  e.ara->setObjectName(QStringLiteral("aratoplam"));
  e.vergi->setObjectName(QStringLiteral("vergi"));
  e.genel->setObjectName(QStringLiteral("geneltoplam"));
  const std::pair<const char*, QLabel*> satirlar[] = {
      {"Toplam:", e.toplam}, {"İndirim Toplam:", e.indirim}, {"Ara Toplam:", e.ara},
      {"Vergi:", e.vergi},   {"Genel Toplam:", e.genel}};
  int r = 0;
  for (const auto& [etiket, l] : satirlar) {
    auto* baslik = new QLabel(QString::fromUtf8(etiket), grup);
    baslik->setFont(l->font());
    duzen->addWidget(baslik, r, 0);
    duzen->addWidget(l, r++, 1);
  }
  return grup;
}

// Only the grand total takes `genelBicim`; the other four lines use SayiBicimle's default format.
void tutarlariYaz(const TutarEtiketleri& e, const sepetler::SepetToplamlari& s, const char* genelBicim) {
  e.toplam->setText(SayiBicimle(s.toplam));
  e.indirim->setText(SayiBicimle(s.indirim));
  e.ara->setText(SayiBicimle(s.ara));
  e.vergi->setText(SayiBicimle(s.vergi));
  e.genel->setText(SayiBicimle(s.genel, genelBicim));
}

void ekranaYerlestir(QWidget& pencere, QWidget* parent, int sol) {
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  // Without any screen, the window keeps its current geometry.
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  // Example: an available area of 1920×1040 at (0,0) with sol 50 gives x 50, y 75, width 1820,
  // height 890.
  pencere.setGeometry(a.x() + sol, a.y() + 75, a.width() - 2 * sol, a.height() - 150);
}

void listeIzgarasiKur(korvena::Grid& grid) {
  grid.setRowHeight(40);
  grid.setHeaderHeight(40);
  grid.setUserGrouping(false);
  grid.setFilterButtonsVisible(true);
}

}  // namespace gecmis
