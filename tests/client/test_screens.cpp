// The windows on the smallest and a large supported screen: the test runs
// twice, on an offscreen screen of 1024 × 768 and of 1600 × 1000 (its
// configuration file comes from ctest, tests/client/screens/). Every control
// of a window lies inside the window, and the window inside the screen's
// available area.
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/ui/tab_load.h"
#include "client/balances/bakiyeleru.h"
#include "client/balances/bakiyesiparisleru.h"
#include "client/basket/sepetu.h"
#include "client/catalogue/stock_lists.h"
#include "client/session/session.h"
#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/signin/girisformu.h"
#include "client/signin/seccariu.h"
#include "tests/client/signin_fixture.h"

using korvena::TForm1;
using namespace korvena::signin;
using namespace korvena::documents;
using namespace korvena::catalogue;
using namespace korvena::basket;

using namespace signintest;
namespace kt = korvena::testing;
using korvena::TabId;

namespace {

// Where `w` lies in its window's coordinates.
QRect pencerede(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Every widget of `list` shown and inside its window.
void hepsiIcinde(const QWidget& pencere, const QList<QWidget*>& list) {
  for (QWidget* w : list) {
    QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    QVERIFY2(pencere.rect().contains(pencerede(w)),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7")
                            .arg(w->objectName())
                            .arg(pencerede(w).x())
                            .arg(pencerede(w).y())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(pencere.width())
                            .arg(pencere.height())));
  }
}

}  // namespace

class TestScreens : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    Tgirisform::DisIpBeklemesiAyarla(std::chrono::milliseconds(5));
    sunucu_ = std::make_unique<Sunucu>();
    const QRect ekran = QGuiApplication::primaryScreen()->geometry();
    qInfo() << "screen" << ekran.size();
    QVERIFY2(ekran.width() >= 1024 && ekran.height() >= 768, "run with a screen configuration of tests/client/screens/");
  }

  void customerSelectionFitsTheScreen();
  void signInWindowAndBasketPictures();
  void listsShowEightRows();

 private:
  std::unique_ptr<Sunucu> sunucu_;
};

// The customer selection takes the screen's available area less 50 px a side;
// on 1024 × 768 its eight picture buttons go into two rows of four, so that
// the details, "Seç", "Vazgeç" and the frame's close button stay on the screen.
void TestScreens::customerSelectionFitsTheScreen() {
  Kayitci kayit;
  korvena::Connection bagc;
  baglantiu::TSonucBilgisi sbilgi;
  sunucu_->baglantiHazirla(bagc);
  {
    auto c = bagc.clone();
    c->signInUser = kt::kStaffUser;
    c->signInPassword = kPersonelSifre.toStdString();
    c->open();
    korvena::TServerMethods1Client client(*c);
    sbilgi.Kopyala(client.BuyukGetir(kt::kStaffMachineId).value());
    bagc.sessionToken = c->sessionToken;
  }
  Tseccari w(bagc, sbilgi);
  QVERIFY(w.SayilariGetir());
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTest::mouseClick(w.sBitBtn2, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!w.mesgul(), 30000);  // the list arrives from a worker
  QVERIFY(w.CARILER.rowCount() > 0);
  QApplication::processEvents();

  const QRect alan = w.screen()->availableGeometry();
  QCOMPARE(w.geometry(), alan.adjusted(50, 50, -50, -50));
  QVERIFY(w.minimumWidth() <= 1024 - 100);
  QVERIFY(w.minimumHeight() <= 768 - 100);

  const QList<QWidget*> kontroller{w.sBitBtn2,      w.sepettus,          w.alinditus,     w.onaylanditus,
                                   w.goruldutus,    w.parcalihazirlandi, w.hazirlanditus, w.sevktus,
                                   w.NEdit1,        w.cxGrid1,           w.Button1,       w.Button2};
  hepsiIcinde(w, kontroller);
  // The details: their area is inside, and every line can be scrolled to.
  auto* detay = w.findChild<QScrollArea*>(QStringLiteral("detayAlani"));
  QVERIFY(detay);
  QVERIFY(w.cariBilgileri->isVisible());
  hepsiIcinde(w, {detay});
  QCOMPARE(w.cariBilgileri->width(), 380);
  // "Vazgeç" at the right, "Seç" at the left, on the same line.
  QVERIFY(w.Button1->x() < w.Button2->x());
  QCOMPARE(w.Button1->y(), w.Button2->y());

  // One row where the width holds the eight buttons, two rows of four otherwise.
  const bool birSatir = alan.width() - 100 >= 8 * 155 + 7 * 6 + 16;
  QCOMPARE(w.sevktus->y() == w.sBitBtn2->y(), birSatir);
  for (QToolButton* b : {w.sBitBtn2, w.sepettus, w.alinditus, w.onaylanditus, w.goruldutus, w.parcalihazirlandi,
                         w.hazirlanditus, w.sevktus})
    QCOMPARE(b->size(), QSize(155, 60));
  QVERIFY(kayit.hatalar.isEmpty());

  const QString klasor = qEnvironmentVariable("KORVENA_SCREENSHOT_DIR");
  if (!klasor.isEmpty()) w.grab().save(klasor + QStringLiteral("/seccari-%1.png").arg(alan.width()));
}

