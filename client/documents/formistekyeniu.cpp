#include "client/documents/formistekyeniu.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPluginLoader>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/documents/web_page.h"
#include "client/platform/folders.h"
#include "client/platform/opener.h"
#include "client/server/utils.h"

#ifndef KORVENA_PLUGIN_RELATIVE_DIR
#define KORVENA_PLUGIN_RELATIVE_DIR "../lib/korvena/plugins"
#endif

namespace korvena::documents {

namespace {

std::function<bool(const QUrl&)>& tarayiciKancasi() {
  static std::function<bool(const QUrl&)> kanca;
  return kanca;
}

// The web view plugin: KORVENA_WEBPAGE_PLUGIN names its file when set (tests;
// a file that does not exist means none), else beside the program (the build
// tree) or in the installed program's library folder. Loaded once found; the
// library stays loaded for the rest of the run.
korvena::documents::WebPageFactory* sayfaEklentisi() {
  QStringList adaylar;
  if (qEnvironmentVariableIsSet("KORVENA_WEBPAGE_PLUGIN")) {
    adaylar << qEnvironmentVariable("KORVENA_WEBPAGE_PLUGIN");
  } else {
    const QString klasor = korvena::platform::programFolder();
    adaylar << klasor + QStringLiteral("/korvena-webpage")
            << QDir::cleanPath(klasor + QLatin1Char('/') + QStringLiteral(KORVENA_PLUGIN_RELATIVE_DIR) +
                               QStringLiteral("/korvena-webpage"));
  }
  for (const QString& aday : adaylar) {
    if (aday.isEmpty()) continue;
    QPluginLoader yukleyici(aday);
    if (QObject* nesne = yukleyici.instance()) {
      if (auto* fabrika = qobject_cast<korvena::documents::WebPageFactory*>(nesne)) return fabrika;
    }
  }
  return nullptr;
}

}  // namespace

Tformistekyeni::Tformistekyeni(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("formistekyeni"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(1000, 720);

  Kapat = new QPushButton(QStringLiteral("Kapat"), this);
  Kapat->setObjectName(QStringLiteral("Kapat"));
  Kapat->setMinimumSize(100, 32);
  Kapat->setAutoDefault(false);
  connect(Kapat, &QPushButton::clicked, this, &QDialog::accept);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 6, 8, 6);
  bar->addStretch(1);
  bar->addWidget(Kapat);

  yerlesim_ = new QVBoxLayout(this);
  yerlesim_->setContentsMargins(0, 0, 0, 0);
  yerlesim_->setSpacing(0);
  yerlesim_->addLayout(bar);
}

bool Tformistekyeni::Ac(const QString& adres) {
  adres_ = QUrl(adres, QUrl::StrictMode);
  if (!WebBrowser1) {
    if (korvena::documents::WebPageFactory* fabrika = sayfaEklentisi()) {
      WebBrowser1 = fabrika->createView(adres_, this);
      WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
      connect(WebBrowser1, SIGNAL(loadFinished(bool)), this, SIGNAL(SayfaYuklendi(bool)));
      yerlesim_->insertWidget(0, WebBrowser1, 1);
      return true;
    }
    // No web view here: the user's browser shows the same page.
    if (tarayiciKancasi())
      tarayiciKancasi()(adres_);
    else
      korvena::platform::openWebAddress(adres_);
    return false;
  }
  // A second address for an open view: reloaded through the same plugin.
  delete WebBrowser1;
  WebBrowser1 = nullptr;
  return Ac(adres);
}

bool Tformistekyeni::SayfaEklentisiVar() { return sayfaEklentisi() != nullptr; }

void Tformistekyeni::TarayiciKancasiAyarla(std::function<bool(const QUrl&)> kanca) {
  tarayiciKancasi() = std::move(kanca);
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
