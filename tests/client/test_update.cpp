// The program update against the real order server: a published version opens
// the update window before the credentials are compared; only an installer
// with a valid signature by the deployment's key is written and started.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "client/documents/dosyaindiru.h"
#include "client/signin/girisayarlari.h"
#include "client/signin/girisformu.h"
#include "tests/client/signin_fixture.h"

using namespace signintest;
namespace kt = korvena::testing;

namespace {

// Stands for the installer: records its arguments beside itself.
const QByteArray kKurulum =
    "#!/bin/sh\n"
    "d=\"$(dirname \"$0\")\"\n"
    "printf '%s\\n' \"$@\" > \"$d/kuruldu.tmp\" && mv \"$d/kuruldu.tmp\" \"$d/kuruldu.txt\"\n";

struct Anahtar {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  Anahtar() { crypto_sign_keypair(pk, sk); }
  QString acik() const {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
  }
  QByteArray imzala(const QByteArray& data) const {
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), data.size(), sk);
    return sig;
  }
};

void dosyaYaz(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

QString isaretDosyasi() { return QFileInfo(Tdosyaindir::KurulumDosyasi()).absolutePath() + "/kuruldu.txt"; }

}  // namespace

class TestUpdate : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(sodium_init() >= 0);
    Tgirisform::DisIpBeklemesiAyarla(std::chrono::milliseconds(5));
  }
  void init() {
    QFile::remove(Tdosyaindir::KurulumDosyasi());
    QFile::remove(isaretDosyasi());
    QFile::remove(GirisAyarDosyasi());
  }

  void newVersionStartsTheVerifiedInstaller();
  void failedChecksStartNothing_data();
  void failedChecksStartNothing();
  void progressShowsPercentAndMegabytes();

 private:
  // Signs in on a server that publishes version 2 and serves `filesDir`, with
  // the update key and download address of `ayarDegisikligi`; returns the
  // login's result code and fills `mesaj` with the update window's text.
  int guncellemeliGiris(const QString& filesDir, const DeploymentSettings& ayarDegisikligi, const QString& sifre,
                        QString& mesaj);
};

int TestUpdate::guncellemeliGiris(const QString& filesDir, const DeploymentSettings& ayarlar, const QString& sifre,
                                  QString& mesaj) {
  ModalIzleyici izle([&](QWidget* modal) {
    auto* d = qobject_cast<Tdosyaindir*>(modal);
    if (!d) return false;
    mesaj = d->mesaj->text();
    return true;
  });
  kt::TestServerOptions options;
  options.filesDir = filesDir.toStdString();
  Sunucu sunucu(options);
  sunucu.veritabani([](korvena::server::Database& db) {
    korvena::server::setSetting(db, korvena::server::settings::kProgramVersion, "2");
  });
  DeploymentSettings a = sunucu.ayarlar();
  a.updatePublicKey = ayarlar.updatePublicKey;
  if (!ayarlar.downloadUrl.isEmpty()) a.downloadUrl = ayarlar.downloadUrl;

  korvena::Connection bagc;
  baglantiu::TSonucBilgisi sbilgi;
  sunucu.baglantiHazirla(bagc);
  Tgirisform form(bagc, sbilgi, a);
  form.idsi = QString::fromLatin1(kt::kDealerMachineId);
  QSignalSpy bitti(&form, &QDialog::finished);
  form.show();
  form.adi->setText(QString::fromLatin1(kt::kDealerUser));
  form.sifre->setText(sifre);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  if (!QTest::qWaitFor([&] { return !bitti.isEmpty() || form.Button1->isEnabled(); }, 60000)) return -1;
  return bitti.isEmpty() ? -1 : bitti.first().first().toInt();
}

void TestUpdate::newVersionStartsTheVerifiedInstaller() {
  Kayitci kayit;
  Anahtar anahtar;
  QTemporaryDir files;
  dosyaYaz(files.path() + "/KorvenaSetup.exe", kKurulum);
  dosyaYaz(files.path() + "/KorvenaSetup.exe.sig", anahtar.imzala(kKurulum).toBase64());
  DeploymentSettings a;
  a.updatePublicKey = anahtar.acik();
  QString mesaj;
  QCOMPARE(guncellemeliGiris(files.path(), a, kBayiSifre, mesaj), int(QDialog::Rejected));

  QCOMPARE(mesaj, QStringLiteral("Korvena B2B Programının\nYeni versiyonu indirilecektir\nLütfen Bekleyiniz...!\n"
                                 "Version: 2-1"));
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  QVERIFY(kayit.mesajlar.empty());
  // Started with "/silent" as the only argument.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(isaretDosyasi()), 20000);
  QFile isaret(isaretDosyasi());
  QVERIFY(isaret.open(QIODevice::ReadOnly));
  QCOMPARE(isaret.readAll(), QByteArray("/silent\n"));
  QFile kurulum(Tdosyaindir::KurulumDosyasi());
  QVERIFY(kurulum.open(QIODevice::ReadOnly));
  QCOMPARE(kurulum.readAll(), kKurulum);
  QVERIFY(kurulum.permissions() & QFileDevice::ExeOwner);
  QVERIFY(!(kurulum.permissions() & QFileDevice::WriteOther));
  // The credentials were never compared: nothing was remembered.
  QVERIFY(!QFile::exists(GirisAyarDosyasi()));
}

