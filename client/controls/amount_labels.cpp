/*
 * Builds the five caption/value label pairs of a totals block into a grid layout and writes basket
 * totals into them. Values are right-aligned and mouse-selectable, and the grand total and its
 * caption are bold. Every block starts at zero totals.
 */
#include "client/controls/amount_labels.h"

#include <utility>

#include <QGridLayout>
#include <QLabel>

#include "client/domain/basket_totals.h"
#include "client/ui/utils_ui.h"

namespace korvena::basket {

TutarEtiketleri tutarEtiketleriKur(QGridLayout& grid, QWidget* parent, int satir) {
  // Makes one value label, named so it can be found by object name.
  const auto deger = [parent](const char* ad, bool kalin) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(ad));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(80);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (kalin) {
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
    }
    return l;
  };
  TutarEtiketleri e;
  e.toplam = deger("toplam", false);
  e.indirim = deger("indirimtoplam", false);
  e.ara = deger("aratoplam", false);
  e.vergi = deger("vergi", false);
  e.genel = deger("geneltoplam", true);
  const std::pair<const char*, QLabel*> satirlar[] = {
      {"Toplam:", e.toplam}, {"İndirim Toplam:", e.indirim}, {"Ara Toplam:", e.ara},
      {"Vergi:", e.vergi},   {"Genel Toplam:", e.genel}};
  int i = 0;
  for (const auto& [etiket, l] : satirlar) {
    auto* baslik = new QLabel(QString::fromUtf8(etiket), parent);
    // The grand total's caption copies the bold font of its value label.
    if (l == e.genel) baslik->setFont(l->font());
    // Pairs fill down a column first: with satir = 2, pair 0 goes to row 0 and columns 0–1, pair 1
    // to row 1, and pair 2 to row 0 and columns 2–3.
    grid.addWidget(baslik, i % satir, (i / satir) * 2);
    grid.addWidget(l, i % satir, (i / satir) * 2 + 1);
    ++i;
  }
  // Zero as the totals of no lines read, so that nothing loaded yet (or a
  // failed load) looks the same as an empty basket.
  tutarlariYaz(e, SepetToplamlari{});
  return e;
}

void tutarlariYaz(const TutarEtiketleri& e, const SepetToplamlari& s, const char* genelBicim) {
  e.toplam->setText(formatForUser(s.toplam));
  e.indirim->setText(formatForUser(s.indirim));
  e.ara->setText(formatForUser(s.ara));
  e.vergi->setText(formatForUser(s.vergi));
  // Only the grand total takes the caller's format; the other four use formatForUser's default.
  e.genel->setText(formatForUser(s.genel, genelBicim));
}

}  // namespace korvena::basket
