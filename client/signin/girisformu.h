// The login window: the first window of the program. It finds the computer's
// external address (which decides between the seller's public and internal
// server), signs in with BuyukGetir (the server checks the typed user name and
// password and answers the record with a session only when they match), and
// leads to the update window, the request form of an unregistered computer or,
// for the seller's staff, the customer selection.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <QDialog>
#include <QString>

#include "client/server/connection.h"
#include "client/server/deployment.h"
#include "protocol/baglantiu.h"
#include "client/signin/signin_links.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvena {
class BusyIndicator;
}
namespace korvena::signin {

struct GirisAdimi;

class Tgirisform : public QDialog {
  Q_OBJECT

 public:
  // `bagim` and `Bilgim` belong to the caller (the main window); the window
  // sets the connection's host and session and fills the record.
  Tgirisform(korvena::Connection& bagim, baglantiu::TSonucBilgisi& Bilgim, DeploymentSettings ayarlar,
             SigninLinks links, QWidget* parent = nullptr);
  ~Tgirisform() override;

  // The machine identifier the account is looked up by (set at creation).
  QString idsi;

  QCheckBox* CheckBox1 = nullptr;  // "Beni hatırla"
  QLineEdit* adi = nullptr;
  QLineEdit* sifre = nullptr;
  QPushButton* Button1 = nullptr;  // "Giriş"
  QPushButton* Button2 = nullptr;  // "Vazgeç"
  korvena::BusyIndicator* gif = nullptr;

  // True until the remembered password has been looked up in the credential
  // store (or found missing).
  bool sifreAraniyor() const { return sifreAraniyor_; }
  // External address lookups made so far (each failed attempt counts).
  int disIpDenemeleri() const { return denemeler_->load(); }

  // The pause between two failed external address lookups (1 s). Tests shorten it.
  static void DisIpBeklemesiAyarla(std::chrono::milliseconds wait);

  // The external address as the address-echo page at `url` tells it, trying
  // again after every failed request until one succeeds or `iptal` is set.
  // Empty when the page answered with no address (or the url is unusable).
  static QString DisIpGetir(const QString& url, const std::atomic<bool>& iptal, std::atomic<int>* denemeler = nullptr);

 signals:
  void sifreOkundu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AyarOku();
  void AyarYaz();
  bool adiKeyDown();
  bool sifreKeyDown();
  void Button1Click();
  void Button2Click();
  void Devamet(const QString& i);
  void GirisBilgisiSonucu(const GirisAdimi& sonuc);
  bool CariSecimiAc();
  void GuncellemeAc(int version);
  void IstekFormuAc();
  void hataliGiris();
  void bosAlanUyarisi(QLineEdit* box, const QString& text);

  korvena::Connection& bagim;
  baglantiu::TSonucBilgisi& Bilgim;
  DeploymentSettings ayarlar_;
  SigninLinks links_;
  std::shared_ptr<std::atomic<bool>> iptal_;
  std::shared_ptr<std::atomic<int>> denemeler_;
  bool sifreAraniyor_ = false;
  QString hatirlananIsim_;  // the name read from the settings file
};

// Shows the login window modally with the main connection and the sign-in
// record; true when the user signed in (for staff: and chose an account).
bool GirisYap(QWidget* parent, korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi, const SigninLinks& links);

}  // namespace korvena::signin
