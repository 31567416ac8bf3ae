// The request-form window: a web page inside the program, with which the user
// of a computer the server does not know asks the seller for access.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include "client/server/deployment.h"

class QPushButton;
class QWebEngineView;

namespace korvena::documents {

class Tformistekyeni : public QDialog {
  Q_OBJECT

 public:
  // The caller sets the window title and the address (Ac).
  explicit Tformistekyeni(QWidget* parent = nullptr);

  // Navigates the web view to `adres`.
  void Ac(const QString& adres);
  QUrl adres() const { return adres_; }

  QWebEngineView* WebBrowser1 = nullptr;
  QPushButton* Kapat = nullptr;

 private:
  QUrl adres_;
};

// The request form's address for this computer: the internal web root when the
// computer's external address is the seller's public server address (it sits
// inside the seller's network), the public web root otherwise; percent-encoded.
QString IstekFormuAdresi(const DeploymentSettings& ayarlar, const QString& disip, const QString& bilgisayarId);

}  // namespace korvena::documents
