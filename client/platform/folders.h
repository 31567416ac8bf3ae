// The user's folders as this operating system names them.
#pragma once

#include <QString>

namespace korvena::platform {

// The home folder; no trailing separator.
QString homeFolder();
// The documents folder (it may not exist); no trailing separator.
QString documentsFolder();
// Where a save dialog starts: the documents folder, or the home folder when the
// documents folder is missing.
QString saveFolder();

}  // namespace korvena::platform
