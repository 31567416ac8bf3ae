// The user's and the system's folders as this operating system names them. No
// trailing separator on any of them.
#pragma once

#include <QString>

namespace korvena::platform {

// The home folder.
QString homeFolder();
// The documents folder (it may not exist).
QString documentsFolder();
// Where a save or open dialog starts: the documents folder, or the home folder
// when the documents folder is missing.
QString saveFolder();
// Where downloaded documents go: the desktop, or the home folder when there is
// no desktop folder.
QString downloadFolder();
// The user's configuration folder (the program's own folder goes beneath it).
QString userConfigFolder();
// The user's application-data folder (the program's own folder goes beneath it).
QString userDataFolder();
// The system-wide configuration folder of the program.
QString systemConfigFolder();
// The folder of the running program.
QString programFolder();

}  // namespace korvena::platform
