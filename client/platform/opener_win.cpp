// The shell's "open" verb (ShellExecuteW): the program associated with the
// file's kind, the default browser for a web address.
#include "client/platform/opener.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QDir>

namespace korvena::platform {

namespace {

bool shellOpen(const QString& target) {
  if (target.isEmpty()) return false;
  const std::wstring w = target.toStdWString();
  // Above 32 is success; the shell reports failures as small numbers.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace

bool openFile(const QString& path) { return shellOpen(QDir::toNativeSeparators(path)); }

bool openWebAddress(const QUrl& url) {
  // Only web addresses: the shell would run a local program given its path.
  if (url.scheme() != u"http" && url.scheme() != u"https") return false;
  return shellOpen(url.toString(QUrl::FullyEncoded));
}

}  // namespace korvena::platform
