// The signed-in session of the program's run: the sign-in record and the
// description of the main connection (server address, TLS, session token).
// Views receive it; none reaches either through the main window.
//
// Lives on the user interface thread. A background step never reads it: it
// gets a copy of what it needs (record, account, connection clone) when it
// starts.
#pragma once

#include <memory>

#include <QObject>

#include "protocol/baglantiu.h"

namespace korvena {

class Connection;

class Session : public QObject {
  Q_OBJECT
 public:
  explicit Session(QObject* parent = nullptr);
  ~Session() override;

  // The sign-in record; the sign-in window and the customer selection write it.
  baglantiu::TSonucBilgisi& bilgi() { return bilgi_; }
  const baglantiu::TSonucBilgisi& bilgi() const { return bilgi_; }

  // The main connection's description; calls use clones of it.
  Connection& baglanti() { return *baglanti_; }
  const Connection& baglanti() const { return *baglanti_; }

  int carino() const { return bilgi_.CARINO(); }
  int musteriTipi() const { return bilgi_.MusteriTipi(); }
  // Staff of the seller (customer types 1 and 2) choose the account they work for.
  bool personel() const { return musteriTipi() == 1 || musteriTipi() == 2; }

  // Announce what changed in the record.
  void signedIn() { emit musteriTipiDegisti(musteriTipi()); }
  void accountChanged() { emit cariDegisti(); }

 signals:
  // The customer type rules are to be applied (after the sign-in).
  void musteriTipiDegisti(int musteriTipi);
  // Staff chose another account: every view showing account data reloads it.
  void cariDegisti();

 private:
  baglantiu::TSonucBilgisi bilgi_;
  std::unique_ptr<Connection> baglanti_;
};

}  // namespace korvena
