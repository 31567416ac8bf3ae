/*
 * Turns an announcement's tag into one of four actions and runs it: either a tab switch through
 * the shell or a hand-off to the search callback.
 */
#include "client/announcements/announcement_action.h"

#include "client/ui/tab.h"

namespace korvena::announcements {

Eylem EylemBul(const QString& arama) {
  if (arama == kKampanyaEtiketi) return Eylem::Kampanya;
  if (arama == kYeniEtiketi) return Eylem::Yeni;
  // Checked after the exact tags, so " #YENİ#" with a leading blank becomes a search.
  if (arama.trimmed().isEmpty()) return Eylem::Yok;
  return Eylem::Arama;
}

void EylemUygula(const QString& arama, korvena::Shell& shell, const std::function<void(const QString&)>& aramaYap) {
  switch (EylemBul(arama)) {
    case Eylem::Kampanya:
      shell.showTab(korvena::TabId::KampanyaliStoklar);
      break;
    case Eylem::Yeni:
      shell.showTab(korvena::TabId::YeniStoklar);
      break;
    case Eylem::Arama:
      if (aramaYap) aramaYap(arama);
      break;
    case Eylem::Yok:
      break;
  }
}

}  // namespace korvena::announcements
