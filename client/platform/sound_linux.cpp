// The display's bell (X11 or the Wayland compositor), through Qt.
#include "client/platform/sound.h"

#include <QApplication>

namespace korvena::platform {

void beep() { QApplication::beep(); }

}  // namespace korvena::platform
