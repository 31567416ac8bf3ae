// The machine's identity through Win32: the system drive's volume serial
// number (GetVolumeInformationW), adapters through Qt told apart as physical by
// their interface type (GetAdaptersAddresses), the computer and user names.
#include "client/platform/machine.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <algorithm>
#include <set>
#include <vector>

namespace korvena::platform {

namespace {

// The drive holding Windows, as "C:\".
std::wstring systemDriveRoot() {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemWindowsDirectoryW(folder, MAX_PATH);
  if (n < 2 || n >= MAX_PATH || folder[1] != L':') return L"C:\\";
  return std::wstring{folder[0], L':', L'\\'};
}

// Interface indexes of the adapters backed by a network card (wired or
// wireless), not by software (loopback, tunnels, virtual PPP).
std::set<int> physicalAdapterIndexes() {
  std::set<int> indexes;
  ULONG size = 16 * 1024;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<unsigned char> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    const ULONG result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, first, &size);
    if (result == ERROR_BUFFER_OVERFLOW) continue;
    if (result != NO_ERROR) break;
    for (auto* a = first; a; a = a->Next) {
      if (a->IfType != IF_TYPE_ETHERNET_CSMACD && a->IfType != IF_TYPE_IEEE80211) continue;
      if (a->PhysicalAddressLength != 6) continue;
      if (a->IfIndex) indexes.insert(int(a->IfIndex));
      if (a->Ipv6IfIndex) indexes.insert(int(a->Ipv6IfIndex));
    }
    break;
  }
  return indexes;
}

}  // namespace

QString diskSerial(const QString& /*root*/) {
  // The serial number Windows gave the system volume when it was formatted.
  DWORD serial = 0;
  const std::wstring root = systemDriveRoot();
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) || serial == 0)
    return {};
  return QStringLiteral("%1").arg(qulonglong(serial), 8, 16, QLatin1Char('0')).toUpper();
}

QList<QNetworkInterface> networkAdapters() {
  QList<QNetworkInterface> list;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!(i.flags() & QNetworkInterface::IsLoopBack) && i.type() != QNetworkInterface::Loopback) list << i;
  }
  const std::set<int> physicalIndexes = physicalAdapterIndexes();
  auto physical = [&](const QNetworkInterface& i) { return physicalIndexes.count(i.index()) > 0; };
  std::stable_sort(list.begin(), list.end(), [&](const QNetworkInterface& a, const QNetworkInterface& b) {
    const bool pa = physical(a), pb = physical(b);
    if (pa != pb) return pa;
    return a.name() < b.name();
  });
  return list;
}

QString hostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return {};
  return QString::fromWCharArray(name, int(size));
}

QString userName() {
  wchar_t name[257] = {};  // UNLEN + 1
  DWORD size = 257;
  if (!GetUserNameW(name, &size) || size == 0) return qEnvironmentVariable("USERNAME");
  return QString::fromWCharArray(name, int(size) - 1);  // size counts the closing NUL
}

}  // namespace korvena::platform
