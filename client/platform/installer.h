// The program update as this operating system installs it: which signed file
// the update window downloads, where the verified file is kept and how it is
// installed. The download and the signature check stay in the update window
// (client/documents/dosyaindiru.cpp); only a file whose signature was checked
// reaches installUpdate.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class QObject;

namespace korvena::platform {

// The address of the update file. Windows: the installer address (the
// deployment's program_indirme, "/exe/KorvenaSetup.exe"). Linux: the Debian
// package, `packageUrl` when set, else "/deb/korvena.deb" on the installer
// address's server.
QString updateUrl(const QString& installerUrl, const QString& packageUrl);

// Where the verified file is written before it is installed (Linux:
// ~/.local/share/korvena/korvena.deb; Windows: %LOCALAPPDATA%\korvena\KorvenaSetup.exe).
QString updateFilePath();

// A program and its arguments, as given to the system (no shell).
struct Command {
  QString program;
  QStringList arguments;
  bool operator==(const Command&) const = default;
};

// The command that installs `file`. Linux: the system's package tools with the
// administrator's permission asked through the desktop (polkit):
// pkexec /usr/bin/apt-get install -y FILE. Windows: FILE /S (the NSIS installer's silent switch).
Command installCommand(const QString& file);

// How the installation ended: an empty error is success; `notice` is what the
// user is told then (empty: nothing, the installer speaks for itself).
struct InstallOutcome {
  QString error;
  QString notice;
};

// Installs the verified `file` and calls `done` (in `context`'s thread, not
// after `context` is gone). Linux waits for the package tools; Windows starts
// the installer on its own and answers at once.
void installUpdate(const QString& file, QObject* context, std::function<void(const InstallOutcome&)> done);

// Replaces running the command (tests): the function gets the command and
// returns its exit code (-1: it could not be started). Empty restores it.
void setCommandRunner(std::function<int(const Command&)> runner);

}  // namespace korvena::platform
