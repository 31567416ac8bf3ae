#include <QScreen>

#include "client/app/application.h"
#include "client/app/mainwindow.h"
#include "client/app/theme.h"
#include "client/basket/sepetu.h"
#include "client/catalogue/stoklisteleri.h"
#include "client/signin/girisformu.h"
#include "client/signin/programcikisi.h"
#include "client/signin/seccariu.h"

int main(int argc, char* argv[]) {
  Q_INIT_RESOURCE(korvena);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the request form's web view
  korvena::Application app(argc, argv);
  korvena::applyTheme(app);

  TForm1 window;
  auto* listeler = new katalog::TStokListeleri(&window);  // owned by the window
  listeler->setBasketHandOff(new sepetler::TSepet(&window));  // owned by the window
  window.setGirisPenceresi([&window](korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) {
    return GirisYap(&window, bagc, sbilgi);
  });
  window.setCariSecimi([&window] { CariSecimiGoster(&window, window.bagc, window.sbilgi); });
  if (!window.FormCreate()) return 0;
  // Maximised; the explicit geometry also holds where no window manager maximises.
  if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  return app.exec();
}
