/*
 * Reads this computer's identity and addresses through the platform layer and Qt networking, asks
 * an echo page for the external address with cpp-httplib, and percent-encodes URLs. The machine id
 * prefers the disk serial to the MAC address. DisIpAl chains the bounded download of
 * AdresSayfasiIste with the strict IPv4 check of IpMetniAl. Nothing is kept between calls.
 */
#include "client/server/utils.h"


#include <cstring>

#include <httplib.h>

#include <QDir>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

#include "client/platform/folders.h"
#include "client/platform/machine.h"
#include "client/server/deployment.h"

namespace {

const QString kZeroMac = QStringLiteral("00-00-00-00-00-00");

// Parses a colon-separated hex hardware address into bytes. A part that is not one or two hex
// digits empties the whole result: "0a:1B:ff" gives three bytes and "0a:1bb" none, while empty
// parts from "::" are skipped.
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

// Appends `part` to `out` byte by byte of its UTF-8 form: a space becomes "%20", "ç" becomes
// "%C3%A7" and, with encodePlus, "+" becomes "%2B". Every other byte is copied.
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
    // toHex with a separator and toUpper give the "AA-BB-CC-DD-EE-FF" form that kZeroMac is
    // compared with. An item of another length leaves the previous adapter's text in place.
    if (address.size() == 6) text = QString::fromLatin1(address.toHex('-').toUpper());
    if (text != kZeroMac) break;
  }
  return text;
}

QString MacAdresiAl() {
  QList<QByteArray> adapters;
  for (const QNetworkInterface& i : korvena::platform::networkAdapters()) {
    const QByteArray bytes = hardwareBytes(i.hardwareAddress());
    if (bytes.size() == 6) adapters << bytes;
  }
  return MacAdresiAl(adapters);
}

QString DiskSeriNoAl(const QString& root) { return korvena::platform::diskSerial(root); }

QString BilgisayarIdAl(const MachineIdReplacement& rule, const std::function<QString()>& diskSerial,
                       const std::function<QString()>& macAddress) {
  // An empty std::function counts as a source that gave nothing. Example: disk serial " AB 12 "
  // becomes "AB12"; with serial1 "AB12" and replacement "R" the result is "R".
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

QString BilgisayarAdiAl() { return korvena::platform::hostName(); }

QString KullaniciAdiAl() { return korvena::platform::userName(); }

QString IcIpAl() {
  for (const QNetworkInterface& i : korvena::platform::networkAdapters()) {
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
    // Returning false from the content receiver makes httplib cancel the transfer, so a body that
    // grows past 1024 bytes ends as a failed request with an empty body.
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
  const QString path = korvena::platform::userConfigFolder() + QStringLiteral("/korvena");
  QDir().mkpath(path);
  return path;
}

QString BelgelerKlasoruAl() { return korvena::platform::documentsFolder(); }

QString UrlKodla(const QString& url) {
  const qsizetype query = url.indexOf(QLatin1Char('?'));
  const qsizetype pathEnd = query < 0 ? url.size() : query;

  // Scheme and host (with any user and port) stay as written.
  qsizetype pathStart = 0;
  const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
  // A "://" found only inside the query does not count as a scheme; without one, the whole part
  // before '?' is encoded as path.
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
