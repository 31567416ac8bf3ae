// The update on Windows: the signed installer KorvenaSetup.exe, started on its
// own with "/silent"; the program ends and the installer replaces it.
#include "client/platform/installer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace korvena::platform {

namespace {

std::function<int(const Command&)>& runner() {
  static std::function<int(const Command&)> r;
  return r;
}

}  // namespace

QString updateUrl(const QString& installerUrl, const QString& /*packageUrl*/) { return installerUrl.trimmed(); }

QString updateFilePath() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/korvena/KorvenaSetup.exe"));
}

Command installCommand(const QString& file) { return {QDir::toNativeSeparators(file), {QStringLiteral("/silent")}}; }

void installUpdate(const QString& file, QObject* /*context*/, std::function<void(const InstallOutcome&)> done) {
  const Command command = installCommand(file);
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const bool started = runner() ? runner()(command) == 0 : QProcess::startDetached(command.program, command.arguments);
  if (!started) {
    done({QStringLiteral("Kurulum programı başlatılamadı."), {}});
    return;
  }
  done({});
}

void setCommandRunner(std::function<int(const Command&)> r) { runner() = std::move(r); }

}  // namespace korvena::platform