void TestUpdate::failedChecksStartNothing_data() {
  QTest::addColumn<QString>("durum");
  QTest::addColumn<QString>("neden");
  QTest::newRow("signature of other bytes") << "baska-imza" << "İndirilen dosyanın imzası doğrulanamadı.";
  QTest::newRow("signature by another key") << "baska-anahtar" << "İndirilen dosyanın imzası doğrulanamadı.";
  QTest::newRow("malformed signature") << "bozuk-imza" << "İndirilen dosyanın imzası doğrulanamadı.";
  QTest::newRow("no signature file") << "imza-yok" << "İmza dosyası alınamadı: Sunucu dosyayı vermedi (HTTP 404).";
  QTest::newRow("no installer on the server") << "dosya-yok" << "Sunucu dosyayı vermedi (HTTP 404).";
  QTest::newRow("no update key configured") << "anahtar-yok" << "Güncelleme imza anahtarı tanımlı değil.";
  QTest::newRow("unusable download address") << "adres-yok" << "İndirme adresi geçersiz.";
}

void TestUpdate::failedChecksStartNothing() {
  QFETCH(QString, durum);
  QFETCH(QString, neden);
  Kayitci kayit;
  Anahtar anahtar, baska;
  QTemporaryDir files;
  if (durum != u"dosya-yok") dosyaYaz(files.path() + "/KorvenaSetup.exe", kKurulum);
  QByteArray imza = anahtar.imzala(kKurulum);
  if (durum == u"baska-imza") imza = anahtar.imzala(kKurulum + "echo kotu\n");
  if (durum == u"baska-anahtar") imza = baska.imzala(kKurulum);
  if (durum == u"bozuk-imza") imza = "bu bir imza degil";
  if (durum != u"imza-yok") dosyaYaz(files.path() + "/KorvenaSetup.exe.sig", imza);

  DeploymentSettings a;
  if (durum != u"anahtar-yok") a.updatePublicKey = anahtar.acik();
  if (durum == u"adres-yok") a.downloadUrl = QStringLiteral("file:///bin/sh");
  QString mesaj;
  // A wrong password: the update comes before the credentials are compared.
  QCOMPARE(guncellemeliGiris(files.path(), a, QStringLiteral("YANLIS"), mesaj), int(QDialog::Rejected));

  QVERIFY(mesaj.endsWith(QStringLiteral("Version: 2-1")));
  QCOMPARE(kayit.mesajMetinleri(), QStringList{QStringLiteral("Hata Oluştu !\r\nHata: ") + neden});
  QCOMPARE(kayit.mesajlar.front().tur, int(mtHata));
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  QVERIFY(!QFile::exists(Tdosyaindir::KurulumDosyasi()));
  QVERIFY(!QFile::exists(isaretDosyasi()));
}

void TestUpdate::progressShowsPercentAndMegabytes() {
  QLocale::setDefault(QLocale(QLocale::Turkish));
  Tdosyaindir d{DeploymentSettings()};
  d.Yeni(3);
  QCOMPARE(d.mesaj->text(), QStringLiteral("Korvena B2B Programının\nYeni versiyonu indirilecektir\n"
                                           "Lütfen Bekleyiniz...!\nVersion: 3-1"));
  d.IlerlemeGoster(1536 * 1024, 3 * 1024 * 1024);
  QCOMPARE(d.bilgi->text(), QStringLiteral("Bilgi: 50,00  İndirilen: 1,50/3,00 Mb"));
  QCOMPARE(d.ilerleme->value() * 2, d.ilerleme->maximum());
  d.IlerlemeGoster(10, 0);  // no length known: nothing changes
  QCOMPARE(d.bilgi->text(), QStringLiteral("Bilgi: 50,00  İndirilen: 1,50/3,00 Mb"));
  d.IlerlemeGoster(3 * 1024 * 1024, 3 * 1024 * 1024);
  QCOMPARE(d.bilgi->text(), QStringLiteral("Bilgi: 100,00  İndirilen: 3,00/3,00 Mb"));
  QCOMPARE(d.ilerleme->value(), d.ilerleme->maximum());
  QLocale::setDefault(QLocale::c());
}

KORVENA_SIGNIN_TEST_MAIN(TestUpdate)
#include "test_update.moc"
