// The stock detail window: line totals, keys, and the picture copy rules,
// with a picture fetched from the real order server.
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QThreadPool>
#include <QtTest>

#include "client/catalogue/stokayarintiu.h"
#include "client/controls/parcalitus.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/async.h"
#include "client/ui/utils_ui.h"
#include "client/ui/window_calls.h"
#include "protocol/table.h"
#include "tests/support/test_server.h"

using namespace korvena::catalogue;

namespace {

QByteArray jpeg(int size) {
  QImage img(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) img.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG", 95);
  return out;
}

QImage decode(const QByteArray& stream, std::int64_t announced, QString* error) {
  QBuffer b;
  b.setData(stream);
  b.open(QIODevice::ReadOnly);
  return resimCoz(b, announced, error);
}

}  // namespace

class DetailTest : public QObject {
  Q_OBJECT

 private slots:
  void totals_data() {
    QTest::addColumn<double>("kdvlifiyat");
    QTest::addColumn<double>("kdvdahil");
    QTest::addColumn<int>("startQuantity");
    QTest::addColumn<double>("onOpen");
    QTest::addColumn<int>("newQuantity");
    QTest::addColumn<double>("afterChange");
    QTest::newRow("one at 118") << 118.0 << 118.0 << 1 << 118.0 << 1 << 118.0;
    QTest::newRow("three at 118.004") << 118.004 << 118.004 << 1 << 118.0 << 3 << 354.01;
    QTest::newRow("opening follows kdvlifiyat, changes kdvdahiltutar") << 100.0 << 120.0 << 2 << 200.0 << 3 << 360.0;
  }

  void totals() {
    QFETCH(double, kdvlifiyat);
    QFETCH(double, kdvdahil);
    QFETCH(int, startQuantity);
    QFETCH(double, onOpen);
    QFETCH(int, newQuantity);
    QFETCH(double, afterChange);
    Tstokayarinti p;
    p.kdvlifiyat = kdvlifiyat;
    p.kdvdahiltutar->setValue(kdvdahil);
    p.birimfiyat->setValue(999);  // never part of the total
    p.indtutar->setValue(555);
    {
      QSignalBlocker quiet(p.adet);
      p.adet->setValue(startQuantity);
    }
    p.show();
    QCOMPARE(p.geneltutar->value(), onOpen);
    QCOMPARE(p.geneltutar->text(), formatForUser(onOpen));
    QVERIFY(p.adet->hasFocus() || !QApplication::activeWindow());
    p.adet->setValue(newQuantity);
    QCOMPARE(p.geneltutar->value(), afterChange);
  }

  void moneyFieldsShowTheDisplayFormat() {
    Tstokayarinti p;
    p.birimfiyat->setValue(1234567.5);
    QCOMPARE(p.birimfiyat->text(), formatForUser(1234567.5, "#,###,##0.00"));
    QVERIFY(p.birimfiyat->isReadOnly() && p.kdvdahiltutar->isReadOnly() && p.geneltutar->isReadOnly());
    QCOMPARE(p.adet->minimum(), 1);
    QCOMPARE(p.adet->maximum(), 10000);
    QCOMPARE(p.adet->value(), 1);
  }

  void enterInQuantityConfirmsButNotInUnitPrice() {
    Tstokayarinti p;
    p.birimfiyat->setReadOnly(false);
    p.show();
    QTest::keyClick(p.birimfiyat, Qt::Key_Return);
    QVERIFY(p.isVisible());
    QCOMPARE(p.result(), 0);
    QTest::keyClick(p.adet, Qt::Key_Return);
    QVERIFY(!p.isVisible());
    QCOMPARE(p.result(), int(QDialog::Accepted));
  }

