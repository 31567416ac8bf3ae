// Handing a file or a web address to the desktop's own program for it.
#pragma once

#include <QString>
#include <QUrl>

namespace korvena::platform {

// Opens the local file with the program the desktop chooses for its kind.
// False when there is none or it could not be started.
bool openFile(const QString& path);
// Opens a web address in the desktop's browser. False when it could not.
bool openWebAddress(const QUrl& url);

}  // namespace korvena::platform
