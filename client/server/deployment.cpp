/*
 * Loads, checks and saves the per-installation settings kept in an INI file. searchPaths lists
 * candidate files in priority order. load() hands the first existing one to load(path), which
 * starts from the struct's defaults, overwrites each value the file gives, and records each
 * refused value in problems while keeping the default. save writes every value back under the same
 * keys, in a form load(path) reads again.
 */
#include "client/server/deployment.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "client/platform/folders.h"

namespace {

const QString kFileName = QStringLiteral("korvena.conf");

// Reads a yes/no value; `ok` false when the text is neither.
bool parseSwitch(const QString& text, bool& ok) {
  // Case and surrounding spaces are ignored, so " On " reads as true; each word is accepted both
  // with and without its Turkish letters.
  const QString t = text.trimmed().toLower();
  ok = true;
  if (t == u"1" || t == u"true" || t == u"evet" || t == u"açık" || t == u"acik" || t == u"on") return true;
  if (t == u"0" || t == u"false" || t == u"hayır" || t == u"hayir" || t == u"kapalı" || t == u"kapali" ||
      t == u"off")
    return false;
  ok = false;
  return false;
}

}  // namespace

QByteArray DeploymentSettings::updatePublicKeyBytes() const {
  const QByteArray text = updatePublicKey.trimmed().toLatin1();
  if (text.isEmpty()) return {};
  static const QByteArray hexDigits = "0123456789abcdefABCDEF";
  // Exactly 64 hex digits decode to 32 bytes. Any other length, or any non-hex character, falls
  // through to base64, so a 64-character all-hex text is never read as base64.
  const bool hex = text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
                     return hexDigits.contains(c);
                   });
  if (hex) return QByteArray::fromHex(text);
  // Strict decoding: a character outside the base64 alphabet fails instead of being skipped. A
  // 32-byte key is 44 characters with one '=' of padding.
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  // Results of the wrong length are refused too, so callers see either empty or exactly 32 bytes.
  if (!decoded || decoded.decoded.size() != 32) return {};
  return decoded.decoded;
}

QStringList DeploymentSettings::searchPaths() {
  QStringList paths;
  const QString env = qEnvironmentVariable("KORVENA_CONFIG");
  if (!env.isEmpty()) paths << env;
  paths << korvena::platform::programFolder() + QLatin1Char('/') + kFileName;
  paths << korvena::platform::userConfigFolder() + QStringLiteral("/korvena/") + kFileName;
  paths << korvena::platform::systemConfigFolder() + QLatin1Char('/') + kFileName;
  return paths;
}

// The first path that is a regular file wins even if it then fails to read: defaults and a problem
// come back, and later paths are not tried. With no file at all, the result is defaults, no
// problem and an empty sourcePath.
DeploymentSettings DeploymentSettings::load() {
  for (const QString& path : searchPaths()) {
    if (QFileInfo(path).isFile()) return load(path);
  }
  return {};
}