// Pictures for the documentation, taken only on request (under an X server):
// KORVENA_SCREENSHOT_DIR=folder. The sign-in window with the deployment's
// seller lines, and the basket with the note's count.
void TestScreens::signInWindowAndBasketPictures() {
  const QString klasor = qEnvironmentVariable("KORVENA_SCREENSHOT_DIR");
  if (klasor.isEmpty()) QSKIP("KORVENA_SCREENSHOT_DIR not set");
  const int genislik = QGuiApplication::primaryScreen()->geometry().width();
  const auto bekle = [] {
    for (int i = 0; i < 30; ++i) {
      QApplication::processEvents();
      QTest::qWait(20);
    }
  };
  Kayitci kayit;
  {
    DeploymentSettings a = sunucu_->ayarlar();
    a.sellerName = QStringLiteral("Korvena Oto Yedek Parça");
    a.sellerAddress = QStringLiteral("İvedik OSB 1453. Cadde No: 27, Yenimahalle/ANKARA");
    korvena::Connection bagc;
    baglantiu::TSonucBilgisi sbilgi;
    sunucu_->baglantiHazirla(bagc);
    Tgirisform form(bagc, sbilgi, a, korvena::signinLinks());
    form.show();
    bekle();
    form.grab().save(klasor + QStringLiteral("/girisform-%1.png").arg(genislik));
  }
  korvena::Program p;
  auto c = p.session().baglanti().clone();
  sunucu_->baglantiHazirla(*c);
  c->signInUser = kt::kStaffUser;
  c->signInPassword = kPersonelSifre.toStdString();
  c->open();
  {
    korvena::TServerMethods1Client client(*c);
    p.session().bilgi().Kopyala(client.BuyukGetir(kt::kStaffMachineId).value());
  }
  p.session().bilgi().SetCARINO(1);
  c->close();
  p.session().baglanti() = std::move(*c);
  TForm1& w = p.window();
  w.MusteriTipiUygula();
  w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  w.show();
  w.showTab(TabId::Sepet);
  p.sepet().aciklamagir->setPlainText(QStringLiteral("Kargo ile gönderilsin; fatura adresi değişti."));
  bekle();
  w.grab().save(klasor + QStringLiteral("/sepet-not-%1.png").arg(genislik));
}

