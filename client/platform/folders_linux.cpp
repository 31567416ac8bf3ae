// XDG folders through Qt: the documents folder is XDG_DOCUMENTS_DIR of
// user-dirs.dirs, else ~/Documents.
#include "client/platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvena::platform {

QString homeFolder() { return QDir::cleanPath(QDir::homePath()); }

QString documentsFolder() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString saveFolder() {
  const QString documents = documentsFolder();
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return homeFolder();
}

}  // namespace korvena::platform
