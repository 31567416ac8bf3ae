// The request page's web view: Qt WebEngine behind the documents library's
// plugin interface (client/documents/web_page.h). Installed as
// korvena-webpage.so in the korvena-webpage package.
#include <unistd.h>

#include <QObject>
#include <QUrl>
#include <QWebEngineView>

#include "client/documents/web_page.h"

namespace korvena::webpage {

class WebPagePlugin : public QObject, public documents::WebPageFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID KORVENA_WEB_PAGE_IID)
  Q_INTERFACES(korvena::documents::WebPageFactory)

 public:
  QWidget* createView(const QUrl& url, QWidget* parent) override {
    // The web engine refuses to start its sandbox for the super-user; the
    // page is the seller's own form, so it runs without one there.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    auto* view = new QWebEngineView(parent);
    view->setUrl(url);
    return view;
  }
};

}  // namespace korvena::webpage

#include "webpage_plugin.moc"
