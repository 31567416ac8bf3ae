// The main window: tabs, header, legend and menu as built, the customer-type
// rules, the exit question, the sign-in hand-over and "Başka Cari Seç".
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

#include "client/app/busyindicator.h"
#include "client/app/mainwindow.h"
#include "client/app/marquee.h"
#include "client/controls/tabcaption.h"
#include "client/server/utils_ui.h"
#include "client/signin/programcikisi.h"

namespace {

// Reads captions in strip index order through the window's tabs() accessor, so a tab that is not
// offered is absent.
QStringList tabCaptions(const TForm1& w) {
  QStringList list;
  for (int i = 0; i < w.tabs()->count(); ++i) list << w.tabs()->tabText(i);
  return list;
}

// The nine captions in strip order.
const QStringList kAllTabs{"Stok Listesi", "Sepet", "Önceki Siparişler", "Cari Ekstre", "Yeni Stoklar",
                           "Kampanyalı Stoklar", "Duyurular", "Bakiyeler", "Dosyalar"};

}  // namespace

// Every test builds its own window directly. The message hook and the ender are replaced, so
// nothing blocks and the process never exits.
class MainWindowTest : public QObject {
  Q_OBJECT

  QList<MesajIstegi> messages_;
  // Every question is answered with this value, mrNo unless a test changes it.
  int answer_ = mrNo;

