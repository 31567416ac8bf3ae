// The system's default sound (MessageBeep).
#include "client/platform/sound.h"

#include <windows.h>

namespace korvena::platform {

void beep() { MessageBeep(MB_OK); }

}  // namespace korvena::platform
