#include "client/server/utils.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include "client/server/deployment.h"

namespace {

const QString kZeroMac = QStringLiteral("00-00-00-00-00-00");

// Non-loopback adapters: those backed by a device first, then by name, so that
// the choice does not change between runs.
QList<QNetworkInterface> orderedInterfaces() {
  QList<QNetworkInterface> list;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!(i.flags() & QNetworkInterface::IsLoopBack) && i.type() != QNetworkInterface::Loopback) list << i;
  }
  auto physical = [](const QNetworkInterface& i) {
    return QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(i.name()));
  };
  std::stable_sort(list.begin(), list.end(), [&](const QNetworkInterface& a, const QNetworkInterface& b) {
    const bool pa = physical(a), pb = physical(b);
    if (pa != pb) return pa;
    return a.name() < b.name();
  });
  return list;
}

QByteArray hardwareBytes(const QString& text) {
  QByteArray bytes;
  for (const QString& part : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    bool ok = false;
    const uint b = part.toUInt(&ok, 16);
    if (!ok || b > 0xFF || part.size() > 2) return {};
    bytes.append(static_cast<char>(b));
  }
  return bytes;
}

// A one-line device file, without line ends, NULs and surrounding blanks.
QString readDeviceText(const QString& path) {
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
  if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return {};
  const int length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
  QByteArray serial = page.mid(4, length);
  serial.replace('\0', ' ');
  return QString::fromLatin1(serial).trimmed();
}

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

bool isVirtualDisk(const QString& name, const QFileInfo& entry) {
  static const char* const kVirtual[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd", "drbd"};
  for (const char* prefix : kVirtual)
    if (name.startsWith(QLatin1String(prefix))) return true;
  if (entry.isSymLink() && entry.symLinkTarget().contains(QLatin1String("/devices/virtual/"))) return true;
  return false;
}

void percentEncode(QString& out, const QString& part, bool encodePlus) {
  static constexpr char kReserved[] = "*<>#%\"{}|\\^[]`";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : part.toUtf8()) {
    const auto b = static_cast<unsigned char>(ch);
    const bool encode = b <= 0x20 || b >= 0x80 || std::strchr(kReserved, ch) || (encodePlus && ch == '+');
    if (encode) {
      out += QLatin1Char('%');
      out += QLatin1Char(kHex[b >> 4]);
      out += QLatin1Char(kHex[b & 0x0F]);
    } else {
      out += QLatin1Char(ch);
    }
  }
}

}  // namespace

QString MacAdresiAl(const QList<QByteArray>& adapters) {
  QString text;
  for (const QByteArray& address : adapters) {
    if (address.size() == 6) text = QString::fromLatin1(address.toHex('-').toUpper());
    if (text != kZeroMac) break;
  }
  return text;
}

QString MacAdresiAl() {
  QList<QByteArray> adapters;
  for (const QNetworkInterface& i : orderedInterfaces()) {
    const QByteArray bytes = hardwareBytes(i.hardwareAddress());
    if (bytes.size() == 6) adapters << bytes;
  }
  return MacAdresiAl(adapters);
}

QString DiskSeriNoAl(const QString& root) {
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

QString BilgisayarIdAl(const MachineIdReplacement& rule, const std::function<QString()>& diskSerial,
                       const std::function<QString()>& macAddress) {
  QString id = diskSerial ? diskSerial().trimmed() : QString();
  if (id.isEmpty() && macAddress) id = macAddress().trimmed();
  id.remove(QLatin1Char(' '));
  if (!rule.replacement.isEmpty() && !id.isEmpty() &&
      ((!rule.serial1.isEmpty() && id == rule.serial1) || (!rule.serial2.isEmpty() && id == rule.serial2)))
    id = rule.replacement;
  return id;
}

QString BilgisayarIdAl(const MachineIdReplacement& rule) {
  return BilgisayarIdAl(rule, [] { return DiskSeriNoAl(); }, [] { return MacAdresiAl(); });
}

QString BilgisayarAdiAl() { return QSysInfo::machineHostName(); }

QString KullaniciAdiAl() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return qEnvironmentVariable("USER");
}

QString IcIpAl() {
  for (const QNetworkInterface& i : orderedInterfaces()) {
    if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::IsRunning)) continue;
    for (const QNetworkAddressEntry& e : i.addressEntries()) {
      const QHostAddress& a = e.ip();
      if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
    }
  }
  return QStringLiteral("127.0.0.1");
}

bool AdresSayfasiIste(const QString& url, std::string& body) {
  body.clear();
  const QUrl u(url);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || u.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return false;
  try {
    std::string origin = scheme.toStdString() + "://" + u.host(QUrl::FullyEncoded).toStdString();
    if (u.port() > 0) origin += ":" + std::to_string(u.port());
    httplib::Client client(origin);
    if (!client.is_valid()) return false;
    client.set_connection_timeout(15, 0);
    client.set_read_timeout(1, 500000);
    const httplib::Headers headers{
        {"User-Agent", "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0"}};
    std::string target = u.path(QUrl::FullyEncoded).toStdString();
    if (target.empty()) target = "/";
    if (u.hasQuery()) target += "?" + u.query(QUrl::FullyEncoded).toStdString();
    auto result = client.Get(target, headers, [&body](const char* data, std::size_t length) {
      body.append(data, length);
      return body.size() <= 1024;  // an address is a few bytes; anything longer is not one
    });
    if (!result || result->status < 200 || result->status > 299) {
      body.clear();
      return false;
    }
    return true;
  } catch (...) {
    body.clear();
    return false;
  }
}

QString IpMetniAl(const std::string& body) {
  const QString text = QString::fromUtf8(body).trimmed();
  QHostAddress address;
  if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol || address.toString() != text)
    return {};
  return text;
}

QString DisIpAl(const QString& url) {
  std::string body;
  return AdresSayfasiIste(url, body) ? IpMetniAl(body) : QString();
}

QString DisIpAl() { return DisIpAl(DeploymentSettings::load().addressEchoUrl); }

QString AyarKlasoruAl() {
  const QString path = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                       QStringLiteral("/korvena"));
  QDir().mkpath(path);
  return path;
}

QString BelgelerKlasoruAl() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString UrlKodla(const QString& url) {
  const qsizetype query = url.indexOf(QLatin1Char('?'));
  const qsizetype pathEnd = query < 0 ? url.size() : query;

  // Scheme and host (with any user and port) stay as written.
  qsizetype pathStart = 0;
  const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
  if (schemeEnd >= 0 && schemeEnd < pathEnd) {
    pathStart = url.indexOf(QLatin1Char('/'), schemeEnd + 3);
    if (pathStart < 0 || pathStart > pathEnd) pathStart = pathEnd;
  }

  QString out = url.left(pathStart);
  percentEncode(out, url.mid(pathStart, pathEnd - pathStart), true);
  if (query >= 0) {
    out += QLatin1Char('?');
    percentEncode(out, url.mid(query + 1), false);
  }
  return out;
}
