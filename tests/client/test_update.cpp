// The program update against the real order server: a published version opens
// the update window before the credentials are compared; only a Debian package
// with a valid signature by the deployment's key is written and handed to the
// package tools (pkexec apt-get install), never run itself. The command is
// recorded through the installer seam instead of being run.
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include "client/documents/dosyaindiru.h"
#include "client/platform/installer.h"
#include "client/signin/signin_settings.h"
#include "client/signin/girisformu.h"
#include "client/program/program.h"
#include "tests/client/signin_fixture.h"

using namespace korvena::signin;
using namespace korvena::documents;

using namespace signintest;
namespace kt = korvena::testing;

namespace {

// Stands for the Debian package: bytes that must arrive unchanged.
const QByteArray kPaket = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(70000, '\x07') + "korvena 2\n";

// Holds a fresh key pair per object, so each test signs with its own key. acik gives the public
// key in Base64 for the deployment settings. imzala returns a detached signature of
// crypto_sign_BYTES bytes over data.
struct Anahtar {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Key generation relies on sodium_init having succeeded, which initTestCase checks.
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

// Writes data to path, replacing earlier contents; the file is closed when f goes out of scope.
void dosyaYaz(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// Records the install commands and answers `cikisKodu` for each.
struct KomutKaydi {
  // Every command the installer seam received, in order.
  std::vector<korvena::platform::Command> komutlar;
  // Installs a runner that records each command and returns cikisKodu as its exit code without
  // running anything. The destructor clears the runner, so it never outlives the object it writes
  // into.
  explicit KomutKaydi(int cikisKodu = 0) {
    korvena::platform::setCommandRunner([this, cikisKodu](const korvena::platform::Command& c) {
      komutlar.push_back(c);
      return cikisKodu;
    });
  }
  ~KomutKaydi() { korvena::platform::setCommandRunner({}); }
};

}  // namespace

// Every sign-in test runs a server that publishes version 2, so the login turns into a download.
// Between the verified package and the system sits either the recorded command runner or a script
// placed on PATH.
class TestUpdate : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // sodium_init returns a negative value on failure, and key generation must not run before it
    // succeeds.
    QVERIFY(sodium_init() >= 0);
    Tgirisform::DisIpBeklemesiAyarla(std::chrono::milliseconds(5));
  }
  // Removes the installed package and the saved sign-in settings before each test, so later checks
  // on their existence see only this test's writes.
  void init() {
    QFile::remove(Tdosyaindir::KurulumDosyasi());
    QFile::remove(GirisAyarDosyasi());
  }

  void packageAddress_data();
  void packageAddress();
  void newVersionInstallsTheVerifiedPackage_data();
  void newVersionInstallsTheVerifiedPackage();
  void failedInstallationIsReported_data();
  void failedInstallationIsReported();
  void pkexecFromThePathGetsTheCommand_data();
  void pkexecFromThePathGetsTheCommand();
  void failedChecksInstallNothing_data();
  void failedChecksInstallNothing();
  void progressShowsPercentAndMegabytes();

 private:
  // Signs in on a server that publishes version 2 and serves `filesDir`, with
  // the update key and download address of `ayarDegisikligi`; returns the
  // login's result code and fills `mesaj` with the update window's text.
  int guncellemeliGiris(const QString& filesDir, const DeploymentSettings& ayarDegisikligi, const QString& sifre,
                        QString& mesaj);

  QString baslik_;  // the update window's caption
};

