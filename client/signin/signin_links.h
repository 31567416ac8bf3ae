// What the sign-in windows need of other areas, handed in by the composition
// root: sign-in includes no other view.
#pragma once

#include <functional>

#include <QString>

#include "client/server/deployment.h"
#include "protocol/baglantiu.h"

class QWidget;

namespace korvena {
class Connection;
}  // namespace korvena

namespace korvena::signin {

struct SigninLinks {
  // "Bakiyelerini Göster" of the customer selection: the balances window of the
  // account in `kopya` (whose CARINO is the focused row's). None: the menu item
  // is hidden.
  std::function<void(QWidget* parent, korvena::Connection& bag, const baglantiu::TSonucBilgisi& kopya)>
      bakiyePenceresi;
  // The update window offered version `version` (modal: returns when closed).
  std::function<void(QWidget* parent, const DeploymentSettings& ayarlar, int version)> guncelleme;
  // The request page of a computer that is not registered, for the external
  // address `disip` and the machine identifier `bilgisayarId` (modal).
  std::function<void(QWidget* parent, const DeploymentSettings& ayarlar, const QString& disip,
                     const QString& bilgisayarId)>
      istekFormu;
};

}  // namespace korvena::signin
