// The main window: tabs, header, legend and menu as built, the customer-type
// rules, the exit question, the sign-in hand-over and "Başka Cari Seç".
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "client/ui/busy_indicator.h"
#include "client/app/main_window.h"
#include "client/app/marquee.h"
#include "client/ui/page_tab.h"
#include "client/program/program.h"
#include "client/ui/program_exit.h"
#include "client/catalogue/stock_lists.h"
#include "client/controls/elided_label.h"
#include "client/controls/tab_caption.h"
#include "client/server/connection.h"
#include "client/server/deployment.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "protocol/limits.h"

using korvena::TabId;

using korvena::TForm1;

namespace {

// Looks the tab widget up by object name anywhere below the window. findChild returns nullptr when
// no such child exists, and every caller dereferences the result straight away.
korvena::TabWidget* strip(const TForm1& w) { return w.findChild<korvena::TabWidget*>(QStringLiteral("sayfalar")); }

// Finds a descendant by type and object name. A renamed widget, or one of another type, gives
// nullptr, which the tests then dereference.
template <class T>
T* child(const TForm1& w, const char* name) {
  return w.findChild<T*>(QLatin1String(name));
}

// Reads the captions in strip index order. A tab that is not offered has been taken off the strip,
// so it is absent from the list.
QStringList tabCaptions(const TForm1& w) {
  QStringList list;
  for (int i = 0; i < strip(w)->count(); ++i) list << strip(w)->tabText(i);
  return list;
}

// The tabs the program registers, in strip order.
const QStringList kAllTabs{"Stok Listesi",       "Sepet",     "Önceki Siparişler", "Cari Ekstre", "Yeni Stoklar",
                           "Kampanyalı Stoklar", "Duyurular", "Bakiyeler",         "Dosyalar"};

// A tab of the test's own that records what the shell tells it.
class RecordingTab : public korvena::PageTab {
 public:
  // The log is held by reference in both callbacks, so it must outlive the tab. Each callback
  // appends "shown " or "hidden " followed by the title. Every instance passes the same page path.
  RecordingTab(korvena::TabId id, const QString& title, QStringList& log)
      : PageTab(id, title, QStringLiteral("tabs/duyurular")) {
    setOnShown([&log, title] { log << QStringLiteral("shown ") + title; });
    setOnHidden([&log, title] { log << QStringLiteral("hidden ") + title; });
  }
};

}  // namespace

// Every test builds its own Program or window. The message hook and the program ender are
// replaced, so no dialog blocks the run and the test process never exits.
class MainWindowTest : public QObject {
  Q_OBJECT

  QList<MessageRequest> messages_;
  // Every question the hook receives is answered with this value. It defaults to mrNo, so an
  // unexpected exit question keeps the window open; exitQuestion sets it per row.
  int answer_ = mrNo;

