#include <cstdio>
#include <cstring>

#include <QGuiApplication>
#include <QScreen>

#include "client/app/application.h"
#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/ui/program_exit.h"
#include "client/ui/theme.h"
#include "client/server/deployment.h"

#ifndef KORVENA_VERSION
#define KORVENA_VERSION "0"
#endif

namespace {

const char* kUsage =
    "Kullanım: korvena [--help] [--version] [Qt seçenekleri]\n"
    "Korvena B2B sipariş programı: bayilerin ve satış personelinin sipariş, stok ve cari\n"
    "işlemleri.\n"
    "  --help      bu yardımı yazar\n"
    "  --version   programın sürümünü yazar\n"
    "Qt'nin kendi seçenekleri (ör. -platform wayland) de kullanılabilir.\n"
    "Ayarlar (sunucu adresi, kapı, TLS, güncelleme anahtarı) korvena.conf dosyasından okunur:\n"
    "KORVENA_CONFIG, programın yanı, ~/.config/korvena/ ya da /etc/korvena/ (bkz. man korvena;\n"
    "örnek: /usr/share/doc/korvena/examples/korvena.conf).\n";

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before any window system is needed (these work without a display).
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvena %s\n", KORVENA_VERSION);
      return 0;
    }
  }
  Q_INIT_RESOURCE(korvena);
  // Wayland's app id and X11's WM_CLASS ("korvena") tie the window to korvena.desktop.
  QGuiApplication::setDesktopFileName(QStringLiteral("korvena"));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the request form's web view
  korvena::Application app(argc, argv);
  korvena::applyTheme(app);

  // Without its settings the program would not know its order server.
  const DeploymentSettings settings = DeploymentSettings::load();
  if (settings.sourcePath.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(korvena::AyarDosyasiYokMesaji()));
  if (!korvena::AyarlariDenetle(settings)) return 1;

  korvena::Program program;
  TForm1& window = program.window();
  if (!window.FormCreate()) return korvena::programExitCode();
  // Maximised; the explicit geometry also holds where no window manager maximises.
  if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  window.focusSearch();
  return app.exec();
}