int TestUpdate::guncellemeliGiris(const QString& filesDir, const DeploymentSettings& ayarlar, const QString& sifre,
                                  QString& mesaj) {
  // The watcher callback claims only Tdosyaindir windows, copying their message text and caption;
  // for any other modal it returns false.
  ModalIzleyici izle([&](QWidget* modal) {
    auto* d = qobject_cast<Tdosyaindir*>(modal);
    if (!d) return false;
    mesaj = d->mesaj->text();
    baslik_ = d->windowTitle();
    return true;
  });
  kt::TestServerOptions options;
  options.filesDir = filesDir.toStdString();
  Sunucu sunucu(options);
  // The server publishes program version "2", which the download window shows as "Version: 2-1".
  sunucu.veritabani([](korvena::server::Database& db) {
    korvena::server::setSetting(db, korvena::server::settings::kProgramVersion, "2");
  });
  // Starts from the server's own settings and always takes the caller's update key, even an empty
  // one. downloadUrl is replaced only when the caller gave one. "SUNUCU" as packageUrl is replaced
  // by this server's deb/korvena.deb address, which is only known once the server is running.
  DeploymentSettings a = sunucu.ayarlar();
  a.updatePublicKey = ayarlar.updatePublicKey;
  if (!ayarlar.downloadUrl.isEmpty()) a.downloadUrl = ayarlar.downloadUrl;
  if (ayarlar.packageUrl == u"SUNUCU") a.packageUrl = sunucu.kok() + QStringLiteral("deb/korvena.deb");

  korvena::Connection bagc;
  baglantiu::TSonucBilgisi sbilgi;
  sunucu.baglantiHazirla(bagc);
  Tgirisform form(bagc, sbilgi, a, korvena::signinLinks());
  form.idsi = QString::fromLatin1(kt::kDealerMachineId);
  QSignalSpy bitti(&form, &QDialog::finished);
  form.show();
  form.adi->setText(QString::fromLatin1(kt::kDealerUser));
  form.sifre->setText(sifre);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  // Waits up to 60 s until the dialog has finished or Button1 is enabled again. An enabled button
  // without a finish means the form came back for another try; that case and a timeout both give
  // -1.
  if (!QTest::qWaitFor([&] { return !bitti.isEmpty() || form.Button1->isEnabled(); }, 60000)) return -1;
  // Otherwise returns the dialog's result code, such as QDialog::Rejected.
  return bitti.isEmpty() ? -1 : bitti.first().first().toInt();
}

void TestUpdate::packageAddress_data() {
  QTest::addColumn<QString>("installer");
  QTest::addColumn<QString>("package");
  QTest::addColumn<QString>("address");
  QTest::newRow("beside the installer") << "http://127.0.0.1:9161/exe/KorvenaSetup.exe" << ""
                                        << "http://127.0.0.1:9161/deb/korvena.deb";
  QTest::newRow("https, deeper path, query") << "https://indir.example.com/a/b/KorvenaSetup.exe?x=1" << ""
                                             << "https://indir.example.com/deb/korvena.deb";
  QTest::newRow("package address given") << "http://a.example/exe/KorvenaSetup.exe"
                                         << " https://b.example/paket/korvena_2.deb "
                                         << "https://b.example/paket/korvena_2.deb";
  QTest::newRow("no address") << "" << "" << "";
  QTest::newRow("relative installer address") << "exe/KorvenaSetup.exe" << "" << "";
}

void TestUpdate::packageAddress() {
  QFETCH(QString, installer);
  QFETCH(QString, package);
  QFETCH(QString, address);
  QCOMPARE(korvena::platform::updateUrl(installer, package), address);
}

void TestUpdate::newVersionInstallsTheVerifiedPackage_data() {
  // When true, the installer address points at port 1 and packageUrl is set to the "SUNUCU"
  // marker.
  QTest::addColumn<bool>("paketAdresi");
  QTest::newRow("/deb/korvena.deb beside the installer address") << false;
  // The installer address leads nowhere: only the package address is used.
  QTest::newRow("package address of the settings") << true;
}

