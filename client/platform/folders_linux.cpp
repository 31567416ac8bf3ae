// XDG folders through Qt: the documents and desktop folders are those of
// user-dirs.dirs (else ~/Documents, ~/Desktop); configuration and data follow
// XDG_CONFIG_HOME and XDG_DATA_HOME.
#include "client/platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvena::platform {

namespace {

QString location(QStandardPaths::StandardLocation which) {
  return QDir::cleanPath(QStandardPaths::writableLocation(which));
}

QString existingOrHome(const QString& folder) {
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return homeFolder();
}

}  // namespace

QString homeFolder() { return QDir::cleanPath(QDir::homePath()); }

QString documentsFolder() { return location(QStandardPaths::DocumentsLocation); }

QString saveFolder() { return existingOrHome(documentsFolder()); }

QString downloadFolder() { return existingOrHome(location(QStandardPaths::DesktopLocation)); }

QString userConfigFolder() { return location(QStandardPaths::GenericConfigLocation); }

QString userDataFolder() { return location(QStandardPaths::GenericDataLocation); }

QString systemConfigFolder() { return QStringLiteral("/etc/korvena"); }

QString programFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

}  // namespace korvena::platform
