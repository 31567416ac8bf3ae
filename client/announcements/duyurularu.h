// The "Duyurular" tab: the seller's announcements as a vertical strip of large
// pictures, one per row, reloaded on every show; a double-click performs the
// announcement's action. The opening screens after the start-up sequence use
// the same action.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "protocol/mobilstokunit.h"
#include "protocol/table.h"

namespace korvena {
class Grid;
class PageTab;
class Session;
class Shell;
class TabLoad;
}  // namespace korvena

namespace korvena::announcements {

class Tacilisreklam;

// The announcements as the strip's rows: "duyuru" (the decoded picture; null
// when `Resim` is empty or not hexadecimal), "baslik" and "arama", in list order.
korvena::Table DuyuruTablosu(const mobilstokunit::TAcilisEkranlar& liste);

class TDuyurular : public QObject {
  Q_OBJECT
 public:
  TDuyurular(korvena::Session& session, korvena::Shell& shell, QObject* parent = nullptr);
  ~TDuyurular() override;

  korvena::PageTab* tab() const { return tab_; }
  korvena::TabLoad& yukleme() const { return *yukleme_; }

  // The stock search for a tag's text, as the search button runs it.
  void setAramaYap(std::function<void(const QString&)> ara) { aramaYap_ = std::move(ara); }

  // The action of a tag (both the tab and the opening screens).
  void EylemUygula(const QString& arama);
  // Double-click: the action of the focused row's "arama"; nothing without one.
  void cxGrid1DblClick();
  // After the start-up sequence: the opening screens window, modal over the
  // shell's window; closed with OK, the action of the screen shown.
  void AcilisReklamGoster();

  korvena::Table duyuruTablosu;
  korvena::Grid* cxGrid1 = nullptr;

 signals:
  // The opening screens window is about to be shown (tests, screenshots).
  void acilisReklamAcilacak(korvena::announcements::Tacilisreklam* pencere);

 private:
  korvena::Session& session_;
  korvena::Shell& shell_;
  korvena::PageTab* tab_ = nullptr;
  korvena::TabLoad* yukleme_ = nullptr;
  std::function<void(const QString&)> aramaYap_;
};

}  // namespace korvena::announcements