DeploymentSettings DeploymentSettings::load(const QString& path) {
  DeploymentSettings s;
  if (!QFileInfo(path).isReadable()) {
    s.problems << QStringLiteral("Ayar dosyası okunamadı: %1").arg(path);
    return s;
  }
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    s.problems << QStringLiteral("Ayar dosyası okunamadı: %1").arg(path);
    return s;
  }
  s.sourcePath = path;

  // An unquoted value with commas reads as a list; it is meant as one text.
  auto text = [&ini](const char* key, const QString& fallback = {}) {
    const QVariant v = ini.value(QLatin1String(key), fallback);
    // QSettings splits an unquoted value such as a,b into a list; joining with ',' restores the
    // text as written.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(',')).trimmed();
    return v.toString().trimmed();
  };
  s.publicServer = text("sunucu/genel_adres", s.publicServer);
  s.internalServer = text("sunucu/ic_adres", s.internalServer);
  // Port and TLS are parsed only when the key exists. An absent key keeps the default silently; a
  // bad value keeps it and adds a problem.
  if (ini.contains(QStringLiteral("sunucu/port"))) {
    bool ok = false;
    const int port = text("sunucu/port").toInt(&ok);
    // Accepts 1 to 65535: "70000" or "80a" keep 9090 and report the raw text.
    if (ok && port > 0 && port < 65536)
      s.port = port;
    else
      s.problems << QStringLiteral("Geçersiz port numarası: %1").arg(text("sunucu/port"));
  }
  if (ini.contains(QStringLiteral("sunucu/tls"))) {
    bool ok = false;
    const bool on = parseSwitch(text("sunucu/tls"), ok);
    if (ok)
      s.tls = on;
    else
      s.problems << QStringLiteral("Geçersiz TLS ayarı (evet/hayır bekleniyor): %1").arg(text("sunucu/tls"));
  }
  s.caCertFile = text("sunucu/ca_sertifikasi");
  s.publicWebRoot = text("web/genel_kok");
  s.internalWebRoot = text("web/ic_kok");
  s.addressEchoUrl = text("web/ip_sayfasi");
  s.downloadUrl = text("web/program_indirme");
  s.packageUrl = text("web/paket_indirme");
  s.productWebSite = text("web/urun_sitesi");
  s.updatePublicKey = text("guncelleme/acik_anahtar");
  // The raw text stays in updatePublicKey even when refused, so later updatePublicKeyBytes calls
  // also return empty.
  if (!s.updatePublicKey.isEmpty() && s.updatePublicKeyBytes().isEmpty())
    s.problems << QStringLiteral("Güncelleme anahtarı geçersiz (32 baytlık base64 ya da onaltılık değer bekleniyor).");
  s.diskSerial1 = text("bilgisayar/disk_seri_1");
  s.diskSerial2 = text("bilgisayar/disk_seri_2");
  s.replacementId = text("bilgisayar/yerine_kimlik");
  s.sellerName = text("satici/ad");
  s.sellerAddress = text("satici/adres");
  s.sellerPhone = text("satici/telefon");
  return s;
}

bool DeploymentSettings::save(const QString& path) const {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  QSettings ini(path, QSettings::IniFormat);
  // Drops every key the file already had, so keys not written below do not survive a save.
  ini.clear();
  ini.setValue(QStringLiteral("sunucu/genel_adres"), publicServer);
  ini.setValue(QStringLiteral("sunucu/ic_adres"), internalServer);
  ini.setValue(QStringLiteral("sunucu/port"), port);
  ini.setValue(QStringLiteral("sunucu/tls"), tls ? QStringLiteral("evet") : QStringLiteral("hayir"));
  ini.setValue(QStringLiteral("sunucu/ca_sertifikasi"), caCertFile);
  ini.setValue(QStringLiteral("web/genel_kok"), publicWebRoot);
  ini.setValue(QStringLiteral("web/ic_kok"), internalWebRoot);
  ini.setValue(QStringLiteral("web/ip_sayfasi"), addressEchoUrl);
  ini.setValue(QStringLiteral("web/program_indirme"), downloadUrl);
  ini.setValue(QStringLiteral("web/paket_indirme"), packageUrl);
  ini.setValue(QStringLiteral("web/urun_sitesi"), productWebSite);
  ini.setValue(QStringLiteral("guncelleme/acik_anahtar"), updatePublicKey);
  ini.setValue(QStringLiteral("bilgisayar/disk_seri_1"), diskSerial1);
  ini.setValue(QStringLiteral("bilgisayar/disk_seri_2"), diskSerial2);
  ini.setValue(QStringLiteral("bilgisayar/yerine_kimlik"), replacementId);
  ini.setValue(QStringLiteral("satici/ad"), sellerName);
  ini.setValue(QStringLiteral("satici/adres"), sellerAddress);
  ini.setValue(QStringLiteral("satici/telefon"), sellerPhone);
  // sourcePath and problems are not written; only the setting values round-trip.
  ini.sync();
  return ini.status() == QSettings::NoError;
}
