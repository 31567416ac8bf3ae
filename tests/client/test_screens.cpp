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
#include <QTimer>
#include <QToolButton>

#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/ui/tab_load.h"
#include "client/balances/bakiyeleru.h"
#include "client/balances/bakiyesiparisleru.h"
#include "client/balances/tumsiparisleru.h"
#include "client/basket/sepetu.h"
#include "client/catalogue/stock_columns.h"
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
  void listsFitTheirWidth_data();
  void listsFitTheirWidth();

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

// On every supported screen, for a dealer and for staff: the lists show at
// least eight rows, and in every grid shown no caption is cut and no column
// reaches beyond the grid's right edge (no sideways scrolling). The lists that
// are sized to their content on screens up to 1152 px (basket, new and
// campaign stock, balances, all orders) keep their captions and values whole
// there and may scroll sideways: their columns need more than 1024 px. With
// KORVENA_SCREENSHOT_DIR set, the windows are pictured.
void TestScreens::listsFitTheirWidth_data() {
  QTest::addColumn<bool>("personel");
  QTest::newRow("dealer") << false;
  QTest::newRow("staff") << true;
}

void TestScreens::listsFitTheirWidth() {
  QFETCH(bool, personel);
  korvena::Program p;
  auto c = p.session().baglanti().clone();
  sunucu_->baglantiHazirla(*c);
  c->signInUser = personel ? kt::kStaffUser : kt::kDealerUser;
  c->signInPassword = (personel ? kPersonelSifre : kBayiSifre).toStdString();
  c->open();
  {
    korvena::TServerMethods1Client client(*c);
    p.session().bilgi().Kopyala(client.BuyukGetir(personel ? kt::kStaffMachineId : kt::kDealerMachineId).value());
  }
  if (personel) p.session().bilgi().SetCARINO(1);
  c->close();
  p.session().baglanti() = std::move(*c);
  TForm1& w = p.window();
  w.MusteriTipiUygula();
  w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const auto satirlar = [](korvena::Grid& g) { return g.view()->viewport()->height() / g.rowHeight(); };
  const QString klasor = qEnvironmentVariable("KORVENA_SCREENSHOT_DIR");
  const int genislik = QGuiApplication::primaryScreen()->geometry().width();
  const bool genisEkran = genislik > korvena::catalogue::kGenisEkranSiniri;
  const QString ek = personel ? QString() : QStringLiteral("-bayi");
  const auto resim = [&](QWidget& pencere, const QString& ad) {
    if (!klasor.isEmpty()) pencere.grab().save(klasor + QStringLiteral("/%1-%2%3.png").arg(ad).arg(genislik).arg(ek));
  };
  // The shown columns whose caption is cut, and those that reach beyond the
  // viewport's right edge (unless the list may scroll sideways).
  const auto sigmayanlar = [](korvena::Grid& g, bool yanaKayabilir = false) {
    const QHeaderView* h = g.view()->horizontalHeader();
    const int sag = g.view()->viewport()->width();
    QStringList out;
    for (int col : g.shownColumns()) {
      const QString ad = g.columns()[col].caption.isEmpty() ? g.columns()[col].field : g.columns()[col].caption;
      if (h->sectionSize(col) < h->sectionSizeHint(col))
        out << QStringLiteral("%1: caption cut (%2 < %3)").arg(ad).arg(h->sectionSize(col)).arg(h->sectionSizeHint(col));
      if (!yanaKayabilir && h->sectionPosition(col) + h->sectionSize(col) > sag)
        out << QStringLiteral("%1: beyond the right edge (%2 > %3)").arg(ad).arg(h->sectionPosition(col) + h->sectionSize(col)).arg(sag);
    }
    if (!yanaKayabilir && g.view()->horizontalScrollBar()->maximum() > 0) out << QStringLiteral("sideways scrolling");
    return out;
  };
  const auto yuklenince = [](korvena::TabLoad* y) {
    if (y->running()) QTRY_VERIFY_WITH_TIMEOUT(!y->running(), 30000);
  };
  // Every grid's faults, by grid, reported together at the end.
  QStringList hatalar;
  const auto bak = [&](const QString& ad, const QStringList& sorunlar) {
    for (const QString& s : sorunlar) hatalar << ad + QStringLiteral(": ") + s;
  };

  w.showTab(TabId::Sepet);
  QTRY_VERIFY_WITH_TIMEOUT(!p.sepet().mesgul(), 30000);
  QApplication::processEvents();
  korvena::Grid& sepet = *p.sepet().cxGrid2;
  qInfo() << "basket rows" << satirlar(sepet) << "grid" << sepet.size() << "row" << sepet.rowHeight();
  resim(w, QStringLiteral("sepet"));
  QVERIFY2(satirlar(sepet) >= 8, qPrintable(QString::number(satirlar(sepet))));
  bak(QStringLiteral("Sepet"), sigmayanlar(sepet, !genisEkran));

  korvena::catalogue::TStokListeleri& k = p.katalog();
  w.showTab(TabId::StokListesi);
  k.araedit->setText(QStringLiteral("FILTRE"));
  QTest::keyClick(k.araedit, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(k.stok.rowCount() > 0 && !k.aramaYuklemesi()->running(), 30000);
  QApplication::processEvents();
  resim(w, QStringLiteral("stok"));
  qInfo() << "stock rows" << satirlar(*k.stokGrid);
  QVERIFY(satirlar(*k.stokGrid) >= 8);
  bak(QStringLiteral("Stok Listesi"), sigmayanlar(*k.stokGrid));

  w.showTab(TabId::YeniStoklar);
  QApplication::processEvents();
  yuklenince(k.yeniYuklemesi());
  QApplication::processEvents();
  qInfo() << "new rows" << satirlar(*k.yeniGrid);
  QVERIFY(satirlar(*k.yeniGrid) >= 8);
  bak(QStringLiteral("Yeni Stoklar"), sigmayanlar(*k.yeniGrid, !genisEkran));

  if (w.isTabOffered(TabId::KampanyaliStoklar)) {
    w.showTab(TabId::KampanyaliStoklar);
    QApplication::processEvents();
    yuklenince(k.kampanyaYuklemesi());
    QApplication::processEvents();
    resim(w, QStringLiteral("kampanyali"));
    qInfo() << "campaign rows" << satirlar(*k.kampanyaliGrid);
    QVERIFY(satirlar(*k.kampanyaliGrid) >= 8);
    bak(QStringLiteral("Kampanyalı"), sigmayanlar(*k.kampanyaliGrid, !genisEkran));
  }

  w.showTab(TabId::Bakiyeler);
  QTRY_VERIFY_WITH_TIMEOUT(p.bakiyeler().pencere() && p.bakiyeler().pencere()->bakiyesepet.rowCount() > 0, 30000);
  QApplication::processEvents();
  korvena::Grid& bakiye = *p.bakiyeler().pencere()->cxGrid1;
  resim(w, QStringLiteral("bakiyeler"));
  qInfo() << "balance rows" << satirlar(bakiye);
  QVERIFY(satirlar(bakiye) >= 8);
  bak(QStringLiteral("Bakiyeler"), sigmayanlar(bakiye, !genisEkran));

  // "Sipariş Hareketleri" of all stocks, looked at once it is shown.
  QStringList hareketler;
  bool goruldu = false;
  korvena::balances::TumSiparisleriGoster(
      p.session().baglanti(), p.session().bilgi(), 0, &w, [&](korvena::balances::Ttumsiparisler& t) {
        korvena::balances::Ttumsiparisler* tp = &t;
        QTimer::singleShot(0, tp, [&, tp] {
          QApplication::processEvents();
          goruldu = tp->bakiyesepet.rowCount() > 0;
          hareketler = sigmayanlar(*tp->cxGrid1, !genisEkran);
          resim(*tp, QStringLiteral("tumsiparisler"));
          tp->reject();
        });
      });
  QVERIFY(goruldu);
  bak(QStringLiteral("Sipariş Hareketleri"), hareketler);
  QVERIFY2(hatalar.isEmpty(), qPrintable(hatalar.join(QStringLiteral("\n"))));
}

KORVENA_SIGNIN_TEST_MAIN(TestScreens)
#include "test_screens.moc"
