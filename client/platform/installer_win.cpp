// The update on Windows: the signed installer KorvenaSetup.exe, started on its
// own and silent ("/S", the NSIS installer's switch; packaging/windows/korvena.nsi
// also accepts the older "/silent"); the program ends and the installer
// replaces it. The installer asks for the administrator's permission itself
// (its manifest), so it is started through the shell (ShellExecuteExW), which
// shows the UAC prompt, rather than CreateProcess, which would refuse it.
#include "client/platform/installer.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QDir>
#include <QFile>

#include "client/platform/folders.h"

namespace korvena::platform {

namespace {

std::function<int(const Command&)>& runner() {
  static std::function<int(const Command&)> r;
  return r;
}

// 0 when the installer was started, else the system's error code.
int startInstaller(const Command& command) {
  const std::wstring file = command.program.toStdWString();
  const std::wstring parameters = command.arguments.join(QLatin1Char(' ')).toStdWString();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return 0;
  const DWORD error = GetLastError();
  return error ? int(error) : -1;
}

}  // namespace

QString updateUrl(const QString& installerUrl, const QString& /*packageUrl*/) { return installerUrl.trimmed(); }

QString updateFilePath() { return userDataFolder() + QStringLiteral("/korvena/KorvenaSetup.exe"); }

Command installCommand(const QString& file) { return {QDir::toNativeSeparators(file), {QStringLiteral("/S")}}; }

void installUpdate(const QString& file, QObject* /*context*/, std::function<void(const InstallOutcome&)> done) {
  const Command command = installCommand(file);
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const int result = runner() ? runner()(command) : startInstaller(command);
  if (result == int(ERROR_CANCELLED)) {
    done({QStringLiteral("Yönetici izni verilmedi; yeni sürüm kurulmadı."), {}});
    return;
  }
  if (result != 0) {
    done({QStringLiteral("Kurulum programı başlatılamadı."), {}});
    return;
  }
  done({});
}

void setCommandRunner(std::function<int(const Command&)> r) { runner() = std::move(r); }

}  // namespace korvena::platform