 private slots:
  // Registers the compiled resource bundle that the tab icons come from. It also installs an ender
  // that does nothing, so code paths that would end the program return instead.
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    korvena::setProgramEnder([](int) {});
  }

  // Setting a zero retry wait keeps connection attempts from delaying the tests. The hook records
  // each request in arrival order and returns answer_, so tests can check both the text and the
  // count.
  void init() {
    setConnectRetryWait(std::chrono::milliseconds(0));
    messages_.clear();
    setMessageHook([this](const MessageRequest& r) {
      messages_ << r;
      return answer_;
    });
  }
  // An empty function removes the hook, so message requests made outside a test are not recorded
  // into a stale list.
  void cleanup() {
    setMessageHook({});
    korvena::setProgramEnder([](int) {});  // never end the test process
  }

  // Checks the window as Program builds it: title, the nine captions in order, icons, tab sizes,
  // labels, legend, menu and marquee settings.
  void layoutAsBuilt() {
    korvena::Program p;
    TForm1& w = p.window();
    QCOMPARE(w.windowTitle(), QStringLiteral("Korvena B2B Programı"));
    QCOMPARE(tabCaptions(w), kAllTabs);
    QCOMPARE(w.currentTab(), TabId::StokListesi);
    for (int i = 0; i < strip(w)->count(); ++i) {
      QVERIFY(!strip(w)->tabIcon(i).isNull());
      QCOMPARE(strip(w)->tabIcon(i).pixmap(32, 32).size(), QSize(32, 32));
    }
    QCOMPARE(strip(w)->iconSize(), QSize(32, 32));
    // 120 × 45 where the strip has room; narrower, all in view, on a 1024-pixel screen.
    w.resize(1350, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The tab sizes are taken from the caption bar and not from the tab widget, because the
    // rectangles are what the layout actually produced.
    korvena::TabBar* bar = strip(w)->captionBar();
    // At 1350 pixels wide there is room for 9 × 120 = 1080, so each tab keeps its full 120 × 45.
    QCOMPARE(bar->tabRect(0).size(), QSize(120, 45));
    w.resize(1024, 700);
    // QTRY is needed because relayout happens only after the resize is processed. At 1024 the full
    // 1080 no longer fits, so tabs shrink but stay at least 96 wide (9 × 96 = 864). The last tab's
    // right edge also stays inside the strip.
    QTRY_VERIFY(bar->tabRect(0).width() < 120);
    QVERIFY(bar->tabRect(0).width() >= 96);
    QVERIFY(bar->tabRect(bar->count() - 1).right() < strip(w)->width());
    QCOMPARE(p.katalog().araedit->placeholderText(), QStringLiteral("Ürün ara..."));
    QCOMPARE(p.katalog().temizletus->toolTip(), QStringLiteral("Temizle"));
    QCOMPARE(child<QPushButton>(w, "musteritus")->text(), QStringLiteral("Başka Cari Seç"));
    QVERIFY(w.findChild<QWidget*>(QStringLiteral("ParcaliTus1")));

    QStringList headerCaptions;
    // Only labels marked with the "rol" property "etiket" count as captions, so the value labels
    // beside them are skipped.
    for (QLabel* l : w.findChild<QWidget*>(QStringLiteral("baslik"))->findChildren<QLabel*>())
      if (l->property("rol").toString() == QLatin1String("etiket")) headerCaptions << l->text();
    QCOMPARE(headerCaptions, (QStringList{"Kullanıcı: ", "Firma: ", "Temsilci: "}));

    QStringList legend;
    for (QLabel* l : w.findChild<QWidget*>(QStringLiteral("durumaciklamasi"))->findChildren<QLabel*>())
      if (!l->text().isEmpty()) legend << l->text();
    QCOMPARE(legend, (QStringList{"Durum Açıklaması:    ", " Stok mevcut  ", " Telefon Açınız  ", " Yolda  ",
                                  " Tedarik Sürecinde ", " Özel Sipariş  ", " Yok  "}));
    // The legend holds 13 labels, but only the 7 checked above carry text; the other 6 have empty
    // text.
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("durumaciklamasi"))->findChildren<QLabel*>().size(), 13);

    // The address is set before the menu is read, because it appears as an entry's text, between
    // the password request and "Çıkış".
    w.setWebSitesi(QStringLiteral("https://www.korvena.example"));
    QStringList menu;
    for (QAction* a : child<QMenu>(w, "genelMenu")->actions())
      if (!a->isSeparator()) menu << a->text();
    QCOMPARE(menu, (QStringList{"Hızlı Sipariş", "Mail Gönder", "Şifre Değiştirme İsteği",
                                "https://www.korvena.example", "Çıkış", "Raporlar"}));

    QCOMPARE(w.kayanYazi()->font().pixelSize(), 24);
    QCOMPARE(w.kayanYazi()->spacing(), 5);
  }

  // At rest every busy indicator is hidden and idle. Showing one starts its animation.
  void busyIndicatorsHiddenAtRest() {
    korvena::Program p;
    TForm1& w = p.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<korvena::BusyIndicator*> all = w.findChildren<korvena::BusyIndicator*>();
    // The catalogue's three loads, the two history tabs, the basket, the
    // announcements and the documents.
    QCOMPARE(all.size(), 8);
    for (auto* b : all) {
      QVERIFY(!b->isVisible());
      QVERIFY(!b->isAnimating());
    }
    // The new-stock indicator lives inside the search bar widget, not on its own page, and keeps
    // the object name the window looks it up by.
    korvena::BusyIndicator* yeni = p.katalog().yeniStoklarTab()->busyIndicator();
    QCOMPARE(yeni->objectName(), QStringLiteral("gifyeniler"));
    QVERIFY(child<QWidget>(w, "aramacubugu")->isAncestorOf(yeni));
    yeni->show();
    QVERIFY(yeni->isAnimating());
  }

  // Types 1 and 2 see the staff button and report menu. Only type 4 loses the campaign tab. Type 7
  // behaves like 3: no staff controls, campaign offered.
  void customerTypes_data() {
    QTest::addColumn<int>("tipi");
    QTest::addColumn<bool>("staff");
    QTest::addColumn<bool>("campaign");
    QTest::newRow("1") << 1 << true << true;
    QTest::newRow("2") << 2 << true << true;
    QTest::newRow("3") << 3 << false << true;
    QTest::newRow("4") << 4 << false << false;
    QTest::newRow("other") << 7 << false << true;
  }
  void customerTypes() {
    QFETCH(int, tipi);
    QFETCH(bool, staff);
    QFETCH(bool, campaign);
    korvena::Program p;
    TForm1& w = p.window();
    // Counts the session signal, which fires once per apply, whatever the type.
    QSignalSpy applied(&p.session(), &korvena::Session::musteriTipiDegisti);
    p.session().bilgi().SetMusteriTipi(tipi);
    w.MusteriTipiUygula();
    QCOMPARE(child<QPushButton>(w, "musteritus")->isVisibleTo(&w), staff);
    QCOMPARE(child<QAction>(w, "raporlar1")->isVisible(), staff);
    QCOMPARE(w.isTabOffered(TabId::KampanyaliStoklar), campaign);
    // The strip has 9 tabs when campaign is offered and 8 otherwise.
    QCOMPARE(strip(w)->count(), int(kAllTabs.size()) - (campaign ? 0 : 1));
    QCOMPARE(applied.count(), 1);
    // When campaign is not offered, showTab refuses it. Setting its caption must not bring the tab
    // back onto the strip.
    if (!campaign) {
      QVERIFY(!tabCaptions(w).contains(QStringLiteral("Kampanyalı Stoklar")));
      QVERIFY(!w.showTab(TabId::KampanyaliStoklar));
      w.setTabCaption(TabId::KampanyaliStoklar, QStringLiteral("5=Kampanyalı"));
      QCOMPARE(strip(w)->count(), int(kAllTabs.size()) - 1);
      QVERIFY(!tabCaptions(w).contains(QStringLiteral("5=Kampanyalı")));
    }
  }

  // Removing and re-offering the campaign tab must put it back at index 5, between Yeni Stoklar
  // and Duyurular, not at the end.
  void campaignTabReturnsToItsPlace() {
    korvena::Program p;
    TForm1& w = p.window();
    p.session().bilgi().SetMusteriTipi(4);
    w.MusteriTipiUygula();
    w.MusteriTipiUygula();  // applying twice changes nothing
    // Two applies of type 4 remove one tab, not two: 9 − 1 = 8.
    QCOMPARE(strip(w)->count(), int(kAllTabs.size()) - 1);
    p.session().bilgi().SetMusteriTipi(1);
    w.MusteriTipiUygula();
    QCOMPARE(tabCaptions(w), kAllTabs);
  }

  // A shell of its own, with only the test's tabs.
  void tabsRegisteredAndTold() {
    // Builds a bare window on its own session, not through Program, so no program tabs are
    // registered and only the three below exist.
    korvena::Session session;
    TForm1 w(session);
    QStringList log;
    QVERIFY(!w.isTabOffered(TabId::Duyurular));  // not registered yet
    QVERIFY(!w.showTab(TabId::Duyurular));
    RecordingTab duyurular(TabId::Duyurular, QStringLiteral("Duyurular"), log);
    RecordingTab bakiyeler(TabId::Bakiyeler, QStringLiteral("Bakiyeler"), log);
    RecordingTab sepet(TabId::Sepet, QStringLiteral("Sepet"), log);
    // The tabs are registered in the order Bakiyeler, Duyurular, Sepet, yet the strip orders them
    // by id.
    w.addTab(&bakiyeler);
    w.addTab(&duyurular);
    w.addTab(&sepet);
    // Each at its place by id, whatever the order of registration.
    QCOMPARE(tabCaptions(w), (QStringList{"Sepet", "Duyurular", "Bakiyeler"}));
    // A count of 12 turns the caption into "12=Bakiyeler", the same count-prefix form used by
    // setTabCaption elsewhere.
    bakiyeler.setCountCaption(12);
    QCOMPARE(w.tabCaption(TabId::Bakiyeler), QStringLiteral("12=Bakiyeler"));
    // Switching to Sepet first, then clearing the log, drops whatever was logged while registering
    // and selecting.
    QVERIFY(w.showTab(TabId::Sepet));
    log.clear();
    QVERIFY(w.showTab(TabId::Duyurular));
    QVERIFY(w.showTab(TabId::Bakiyeler));
    // Each switch reports the outgoing tab as hidden before the incoming one is shown.
    QCOMPARE(log, (QStringList{"hidden Sepet", "shown Duyurular", "hidden Duyurular", "shown Bakiyeler"}));
    QCOMPARE(w.currentTab(), TabId::Bakiyeler);
    QVERIFY(!w.isTabOffered(TabId::Dosyalar));  // never registered here
    QVERIFY(!w.showTab(TabId::Dosyalar));
    // The shell never keeps a page it does not own after the tab is gone.
    for (RecordingTab* t : {&duyurular, &bakiyeler, &sepet}) strip(w)->removeTab(strip(w)->indexOf(t->page()));
  }

  // Answering mrYes must call the ender once with code 0. Answering mrNo must call nothing.
  void exitQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ended");
    QTest::newRow("Evet ends the process") << int(mrYes) << true;
    QTest::newRow("Hayır keeps the window") << int(mrNo) << false;
  }
  void exitQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, ended);
    korvena::Program p;
    TForm1& w = p.window();
    QList<int> exitCodes;
    korvena::setProgramEnder([&](int code) { exitCodes << code; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A running load and a caption are set up before the question, to check that a refused exit
    // leaves both as they were.
    p.katalog().stokListesiTab()->busyIndicator()->show();  // a load running
    w.setTabCaption(TabId::Sepet, QStringLiteral("3=Sepet"));
    answer_ = answer;
    // One trigger must produce exactly one question, with this text, the question type, Yes and No
    // buttons, and Yes as default.
    child<QAction>(w, "G1")->trigger();  // "Çıkış" closes the window, which asks
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0].metin, QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"));
    QCOMPARE(messages_[0].tur, int(mtSoru));
    QVERIFY(messages_[0].dugmeler == Buttons({mbYes, mbNo}));
    QCOMPARE(messages_[0].varsayilan, int(mbYes));
    QCOMPARE(exitCodes, ended ? QList<int>{0} : QList<int>{});
    if (!ended) {
      QVERIFY(w.isVisible());
      QVERIFY(p.katalog().stokListesiTab()->busyIndicator()->isVisible());
      QCOMPARE(w.tabCaption(TabId::Sepet), QStringLiteral("3=Sepet"));
    }
  }

  // Without a settings file the program says so, with the places it looked,
  // and does not start; refused values are a warning and it starts.
  void settingsAreCheckedAtStart() {
    QTemporaryDir dir;
    // The path lies in a subdirectory that was never created, so no settings file can be found
    // there.
    const QString yok = dir.filePath(QStringLiteral("yok/korvena.conf"));
    qputenv("KORVENA_CONFIG", yok.toUtf8());
    DeploymentSettings hic;
    // Default-constructed settings have no source file, so AyarlariDenetle returns false after
    // reporting one error.
    QVERIFY(!korvena::AyarlariDenetle(hic));
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0].tur, int(mtHata));
    const QString metin = messages_[0].metin;
    QVERIFY2(metin.startsWith(QStringLiteral("Ayar dosyası (korvena.conf) bulunamadı")), qPrintable(metin));
    // The error must list every search path, including the environment path and the system path,
    // and must not name the loopback address.
    for (const QString& yer : DeploymentSettings::searchPaths()) QVERIFY2(metin.contains(yer), qPrintable(yer));
    QVERIFY(metin.contains(yok));
    QVERIFY(metin.contains(QStringLiteral("/etc/korvena/korvena.conf")));
    QVERIFY(!metin.contains(QStringLiteral("127.0.0.1")));

    const QString dosya = dir.filePath(QStringLiteral("korvena.conf"));
    {
      QFile f(dosya);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The non-numeric port makes the load record a problem while still reading the file.
      f.write("[sunucu]\ngenel_adres = b2b.example\nport = dokuz\n");
    }
    messages_.clear();
    const DeploymentSettings hatali = DeploymentSettings::load(dosya);
    // A refused value is only a warning: AyarlariDenetle returns true, and the message names the
    // bad value and the file.
    QVERIFY(korvena::AyarlariDenetle(hatali));
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0].tur, int(mtUyari));
    QVERIFY(messages_[0].metin.contains(QStringLiteral("Geçersiz port numarası: dokuz")));
    QVERIFY(messages_[0].metin.contains(dosya));

    messages_.clear();
    qputenv("KORVENA_CONFIG", dosya.toUtf8());
    // With no argument, load follows the environment variable and records the file it used.
    QCOMPARE(DeploymentSettings::load().sourcePath, dosya);
    QVERIFY(korvena::AyarlariDenetle(DeploymentSettings::load(QStringLiteral(KORVENA_EXAMPLE_CONF))));
    QVERIFY(messages_.isEmpty());
    // The variable is removed so later tests search the normal places.
    qunsetenv("KORVENA_CONFIG");
  }

  // The packaged example reads without a complaint; the seller's lines keep
  // their commas and line breaks when quoted, and survive a save.
  void exampleSettingsAndTheSellerLines() {
    // The packaged example must load with no problems recorded and give these server, port, TLS
    // and echo-address values.
    const DeploymentSettings ornek = DeploymentSettings::load(QStringLiteral(KORVENA_EXAMPLE_CONF));
    QVERIFY2(ornek.problems.isEmpty(), qPrintable(ornek.problems.join(QLatin1Char('\n'))));
    QCOMPARE(ornek.publicServer, QStringLiteral("b2b.ornek.com.tr"));
    QCOMPARE(ornek.internalServer, QStringLiteral("192.168.1.10"));
    QCOMPARE(ornek.port, 9090);
    QVERIFY(ornek.tls);
    QCOMPARE(ornek.addressEchoUrl, QStringLiteral("https://b2b.ornek.com.tr/ip.php"));
    QVERIFY(ornek.sellerName.isEmpty());  // commented out: nothing is shown until the site writes its own

    QTemporaryDir dir;
    const QString dosya = dir.filePath(QStringLiteral("korvena.conf"));
    {
      QFile f(dosya);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The name is quoted and holds a comma. The quoted address holds an escaped line break. The
      // phone is unquoted, with spaces and parentheses.
      f.write(QStringLiteral("[satici]\nad = \"Demir Oto, Yedek Parça\"\nadres = \"İvedik OSB 1453. Cadde No: 27\\n"
                             "Yenimahalle/ANKARA\"\ntelefon = 0 (312) 555 00 00\n")
                  .toUtf8());
    }
    DeploymentSettings a = DeploymentSettings::load(dosya);
    QVERIFY(a.problems.isEmpty());
    QCOMPARE(a.sellerName, QStringLiteral("Demir Oto, Yedek Parça"));
    // The backslash-n written into the file becomes a real line break once loaded.
    QCOMPARE(a.sellerAddress, QStringLiteral("İvedik OSB 1453. Cadde No: 27\nYenimahalle/ANKARA"));
    QCOMPARE(a.sellerPhone, QStringLiteral("0 (312) 555 00 00"));
    const QString kopya = dir.filePath(QStringLiteral("kopya.conf"));
    // This is a round trip: whatever save writes must read back to the same three strings.
    QVERIFY(a.save(kopya));
    const DeploymentSettings b = DeploymentSettings::load(kopya);
    QCOMPARE(b.sellerName, a.sellerName);
    QCOMPARE(b.sellerAddress, a.sellerAddress);
    QCOMPARE(b.sellerPhone, a.sellerPhone);
  }

  void signIn_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("disip");
    QTest::addColumn<bool>("result");
    // FormCreate succeeds only when a sign-in window exists, returns true, and leaves a non-blank
    // external address. The "  " row fails although sign-in itself succeeded.
    QTest::newRow("no sign-in window") << false << false << "" << false;
    QTest::newRow("cancelled") << true << false << "85.1.2.3" << false;
    QTest::newRow("no external address") << true << true << "  " << false;
    QTest::newRow("signed in") << true << true << "85.1.2.3" << true;
  }
  void signIn() {
    QFETCH(bool, installed);
    QFETCH(bool, signedIn);
    QFETCH(QString, disip);
    QFETCH(bool, result);
    korvena::Program p;
    TForm1& w = p.window();
    QList<int> exitCodes;
    korvena::setProgramEnder([&](int code) { exitCodes << code; });
    bool sequenceStarted = false;
    w.setBaslangicDizisi([&] { sequenceStarted = true; });
    std::string machineSeen;
    int portSeen = 0;
    // Clears any sign-in window Program installed, so the first row really has none.
    w.setGirisPenceresi({});
    if (installed) {
      // The callback receives the session's connection, which carries port 9090 here, and its info
      // object. It sets type 4 and the external address there.
      w.setGirisPenceresi([&](korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) -> bool {
        machineSeen = sbilgi.BilgiSayarAdi();
        portSeen = bagc.port;
        sbilgi.SetDisip(disip.toStdString());
        sbilgi.SetMusteriTipi(4);
        return signedIn;
      });
    }
    // On failure the ender runs with code 0 and the start sequence never runs; on success the
    // reverse holds.
    QCOMPARE(w.FormCreate(), result);
    QCOMPARE(exitCodes, result ? QList<int>{} : QList<int>{0});
    QCOMPARE(sequenceStarted, result);
    // The campaign tab disappears only when sign-in succeeded, so the type 4 set inside the
    // callback is applied only on that path.
    QCOMPARE(w.isTabOffered(TabId::KampanyaliStoklar), !result);  // type 4 applied after a sign-in only
    if (installed) {
      QCOMPARE(QString::fromStdString(machineSeen), QString::fromStdString(p.session().bilgi().BilgiSayarAdi()));
      QCOMPARE(portSeen, 9090);
    }
    // No row shows a message, failures included.
    QVERIFY(messages_.isEmpty());
  }

  void headerLabels() {
    korvena::Program p;
    TForm1& w = p.window();
    p.session().bilgi().SetADI("AHMET");
    p.session().bilgi().SetCariAdi("ÖZ GÜVEN OTO LTD. ŞTİ.");
    p.session().bilgi().SetSaticiAdi("Selin Çınar");
    p.session().bilgi().SetSaticiTelefon("0212 555 00 00");
    p.session().bilgi().SetSaticiMail("selin@korvena.example");
    // AnaBilgiAl copies the session fields into the header. The representative label joins name, "
    // Telefonu: ", phone, " email: " and mail.
    w.AnaBilgiAl();
    QCOMPARE(child<korvena::ElidedLabel>(w, "kullanici")->text(), QStringLiteral("AHMET"));
    QCOMPARE(child<korvena::ElidedLabel>(w, "firma")->text(), QStringLiteral("ÖZ GÜVEN OTO LTD. ŞTİ."));
    QCOMPARE(child<korvena::ElidedLabel>(w, "temsilci")->text(),
             QStringLiteral("Selin Çınar Telefonu: 0212 555 00 00 email: selin@korvena.example"));
  }

  void baskaCariSec() {
    korvena::Program p;
    TForm1& w = p.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Type 1 makes the button visible, so it can be clicked.
    p.session().bilgi().SetMusteriTipi(1);
    w.MusteriTipiUygula();
    // A non-zero count and another current tab are set first, so the reset afterwards can be seen.
    w.setTabCaption(TabId::StokListesi, QStringLiteral("40=Stok Listesi"));
    p.katalog().araedit->setText(QStringLiteral("FREN"));
    QVERIFY(w.showTab(TabId::Sepet));
    QStringList order;
    w.setCariSecimi([&] {
      order << QStringLiteral("selection");
      p.session().bilgi().SetCariAdi("YENİ CARİ");
    });
    // The recorded order proves the selection callback runs before the session reports the account
    // change.
    connect(&p.session(), &korvena::Session::cariDegisti, this, [&] { order << QStringLiteral("account changed"); });
    QTest::mouseClick(child<QPushButton>(w, "musteritus"), Qt::LeftButton);
    QCOMPARE(order, (QStringList{"selection", "account changed"}));
    QCOMPARE(child<korvena::ElidedLabel>(w, "firma")->text(), QStringLiteral("YENİ CARİ"));
    // After the change the count is reset to 0 and the stock list is current. The search box has
    // focus with its text selected, so typing replaces it.
    QCOMPARE(w.tabCaption(TabId::StokListesi), QStringLiteral("0=Stok Listesi"));
    QCOMPARE(w.currentTab(), TabId::StokListesi);
    QVERIFY(p.katalog().araedit->hasFocus());
    QCOMPARE(p.katalog().araedit->selectedText(), QStringLiteral("FREN"));
  }

  void searchBoxTakesPlainCapitals() {
    korvena::Program p;
    TForm1& w = p.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    p.katalog().araedit->setFocus();
    // Typed lower case arrives as plain capitals.
    QTest::keyClicks(p.katalog().araedit, QStringLiteral("fren balatasi"));
    QCOMPARE(p.katalog().araedit->text(), QStringLiteral("FREN BALATASI"));
    // Pasted text gets the same letters.
    p.katalog().araedit->clear();
    p.katalog().araedit->insert(QStringLiteral("çift ağız şİ"));
    // Turkish letters map to plain ASCII: ç→C, ğ→G, ı→I, ş→S, İ→I.
    QCOMPARE(p.katalog().araedit->text(), QStringLiteral("CIFT AGIZ SI"));
    // Never longer than the server accepts.
    p.katalog().araedit->setText(QString(300, QLatin1Char('A')));
    // 300 characters are cut to kMaxSearchTextLength.
    QCOMPARE(p.katalog().araedit->text().size(), korvena::kMaxSearchTextLength);
  }

  void scrollingTextStrip() {
    korvena::Marquee strip;
    strip.resize(300, 40);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // The first item is flagged as HTML and the second as plain text; itemIsHtml reports the flag
    // per index.
    strip.addItem(QStringLiteral("<b>Kampanya</b> <img src=\"file:///etc/hostname\"> haftası"), true);
    strip.addItem(QStringLiteral("Yeni ürünler"), false);
    QCOMPARE(strip.itemCount(), 2);
    QVERIFY(strip.itemIsHtml(0));
    QVERIFY(!strip.itemIsHtml(1));
    strip.start();
    QVERIFY(strip.isRunning());
    const QImage before = strip.grab().toImage();
    // Motion is detected by comparing grabs, with up to 30 seconds allowed before failing.
    QTRY_VERIFY_WITH_TIMEOUT(strip.grab().toImage() != before, 30000);  // the text moves
    strip.stop();
    // Stop is called explicitly before clear; afterwards the strip is empty and not running.
    strip.clear();
    QCOMPARE(strip.itemCount(), 0);
    QVERIFY(!strip.isRunning());
  }

  void bannerTakesOnlyGifs() {
    korvena::Program p;
    TForm1& w = p.window();
    // Bytes that are not a GIF make bannerYukle return false and leave the banner label without a
    // movie.
    QVERIFY(!w.bannerYukle(QByteArray("not a picture")));
    QVERIFY(child<QLabel>(w, "banner")->movie() == nullptr);
    // A 1×1 GIF.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    QVERIFY(w.bannerYukle(gif));
    QVERIFY(child<QLabel>(w, "banner")->movie() != nullptr);
  }
};

// QTEST_MAIN creates the application object that widgets need. It runs each private slot with init
// and cleanup around it, and data rows run one at a time.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