void TestUpdate::newVersionInstallsTheVerifiedPackage() {
  QFETCH(bool, paketAdresi);
  Kayitci kayit;
  KomutKaydi komut(0);
  Anahtar anahtar;
  QTemporaryDir files;
  dosyaYaz(files.path() + "/korvena.deb", kPaket);
  // The signature here is Base64 text, while failedInstallationIsReported writes the raw bytes;
  // both lead to the install command.
  dosyaYaz(files.path() + "/korvena.deb.sig", anahtar.imzala(kPaket).toBase64());
  // A signed installer file sits beside the package; the command check below shows that only the
  // .deb is handed on.
  dosyaYaz(files.path() + "/KorvenaSetup.exe", "MZ not for Linux");
  dosyaYaz(files.path() + "/KorvenaSetup.exe.sig", anahtar.imzala("MZ not for Linux").toBase64());
  DeploymentSettings a;
  a.updatePublicKey = anahtar.acik();
  if (paketAdresi) {
    a.downloadUrl = QStringLiteral("http://127.0.0.1:1/exe/KorvenaSetup.exe");
    a.packageUrl = QStringLiteral("SUNUCU");
  }
  QString mesaj;
  // Even with the right password the dialog ends Rejected: it closes for the update instead of
  // signing in.
  QCOMPARE(guncellemeliGiris(files.path(), a, kBayiSifre, mesaj), int(QDialog::Rejected));

  QCOMPARE(mesaj, QStringLiteral("Korvena B2B Programının\nYeni versiyonu indirilecektir\nLütfen Bekleyiniz...!\n"
                                 "Version: 2-1"));
  QCOMPARE(baslik_, QStringLiteral("Dosya İndir"));
  // Exactly this command: the package tools under pkexec, the verified file by its absolute path.
  const QString paket = Tdosyaindir::KurulumDosyasi();
  QVERIFY(QFileInfo(paket).isAbsolute());
  QVERIFY(paket.endsWith(QStringLiteral("/korvena/korvena.deb")));
  QCOMPARE(komut.komutlar.size(), std::size_t(1));
  QCOMPARE(komut.komutlar[0].program, QStringLiteral("pkexec"));
  QCOMPARE(komut.komutlar[0].arguments,
           (QStringList{QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"), QStringLiteral("-y"), paket}));
  QFile kurulum(paket);
  QVERIFY(kurulum.open(QIODevice::ReadOnly));
  QCOMPARE(kurulum.readAll(), kPaket);
  // Only the user reads it; it is never made executable.
  QCOMPARE(kurulum.permissions() & (QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::WriteOther |
                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup),
           QFileDevice::Permissions());
  // After exit code 0, one information message asks the user to reopen the program, and
  // kayit.cikislar holds a single 0.
  QCOMPARE(kayit.mesajMetinleri(),
           QStringList{QStringLiteral("Korvena B2B'nin yeni sürümü kuruldu.\r\nProgram kapanacak; lütfen yeniden açınız.")});
  QCOMPARE(kayit.mesajlar.front().tur, int(mtBilgi));
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  // The credentials were never compared: nothing was remembered.
  QVERIFY(!QFile::exists(GirisAyarDosyasi()));
}

// 126 and 127 share the refused-permission text; 100 names the apt-get exit code; -1 means pkexec
// was not found.
void TestUpdate::failedInstallationIsReported_data() {
  QTest::addColumn<int>("cikisKodu");
  QTest::addColumn<QString>("neden");
  QTest::newRow("permission dialog dismissed") << 126 << "Yönetici izni verilmedi; yeni sürüm kurulmadı.";
  QTest::newRow("not authorised") << 127 << "Yönetici izni verilmedi; yeni sürüm kurulmadı.";
  QTest::newRow("apt-get failed") << 100 << "Paket kurulamadı (apt-get çıkış kodu 100).";
  QTest::newRow("pkexec missing") << -1 << "Paket kurulumu başlatılamadı (pkexec bulunamadı).";
}

void TestUpdate::failedInstallationIsReported() {
  QFETCH(int, cikisKodu);
  QFETCH(QString, neden);
  Kayitci kayit;
  KomutKaydi komut(cikisKodu);
  Anahtar anahtar;
  QTemporaryDir files;
  dosyaYaz(files.path() + "/korvena.deb", kPaket);
  // Raw signature bytes, with no Base64, also pass verification, since the command still runs.
  dosyaYaz(files.path() + "/korvena.deb.sig", anahtar.imzala(kPaket));
  DeploymentSettings a;
  a.updatePublicKey = anahtar.acik();
  QString mesaj;
  QCOMPARE(guncellemeliGiris(files.path(), a, kBayiSifre, mesaj), int(QDialog::Rejected));
  // The command still runs exactly once. The failure shows as an error message after the "Hata
  // Oluştu !\r\nHata: " prefix, and the exit matches the successful case.
  QCOMPARE(komut.komutlar.size(), std::size_t(1));
  QCOMPARE(kayit.mesajMetinleri(), QStringList{QStringLiteral("Hata Oluştu !\r\nHata: ") + neden});
  QCOMPARE(kayit.mesajlar.front().tur, int(mtHata));
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
}

void TestUpdate::pkexecFromThePathGetsTheCommand_data() {
  QTest::addColumn<QString>("betik");  // body of the pkexec found on PATH; empty: none there
  QTest::addColumn<QString>("hata");
  // Each script body decides how pkexec ends. "kill -9 $$" kills the script itself, giving the
  // interrupted-install reason rather than an exit code. With the apt-get error row, only the "E:"
  // line is appended after "\r\n", and the progress line is dropped.
  QTest::newRow("installed") << "exit 0" << "";
  QTest::newRow("dialog dismissed") << "exit 126" << "Yönetici izni verilmedi; yeni sürüm kurulmadı.";
  QTest::newRow("apt-get error line")
      << "echo 'Reading package lists...'; echo 'E: Sub-process /usr/bin/dpkg returned an error code (1)'; exit 100"
      << "Paket kurulamadı (apt-get çıkış kodu 100).\r\nE: Sub-process /usr/bin/dpkg returned an error code (1)";
  QTest::newRow("killed") << "kill -9 $$" << "Paket kurulumu yarıda kesildi.";
  QTest::newRow("no pkexec") << "" << "Paket kurulumu başlatılamadı (pkexec bulunamadı).";
}

// The real process: a stand-in pkexec on PATH records the arguments it got.
void TestUpdate::pkexecFromThePathGetsTheCommand() {
  QFETCH(QString, betik);
  QFETCH(QString, hata);
  QTemporaryDir bin;
  const QString kayit = bin.filePath("args.txt");
  if (!betik.isEmpty()) {
    // The script writes each argument on its own line into args.txt, then runs the row's body;
    // owner read and execute make it runnable.
    dosyaYaz(bin.filePath("pkexec"),
             ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + kayit + "'\n" + betik + "\n").toUtf8());
    QVERIFY(QFile::setPermissions(bin.filePath("pkexec"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  }
  const QByteArray path = qgetenv("PATH");
  // PATH holds only the temporary directory, so the one pkexec found is this script, or none when
  // the row's body is empty. The scope guard restores PATH on every return, including a failed
  // check.
  qputenv("PATH", QFile::encodeName(bin.path()));
  const auto geriAl = qScopeGuard([&] { qputenv("PATH", path); });

  // A space and a non-ASCII letter in the package path show the path arrives as one unchanged
  // argument.
  const QString paket = bin.filePath("yeni sürüm.deb");
  dosyaYaz(paket, kPaket);
  QObject baglam;
  std::optional<korvena::platform::InstallOutcome> sonuc;
  // The outcome comes through the callback, not as a return value, hence the polling wait of up to
  // 20 s.
  korvena::platform::installUpdate(paket, &baglam, [&](const korvena::platform::InstallOutcome& o) { sonuc = o; });
  QTRY_VERIFY_WITH_TIMEOUT(sonuc.has_value(), 20000);
  QCOMPARE(sonuc->error, hata);
  // A notice is given exactly when there is no error.
  QCOMPARE(sonuc->notice.isEmpty(), !hata.isEmpty());
  // With no script there is no args file to read.
  if (betik.isEmpty()) return;
  QFile args(kayit);
  QVERIFY(args.open(QIODevice::ReadOnly));
  // apt-get must be named by its absolute path, followed by install, -y and the package path.
  QCOMPARE(QString::fromUtf8(args.readAll()), "/usr/bin/apt-get\ninstall\n-y\n" + paket + "\n");
}

void TestUpdate::failedChecksInstallNothing_data() {
  QTest::addColumn<QString>("durum");
  QTest::addColumn<QString>("neden");
  QTest::newRow("signature of other bytes") << "baska-imza" << "İndirilen dosyanın imzası doğrulanamadı.";
  QTest::newRow("signature by another key") << "baska-anahtar" << "İndirilen dosyanın imzası doğrulanamadı.";
  QTest::newRow("malformed signature") << "bozuk-imza" << "İndirilen dosyanın imzası doğrulanamadı.";
  QTest::newRow("no signature file") << "imza-yok" << "İmza dosyası alınamadı: Sunucu dosyayı vermedi (HTTP 404).";
  QTest::newRow("no package on the server") << "dosya-yok" << "Sunucu dosyayı vermedi (HTTP 404).";
  QTest::newRow("no update key configured") << "anahtar-yok" << "Güncelleme imza anahtarı tanımlı değil.";
  QTest::newRow("unusable download address") << "adres-yok" << "İndirme adresi geçersiz.";
}

void TestUpdate::failedChecksInstallNothing() {
  QFETCH(QString, durum);
  QFETCH(QString, neden);
  Kayitci kayit;
  KomutKaydi komut(0);
  Anahtar anahtar, baska;
  QTemporaryDir files;
  // Each row breaks one thing: the package is missing; the signature covers other bytes, comes
  // from another key, is no signature, or is missing; no public key is set; or the download
  // address is a file: URL.
  if (durum != u"dosya-yok") dosyaYaz(files.path() + "/korvena.deb", kPaket);
  QByteArray imza = anahtar.imzala(kPaket);
  if (durum == u"baska-imza") imza = anahtar.imzala(kPaket + "kotu");
  if (durum == u"baska-anahtar") imza = baska.imzala(kPaket);
  if (durum == u"bozuk-imza") imza = "bu bir imza degil";
  if (durum != u"imza-yok") dosyaYaz(files.path() + "/korvena.deb.sig", imza);

  DeploymentSettings a;
  if (durum != u"anahtar-yok") a.updatePublicKey = anahtar.acik();
  if (durum == u"adres-yok") a.downloadUrl = QStringLiteral("file:///bin/sh");
  QString mesaj;
  // A wrong password: the update comes before the credentials are compared.
  QCOMPARE(guncellemeliGiris(files.path(), a, QStringLiteral("YANLIS"), mesaj), int(QDialog::Rejected));

  // The download window opened for version 2 before the check failed.
  QVERIFY(mesaj.endsWith(QStringLiteral("Version: 2-1")));
  QCOMPARE(kayit.mesajMetinleri(), QStringList{QStringLiteral("Hata Oluştu !\r\nHata: ") + neden});
  QCOMPARE(kayit.mesajlar.front().tur, int(mtHata));
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  // A failed check writes no package to the install path and hands no command to the seam.
  QVERIFY(!QFile::exists(Tdosyaindir::KurulumDosyasi()));
  QVERIFY(komut.komutlar.empty());
}

void TestUpdate::progressShowsPercentAndMegabytes() {
  // The Turkish locale uses "," as the decimal separator in the texts below.
  QLocale::setDefault(QLocale(QLocale::Turkish));
  Tdosyaindir d{DeploymentSettings()};
  d.Yeni(3);
  QCOMPARE(d.mesaj->text(), QStringLiteral("Korvena B2B Programının\nYeni versiyonu indirilecektir\n"
                                           "Lütfen Bekleyiniz...!\nVersion: 3-1"));
  // 1536 * 1024 bytes is 1.5 MiB of 3 MiB, so the text shows 1,50/3,00 Mb and 50,00 with two
  // decimals, and the bar stands at half its maximum.
  d.IlerlemeGoster(1536 * 1024, 3 * 1024 * 1024);
  QCOMPARE(d.bilgi->text(), QStringLiteral("Bilgi: 50,00  İndirilen: 1,50/3,00 Mb"));
  QCOMPARE(d.ilerleme->value() * 2, d.ilerleme->maximum());
  d.IlerlemeGoster(10, 0);  // no length known: nothing changes
  QCOMPARE(d.bilgi->text(), QStringLiteral("Bilgi: 50,00  İndirilen: 1,50/3,00 Mb"));
  // A complete download reads 100,00 and fills the bar to its maximum.
  d.IlerlemeGoster(3 * 1024 * 1024, 3 * 1024 * 1024);
  QCOMPARE(d.bilgi->text(), QStringLiteral("Bilgi: 100,00  İndirilen: 3,00/3,00 Mb"));
  QCOMPARE(d.ilerleme->value(), d.ilerleme->maximum());
  // Restores the C locale so later tests format numbers as before.
  QLocale::setDefault(QLocale::c());
}

KORVENA_SIGNIN_TEST_MAIN(TestUpdate)
#include "test_update.moc"
