#include <QScreen>

#include "client/app/application.h"
#include "client/app/mainwindow.h"
#include "client/app/program.h"
#include "client/app/programcikisi.h"
#include "client/app/theme.h"

int main(int argc, char* argv[]) {
  Q_INIT_RESOURCE(korvena);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the request form's web view
  korvena::Application app(argc, argv);
  korvena::applyTheme(app);

  korvena::Program program;
  TForm1& window = program.window();
  if (!window.FormCreate()) return korvena::ProgramCikisKodu();
  // Maximised; the explicit geometry also holds where no window manager maximises.
  if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  window.focusSearch();
  return app.exec();
}
