// The login window against the real order server: remembered settings, the
// external address and the server choice, the server-side credential check,
// inactive and unregistered computers, and the entry used by the main window.
#include <httplib.h>

#include <thread>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include "client/ui/busy_indicator.h"
#include "client/documents/formistekyeniu.h"
#include "client/server/utils.h"
#include "client/signin/signin_settings.h"
#include "client/signin/girisformu.h"
#include "client/program/program.h"
#include "tests/client/signin_fixture.h"

using namespace korvena::signin;
using namespace korvena::documents;

using namespace signintest;
namespace kt = korvena::testing;

namespace {

// Reads the settings file as UTF-8 text, or returns an empty string when it cannot be opened, so
// contains checks simply fail when the file is missing.
QString ayarMetni() {
  QFile f(GirisAyarDosyasi());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QString kucukHarf(const QString& s) { return QLocale(QLocale::Turkish).toLower(s); }

// One login window on a fresh main connection and sign-in record.
struct Giris {
  // The login's connection and record, read back by the tests to see what the window left in them.
  korvena::Connection bagc;
  baglantiu::TSonucBilgisi sbilgi;
  std::unique_ptr<Tgirisform> form;
  // Declared after form, so the spy is destroyed before the window it watches. It is created
  // before show, so no finished signal is missed.
  std::unique_ptr<QSignalSpy> bitti;

  Giris(Sunucu& sunucu, const DeploymentSettings& ayarlar, const char* makine) {
    sunucu.baglantiHazirla(bagc);
    bagc.hostName = "sunucu.invalid";  // the window chooses the host
    form = std::make_unique<Tgirisform>(bagc, sbilgi, ayarlar, korvena::signinLinks());
    form->idsi = QString::fromLatin1(makine);
    bitti = std::make_unique<QSignalSpy>(form.get(), &QDialog::finished);
    form->show();
  }

  // Types as a user on a Turkish keyboard does: lower-case letters, the
  // boxes turn them into capitals.
  void yaz(const QString& kullanici, const QString& sifre) {
    // Both boxes are cleared first, so text filled in from the settings file does not stay in
    // front of what is typed.
    form->adi->clear();
    form->sifre->clear();
    tusla(form->adi, kucukHarf(kullanici));
    tusla(form->sifre, kucukHarf(sifre));
  }

  // Clicks "Giriş" and waits until the window closed or is idle again.
  bool girisYap() {
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    return bekle();
  }
  // Waits up to 60 s for the window to finish or for Button1 to be enabled again, which it is not
  // during a sign-in. The result is true only for an Accepted finish, so a timeout, a refusal and
  // a rejection all give false.
  bool bekle() {
    (void)QTest::qWaitFor([this] { return !bitti->isEmpty() || form->Button1->isEnabled(); }, 60000);
    return !bitti->isEmpty() && bitti->first().first().toInt() == QDialog::Accepted;
  }
};

// An address-echo page answering a fixed body (stands for the maker's page).
class EchoSayfasi {
 public:
  // The port is chosen on the loopback address, the route is added, and the listener runs on its
  // own thread. The constructor spins until the listener is running, so url() can be used at once,
  // and every GET of /ip.php answers body_ as plain text.
  explicit EchoSayfasi(std::string body) : body_(std::move(body)) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.Get("/ip.php", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "text/plain");
    });
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // stop() must come before join(), since the listening thread returns only once the server is
  // stopped.
  ~EchoSayfasi() {
    server_.stop();
    thread_.join();
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/ip.php").arg(port_); }

 private:
  httplib::Server server_;
  std::string body_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

class TestSignin : public QObject {
  Q_OBJECT

 private slots:
  // Sets the login window's setting to 5 ms and starts one server shared by every test.
  void initTestCase() {
    Tgirisform::DisIpBeklemesiAyarla(std::chrono::milliseconds(5));
    sunucu_ = std::make_unique<Sunucu>();
  }
  // Every test starts without a settings file, so no name or remember flag carries over.
  void init() { QFile::remove(GirisAyarDosyasi()); }

  void firstStartSignsInAndRemembersNameOnly();
  void rememberOffLeavesTheBoxesEmptyNextTime();
  void rememberOnFillsTheNameAndDropsAnOldPassword();
  void refusedSignIns_data();
  void refusedSignIns();
  void enterInEmptyBoxesWarns();
  void unregisteredComputerGetsTheRequestForm();
  void requestPageOpensInTheBrowserWithoutTheWebView();
  void serverChoiceFollowsTheExternalAddress_data();
  void serverChoiceFollowsTheExternalAddress();
  void echoPageUnreachableThenReachable();
  void echoAnswerWithoutAddress_data();
  void echoAnswerWithoutAddress();
  void orderServerUnreachable();
  void signInErrorIsShownThenTheConnectionMessage();
  void vazgecEndsTheProgram();
  void sellerLinesComeFromTheSettings();
  void entryWithTheDeploymentFileAndThisMachine();

 private:
  std::unique_ptr<Sunucu> sunucu_;
};

void TestSignin::firstStartSignsInAndRemembersNameOnly() {
  Kayitci kayit;
  ModalIzleyici izle;
  Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
  // A first start shows empty boxes, remember checked and a hidden password.
  QVERIFY(g.form->adi->text().isEmpty());
  QVERIFY(g.form->sifre->text().isEmpty());
  QVERIFY(g.form->CheckBox1->isChecked());
  QCOMPARE(g.form->sifre->echoMode(), QLineEdit::Password);

  // A typed i becomes dotted capital İ, so the box follows Turkish casing.
  QTest::keyClicks(g.form->adi, QStringLiteral("ii"));
  QCOMPARE(g.form->adi->text(), QStringLiteral("İİ"));  // Turkish capitals
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  QCOMPARE(g.form->adi->text(), QStringLiteral("TESTBAYI"));  // typed "testbayı"
  QCOMPARE(g.form->sifre->text(), kBayiSifre);
  QCOMPARE(g.form->sifre->displayText(), QString(kBayiSifre.size(), QLatin1Char('*')));
  QVERIFY(g.girisYap());
  QCOMPARE(kayit.mesajMetinleri(), QStringList());
  QVERIFY(kayit.cikislar.empty());

  QCOMPARE(g.sbilgi.ADI(), std::string(kt::kDealerUser));
  QCOMPARE(g.sbilgi.AKTIF(), 1);
  QCOMPARE(g.sbilgi.MusteriTipi(), 3);
  QCOMPARE(g.sbilgi.CARINO(), 1);
  // Neither the record nor the connection keeps the password after a successful sign-in.
  QVERIFY(g.sbilgi.SIFRE().empty());
  QCOMPARE(g.sbilgi.Disip(), std::string("127.0.0.1"));
  QCOMPARE(g.sbilgi.BILGISAYARID(), std::string(kt::kDealerMachineId));
  QCOMPARE(g.bagc.hostName, std::string("127.0.0.1"));
  QVERIFY(!g.bagc.sessionToken.empty());
  QVERIFY(g.bagc.signInPassword.empty());
  // After success Button1 reads Giriş!, unlike the Giriş it shows at rest.
  QCOMPARE(g.form->Button1->text(), QStringLiteral("Giriş!"));

  // The file reads as it stands: UTF-8 key, the name, no password anywhere.
  const QString ini = ayarMetni();
  QVERIFY2(ini.contains(QStringLiteral("[kullanici]")), qPrintable(ini));
  QVERIFY2(ini.contains(QStringLiteral("isim=TESTBAYI")), qPrintable(ini));
  QVERIFY2(ini.contains(QStringLiteral("hatırla=1")), qPrintable(ini));
  QVERIFY(!ini.contains(QStringLiteral("sifre"), Qt::CaseInsensitive));
  QVERIFY(!ini.contains(kBayiSifre));
}

void TestSignin::rememberOffLeavesTheBoxesEmptyNextTime() {
  Kayitci kayit;
  ModalIzleyici izle;
  {
    Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
    g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
    g.form->CheckBox1->setChecked(false);
    QVERIFY(g.girisYap());
  }
  // With remember off the name is still written, with hatırla=0. The next window then shows empty
  // boxes and does not look for a stored password.
  const QString ini = ayarMetni();
  QVERIFY2(ini.contains(QStringLiteral("isim=TESTBAYI")), qPrintable(ini));
  QVERIFY2(ini.contains(QStringLiteral("hatırla=0")), qPrintable(ini));

  Giris sonraki(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
  QVERIFY(!sonraki.form->CheckBox1->isChecked());
  QVERIFY(sonraki.form->adi->text().isEmpty());
  QVERIFY(sonraki.form->sifre->text().isEmpty());
  QVERIFY(!sonraki.form->sifreAraniyor());
}

void TestSignin::rememberOnFillsTheNameAndDropsAnOldPassword() {
  Kayitci kayit;
  ModalIzleyici izle;
  // A file of an older version with its password in the clear and another section.
  {
    // The file is written with CRLF line ends, a stored password and a second section. The window
    // must drop the password key and keep the other section exactly.
    QDir().mkpath(QFileInfo(GirisAyarDosyasi()).absolutePath());
    QFile f(GirisAyarDosyasi());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[kullanici]\r\nisim=ESKI\r\nsifre=ESKISIFRE\r\nhatırla=1\r\n[diger]\r\nanahtar=deger\r\n")
                .toUtf8());
  }
  {
    Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
    QCOMPARE(g.form->adi->text(), QStringLiteral("ESKI"));
    QVERIFY(g.form->CheckBox1->isChecked());
    // The lookup of a stored password may still be running, so the test waits for it to end before
    // checking the box.
    QTRY_VERIFY(!g.form->sifreAraniyor());
    QVERIFY(g.form->sifre->text().isEmpty());  // never taken from the file
    g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
    QVERIFY(g.girisYap());
  }
  const QString ini = ayarMetni();
  // After the sign-in no password key or old password text remains, the name is the new one, and
  // the other section keeps its CRLF text.
  QVERIFY2(!ini.contains(QStringLiteral("ESKISIFRE")) && !ini.contains(QStringLiteral("sifre")), qPrintable(ini));
  QVERIFY2(ini.contains(QStringLiteral("isim=TESTBAYI")), qPrintable(ini));
  QVERIFY2(ini.contains(QStringLiteral("[diger]\r\nanahtar=deger")), qPrintable(ini));

  // Next start: the name is back; without a credential store the password is not.
  Giris sonraki(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
  QCOMPARE(sonraki.form->adi->text(), QStringLiteral("TESTBAYI"));
  QVERIFY(sonraki.form->CheckBox1->isChecked());
  QTRY_VERIFY(!sonraki.form->sifreAraniyor());
  QVERIFY(sonraki.form->sifre->text().isEmpty());
  // ...and signing in with the typed password still works.
  QTest::keyClicks(sonraki.form->sifre, kBayiSifre);
  QTest::keyClick(sonraki.form->sifre, Qt::Key_Return);
  QVERIFY(sonraki.bekle());
}

// Only the inactive account writes settings, with its name, even though its sign-in is refused;
// every other refusal leaves no file.
void TestSignin::refusedSignIns_data() {
  QTest::addColumn<QString>("makine");
  QTest::addColumn<QString>("kullanici");
  QTest::addColumn<QString>("sifre");
  QTest::addColumn<bool>("ayarYazilir");
  QTest::newRow("wrong password") << QString::fromLatin1(kt::kDealerMachineId)
                                  << QString::fromLatin1(kt::kDealerUser) << QStringLiteral("YANLIS") << false;
  QTest::newRow("another user's name") << QString::fromLatin1(kt::kDealerMachineId)
                                       << QString::fromLatin1(kt::kStaffUser) << kPersonelSifre << false;
  // The demo password has lower-case letters: the capital-letter box can never type it.
  QTest::newRow("password on record in lower case")
      << QString::fromLatin1(kt::kDealerMachineId) << QString::fromLatin1(kt::kDealerUser)
      << QString::fromLatin1(kt::kDealerPassword) << false;
  QTest::newRow("inactive account") << QString::fromLatin1(kPasifMakine) << QStringLiteral("PASIFBAYI") << kPasifSifre
                                    << true;
}

void TestSignin::refusedSignIns() {
  QFETCH(QString, makine);
  QFETCH(QString, kullanici);
  QFETCH(QString, sifre);
  QFETCH(bool, ayarYazilir);
  // The demo password is set only for its own row. It is put back to kBayiSifre as soon as the
  // attempt ends, before any check that could return early, so later tests can still sign in.
  if (sifre == QString::fromLatin1(kt::kDealerPassword)) {
    // Restore the demo password for this row only.
    sunucu_->veritabani([](korvena::server::Database& db) {
      korvena::server::setUserPassword(db, kt::kDealerUser, kt::kDealerPassword);
    });
  }
  Kayitci kayit;
  ModalIzleyici izle;
  Giris g(*sunucu_, sunucu_->ayarlar(), makine.toLatin1().constData());
  g.form->adi->setText(kullanici);
  // keyClicks types through the password box, so lower-case letters arrive as capitals and a
  // stored lower-case password never matches.
  QTest::keyClicks(g.form->sifre, sifre);
  QVERIFY(!g.girisYap());
  if (sifre == QString::fromLatin1(kt::kDealerPassword)) {
    sunucu_->veritabani([](korvena::server::Database& db) {
      korvena::server::setUserPassword(db, kt::kDealerUser, kBayiSifre.toStdString());
    });
  }

  // A refusal shows one warning and keeps the window open and idle with the gif hidden. The whole
  // name is selected, ready to be retyped.
  QCOMPARE(kayit.mesajMetinleri(), QStringList{QStringLiteral("Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !")});
  QCOMPARE(kayit.mesajlar.front().tur, int(mtUyari));
  QVERIFY(g.bitti->isEmpty());
  QVERIFY(g.form->isVisible());
  QVERIFY(g.form->Button1->isEnabled());
  QVERIFY(!g.form->gif->isVisible());
  QCOMPARE(g.form->focusWidget(), g.form->adi);
  QCOMPARE(g.form->adi->selectedText(), g.form->adi->text());
  QVERIFY(g.bagc.sessionToken.empty());
  QVERIFY(kayit.cikislar.empty());
  QCOMPARE(QFile::exists(GirisAyarDosyasi()), ayarYazilir);
  if (ayarYazilir) QVERIFY(ayarMetni().contains(QStringLiteral("isim=PASIFBAYI")));
}

void TestSignin::enterInEmptyBoxesWarns() {
  Kayitci kayit;
  ModalIzleyici izle;
  Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
  QSignalSpy yazildi(g.form->adi, &QLineEdit::textChanged);

  // A name of blanks only counts as empty: Enter warns and keeps the focus in the name box.
  g.form->adi->setText(QStringLiteral("   "));
  QTest::keyClick(g.form->adi, Qt::Key_Return);
  QCOMPARE(izle.kutular, QStringList{QStringLiteral("Lütfen kullanıcı adını giriniz !")});
  QCOMPARE(g.form->focusWidget(), g.form->adi);

  // Enter in a filled name box only moves the focus to the password box, with no warning.
  g.form->adi->setText(QStringLiteral("TESTBAYI"));
  QTest::keyClick(g.form->adi, Qt::Key_Return);
  QCOMPARE(g.form->focusWidget(), g.form->sifre);
  QCOMPARE(izle.kutular.size(), 1);

  // The keypad Enter acts like Return: with an empty password it warns and leaves the focus there.
  QTest::keyClick(g.form->sifre, Qt::Key_Enter);
  QCOMPARE(izle.kutular.last(), QStringLiteral("Lütfen kullanıcı şifresini giriniz !"));
  QCOMPARE(g.form->focusWidget(), g.form->sifre);
  // No sign-in was started.
  QVERIFY(g.form->Button1->isEnabled());
  QCOMPARE(g.form->Button1->text(), QStringLiteral("Giriş"));
  // No external address attempt was made, so neither warning started a sign-in.
  QCOMPARE(g.form->disIpDenemeleri(), 0);
}

void TestSignin::unregisteredComputerGetsTheRequestForm() {
  Kayitci kayit;
  QString baslik, adres;
  bool yuklendi = false;
  // The watcher records the request form's title and address. When the form has a web view, it
  // waits for the page to load, stores whether loading succeeded and closes the form.
  ModalIzleyici izle([&](QWidget* modal) {
    auto* form = qobject_cast<Tformistekyeni*>(modal);
    if (!form) return false;
    baslik = form->windowTitle();
    adres = form->adres().toString(QUrl::FullyEncoded);
    // The page in the web view plugin's view (client/webpage/).
    if (!form->WebBrowser1) return false;
    QObject::connect(form, &Tformistekyeni::SayfaYuklendi, form, [&, form](bool ok) {
      yuklendi = ok;
      form->Kapat->click();
    });
    return true;
  });
#ifndef KORVENA_WEBENGINE
  QSKIP("built without the web view plugin (KORVENA_WEBENGINE off)");
#endif
  QVERIFY2(Tformistekyeni::SayfaEklentisiVar(), "the web view plugin korvena-webpage did not load");
  Giris g(*sunucu_, sunucu_->ayarlar(), kt::kUnknownMachineId);
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  QVERIFY(!g.girisYap());

  QCOMPARE(baslik, QStringLiteral("Korvena B2B İstek Formu"));
  // The external address is the public server's: the internal web root.
  QCOMPARE(adres, sunucu_->kok() + QStringLiteral("formmailgonder.aspx?carino=0&kullanici=%20&id=TESTMAKINE-BILINMEYEN"));
  QVERIFY(yuklendi);
  // The unregistered computer ends the program with code 0 and rejects the login, leaving no
  // settings file and no message.
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  QCOMPARE(g.bitti->first().first().toInt(), int(QDialog::Rejected));
  QVERIFY(!QFile::exists(GirisAyarDosyasi()));
  QVERIFY(kayit.mesajlar.empty());
}

// Without the web view plugin (Windows; Linux without korvena-webpage) the
// same address goes to the browser and no window is shown.
void TestSignin::requestPageOpensInTheBrowserWithoutTheWebView() {
  Kayitci kayit;
  // The plugin variable is pointed at a file that does not exist, so the web view cannot load; the
  // earlier value is kept for restoring.
  const QByteArray onceki = qgetenv("KORVENA_WEBPAGE_PLUGIN");
  qputenv("KORVENA_WEBPAGE_PLUGIN", QFile::encodeName(QDir::temp().filePath("korvena-webpage-yok")));
  QList<QUrl> tarayici;
  Tformistekyeni::TarayiciKancasiAyarla([&](const QUrl& url) {
    tarayici << url;
    return true;
  });
  ModalIzleyici izle([&](QWidget* modal) {
    auto* form = qobject_cast<Tformistekyeni*>(modal);
    if (!form) return false;
    QTimer::singleShot(0, form, [form] { form->reject(); });  // not expected; closed so the test ends
    return true;
  });
  Giris g(*sunucu_, sunucu_->ayarlar(), kt::kUnknownMachineId);
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  const bool girdi = g.girisYap();
  // The hook and the variable are restored before the checks, so a failing check cannot leave them
  // set for later tests.
  Tformistekyeni::TarayiciKancasiAyarla({});
  if (onceki.isNull())
    qunsetenv("KORVENA_WEBPAGE_PLUGIN");
  else
    qputenv("KORVENA_WEBPAGE_PLUGIN", onceki);

  QVERIFY(!girdi);
  QVERIFY(!izle.pencereler.contains(QStringLiteral("formistekyeni")));
  // Exactly one URL went to the browser, the same address the web view would have loaded.
  QCOMPARE(tarayici.size(), 1);
  QCOMPARE(tarayici.first().toString(QUrl::FullyEncoded),
           sunucu_->kok() + QStringLiteral("formmailgonder.aspx?carino=0&kullanici=%20&id=TESTMAKINE-BILINMEYEN"));
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  QVERIFY(kayit.mesajlar.empty());
}

// The echo page reports 127.0.0.1. When that equals the public server, the sign-in goes to the
// internal server and the request form uses the internal web root; otherwise the public server and
// root are used. Row one therefore picks the internal localhost, and row two the public localhost.
void TestSignin::serverChoiceFollowsTheExternalAddress_data() {
  QTest::addColumn<QString>("genel");
  QTest::addColumn<QString>("ic");
  QTest::addColumn<QString>("secilen");
  QTest::addColumn<QString>("istekKoku");
  // The echo page sees 127.0.0.1.
  QTest::newRow("inside the seller's network") << "127.0.0.1" << "localhost" << "localhost" << "ic";
  QTest::newRow("outside") << "localhost" << "127.0.0.2" << "localhost" << "genel";
}

void TestSignin::serverChoiceFollowsTheExternalAddress() {
  QFETCH(QString, genel);
  QFETCH(QString, ic);
  QFETCH(QString, secilen);
  QFETCH(QString, istekKoku);
  Kayitci kayit;
  ModalIzleyici izle;
  DeploymentSettings a = sunucu_->ayarlar();
  a.publicServer = genel;
  a.internalServer = ic;
  Giris g(*sunucu_, a, kt::kDealerMachineId);
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  QVERIFY(g.girisYap());
  QCOMPARE(QString::fromStdString(g.bagc.hostName), secilen);

  // The request form of an unregistered computer uses the matching web root.
  const QString url = IstekFormuAdresi(a, QStringLiteral("127.0.0.1"), QStringLiteral("ID 1&x=2"));
  const QString kok = istekKoku == u"ic" ? a.internalWebRoot : a.publicWebRoot;
  QCOMPARE(url, kok + QStringLiteral("formmailgonder.aspx?carino=0&kullanici=%20&id=ID%201%26x%3D2"));
}

void TestSignin::echoPageUnreachableThenReachable() {
  Kayitci kayit;
  ModalIzleyici izle;
  Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  (**sunucu_).stop();
  QTest::mouseClick(g.form->Button1, Qt::LeftButton);
  // After at least three attempts the window is still trying, quietly: the text reads
  // Bağlanıyor..., Button1 is disabled and the gif shows.
  QTRY_VERIFY_WITH_TIMEOUT(g.form->disIpDenemeleri() >= 3, 30000);
  // Still looking, quietly.
  QCOMPARE(g.form->Button1->text(), QStringLiteral("Bağlanıyor..."));
  QVERIFY(!g.form->Button1->isEnabled());
  QVERIFY(g.form->gif->isVisible());
  QVERIFY(kayit.mesajlar.empty());
  QVERIFY(g.bitti->isEmpty());

  (**sunucu_).restart();
  QVERIFY(g.bekle());
  QVERIFY(kayit.mesajlar.empty());
  QCOMPARE(g.sbilgi.Disip(), std::string("127.0.0.1"));
}

void TestSignin::echoAnswerWithoutAddress_data() {
  QTest::addColumn<QByteArray>("govde");
  // A blank body and an HTML body both carry no address.
  QTest::newRow("empty body") << QByteArray("  \r\n");
  QTest::newRow("not an address") << QByteArray("<html>giriş</html>");
}

void TestSignin::echoAnswerWithoutAddress() {
  QFETCH(QByteArray, govde);
  Kayitci kayit;
  ModalIzleyici izle;
  EchoSayfasi echo(govde.toStdString());
  DeploymentSettings a = sunucu_->ayarlar();
  a.addressEchoUrl = echo.url();
  Giris g(*sunucu_, a, kt::kDealerMachineId);
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  // An answer without an address fails after a single attempt with one error message, while the
  // host stays the invalid one Giris set.
  QVERIFY(!g.girisYap());
  QCOMPARE(kayit.mesajMetinleri(), QStringList{QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyiniz !")});
  QCOMPARE(kayit.mesajlar.front().tur, int(mtHata));
  QVERIFY(g.form->Button1->isEnabled());
  QCOMPARE(g.form->disIpDenemeleri(), 1);
  QCOMPARE(g.bagc.hostName, std::string("sunucu.invalid"));
}

void TestSignin::orderServerUnreachable() {
  Kayitci kayit;
  ModalIzleyici izle;
  Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
  // Nothing listens on the order server's port; the echo page still answers.
  QTcpServer bos;
  // Listening on a free port and closing it again yields a port where nothing listens.
  QVERIFY(bos.listen(QHostAddress::LocalHost));
  g.bagc.port = bos.serverPort();
  bos.close();
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  QVERIFY(!g.girisYap());
  // The connection failure message is shown, the focus returns to the name box, and no settings
  // file is written.
  QCOMPARE(kayit.mesajMetinleri(), QStringList{QStringLiteral("Bağlantı Kurulamadı !")});
  QVERIFY(g.form->Button1->isEnabled());
  QCOMPARE(g.form->focusWidget(), g.form->adi);
  QVERIFY(!QFile::exists(GirisAyarDosyasi()));
}

void TestSignin::signInErrorIsShownThenTheConnectionMessage() {
  Kayitci kayit;
  ModalIzleyici izle;
  kt::TestServerOptions options;
  options.adjustHandlers = [](korvena::server::HandlerTable& table) {
    // On this separate server every BuyukGetir call fails with status 503.
    table["BuyukGetir"].handler = [](korvena::server::CallContext&, const std::vector<nlohmann::json>&)
        -> korvena::server::CallResult { throw korvena::server::MethodError("Sunucu bakımda.", 503); };
  };
  Sunucu ayri(options);
  Giris g(ayri, ayri.ayarlar(), kt::kDealerMachineId);
  g.yaz(QString::fromLatin1(kt::kDealerUser), kBayiSifre);
  QVERIFY(!g.girisYap());
  // The server's own text in a plain box first, then the connection message.
  QCOMPARE(izle.kutular, QStringList{QStringLiteral("Sunucu bakımda.")});
  QCOMPARE(kayit.mesajMetinleri(), QStringList{QStringLiteral("Bağlantı Kurulamadı !")});
  QVERIFY(g.form->Button1->isEnabled());
  // No session token is kept after the failure.
  QVERIFY(g.bagc.sessionToken.empty());
}

// The seller on the window is the deployment's: none built in, so a site
// without the lines shows none, and one with them shows them as written.
void TestSignin::sellerLinesComeFromTheSettings() {
  Kayitci kayit;
  {
    // Without seller fields, the name and address labels are hidden and no label contains a city
    // or phone text.
    Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
    auto* ad = g.form->findChild<QLabel*>(QStringLiteral("firmaadi"));
    auto* adres = g.form->findChild<QLabel*>(QStringLiteral("firmaadresi"));
    QVERIFY(ad && adres);
    QVERIFY(!ad->isVisible() && !adres->isVisible());
    for (QLabel* l : g.form->findChildren<QLabel*>()) {
      QVERIFY2(!l->text().contains(QStringLiteral("İstanbul")), qPrintable(l->text()));
      QVERIFY2(!l->text().contains(QStringLiteral("Tel:")), qPrintable(l->text()));
    }
  }
  DeploymentSettings a = sunucu_->ayarlar();
  a.sellerName = QStringLiteral("Demir Oto Yedek Parça");
  a.sellerAddress = QStringLiteral("İvedik OSB 1453. Cadde No: 27, Yenimahalle/ANKARA");
  a.sellerPhone = QStringLiteral("0 (312) 555 00 00");
  Giris g(*sunucu_, a, kt::kDealerMachineId);
  auto* ad = g.form->findChild<QLabel*>(QStringLiteral("firmaadi"));
  auto* adres = g.form->findChild<QLabel*>(QStringLiteral("firmaadresi"));
  QVERIFY(ad->isVisible() && adres->isVisible());
  QCOMPARE(ad->text(), a.sellerName);
  // The address label adds the phone on its own line after Tel:, while the name is shown as
  // written.
  QCOMPARE(adres->text(), a.sellerAddress + QStringLiteral("\nTel: 0 (312) 555 00 00"));
  QVERIFY(kayit.mesajlar.empty());
}

void TestSignin::vazgecEndsTheProgram() {
  Kayitci kayit;
  Giris g(*sunucu_, sunucu_->ayarlar(), kt::kDealerMachineId);
  // Button2 rejects the window and records exit code 0.
  QTest::mouseClick(g.form->Button2, Qt::LeftButton);
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  QCOMPARE(g.bitti->size(), 1);
  QCOMPARE(g.bitti->first().first().toInt(), int(QDialog::Rejected));
}

void TestSignin::entryWithTheDeploymentFileAndThisMachine() {
  // The entry reads the deployment file and looks the account up by this
  // computer's own identifier.
  const QString id = BilgisayarIdAl(MachineIdReplacement{});
  if (id.isEmpty()) QSKIP("this computer has no disk serial and no network adapter address");
  // The dealer account is registered for this computer's identifier. The settings are then saved
  // into a temporary file that KORVENA_CONFIG points to.
  sunucu_->veritabani([&](korvena::server::Database& db) {
    korvena::server::registerMachine(db, kt::kDealerUser, id.toStdString());
  });
  QTemporaryDir dir;
  const QString conf = dir.path() + QStringLiteral("/korvena.conf");
  QVERIFY(sunucu_->ayarlar().save(conf));
  qputenv("KORVENA_CONFIG", conf.toUtf8());

  Kayitci kayit;
  ModalIzleyici izle([&](QWidget* modal) {
    auto* form = qobject_cast<Tgirisform*>(modal);
    if (!form) return false;
    QTimer::singleShot(0, form, [form] {
      // Enter in the name box moves to the password box, and Enter there starts the sign-in.
      tusla(form->adi, kucukHarf(QStringLiteral("TESTBAYI")));
      QTest::keyClick(form->adi, Qt::Key_Return);
      tusla(form->sifre, kucukHarf(kBayiSifre));
      QTest::keyClick(form->sifre, Qt::Key_Return);
    });
    // A refused sign-in would leave the window open: close it then.
    QTimer::singleShot(60000, form, &QDialog::reject);
    return true;
  });
  korvena::Connection bagc;
  sunucu_->baglantiHazirla(bagc);
  baglantiu::TSonucBilgisi sbilgi;
  const bool girdi = GirisYap(nullptr, bagc, sbilgi, korvena::signinLinks());
  // The variable is removed before the checks, so a failure cannot leave it set for later tests.
  qunsetenv("KORVENA_CONFIG");
  QVERIFY(girdi);
  // The record holds the dealer's name and this computer's own identifier.
  QCOMPARE(sbilgi.ADI(), std::string(kt::kDealerUser));
  QCOMPARE(QString::fromStdString(sbilgi.BILGISAYARID()), id);
  QVERIFY(!bagc.sessionToken.empty());
  QVERIFY(kayit.cikislar.empty());
}

KORVENA_SIGNIN_TEST_MAIN(TestSignin)
#include "test_signin.moc"
