// xdg-open underneath, through Qt.
#include "client/platform/opener.h"

#include <QDesktopServices>

namespace korvena::platform {

// The path becomes a file URL, so the desktop's handler for its kind opens it.
bool openFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// The address goes to Qt unchanged, whatever its scheme.
bool openWebAddress(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace korvena::platform
