#include "client/app/application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "client/ui/async.h"

namespace korvena {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt's own texts (file dialogs, context menus, validation messages) in Turkish.
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* name : {"qtbase", "qtwebengine"}) {
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Turkish), QString::fromLatin1(name), QStringLiteral("_"), folder))
      installTranslator(translator);
    else
      delete translator;
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  // The views catch their errors (reportErrors, the tab loads' report); this
  // is the last guard, so that an error missed there is shown, not fatal.
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    showErrorReport(std::current_exception());
    return false;
  }
}

}  // namespace korvena
