#include "client/documents/formistekyeniu.h"

#include <unistd.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "client/server/utils.h"

namespace korvena::documents {

namespace {

// The web engine refuses to start its sandbox for the super-user; the page is
// the seller's own form, so it runs without one there.
void webMotoruHazirla() {
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

}  // namespace

Tformistekyeni::Tformistekyeni(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("formistekyeni"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(1000, 720);

  webMotoruHazirla();
  WebBrowser1 = new QWebEngineView(this);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));

  Kapat = new QPushButton(QStringLiteral("Kapat"), this);
  Kapat->setObjectName(QStringLiteral("Kapat"));
  Kapat->setMinimumSize(100, 32);
  Kapat->setAutoDefault(false);
  connect(Kapat, &QPushButton::clicked, this, &QDialog::accept);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 6, 8, 6);
  bar->addStretch(1);
  bar->addWidget(Kapat);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(WebBrowser1, 1);
  layout->addLayout(bar);
}

void Tformistekyeni::Ac(const QString& adres) {
  adres_ = QUrl(adres, QUrl::StrictMode);
  WebBrowser1->setUrl(adres_);
}

QString IstekFormuAdresi(const DeploymentSettings& ayarlar, const QString& disip, const QString& bilgisayarId) {
  QString kok = disip == ayarlar.publicServer ? ayarlar.internalWebRoot : ayarlar.publicWebRoot;
  if (!kok.endsWith(QLatin1Char('/'))) kok += QLatin1Char('/');
  // The identifier is encoded whole, so that no character of it can add a
  // parameter of its own.
  return UrlKodla(kok + QStringLiteral("formmailgonder.aspx?carino=0&kullanici= &id=")) +
         QString::fromLatin1(QUrl::toPercentEncoding(bilgisayarId));
}

}  // namespace korvena::documents
