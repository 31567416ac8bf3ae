// The desktop's attention sound (with every message, an empty required box, a
// finished download).
#pragma once

namespace korvena::platform {

void beep();

}  // namespace korvena::platform