 private slots:
  // Registers the resource bundle for the icons and installs an ender that does nothing.
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    korvena::ProgramSonlandiriciAyarla([](int) {});
  }

  // The hook records each request and returns answer_.
  void init() {
    messages_.clear();
    MesajKancasiAyarla([this](const MesajIstegi& r) {
      messages_ << r;
      return answer_;
    });
  }
  void cleanup() {
    MesajKancasiAyarla({});
    korvena::ProgramSonlandiriciAyarla([](int) {});  // never end the test process
  }

  // The window is never shown here, yet the first tab already measures 120 × 45. The menu has five
  // entries, with the site address third.
  void layoutAsBuilt() {
    TForm1 w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Korvena B2B Programı"));
    QCOMPARE(tabCaptions(w), kAllTabs);
    QCOMPARE(w.currentTab(), TabId::StokListesi);
    for (int i = 0; i < w.tabs()->count(); ++i) {
      QVERIFY(!w.tabs()->tabIcon(i).isNull());
      QCOMPARE(w.tabs()->tabIcon(i).pixmap(32, 32).size(), QSize(32, 32));
    }
    QCOMPARE(w.tabs()->iconSize(), QSize(32, 32));
    QCOMPARE(w.tabs()->captionBar()->tabRect(0).size(), QSize(120, 45));
    QCOMPARE(w.araedit->placeholderText(), QStringLiteral("Ürün ara..."));
    QCOMPARE(w.temizletus->toolTip(), QStringLiteral("Temizle"));
    QCOMPARE(w.musteritus->text(), QStringLiteral("Başka Cari Seç"));
    QVERIFY(w.findChild<QWidget*>(QStringLiteral("ParcaliTus1")));

    QStringList headerCaptions;
    for (QLabel* l : w.findChild<QWidget*>(QStringLiteral("baslik"))->findChildren<QLabel*>())
      if (l->property("rol").toString() == QLatin1String("etiket")) headerCaptions << l->text();
    QCOMPARE(headerCaptions, (QStringList{"Kullanıcı: ", "Firma: ", "Temsilci: "}));

    QStringList legend;
    for (QLabel* l : w.findChild<QWidget*>(QStringLiteral("durumaciklamasi"))->findChildren<QLabel*>())
      if (!l->text().isEmpty()) legend << l->text();
    QCOMPARE(legend, (QStringList{"Durum Açıklaması:    ", " Stok mevcut  ", " Telefon Açınız  ", " Yolda  ",
                                  " Tedarik Sürecinde ", " Özel Sipariş  ", " Yok  "}));
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("durumaciklamasi"))->findChildren<QLabel*>().size(), 13);

    w.setWebSitesi(QStringLiteral("https://www.korvena.example"));
    QStringList menu;
    for (QAction* a : w.genelMenu->actions())
      if (!a->isSeparator()) menu << a->text();
    QCOMPARE(menu, (QStringList{"Mail Gönder", "Şifre Değiştirme İsteği", "https://www.korvena.example", "Çıkış",
                                "Raporlar"}));

    QCOMPARE(w.kayanyazi->font().pixelSize(), 24);
    QCOMPARE(w.kayanyazi->spacing(), 5);
  }

  // Seven indicators exist, all hidden and idle until one is shown.
  void busyIndicatorsHiddenAtRest() {
    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<korvena::BusyIndicator*> all = w.findChildren<korvena::BusyIndicator*>();
    QCOMPARE(all.size(), 7);
    for (auto* b : all) {
      QVERIFY(!b->isVisible());
      QVERIFY(!b->isAnimating());
    }
    w.gifyeniler->show();
    QVERIFY(w.gifyeniler->isAnimating());
    // busyIndicator maps a tab to its indicator. Sepet has none and gives nullptr.
    QCOMPARE(w.busyIndicator(TabId::YeniStoklar), w.gifyeniler);
    QCOMPARE(w.busyIndicator(TabId::Sepet), nullptr);
  }

  // Types 1 and 2 see staff controls; only type 4 loses the campaign tab.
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
    TForm1 w;
    // The window's own signal must fire once per apply.
    QSignalSpy applied(&w, &TForm1::musteriTipiUygulandi);
    w.sbilgi.SetMusteriTipi(tipi);
    w.MusteriTipiUygula();
    QCOMPARE(w.musteritus->isVisibleTo(&w), staff);
    QCOMPARE(w.raporlar1->isVisible(), staff);
    QCOMPARE(w.isTabOffered(TabId::KampanyaliStoklar), campaign);
    // The strip has 9 tabs when campaign is offered and 8 otherwise.
    QCOMPARE(w.tabs()->count(), campaign ? 9 : 8);
    QCOMPARE(applied.count(), 1);
    // A hidden campaign tab cannot be shown, and setting its caption does not re-add it.
    if (!campaign) {
      QVERIFY(!tabCaptions(w).contains(QStringLiteral("Kampanyalı Stoklar")));
      QVERIFY(!w.showTab(TabId::KampanyaliStoklar));
      w.setTabCaption(TabId::KampanyaliStoklar, QStringLiteral("5=Kampanyalı"));
      QCOMPARE(w.tabs()->count(), 8);
      QVERIFY(!tabCaptions(w).contains(QStringLiteral("5=Kampanyalı")));
    }
  }

  // The tab must return to its index after two applies of type 4 and one of type 1.
  void campaignTabReturnsToItsPlace() {
    TForm1 w;
    w.sbilgi.SetMusteriTipi(4);
    w.MusteriTipiUygula();
    w.MusteriTipiUygula();  // applying twice changes nothing
    QCOMPARE(w.tabs()->count(), 8);
    w.sbilgi.SetMusteriTipi(1);
    w.MusteriTipiUygula();
    QCOMPARE(tabCaptions(w), kAllTabs);
  }

  // A switch emits tabHidden for the outgoing tab and tabShown for the incoming one, each carrying
  // a TabId. StokListesi is current at start.
  void tabCaptionsAndSignals() {
    TForm1 w;
    QSignalSpy shown(&w, &TForm1::tabShown);
    QSignalSpy hidden(&w, &TForm1::tabHidden);
    w.setTabCaption(TabId::Sepet, QStringLiteral("12=Sepet"));
    QCOMPARE(w.tabCaption(TabId::Sepet), QStringLiteral("12=Sepet"));
    QVERIFY(w.showTab(TabId::Duyurular));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).value<TabId>(), TabId::Duyurular);
    QCOMPARE(hidden.at(0).at(0).value<TabId>(), TabId::StokListesi);
    QVERIFY(w.showTab(TabId::Bakiyeler));
    QCOMPARE(hidden.at(1).at(0).value<TabId>(), TabId::Duyurular);
    // page returns the window's own page widget for the id, already given a layout.
    QCOMPARE(w.page(TabId::Bakiyeler), w.sTabbakiyeler);
    QVERIFY(w.page(TabId::Bakiyeler)->layout() != nullptr);
  }

  // mrYes ends with code 0; mrNo ends nothing.
  void exitQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ended");
    QTest::newRow("Evet ends the process") << int(mrYes) << true;
    QTest::newRow("Hayır keeps the window") << int(mrNo) << false;
  }
  void exitQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, ended);
    TForm1 w;
    QList<int> exitCodes;
    korvena::ProgramSonlandiriciAyarla([&](int code) { exitCodes << code; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A visible indicator and a caption must survive a refused exit.
    w.gifoncekiler->show();  // a load running
    w.setTabCaption(TabId::Sepet, QStringLiteral("3=Sepet"));
    answer_ = answer;
    // One trigger must produce exactly one question with these buttons and Yes as default.
    w.G1->trigger();  // "Çıkış" closes the window, which asks
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0].metin, QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"));
    QCOMPARE(messages_[0].tur, int(mtSoru));
    QVERIFY(messages_[0].dugmeler == Buttons({mbYes, mbNo}));
    QCOMPARE(messages_[0].varsayilan, int(mbYes));
    QCOMPARE(exitCodes, ended ? QList<int>{0} : QList<int>{});
    if (!ended) {
      QVERIFY(w.isVisible());
      QVERIFY(w.gifoncekiler->isVisible());
      QCOMPARE(w.tabCaption(TabId::Sepet), QStringLiteral("3=Sepet"));
    }
  }

  // Success needs a sign-in window, a true return and a non-blank external address.
  void signIn_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("disip");
    QTest::addColumn<bool>("result");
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
    // Nothing clears the sign-in window here; the first row expects failure when none has been
    // set.
    TForm1 w;
    QList<int> exitCodes;
    korvena::ProgramSonlandiriciAyarla([&](int code) { exitCodes << code; });
    bool sequenceStarted = false;
    w.setBaslangicDizisi([&] { sequenceStarted = true; });
    std::string machineSeen;
    int portSeen = 0;
    if (installed) {
      w.setGirisPenceresi([&](korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) -> bool {
        machineSeen = sbilgi.BilgiSayarAdi();
        portSeen = bagc.port;
        sbilgi.SetDisip(disip.toStdString());
        sbilgi.SetMusteriTipi(4);
        return signedIn;
      });
    }
    // On failure the ender runs with 0 and the start sequence is skipped.
    QCOMPARE(w.FormCreate(), result);
    QCOMPARE(exitCodes, result ? QList<int>{} : QList<int>{0});
    QCOMPARE(sequenceStarted, result);
    // Type 4 set inside the callback takes effect only after a successful sign-in.
    QCOMPARE(w.isTabOffered(TabId::KampanyaliStoklar), !result);  // type 4 applied after a sign-in only
    if (installed) {
      QCOMPARE(QString::fromStdString(machineSeen), QString::fromStdString(w.sbilgi.BilgiSayarAdi()));
      QCOMPARE(portSeen, 9090);
    }
    QVERIFY(messages_.isEmpty());
  }

  void headerLabels() {
    TForm1 w;
    w.sbilgi.SetADI("AHMET");
    w.sbilgi.SetCariAdi("ÖZ GÜVEN OTO LTD. ŞTİ.");
    w.sbilgi.SetSaticiAdi("Selin Çınar");
    w.sbilgi.SetSaticiTelefon("0212 555 00 00");
    w.sbilgi.SetSaticiMail("selin@korvena.example");
    // AnaBilgiAl fills the three header values. The representative line joins name, phone and mail
    // with fixed words.
    w.AnaBilgiAl();
    QCOMPARE(w.kullaniciDeger->text(), QStringLiteral("AHMET"));
    QCOMPARE(w.firmaDeger->text(), QStringLiteral("ÖZ GÜVEN OTO LTD. ŞTİ."));
    QCOMPARE(w.temsilciDeger->text(),
             QStringLiteral("Selin Çınar Telefonu: 0212 555 00 00 email: selin@korvena.example"));
  }

  void baskaCariSec() {
    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.sbilgi.SetMusteriTipi(1);
    w.MusteriTipiUygula();
    // The count and current tab are set first, so the reset afterwards can be seen.
    w.setTabCaption(TabId::StokListesi, QStringLiteral("40=Stok Listesi"));
    w.araedit->setText(QStringLiteral("FREN"));
    QVERIFY(w.showTab(TabId::Sepet));
    QStringList order;
    w.setCariSecimi([&] {
      order << QStringLiteral("selection");
      w.sbilgi.SetCariAdi("YENİ CARİ");
    });
    connect(&w, &TForm1::sepetYenilenmeli, this, [&] { order << QStringLiteral("basket"); });
    connect(&w, &TForm1::stokListesiBosaltilmali, this, [&] { order << QStringLiteral("stock"); });
    QTest::mouseClick(w.musteritus, Qt::LeftButton);
    // After selection the basket refresh is signalled, then the stock-list emptying, in that
    // order.
    QCOMPARE(order, (QStringList{"selection", "basket", "stock"}));
    QCOMPARE(w.firmaDeger->text(), QStringLiteral("YENİ CARİ"));
    // The count returns to 0 and the stock list becomes current, with the search text focused and
    // selected.
    QCOMPARE(w.tabCaption(TabId::StokListesi), QStringLiteral("0=Stok Listesi"));
    QCOMPARE(w.currentTab(), TabId::StokListesi);
    QVERIFY(w.araedit->hasFocus());
    QCOMPARE(w.araedit->selectedText(), QStringLiteral("FREN"));
  }

  void searchBoxTypesUpperCaseTurkish() {
    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.araedit->setFocus();
    // Lower case i becomes dotted capital İ, following Turkish casing.
    QTest::keyClicks(w.araedit, QStringLiteral("fren balatasi"));
    QCOMPARE(w.araedit->text(), QStringLiteral("FREN BALATASİ"));
  }

  void scrollingTextStrip() {
    korvena::Marquee strip;
    strip.resize(300, 40);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // itemIsHtml reports each item's flag by index.
    strip.addItem(QStringLiteral("<b>Kampanya</b> <img src=\"file:///etc/hostname\"> haftası"), true);
    strip.addItem(QStringLiteral("Yeni ürünler"), false);
    QCOMPARE(strip.itemCount(), 2);
    QVERIFY(strip.itemIsHtml(0));
    QVERIFY(!strip.itemIsHtml(1));
    strip.start();
    QVERIFY(strip.isRunning());
    const QImage before = strip.grab().toImage();
    // Motion is detected by differing grabs, within 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(strip.grab().toImage() != before, 30000);  // the text moves
    strip.stop();
    strip.clear();
    QCOMPARE(strip.itemCount(), 0);
    QVERIFY(!strip.isRunning());
  }

  void bannerTakesOnlyGifs() {
    TForm1 w;
    // Non-GIF bytes are refused and leave the banner label without a movie.
    QVERIFY(!w.bannerYukle(QByteArray("not a picture")));
    QVERIFY(w.RxGIFAnimator1->movie() == nullptr);
    // A 1×1 GIF.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    QVERIFY(w.bannerYukle(gif));
    QVERIFY(w.RxGIFAnimator1->movie() != nullptr);
  }
};

// QTEST_MAIN builds the application and runs every private slot.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
