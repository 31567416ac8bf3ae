// The request-form window: a web page inside the program, with which the user
// of a computer the server does not know asks the seller for access. The web
// view is a plugin (client/documents/web_page.h) loaded only now; without it
// the same address opens in the user's browser and no window is shown.
#pragma once

#include <functional>

#include <QDialog>
#include <QString>
#include <QUrl>

#include "client/server/deployment.h"

class QPushButton;
class QVBoxLayout;

namespace korvena::documents {

class Tformistekyeni : public QDialog {
  Q_OBJECT

 public:
  // The caller sets the window title and the address (Ac).
  explicit Tformistekyeni(QWidget* parent = nullptr);

  // Shows `adres` in the window's web view: true. Without the web view the
  // address goes to the browser instead: false, and the window is not shown.
  bool Ac(const QString& adres);
  QUrl adres() const { return adres_; }

  // The web view (the plugin's); none before Ac or when the page went to the browser.
  QWidget* WebBrowser1 = nullptr;
  QPushButton* Kapat = nullptr;

  // Whether the web view plugin can be loaded here.
  static bool SayfaEklentisiVar();
  // Replaces handing the address to the browser (tests); empty restores it.
  static void TarayiciKancasiAyarla(std::function<bool(const QUrl&)> kanca);

 signals:
  // The web view finished loading the page (true) or could not (false).
  void SayfaYuklendi(bool basarili);

 private:
  QVBoxLayout* yerlesim_ = nullptr;
  QUrl adres_;
};

// The request form's address for this computer: the internal web root when the
// computer's external address is the seller's public server address (it sits
// inside the seller's network), the public web root otherwise; percent-encoded.
QString IstekFormuAdresi(const DeploymentSettings& ayarlar, const QString& disip, const QString& bilgisayarId);

}  // namespace korvena::documents
