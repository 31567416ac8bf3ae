// The shell's known folders (SHGetKnownFolderPath): Documents ("Belgelerim" on
// a Turkish Windows), Desktop, the user's local application data
// (%LOCALAPPDATA%, settings and the update file), ProgramData (the
// system-wide settings); the program's folder from GetModuleFileNameW.
#include "client/platform/folders.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <QDir>
#include <QFileInfo>

namespace korvena::platform {

namespace {

// An empty result means the folder is unknown, and callers fall back on that. The buffer is freed
// on every outcome; CoTaskMemFree accepts null.
QString knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  QString result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path)
    result = QDir::cleanPath(QDir::fromNativeSeparators(QString::fromWCharArray(path)));
  CoTaskMemFree(path);
  return result;
}

QString existingOrHome(const QString& folder) {
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return homeFolder();
}

}  // namespace

// Uses the profile folder, or Qt's home path when the shell has none.
QString homeFolder() {
  const QString profile = knownFolder(FOLDERID_Profile);
  return profile.isEmpty() ? QDir::cleanPath(QDir::homePath()) : profile;
}

QString documentsFolder() { return knownFolder(FOLDERID_Documents); }

QString saveFolder() { return existingOrHome(documentsFolder()); }

QString downloadFolder() { return existingOrHome(knownFolder(FOLDERID_Desktop)); }

// Uses the local application-data folder, or the home folder when it is unknown.
QString userConfigFolder() {
  const QString local = knownFolder(FOLDERID_LocalAppData);
  return local.isEmpty() ? homeFolder() : local;
}

// Configuration and data share one folder here.
QString userDataFolder() { return userConfigFolder(); }

// The literal is used only when the shell cannot name ProgramData.
QString systemConfigFolder() {
  const QString data = knownFolder(FOLDERID_ProgramData);
  return (data.isEmpty() ? QStringLiteral("C:/ProgramData") : data) + QStringLiteral("/korvena");
}

// A full buffer means the path was cut short, so the buffer is doubled up to four tries (260, 520,
// 1040, 2080 characters). A return of 0 is an error. Either way, the current directory is the
// fallback.
QString programFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) {
      const QString exe = QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(n)));
      return QDir::cleanPath(QFileInfo(exe).absolutePath());
    }
    buffer.resize(buffer.size() * 2);
  }
  return QDir::cleanPath(QDir::currentPath());
}

}  // namespace korvena::platform
