// Announcements: the hexadecimal picture text, the action of a tag, the
// "Duyurular" tab and the opening screens window, against the real order
// server's demo announcements (three opening screens: the campaign, the new
// stock and a search for "YAĞ FİLTRESİ"; a fourth announcement without an
// action).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "client/announcements/acilisreklamu.h"
#include "client/announcements/announcement_action.h"
#include "client/announcements/duyurularu.h"
#include "client/announcements/hex_decode.h"
#include "client/announcements/picture_box.h"
#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/ui/busy_indicator.h"
#include "client/ui/page_tab.h"
#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/catalogue/stock_lists.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "orderserver/service.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_server.h"

using korvena::TForm1;

namespace kt = korvena::testing;
namespace ks = korvena::server;
using korvena::announcements::Eylem;
using korvena::TabId;

// Declared as a metatype so Eylem can serve as a QTest data column in tagActions_data.
Q_DECLARE_METATYPE(korvena::announcements::Eylem)

namespace {

// When set, the opening screens arrive with a picture text that is not hexadecimal.
std::atomic<bool> gBozukResim{false};

// ekran is copied out before the entry is replaced; capturing the entry itself would make the new
// handler call itself.
void isleyicileriAyarla(ks::HandlerTable& h) {
  const ks::Handler ekran = h.at("AcilisREklamVer").handler;
  h["AcilisREklamVer"].handler = [ekran](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    ks::CallResult r = ekran(ctx, in);
    // Only object results are altered, so error answers pass through unchanged; the picture field
    // gets a text that is not hexadecimal.
    if (gBozukResim && r.result.is_object()) r.result["fields"]["FResim"] = "FFD8ZZ";
    return r;
  };
}

}  // namespace

