/*
 * Downloads, verifies and installs a program update in a dialog that cannot be closed by the user.
 * Yeni sets the message and address and rearms the start; the first showEvent after that starts
 * Basla, which fetches the package. ProgramGeldi keeps its bytes in memory and fetches the address
 * plus ".sig"; ImzaGeldi checks that detached signature with libsodium against the configured
 * public key, writes the file in one commit and hands it to the platform installer. Every failure
 * goes through Hata, which shows the reason, ends the program and rejects the dialog.
 */
#include "client/documents/dosyaindiru.h"

#include <sodium.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QVBoxLayout>

#include "client/ui/theme.h"
#include "client/ui/utils_ui.h"
#include "client/ui/program_exit.h"
#include "client/platform/installer.h"

namespace {

// The program's own version, shown after the server's.
constexpr int kProgramVersion = 1;

// Set on each request: a transfer that moves no bytes for 60 s is aborted.
constexpr int kTransferTimeoutMs = 60000;

QString ikiOndalik(double v) {
  QLocale locale;
  // Two decimals in the user's locale without group separators, e.g. 1234.5 gives "1234.50", or
  // "1234,50" where the locale uses a decimal comma.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(v, 'f', 2);
}

// The signature as 64 bytes: raw, or base64 / hex text of them; empty otherwise.
QByteArray imzaBaytlari(const QByteArray& body) {
  // Exactly 64 bytes are taken raw before any trimming, since trimming could drop bytes that look
  // like whitespace.
  if (body.size() == int(crypto_sign_BYTES)) return body;
  const QByteArray text = body.trimmed();
  if (text.size() == 2 * int(crypto_sign_BYTES)) {
    const QByteArray hex = QByteArray::fromHex(text);
    // fromHex skips characters that are not hex digits, so the text is accepted as hex only if
    // re-encoding gives it back.
    if (hex.size() == int(crypto_sign_BYTES) && hex.toHex() == text.toLower()) return hex;
  }
  // Otherwise strict base64 that decodes to exactly 64 bytes; anything else gives an empty result.
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (decoded && decoded.decoded.size() == int(crypto_sign_BYTES)) return decoded.decoded;
  return {};
}

}  // namespace

Tdosyaindir::Tdosyaindir(const DeploymentSettings& ayarlar, QWidget* parent)
    : QDialog(parent), ayarlar_(ayarlar), ag_(new QNetworkAccessManager(this)) {
  setObjectName(QStringLiteral("dosyaindir"));
  setWindowTitle(QStringLiteral("Dosya İndir"));
  // Only the title hint is asked for, so the frame shows no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(korvena::mainWindowFont());
  setFixedSize(460, 230);

  mesaj = new QLabel(this);
  mesaj->setObjectName(QStringLiteral("mesaj"));
  mesaj->setAlignment(Qt::AlignCenter);
  mesaj->setTextFormat(Qt::PlainText);
  QFont buyuk = font();
  buyuk.setPixelSize(15);
  mesaj->setFont(buyuk);

  ilerleme = new QProgressBar(this);
  ilerleme->setObjectName(QStringLiteral("ilerleme"));
  ilerleme->setRange(0, 100);
  ilerleme->setValue(0);
  ilerleme->setTextVisible(false);
  ilerleme->setFixedHeight(22);

  bilgi = new QLabel(this);
  bilgi->setObjectName(QStringLiteral("bilgi"));
  bilgi->setTextFormat(Qt::PlainText);
  bilgi->setAlignment(Qt::AlignCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->addWidget(mesaj, 1);
  layout->addWidget(ilerleme);
  layout->addWidget(bilgi);
}

Tdosyaindir::~Tdosyaindir() = default;

QString Tdosyaindir::KurulumDosyasi() { return korvena::platform::updateFilePath(); }

void Tdosyaindir::Yeni(int version) {
  // Line breaks shown as the platform writes them.
  mesaj->setText(QStringLiteral("Korvena B2B Programının\nYeni versiyonu indirilecektir\nLütfen Bekleyiniz...!\n"
                                "Version: ") +
                 QString::number(version) + QLatin1Char('-') + QString::number(kProgramVersion));
  adres_ = korvena::platform::updateUrl(ayarlar_.downloadUrl, ayarlar_.packageUrl);
  // Rearms the start, so the next show downloads again.
  basladi = false;
}

void Tdosyaindir::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (basladi) return;
  basladi = true;
  // A zero-delay timer lets the dialog appear and paint before the download is set up.
  QTimer::singleShot(0, this, &Tdosyaindir::Basla);
}

void Tdosyaindir::closeEvent(QCloseEvent* event) {
  // The window ends only by ending the program.
  if (!korvena::programEnded()) event->ignore();
}

void Tdosyaindir::keyPressEvent(QKeyEvent* event) {
  // Escape is swallowed so that QDialog does not reject the dialog.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

QNetworkReply* Tdosyaindir::indir(const QString& adres) {
  QNetworkRequest request{QUrl(adres)};
  request.setTransferTimeout(kTransferTimeoutMs);
  // With a CA file configured, its certificates are added to the default trusted set for this
  // request only.
  if (!ayarlar_.caCertFile.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(ayarlar_.caCertFile));
    request.setSslConfiguration(ssl);
  }
  return ag_->get(request);
}

