// The disk serial from sysfs and the udev database; adapters through Qt, told
// apart as physical by /sys/class/net/NAME/device; the user from the password
// database.
#include "client/platform/machine.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

namespace korvena::platform {

namespace {

// A one-line device file, without line ends, NULs and surrounding blanks.
QString readDeviceText(const QString& path) {
  // Reads at most 4096 bytes; a missing or unreadable file gives an empty string.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray data = f.read(4096);
  data.replace('\0', ' ');
  return QString::fromUtf8(data).trimmed();
}

// SCSI inquiry page 0x80 (unit serial number): 4-byte header, length in bytes 2-3.
QString readSerialPage(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray page = f.read(4096);
  // Byte 1 must be the page code 0x80. Bytes 2 and 3 give the length, high byte first: for example
  // 0x00 0x0C means 12 serial bytes from offset 4. mid clamps a length longer than the data.
  if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return {};
  const int length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
  QByteArray serial = page.mid(4, length);
  serial.replace('\0', ' ');
  return QString::fromLatin1(serial).trimmed();
}

// The block device's dev file holds "major:minor"; for example "8:0" selects run/udev/data/b8:0
// under root. Any other text is rejected before it becomes part of a path. ID_SERIAL_SHORT wins at
// once. The first ID_SERIAL is kept only in case no short form follows.
QString udevSerial(const QString& root, const QString& blockDir) {
  const QString devNumber = readDeviceText(blockDir + QStringLiteral("/dev"));
  static const QRegularExpression majorMinor(QStringLiteral("^\\d+:\\d+$"));
  if (!majorMinor.match(devNumber).hasMatch()) return {};
  QFile f(root + QStringLiteral("/run/udev/data/b") + devNumber);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QString serial;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(QLatin1String("E:ID_SERIAL_SHORT="))) return line.mid(18).trimmed();
    if (line.startsWith(QLatin1String("E:ID_SERIAL=")) && serial.isEmpty()) serial = line.mid(12).trimmed();
  }
  return serial;
}

// Matching is by name prefix, together with sysfs entries whose link target lies under
// /devices/virtual/.
bool isVirtualDisk(const QString& name, const QFileInfo& entry) {
  static const char* const kVirtual[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd", "drbd"};
  for (const char* prefix : kVirtual)
    if (name.startsWith(QLatin1String(prefix))) return true;
  if (entry.isSymLink() && entry.symLinkTarget().contains(QLatin1String("/devices/virtual/"))) return true;
  return false;
}

}  // namespace

// Entries come sorted by name, so the first disk that qualifies is chosen by name order. A disk
// needs a device link and must not report removable as "1". The sources are tried in order, and
// the first qualifying disk ends the search even when its serial is empty.
QString diskSerial(const QString& root) {
  const QString base = QDir::cleanPath(root);
  QDir block(base + QStringLiteral("/sys/block"));
  const QFileInfoList entries = block.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    const QString dir = entry.filePath();
    if (isVirtualDisk(name, entry) || !QFileInfo::exists(dir + QStringLiteral("/device"))) continue;
    if (readDeviceText(dir + QStringLiteral("/removable")) == QLatin1String("1")) continue;

    // The first physical disk answers, or nothing does.
    QString serial = readDeviceText(dir + QStringLiteral("/device/serial"));
    if (serial.isEmpty()) serial = readDeviceText(dir + QStringLiteral("/serial"));
    if (serial.isEmpty()) serial = udevSerial(base, dir);
    if (serial.isEmpty()) serial = readSerialPage(dir + QStringLiteral("/device/vpd_pg80"));
    return serial.toUpper();
  }
  return {};
}

// An adapter is dropped when either its flags or its type mark it as loopback.
QList<QNetworkInterface> networkAdapters() {
  QList<QNetworkInterface> list;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!(i.flags() & QNetworkInterface::IsLoopBack) && i.type() != QNetworkInterface::Loopback) list << i;
  }
  auto physical = [](const QNetworkInterface& i) {
    return QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(i.name()));
  };
  // The sort is stable. A physical adapter sorts before any virtual one; otherwise adapters sort
  // by name.
  std::stable_sort(list.begin(), list.end(), [&](const QNetworkInterface& a, const QNetworkInterface& b) {
    const bool pa = physical(a), pb = physical(b);
    if (pa != pb) return pa;
    return a.name() < b.name();
  });
  return list;
}

QString hostName() { return QSysInfo::machineHostName(); }

// Looks up the effective user with a 16 KiB buffer; the USER variable is the fallback when that
// fails.
QString userName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return qEnvironmentVariable("USER");
}

}  // namespace korvena::platform