// One server serves the whole test case, and each test function gets a fresh Program signed in as
// the dealer.
class AnnouncementsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kt::TestServer> sunucu_;
  std::unique_ptr<korvena::Program> p_;
  QList<MessageRequest> mesajlar_;
  QStringList raporlar_;

  // w() returns the program's main window and d() its announcements tab object; both belong to the
  // current p_.
  TForm1& w() { return p_->window(); }
  korvena::announcements::TDuyurular& d() { return p_->duyurular(); }

  // Opens a Database on the server's file for each statement; tests use it to change the demo rows
  // and to restore them.
  void sql(const std::string& komut) {
    ks::Database db(sunucu_->databasePath());
    db.exec(komut);
  }

  // The spy exists before showTab so a load that finishes at once is still caught; a false first
  // argument means the load succeeded, and reloadFailureKeepsRows shows it true when the server is
  // gone.
  void sekmeyiYukle() {
    QSignalSpy bitti(&d().yukleme(), &korvena::TabLoad::finished);
    QVERIFY(w().showTab(TabId::Duyurular));
    QVERIFY(bitti.wait(20000));
    QCOMPARE(bitti.takeFirst().at(0).toBool(), false);
  }

  // Linear search on the hidden "arama" column; returns -1 when no row matches.
  int satir(const QString& arama) {
    for (int r = 0; r < d().duyuruTablosu.rowCount(); ++r)
      if (korvena::cellText(d().duyuruTablosu, r, "arama") == arama) return r;
    return -1;
  }

  // A real double-click on a row of the strip.
  void ciftTikla(int row) {
    // The row is made current and scrolled into view so its visualRect is on screen; the
    // double-click goes to the viewport, which receives the view's mouse events.
    QTableView* view = d().cxGrid1->view();
    d().cxGrid1->setCurrentTableRow(row);
    view->scrollTo(view->currentIndex());
    const QRect r = view->visualRect(view->currentIndex());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
  }

  // Opens the window with the session's info and connection, as the tab does.
  std::unique_ptr<korvena::announcements::Tacilisreklam> pencere() {
    auto p = korvena::announcements::Tacilisreklam::Ac(&w(), p_->session().bilgi(), p_->session().baglanti());
    return p;
  }

  // Returns at once when nothing is loading, since waiting for a signal that has already fired
  // would only time out.
  void bekle(korvena::announcements::Tacilisreklam& a) {
    if (!a.yukleniyor()) return;
    QSignalSpy yuklendi(&a, &korvena::announcements::Tacilisreklam::sayfaYuklendi);
    QVERIFY(yuklendi.wait(20000));
  }

 private slots:
  // adjustHandlers must be set before the server is built so the damaged-picture wrapper is in
  // place; the 1 ms retry wait keeps the server-down tests quick, and messages are answered with
  // OK and recorded.
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    kt::TestServerOptions options;
    options.adjustHandlers = isleyicileriAyarla;
    sunucu_ = std::make_unique<kt::TestServer>(options);
    setConnectRetryWait(std::chrono::milliseconds(1));
    setMessageHook([this](const MessageRequest& m) {
      mesajlar_ << m;
      return int(mrOk);
    });
    korvena::setErrorReportHook([this](const QString& metin) { raporlar_ << metin; });
  }

  void cleanupTestCase() {
    setMessageHook({});
    korvena::setErrorReportHook({});
  }

  // A test that stopped the server gets it back here; the records and the damaged-picture flag are
  // reset so each test starts clean.
  void init() {
    if (!sunucu_->running()) sunucu_->restart();
    p_ = std::make_unique<korvena::Program>();
    p_->session().bilgi().Kopyala(sunucu_->signInDealerOn(p_->session().baglanti()));
    mesajlar_.clear();
    raporlar_.clear();
    gBozukResim = false;
  }

  // Destroys the program, and with it its windows, before the next init builds a new one.
  void cleanup() { p_.reset(); }

  // An odd length leaves the last digit as a byte of its own ("abc" gives AB then 0C); lower-case
  // digits are accepted and an empty text gives no bytes.
  void hexDecoding_data() {
    QTest::addColumn<QString>("metin");
    QTest::addColumn<QByteArray>("baytlar");
    QTest::newRow("FFD8") << "FFD8" << QByteArray("\xFF\xD8", 2);
    QTest::newRow("PNG signature") << "89504E47" << QByteArray("\x89\x50\x4E\x47", 4);
    QTest::newRow("lower case, odd length") << "abc" << QByteArray("\xAB\x0C", 2);
    QTest::newRow("single digit") << "F" << QByteArray("\x0F", 1);
    QTest::newRow("zero bytes") << "0000" << QByteArray(2, '\0');
    QTest::newRow("empty") << "" << QByteArray();
  }
  void hexDecoding() {
    QFETCH(QString, metin);
    QFETCH(QByteArray, baytlar);
    QCOMPARE(korvena::announcements::HexCoz(metin.toStdString()), baytlar);
  }

  // Positions are counted from 1; a printable character is quoted and a control character is shown
  // as hex.
  void hexDecodingRefusesOtherCharacters_data() {
    QTest::addColumn<QString>("metin");
    QTest::addColumn<QString>("ileti");
    QTest::newRow("ZZ") << "ZZ" << "Resim verisi bozuk: 1. karakter ('Z') onaltılık bir rakam değil.";
    QTest::newRow("blank inside") << "FF D8" << "Resim verisi bozuk: 3. karakter (' ') onaltılık bir rakam değil.";
    // The two literals join into "FFD" followed by byte 1, which makes the fourth character the
    // bad one.
    QTest::newRow("trailing non-digit") << "FFD" "\x01" << "Resim verisi bozuk: 4. karakter (0x1) onaltılık bir rakam değil.";
  }
  void hexDecodingRefusesOtherCharacters() {
    QFETCH(QString, metin);
    QFETCH(QString, ileti);
    try {
      korvena::announcements::HexCoz(metin.toStdString());
      QFAIL("no failure");
    } catch (const korvena::announcements::HexHatasi& e) {
      QCOMPARE(QString::fromUtf8(e.what()), ileti);
    }
  }

  // Only exact upper-case tags act, "#YENİ#" with its dotted capital İ; any other non-blank text
  // is a search, and a blank or empty text has no action.
  void tagActions_data() {
    QTest::addColumn<QString>("arama");
    QTest::addColumn<Eylem>("eylem");
    QTest::newRow("campaign") << "#KAMPANYA#" << Eylem::Kampanya;
    QTest::newRow("new stock, dotted capital I") << "#YENİ#" << Eylem::Yeni;
    QTest::newRow("new stock with a plain I is text") << "#YENI#" << Eylem::Arama;
    QTest::newRow("campaign in lower case is text") << "#kampanya#" << Eylem::Arama;
    QTest::newRow("campaign with a leading blank is text") << " #KAMPANYA#" << Eylem::Arama;
    QTest::newRow("search text") << "YAĞ FİLTRESİ" << Eylem::Arama;
    QTest::newRow("three blanks") << "   " << Eylem::Yok;
    QTest::newRow("empty") << "" << Eylem::Yok;
  }
  void tagActions() {
    QFETCH(QString, arama);
    QFETCH(Eylem, eylem);
    QCOMPARE(korvena::announcements::EylemBul(arama), eylem);
  }

  // A picture that is not hexadecimal gives a null picture cell instead of a failure, and an
  // announcement without a picture still gets its row.
  void stripRows() {
    mobilstokunit::TAcilisEkran bozuk;
    bozuk.SetBaslik("Bozuk");
    bozuk.SetArama("#YENİ#");
    bozuk.SetResim("ZZ");
    mobilstokunit::TAcilisEkran bos;
    bos.SetBaslik("Resimsiz");
    const korvena::Table t = korvena::announcements::DuyuruTablosu({bozuk, bos});
    QCOMPARE(t.rowCount(), 2);
    QVERIFY(korvena::isNull(t.value(0, "duyuru")));
    QCOMPARE(korvena::cellText(t, 0, "arama"), QStringLiteral("#YENİ#"));
    QCOMPARE(korvena::cellText(t, 1, "baslik"), QStringLiteral("Resimsiz"));
  }

  // Only the picture column is shown; the title and search columns are hidden, and the search
  // column is not offered to the user either.
  void tabAsBuilt() {
    korvena::Grid* g = d().cxGrid1;
    QCOMPARE(d().tab()->title(), QStringLiteral("Duyurular"));
    QCOMPARE(d().tab()->page()->objectName(), QStringLiteral("sTabSheetduyuru"));
    QCOMPARE(g->rowHeight(), 405);
    QVERIFY(!g->isFooterVisible());
    QCOMPARE(g->columnWidth(QStringLiteral("duyuru")), 605);
    QCOMPARE(int(g->shownColumns().size()), 1);
    QVERIFY(!g->isColumnVisible(QStringLiteral("baslik")));
    QVERIFY(!g->isColumnVisible(QStringLiteral("arama")));
    QVERIFY(!g->columns()[size_t(g->columnIndex(QStringLiteral("arama")))].offered);
    QVERIFY(w().findChild<QWidget*>(QStringLiteral("gifduyuru")));
  }

  // Each demo announcement's action through a double-click on its picture.
  void doubleClickActions() {
    // The window is shown and sized so the rows have real on-screen rectangles to double-click.
    w().resize(1200, 900);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    sekmeyiYukle();
    // The demo data has four announcements, each with a picture.
    QCOMPARE(d().duyuruTablosu.rowCount(), 4);
    for (int r = 0; r < 4; ++r) QVERIFY(!korvena::isNull(d().duyuruTablosu.value(r, "duyuru")));

    ciftTikla(satir(QStringLiteral("#KAMPANYA#")));
    QCOMPARE(w().currentTab(), TabId::KampanyaliStoklar);

    // Each action switches to another tab, so the announcements tab is shown and loaded again
    // before the next double-click.
    sekmeyiYukle();
    ciftTikla(satir(QStringLiteral("#YENİ#")));
    QCOMPARE(w().currentTab(), TabId::YeniStoklar);

    sekmeyiYukle();
    // A null text matches the row whose search text is empty, so the tab stays put.
    ciftTikla(satir(QString()));  // the announcement without an action
    QCOMPARE(w().currentTab(), TabId::Duyurular);

    // The spy is set before the double-click, because the search load starts from it.
    QSignalSpy arandi(p_->katalog().aramaYuklemesi(), &korvena::TabLoad::finished);
    ciftTikla(satir(QStringLiteral("YAĞ FİLTRESİ")));
    QCOMPARE(w().currentTab(), TabId::StokListesi);
    QVERIFY(arandi.wait(20000));
    QCOMPARE(arandi.takeFirst().at(0).toBool(), false);
    QVERIFY(p_->katalog().araedit->text().startsWith(QStringLiteral("YA")));
    QVERIFY(p_->katalog().stok.rowCount() > 0);
    QVERIFY(mesajlar_.isEmpty());
  }

  // An announcement without a picture is a row without one, and still acts.
  void rowWithoutPictureActs() {
    // The picture is removed in the database before the tab loads; the last statement copies the
    // campaign's picture back so other tests see four pictures again.
    sql("UPDATE acilis_ekran SET RESIM = NULL WHERE ARAMA = '#YENİ#'");
    w().resize(1200, 900);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    sekmeyiYukle();
    const int r = satir(QStringLiteral("#YENİ#"));
    QVERIFY(r >= 0);
    QVERIFY(korvena::isNull(d().duyuruTablosu.value(r, "duyuru")));
    ciftTikla(r);
    QCOMPARE(w().currentTab(), TabId::YeniStoklar);
    sql("UPDATE acilis_ekran SET RESIM = (SELECT RESIM FROM acilis_ekran WHERE ARAMA = '#KAMPANYA#')"
        " WHERE ARAMA = '#YENİ#'");
  }

  // The server gone: the message, and the rows of the previous display stay.
  void reloadFailureKeepsRows() {
    // The first load succeeds; leaving and returning to the tab with the server stopped forces a
    // reload that fails.
    sekmeyiYukle();
    QVERIFY(w().showTab(TabId::StokListesi));  // loads nothing on show
    sunucu_->stop();
    QSignalSpy bitti(&d().yukleme(), &korvena::TabLoad::finished);
    QVERIFY(w().showTab(TabId::Duyurular));
    QVERIFY(bitti.wait(30000));
    // true marks the failed load, yet the four rows stay, one connection message is shown and the
    // grid stays usable.
    QCOMPARE(bitti.takeFirst().at(0).toBool(), true);
    QCOMPARE(d().duyuruTablosu.rowCount(), 4);
    QCOMPARE(mesajlar_.size(), 1);
    QCOMPARE(mesajlar_[0].metin, kConnectionFailedMessage);
    QVERIFY(d().cxGrid1->isEnabled());
  }

  // Paging with three screens: "previous" on 1 and "next" on 3 do nothing.
  void openingScreensPaging() {
    // The window starts loading its first page at once, with both buttons disabled until the page
    // arrives.
    auto a = pencere();
    QCOMPARE(a->size(), QSize(606, 480));
    // No caption text; not an empty title either, in whose place the window
    // system would show the program's name.
    QVERIFY(!a->windowTitle().isEmpty());
    QCOMPARE(a->windowTitle().trimmed(), QString());
    QVERIFY(a->yukleniyor());
    QVERIFY(!a->Button1->isEnabled());
    QVERIFY(!a->Button2->isEnabled());
    bekle(*a);
    QVERIFY(a->Button1->isEnabled());
    QCOMPARE(a->sayfa->text(), QStringLiteral("1 / 3"));
    QCOMPARE(a->arama, QStringLiteral("#KAMPANYA#"));
    QCOMPARE(a->baslik->text(), QStringLiteral("Fren Grubunda %20 İndirim"));
    QVERIFY(a->cxImage1->hasImage());
    QCOMPARE(a->cxImage1->size(), QSize(600, 400));
    QCOMPARE(a->cxImage1->viewport()->cursor().shape(), Qt::PointingHandCursor);

    // Zoomed, the picture grows about its middle; the page keeps its place.
    a->show();
    QVERIFY(QTest::qWaitForWindowExposed(a.get()));
    // At 200 the horizontal scroll bar must sit within 2 of its middle; 1000 is limited to
    // ResimKutusu::kEnCok, and the page number does not change.
    a->zoom->setValue(200);
    QCOMPARE(a->cxImage1->zoom(), 200);
    const QScrollBar* yatay = a->cxImage1->horizontalScrollBar();
    QVERIFY(yatay->maximum() > 0);
    QVERIFY(qAbs(yatay->value() - yatay->maximum() / 2) <= 2);
    a->zoom->setValue(1000);
    QCOMPARE(a->cxImage1->zoom(), korvena::announcements::ResimKutusu::kEnCok);
    QCOMPARE(a->sayfa->text(), QStringLiteral("1 / 3"));

    // On page 1, previous starts no load and sirasi stays 1.
    a->Button1Click();  // previous on 1
    QVERIFY(!a->yukleniyor());
    QCOMPARE(a->sirasi, 1);

    // The second click comes while the first page load runs and is dropped, so the window lands on
    // page 2, not 3.
    a->Button2Click();
    QVERIFY(a->yukleniyor());
    a->Button2Click();  // ignored while the page loads
    bekle(*a);
    QCOMPARE(a->sayfa->text(), QStringLiteral("2 / 3"));
    QCOMPARE(a->arama, QStringLiteral("#YENİ#"));

    // The Right arrow goes to the next page and the Left arrow to the previous one, like the
    // buttons.
    QTest::keyClick(a.get(), Qt::Key_Right);
    bekle(*a);
    QCOMPARE(a->sayfa->text(), QStringLiteral("3 / 3"));
    QCOMPARE(a->arama, QStringLiteral("YAĞ FİLTRESİ"));

    a->Button2Click();  // next on 3
    QVERIFY(!a->yukleniyor());
    QCOMPARE(a->sirasi, 3);
    QCOMPARE(a->sayfa->text(), QStringLiteral("3 / 3"));

    QTest::keyClick(a.get(), Qt::Key_Left);
    bekle(*a);
    QCOMPARE(a->sayfa->text(), QStringLiteral("2 / 3"));
    QVERIFY(mesajlar_.isEmpty());
    QVERIFY(raporlar_.isEmpty());
  }

  // A page that cannot be fetched: the message, the previous page and its
  // number stay, the buttons work again.
  void openingScreenPageFails() {
    // The first page loads while the server is up; stopping it makes the request for page 2 fail.
    auto a = pencere();
    bekle(*a);
    sunucu_->stop();
    a->Button2Click();
    bekle(*a);
    QCOMPARE(mesajlar_.size(), 1);
    QCOMPARE(mesajlar_[0].metin, kConnectionFailedMessage);
    QCOMPARE(a->sirasi, 1);
    QCOMPARE(a->sayfa->text(), QStringLiteral("1 / 3"));
    QCOMPARE(a->arama, QStringLiteral("#KAMPANYA#"));
    QVERIFY(a->Button2->isEnabled());
    // The busy indicator is hidden again once the failed load ends.
    QVERIFY(!a->gif->isVisible());
  }

  // A picture text that is not hexadecimal: the page without a picture,
  // still leading somewhere, and no error.
  void openingScreenWithDamagedPicture() {
    // Set before the window opens, so its very first page arrives damaged.
    gBozukResim = true;
    auto a = pencere();
    bekle(*a);
    QCOMPARE(a->baslik->text(), QStringLiteral("Fren Grubunda %20 İndirim"));
    QVERIFY(!a->cxImage1->hasImage());
    QCOMPARE(a->arama, QStringLiteral("#KAMPANYA#"));
    QCOMPARE(a->sayfa->text(), QStringLiteral("1 / 3"));
    QVERIFY(mesajlar_.isEmpty());
    QVERIFY(raporlar_.isEmpty());
  }

  // Shift alone is the only key here that leaves the window open; Tab, Down and F5 close it too.
  void keysClose_data() {
    QTest::addColumn<int>("tus");
    QTest::addColumn<bool>("kapanir");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << true;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << true;
    QTest::newRow("Down") << int(Qt::Key_Down) << true;
    QTest::newRow("F5") << int(Qt::Key_F5) << true;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << false;
  }
  // Any key but the arrows closes the window with Cancel, whichever part
  // it reaches.
  void keysClose() {
    QFETCH(int, tus);
    QFETCH(bool, kapanir);
    // Each key is sent to the window itself and to its Button1xxx child, so a key that reaches a
    // child must close the window too.
    for (const char* hedef : {"acilisreklam", "Button1xxx"}) {
      auto a = pencere();
      bekle(*a);
      a->show();
      QVERIFY(QTest::qWaitForWindowExposed(a.get()));
      QWidget* alan = QLatin1String(hedef) == QLatin1String("acilisreklam")
                          ? static_cast<QWidget*>(a.get())
                          : a->findChild<QWidget*>(QLatin1String(hedef));
      QTest::keyClick(alan, Qt::Key(tus));
      QCOMPARE(a->isVisible(), !kapanir);
      // A key closes the window as rejected, never as accepted.
      if (kapanir) QCOMPARE(a->result(), int(QDialog::Rejected));
    }
  }

  // A picture click closes the window in every case: accepted when the search text is non-blank,
  // rejected when it is blank or empty.
  void pictureClick_data() {
    QTest::addColumn<QString>("arama");
    QTest::addColumn<int>("sonuc");
    QTest::newRow("campaign") << "#KAMPANYA#" << int(QDialog::Accepted);
    QTest::newRow("search text") << "YAĞ FİLTRESİ" << int(QDialog::Accepted);
    QTest::newRow("blank") << "   " << int(QDialog::Rejected);
    QTest::newRow("empty") << "" << int(QDialog::Rejected);
  }
  void pictureClick() {
    QFETCH(QString, arama);
    QFETCH(int, sonuc);
    auto a = pencere();
    bekle(*a);
    // Set after the page has loaded, so it replaces the search text of the page that arrived.
    a->arama = arama;
    a->show();
    QVERIFY(QTest::qWaitForWindowExposed(a.get()));
    QTest::mouseClick(a->cxImage1->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
    QVERIFY(!a->isVisible());
    QCOMPARE(a->result(), sonuc);
  }

  // After the start-up sequence: a click on the picture of the screen shown
  // performs its action; a screen without one closes and nothing happens.
  void openingScreenActions_data() {
    // The blank screen leaves the program on Sepet, the tab shown before the window opens.
    QTest::addColumn<QString>("ilkArama");
    QTest::addColumn<TabId>("sekme");
    QTest::addColumn<bool>("aranir");
    QTest::newRow("campaign screen") << "#KAMPANYA#" << TabId::KampanyaliStoklar << false;
    QTest::newRow("new-stock screen") << "#YENİ#" << TabId::YeniStoklar << false;
    QTest::newRow("search screen") << "YAĞ FİLTRESİ" << TabId::StokListesi << true;
    QTest::newRow("blank screen") << "  " << TabId::Sepet << false;
  }
  void openingScreenActions() {
    QFETCH(QString, ilkArama);
    QFETCH(TabId, sekme);
    QFETCH(bool, aranir);
    // The statement is built by joining strings, which requires that the data rows contain no
    // single quote; none of them does.
    sql("UPDATE acilis_ekran SET ARAMA = '" + ilkArama.toStdString() + "' WHERE SIRA = 1");
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QVERIFY(w().showTab(TabId::Sepet));
    int gosterildi = 0;
    // The click is hooked to the page-loaded signal of the window as it is about to open, so it
    // happens inside AcilisReklamGoster; the checks right after the call rely on it returning only
    // once the window has closed.
    connect(&d(), &korvena::announcements::TDuyurular::acilisReklamAcilacak, this, [&](korvena::announcements::Tacilisreklam* a) {
      ++gosterildi;
      connect(a, &korvena::announcements::Tacilisreklam::sayfaYuklendi, a, [a] {
        QTest::mouseClick(a->cxImage1->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
      });
    });
    // The spy counts the search's start, so a search is seen even before it finishes.
    QSignalSpy arandi(p_->katalog().aramaYuklemesi(), &korvena::TabLoad::started);
    d().AcilisReklamGoster();
    QCOMPARE(gosterildi, 1);
    QCOMPARE(w().currentTab(), sekme);
    QCOMPARE(arandi.size(), aranir ? 1 : 0);
    if (aranir) QVERIFY(!p_->katalog().araedit->text().isEmpty());
    else QVERIFY(p_->katalog().araedit->text().isEmpty());
    // Waits for the search to end before the row is restored and cleanup destroys the program.
    QTRY_VERIFY_WITH_TIMEOUT(!p_->katalog().aramaYuklemesi()->running(), 20000);
    // Restores the first screen's search text so the later tests find the demo data unchanged.
    sql("UPDATE acilis_ekran SET ARAMA = '#KAMPANYA#' WHERE SIRA = 1");
    QVERIFY(mesajlar_.isEmpty());
  }
};

// QTEST_MAIN makes a full QApplication because these tests show and click widgets.
QTEST_MAIN(AnnouncementsTest)
#include "test_announcements.moc"