void Tdosyaindir::Basla() {
  const QString path = KurulumDosyasi();
  QDir().mkpath(QFileInfo(path).absolutePath());
  // An old installer is removed first, so a failed run leaves none at the path.
  QFile::remove(path);

  const QUrl url(adres_);
  // Only http and https addresses are fetched.
  if (adres_.isEmpty() || !url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
    Hata(QStringLiteral("İndirme adresi geçersiz."));
    return;
  }
  QNetworkReply* reply = indir(adres_);
  connect(reply, &QNetworkReply::downloadProgress, this, &Tdosyaindir::IlerlemeGoster);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { ProgramGeldi(reply); });
}

void Tdosyaindir::IlerlemeGoster(qint64 okunan, qint64 toplam) {
  // A total that is unknown (-1) or zero shows nothing.
  if (toplam <= 0) return;
  const double mb = 1024.0 * 1024.0;
  const double yuzde = double(okunan) / double(toplam) * 100.0;
  bilgi->setText(QStringLiteral("Bilgi: ") + ikiOndalik(yuzde) + QStringLiteral("  İndirilen: ") +
                 ikiOndalik(okunan / mb) + QLatin1Char('/') + ikiOndalik(toplam / mb) + QStringLiteral(" Mb"));
  // The bar counts in kilobytes so that large files fit its integer range.
  ilerleme->setMaximum(int(std::max<qint64>(1, toplam / 1024)));
  // Example: 50 MB total gives a maximum of 51200; at 25 MB read the value is 25600 and the text
  // "Bilgi: 50.00  İndirilen: 25.00/50.00 Mb".
  ilerleme->setValue(int(okunan / 1024));
}

// A failed transfer or an answer other than 200; empty when the reply is good.
static QString yanitHatasi(QNetworkReply* reply) {
  // With a transfer error, an HTTP status is reported when there is one, else Qt's error text.
  if (reply->error() != QNetworkReply::NoError) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0) return QStringLiteral("Sunucu dosyayı vermedi (HTTP %1).").arg(status);
    return reply->errorString();
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Any success code other than 200, such as 204, counts as a failure.
  if (status != 200) return QStringLiteral("Sunucu dosyayı vermedi (HTTP %1).").arg(status);
  return {};
}

void Tdosyaindir::ProgramGeldi(QNetworkReply* reply) {
  // deleteLater keeps the reply usable for the rest of this slot.
  reply->deleteLater();
  if (const QString hata = yanitHatasi(reply); !hata.isEmpty()) {
    Hata(hata);
    return;
  }
  // The whole body stays in memory, because the signature covers these exact bytes and is checked
  // before anything is written.
  program_ = reply->readAll();
  QNetworkReply* imza = indir(adres_ + QStringLiteral(".sig"));
  connect(imza, &QNetworkReply::finished, this, [this, imza] { ImzaGeldi(imza); });
}

void Tdosyaindir::ImzaGeldi(QNetworkReply* reply) {
  reply->deleteLater();
  if (const QString hata = yanitHatasi(reply); !hata.isEmpty()) {
    Hata(QStringLiteral("İmza dosyası alınamadı: ") + hata);
    return;
  }
  const QByteArray anahtar = ayarlar_.updatePublicKeyBytes();
  // The key must have exactly libsodium's public key length.
  if (anahtar.size() != int(crypto_sign_PUBLICKEYBYTES)) {
    Hata(QStringLiteral("Güncelleme imza anahtarı tanımlı değil."));
    return;
  }
  // At most 4096 bytes are read, more than any accepted form needs (64 raw, 128 hex).
  const QByteArray imza = imzaBaytlari(reply->read(4096));
  // sodium_init runs here, before the first libsodium check; a negative result fails the
  // verification.
  if (sodium_init() < 0 || imza.isEmpty() ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(imza.constData()),
                                  reinterpret_cast<const unsigned char*>(program_.constData()),
                                  static_cast<unsigned long long>(program_.size()),
                                  reinterpret_cast<const unsigned char*>(anahtar.constData())) != 0) {
    Hata(QStringLiteral("İndirilen dosyanın imzası doğrulanamadı."));
    return;
  }

  const QString path = KurulumDosyasi();
  // QSaveFile writes elsewhere and replaces the path only on commit, so a failed write leaves no
  // partial file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(program_) != program_.size() || !file.commit()) {
    Hata(QStringLiteral("Dosya yazılamadı: ") + path);
    return;
  }
  program_.clear();
  // Restricted to the owner's read and write.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  bilgi->setText(QStringLiteral("Yeni sürüm kuruluyor..."));
  // On success any notice from the installer is shown, then the program ends and the dialog is
  // accepted.
  korvena::platform::installUpdate(path, this, [this](const korvena::platform::InstallOutcome& sonuc) {
    if (!sonuc.error.isEmpty()) {
      Hata(sonuc.error);
      return;
    }
    if (!sonuc.notice.isEmpty()) MesajGoster(sonuc.notice, mtBilgi, {mbOK}, mbOK);
    korvena::endProgram(0);
    done(QDialog::Accepted);
  });
}

void Tdosyaindir::Hata(const QString& neden) {
  // The buffered package is dropped before the message, the program ends and the dialog is
  // rejected.
  program_.clear();
  MesajGoster(QStringLiteral("Hata Oluştu !\r\nHata: ") + neden, mtHata, {mbOK}, mbOK);
  korvena::endProgram(0);
  done(QDialog::Rejected);
}
