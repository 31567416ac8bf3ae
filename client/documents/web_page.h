// The request page's web view as a plugin (client/webpage/, built with
// KORVENA_WEBENGINE), so that Qt WebEngine is loaded only when the page is
// opened, never at the program's start, and the program runs without it
// (Windows; a Linux installation without the korvena-webpage package): the
// page then opens in the user's browser.
#pragma once

#include <QtPlugin>

class QUrl;
class QWidget;

namespace korvena::documents {

class WebPageFactory {
 public:
  virtual ~WebPageFactory() = default;
  // A view inside `parent` that loads `url` and emits loadFinished(bool) when
  // the page has loaded (or failed to).
  virtual QWidget* createView(const QUrl& url, QWidget* parent) = 0;
};

}  // namespace korvena::documents

#define KORVENA_WEB_PAGE_IID "tr.com.korvena.WebPageFactory/1"
Q_DECLARE_INTERFACE(korvena::documents::WebPageFactory, KORVENA_WEB_PAGE_IID)
