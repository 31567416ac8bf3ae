// The update on Linux: the server's signed Debian package, installed by apt-get
// (dependencies resolved) under pkexec, so the desktop's polkit agent asks for
// the administrator's permission. The downloaded file itself is never run.
#include "client/platform/installer.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QUrl>

#include "client/platform/folders.h"

namespace korvena::platform {

namespace {

std::function<int(const Command&)>& runner() {
  static std::function<int(const Command&)> r;
  return r;
}

// pkexec's own exit codes: 126 the dialog was dismissed, 127 not authorised
// or no authentication agent; anything else is apt-get's, whose last error
// line ("E: ...") is added when there is one.
InstallOutcome outcome(int exitCode, const QByteArray& output = {}) {
  if (exitCode == 0)
    return {{}, QStringLiteral("Korvena B2B'nin yeni sürümü kuruldu.\r\nProgram kapanacak; lütfen yeniden açınız.")};
  if (exitCode == -1) return {QStringLiteral("Paket kurulumu başlatılamadı (pkexec bulunamadı)."), {}};
  if (exitCode == 126 || exitCode == 127)
    return {QStringLiteral("Yönetici izni verilmedi; yeni sürüm kurulmadı."), {}};
  QString error = QStringLiteral("Paket kurulamadı (apt-get çıkış kodu %1).").arg(exitCode);
  const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
    if (line->startsWith(QLatin1String("E: "))) {
      error += QStringLiteral("\r\n") + line->trimmed().left(300);
      break;
    }
  }
  return {error, {}};
}

}  // namespace

QString updateUrl(const QString& installerUrl, const QString& packageUrl) {
  if (!packageUrl.trimmed().isEmpty()) return packageUrl.trimmed();
  const QUrl installer(installerUrl.trimmed());
  if (installerUrl.trimmed().isEmpty() || !installer.isValid() || installer.isRelative()) return {};
  return installer.resolved(QUrl(QStringLiteral("/deb/korvena.deb"))).toString();
}

QString updateFilePath() {
  return userDataFolder() + QStringLiteral("/korvena/korvena.deb");
}

Command installCommand(const QString& file) {
  // apt-get takes a local package by a path with a slash; the path is absolute.
  return {QStringLiteral("pkexec"),
          {QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
           QFileInfo(file).absoluteFilePath()}};
}

void installUpdate(const QString& file, QObject* context, std::function<void(const InstallOutcome&)> done) {
  const Command command = installCommand(file);
  if (runner()) {
    done(outcome(runner()(command)));
    return;
  }
  auto* process = new QProcess(context);
  process->setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(process, &QProcess::finished, context, [process, done](int code, QProcess::ExitStatus status) {
    process->deleteLater();
    if (status != QProcess::NormalExit)
      done({QStringLiteral("Paket kurulumu yarıda kesildi."), {}});
    else
      done(outcome(code, process->readAll()));
  });
  QObject::connect(process, &QProcess::errorOccurred, context, [process, done](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    done(outcome(-1));
  });
  process->start(command.program, command.arguments);
}

void setCommandRunner(std::function<int(const Command&)> r) { runner() = std::move(r); }

}  // namespace korvena::platform
