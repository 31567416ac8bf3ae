// The "Bakiyeler" tab: the balances window embedded while the tab is shown,
// made afresh (and loaded) at each show and dropped when the tab is left.
#pragma once

#include <QObject>

namespace korvena {
class PageTab;
class Session;
}  // namespace korvena

namespace korvena::balances {

class Tbakiyesiparisler;

class TBakiyeler : public QObject {
  Q_OBJECT
 public:
  TBakiyeler(korvena::Session& session, QObject* parent = nullptr);
  ~TBakiyeler() override;

  korvena::PageTab* tab() const { return tab_; }
  // The embedded window while the tab is shown, else null.
  Tbakiyesiparisler* pencere() const { return pencere_; }

 private:
  void goster();
  void gizle();

  korvena::Session& session_;
  korvena::PageTab* tab_ = nullptr;
  Tbakiyesiparisler* pencere_ = nullptr;
};

}  // namespace korvena::balances