// On every supported screen the lists show at least eight rows and need no
// sideways scrolling where their columns fit the width; with
// KORVENA_SCREENSHOT_DIR set, the stock list and the basket are pictured.
void TestScreens::listsShowEightRows() {
  korvena::Program p;
  auto c = p.session().baglanti().clone();
  sunucu_->baglantiHazirla(*c);
  c->signInUser = kt::kStaffUser;
  c->signInPassword = kPersonelSifre.toStdString();
  c->open();
  {
    korvena::TServerMethods1Client client(*c);
    p.session().bilgi().Kopyala(client.BuyukGetir(kt::kStaffMachineId).value());
  }
  p.session().bilgi().SetCARINO(1);
  c->close();
  p.session().baglanti() = std::move(*c);
  TForm1& w = p.window();
  w.MusteriTipiUygula();
  w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const auto satirlar = [](korvena::Grid& g) { return g.view()->viewport()->height() / g.rowHeight(); };

  w.showTab(TabId::Sepet);
  QTRY_VERIFY_WITH_TIMEOUT(!p.sepet().mesgul(), 30000);
  QApplication::processEvents();
  korvena::Grid& sepet = *p.sepet().cxGrid2;
  qInfo() << "basket rows" << satirlar(sepet) << "grid" << sepet.size() << "row" << sepet.rowHeight();
  const QString klasor = qEnvironmentVariable("KORVENA_SCREENSHOT_DIR");
  const int genislik = QGuiApplication::primaryScreen()->geometry().width();
  if (!klasor.isEmpty()) w.grab().save(klasor + QStringLiteral("/sepet-%1.png").arg(genislik));
  QVERIFY2(satirlar(sepet) >= 8, qPrintable(QString::number(satirlar(sepet))));

  // The shown columns whose caption is cut (reported; see the layout notes).
  const auto basliklarTam = [](korvena::Grid& g) {
    const QHeaderView* h = g.view()->horizontalHeader();
    QStringList kesik;
    for (int c : g.shownColumns())
      if (h->sectionSize(c) < h->sectionSizeHint(c)) kesik << g.columns()[c].caption;
    return kesik;
  };
  const auto yuklenince = [](korvena::TabLoad* y) {
    if (y->running()) QTRY_VERIFY_WITH_TIMEOUT(!y->running(), 30000);
  };
  korvena::catalogue::TStokListeleri& k = p.katalog();
  w.showTab(TabId::StokListesi);
  k.araedit->setText(QStringLiteral("FILTRE"));
  QTest::keyClick(k.araedit, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(k.stok.rowCount() > 0 && !k.aramaYuklemesi()->running(), 30000);
  QApplication::processEvents();
  if (!klasor.isEmpty()) w.grab().save(klasor + QStringLiteral("/stok-%1.png").arg(genislik));
  qInfo() << "stock rows" << satirlar(*k.stokGrid) << "cut" << basliklarTam(*k.stokGrid);
  QVERIFY(satirlar(*k.stokGrid) >= 8);
  if (genislik >= 1600) QCOMPARE(basliklarTam(*k.stokGrid), QStringList());

  w.showTab(TabId::YeniStoklar);
  QApplication::processEvents();
  yuklenince(k.yeniYuklemesi());
  QApplication::processEvents();
  qInfo() << "new rows" << satirlar(*k.yeniGrid) << "cut" << basliklarTam(*k.yeniGrid);
  QVERIFY(satirlar(*k.yeniGrid) >= 8);
  // On a wide screen the lists' columns share the width by weight: no caption is cut.
  if (genislik >= 1600) QCOMPARE(basliklarTam(*k.yeniGrid), QStringList());

  w.showTab(TabId::KampanyaliStoklar);
  QApplication::processEvents();
  yuklenince(k.kampanyaYuklemesi());
  QApplication::processEvents();
  if (!klasor.isEmpty()) w.grab().save(klasor + QStringLiteral("/kampanyali-%1.png").arg(genislik));
  qInfo() << "campaign rows" << satirlar(*k.kampanyaliGrid) << "cut" << basliklarTam(*k.kampanyaliGrid);
  QVERIFY(satirlar(*k.kampanyaliGrid) >= 8);
  if (genislik >= 1600) QCOMPARE(basliklarTam(*k.kampanyaliGrid), QStringList());

  w.showTab(TabId::Bakiyeler);
  QTRY_VERIFY_WITH_TIMEOUT(p.bakiyeler().pencere() && p.bakiyeler().pencere()->bakiyesepet.rowCount() > 0, 30000);
  QApplication::processEvents();
  korvena::Grid& bakiye = *p.bakiyeler().pencere()->cxGrid1;
  if (!klasor.isEmpty()) w.grab().save(klasor + QStringLiteral("/bakiyeler-%1.png").arg(genislik));
  qInfo() << "balance rows" << satirlar(bakiye) << "cut" << basliklarTam(bakiye)
          << "sideways" << bakiye.view()->horizontalScrollBar()->isVisible();
  QVERIFY(satirlar(bakiye) >= 8);
}

KORVENA_SIGNIN_TEST_MAIN(TestScreens)
#include "test_screens.moc"