  // Quantities the box must refuse: the text stays as typed (also after the
  // focus leaves), "Tutar" shows no amount, the hint is shown, and confirming
  // gives a Turkish warning and keeps the window open.
  void unacceptableQuantityIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("negative") << QStringLiteral("-3");
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("empty") << QString();
    QTest::newRow("above the range") << QStringLiteral("10001");
  }

  void unacceptableQuantityIsRefused() {
    QFETCH(QString, typed);
    QStringList warnings;
    setMessageHook([&](const MessageRequest& r) {
      warnings << r.metin;
      return int(mrOk);
    });
    Tstokayarinti p;
    p.kdvlifiyat = 50;
    p.kdvdahiltutar->setValue(50);
    {
      QSignalBlocker quiet(p.adet);
      p.adet->setValue(7);
    }
    p.show();
    QCOMPARE(p.geneltutar->value(), 350.0);
    p.adet->selectAll();
    QTest::keyClick(p.adet, Qt::Key_Delete);
    QTest::keyClicks(p.adet, typed);
    QCOMPARE(p.adet->text(), typed);
    QVERIFY(!p.adet->gecerli());
    QCOMPARE(p.geneltutar->text(), QString());
    QVERIFY(p.adetUyari->isVisible());

    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(p.adet, &out);
    QCOMPARE(p.adet->text(), typed);  // never the earlier 7

    QTest::keyClick(p.adet, Qt::Key_Return);
    QVERIFY(p.isVisible());
    QCOMPARE(p.result(), 0);
    QCOMPARE(warnings, QStringList{QStringLiteral("Adet 1 ile 10000 arasında bir tam sayı olmalıdır.")});
    QTest::mouseClick(p.ParcaliTus1, Qt::LeftButton);
    QVERIFY(p.isVisible());
    QCOMPARE(warnings.size(), 2);
    QCOMPARE(p.adet->text(), typed);

    // A good quantity is taken and "Tutar" follows it at once.
    p.adet->selectAll();
    QTest::keyClicks(p.adet, QStringLiteral("4"));
    QCOMPARE(p.geneltutar->value(), 200.0);
    QCOMPARE(p.geneltutar->text(), formatForUser(200));
    QVERIFY(!p.adetUyari->isVisible());
    QTest::keyClick(p.adet, Qt::Key_Return);
    QCOMPARE(p.result(), int(QDialog::Accepted));
    QCOMPARE(p.adet->value(), 4);
    QCOMPARE(warnings.size(), 2);
    setMessageHook({});
  }

  void totalFollowsEveryKeystroke() {
    Tstokayarinti p;
    p.kdvlifiyat = 10;
    p.kdvdahiltutar->setValue(10);
    p.show();
    p.adet->selectAll();
    QTest::keyClicks(p.adet, QStringLiteral("1"));
    QCOMPARE(p.geneltutar->value(), 10.0);
    QTest::keyClicks(p.adet, QStringLiteral("2"));
    QCOMPARE(p.geneltutar->value(), 120.0);
    QTest::keyClick(p.adet, Qt::Key_Backspace);
    QCOMPARE(p.geneltutar->value(), 10.0);  // the same value as before the "2": still followed
    QTest::keyClick(p.adet, Qt::Key_Backspace);
    QCOMPARE(p.geneltutar->text(), QString());
    QTest::keyClick(p.adet, Qt::Key_Up);  // a step from an empty box starts at the minimum
    QCOMPARE(p.adet->text(), QStringLiteral("1"));
    QCOMPARE(p.geneltutar->value(), 10.0);
  }

  void keyReleaseInMoneyFieldRecomputes() {
    Tstokayarinti p;
    p.kdvlifiyat = 10;
    p.kdvdahiltutar->setReadOnly(false);
    p.show();
    p.adet->setValue(2);
    p.kdvdahiltutar->selectAll();
    QTest::keyClicks(p.kdvdahiltutar, QStringLiteral("50"));
    QCOMPARE(p.geneltutar->value(), 100.0);
  }

  void pictureOnlyWhenTheLengthMatches() {
    const QByteArray full = jpeg(64);
    QVERIFY(full.size() > 1024);
    QString error;
    QVERIFY(!decode(full, full.size(), &error).isNull());
    QVERIFY(error.isEmpty());
    // Announced 2048, delivered 1024 then nothing: no picture, no message.
    QVERIFY(decode(full.left(1024), 2048, &error).isNull());
    QVERIFY(error.isEmpty());
    QVERIFY(decode(full, 0, &error).isNull());
    QVERIFY(error.isEmpty());
    // Exact block multiples are copied whole.
    QBuffer b;
    QByteArray twoBlocks(2048, 'x');
    b.setData(twoBlocks);
    b.open(QIODevice::ReadOnly);
    QCOMPARE(resimKopyala(b).size(), 2048);
    // Complete bytes that are no JPEG: the decoding error is reported.
    QVERIFY(decode(QByteArray(3000, 'z'), 3000, &error).isNull());
    QVERIFY(error.contains(QStringLiteral(": ")));
  }

  void pictureFromTheServer() {
    korvena::testing::TestServer server;
    auto bagc = server.connection();
    bagc->signInUser = korvena::testing::kDealerUser;
    bagc->signInPassword = korvena::testing::kDealerPassword;
    bagc->open();
    korvena::TServerMethods1Client c(*bagc);
    const auto record = c.BuyukGetir(korvena::testing::kDealerMachineId);
    QVERIFY(record.has_value());
    korvena::Table found = c.StokAraGetir("FILTRE", record);
    int withPicture = -1, without = -1;
    for (int r = 0; r < found.rowCount(); ++r) {
      const int no = static_cast<int>(korvena::toInt(found.value(r, "STOK_STOKNO")));
      (korvena::toInt(found.value(r, "RESIM")) == 1 ? withPicture : without) = no;
    }
    QVERIFY(withPicture > 0 && without > 0);
    bagc->close();
    Tstokayarinti p;
    StokResmiGetir(*bagc, withPicture, p);
    QVERIFY(p.resimBekleniyor());  // back at once: the window answers meanwhile
    QTRY_VERIFY_WITH_TIMEOUT(!p.resimBekleniyor(), 30000);
    QVERIFY(!p.resim().isNull());
    QVERIFY(!bagc->isOpen());  // the call works on a clone of its own
    Tstokayarinti none;
    StokResmiGetir(*bagc, without, none);
    QTRY_VERIFY_WITH_TIMEOUT(!none.resimBekleniyor(), 30000);
    QVERIFY(none.resim().isNull());
  }

  // The demo's first item has numbers of three kinds: listed a line per kind,
  // in the server's order; an item's list replaced by an empty one is hidden.
  void crossReferencesFromTheServer() {
    korvena::testing::TestServer server;
    auto bagc = server.connection();
    bagc->signInUser = korvena::testing::kDealerUser;
    bagc->signInPassword = korvena::testing::kDealerPassword;
    bagc->open();
    korvena::TServerMethods1Client c(*bagc);
    QVERIFY(c.BuyukGetir(korvena::testing::kDealerMachineId).has_value());
    bagc->close();
    // Asked for before the window is shown, as its opener does: the window
    // waits disabled with its indicator, then answers with the focus in the
    // quantity box.
    Tstokayarinti p;
    korvena::WindowCalls& calls = korvena::WindowCalls::of(&p);
    CaprazNumaralariGetir(*bagc, 1, p);
    QVERIFY(calls.busy());
    p.show();
    QVERIFY(!p.isEnabled());
    QVERIFY(calls.indicator()->isVisible());
    QVERIFY(!p.caprazlar->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!calls.busy(), 30000);
    QVERIFY(p.isEnabled());
    QVERIFY(!calls.indicator()->isVisible());
    QCOMPARE(p.focusWidget(), p.adet);
    QVERIFY(!bagc->isOpen());  // the call works on a clone of its own
    QCOMPARE(p.caprazlar->text(), QStringLiteral("OEM No: 15208-BN30A\nMuadil No: MANN W 67/1\nEski Kod: KRV-E-100001"));
    QVERIFY(p.caprazlar->isVisible());
    p.setCaprazNumaralar(korvena::Table{});
    QVERIFY(!p.caprazlar->isVisible());
    // Two numbers of one kind share its line.
    korvena::Table t;
    for (const char* col : {"TUR", "TURADI", "NO"}) t.addColumn(col, korvena::FieldType::Text);
    t.open();
    t.appendRow({std::string("OEM"), std::string("OEM No"), std::string("A-1")});
    t.appendRow({std::string("OEM"), std::string("OEM No"), std::string("B 2")});
    t.appendRow({std::string("YERINE"), std::string("Yerine Geçen"), std::string("KRV100009")});
    p.setCaprazNumaralar(t);
    QCOMPARE(p.caprazlar->text(), QStringLiteral("OEM No: A-1, B 2\nYerine Geçen: KRV100009"));
  }

  // The window closed before the numbers arrive: the call is dropped, the
  // window is enabled again and shows no numbers.
  void closingTheWindowDropsTheNumbers() {
    korvena::testing::TestServer server;
    auto bagc = server.connection();
    bagc->signInUser = korvena::testing::kDealerUser;
    bagc->signInPassword = korvena::testing::kDealerPassword;
    bagc->open();
    korvena::TServerMethods1Client c(*bagc);
    QVERIFY(c.BuyukGetir(korvena::testing::kDealerMachineId).has_value());
    bagc->close();
    Tstokayarinti p;
    p.show();
    korvena::WindowCalls& calls = korvena::WindowCalls::of(&p);
    CaprazNumaralariGetir(*bagc, 1, p);
    QVERIFY(calls.busy());
    p.reject();
    QVERIFY(!calls.busy());
    QVERIFY(p.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(korvena::asyncPool().activeThreadCount(), 0, 30000);
    QCoreApplication::processEvents();
    QVERIFY(p.caprazlar->text().isEmpty());
  }
};

QTEST_MAIN(DetailTest)
#include "test_catalogue_detail.moc"
