// The "Önceki Siparişler" tab: the orders the account has sent, reloaded on
// every show, each opening its "Sipariş Ayrıntısı". Its pop-up menu also leads
// to the account's open order balances and to all its order movements, windows
// given to it by the program.
#pragma once

#include <functional>

#include <QObject>

#include "protocol/table.h"

class QAction;
class QMenu;

namespace korvena {
class Grid;
class PageTab;
class Session;
class Shell;
class TabLoad;
struct GridColumn;
}  // namespace korvena

namespace korvena::history {

class Tayrinti_siparis;

std::vector<korvena::GridColumn> oncekiSiparisKolonlari();

class TOncekiSiparisler : public QObject {
  Q_OBJECT
 public:
  TOncekiSiparisler(korvena::Session& session, korvena::Shell& shell, QObject* parent = nullptr);
  ~TOncekiSiparisler() override;

  korvena::PageTab* tab() const { return tab_; }
  korvena::TabLoad& yukleme() const { return *yukleme_; }

  korvena::Table ONCEKILER;
  korvena::Grid* cxGrid1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* SiparisiIncele1 = nullptr;       // "Siparişi İncele"
  QAction* SiparisBakiyeleriniz1 = nullptr;  // "Sipariş Bakiyeleriniz"
  QAction* TumSiparisler1 = nullptr;         // "Tüm Siparişler"

  // The detail of the focused order; nothing without one.
  void SiparisiIncele();

  // The windows behind "Sipariş Bakiyeleriniz" and "Tüm Siparişler" (stock 0:
  // every stock); an entry without its window is disabled.
  void setBakiyeler(std::function<void()> window);
  void setTumSiparisler(std::function<void(int stokno)> window);

 signals:
  // The detail window is about to be shown (tests, screenshots).
  void ayrintiAcilacak(korvena::history::Tayrinti_siparis* pencere);

 private:
  korvena::Session& session_;
  korvena::Shell& shell_;
  korvena::PageTab* tab_ = nullptr;
  korvena::TabLoad* yukleme_ = nullptr;
  std::function<void()> bakiyeler_;
  std::function<void(int)> tumSiparisler_;
};

}  // namespace korvena::history
