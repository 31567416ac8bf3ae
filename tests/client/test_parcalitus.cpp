// The segmented button: clicks, accelerator, disabled behaviour and its face.
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QtTest>

#include "client/controls/parcalitus.h"

using korvena::TParcaliTus;

namespace {

// Short form used in the pixel comparisons.
QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }

// The bounding box of the pixels close to `color`.
QRect boxOf(const QImage& img, QColor color) {
  // Starts as a null rectangle, and uniting a null rectangle with a pixel gives that pixel, so the
  // result stays empty only when no pixel matched.
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // A tolerance below 40 on each channel also catches anti-aliased glyph edges, not just pure
      // pixels of `color`.
      if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
          std::abs(c.blue() - color.blue()) < 40)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

}  // namespace

class ParcaliTusTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void startValues();
  void pressAndReleaseClickOnceInsideOrOutside();
  void disabledControlNeitherClicksNorChangesLook();
  void acceleratorClicks();
  void faceIsFlatAboveAndGradientBelow();
  void hoverUsesTheHoverColours();
  void cornersShowTheParentAndFrameRules();
  void captionIsCentredAndShiftsWhenPressed();

 private:
  QWidget* parent_ = nullptr;
  TParcaliTus* button_ = nullptr;
};

// Runs before every test, giving each one a fresh parent and button so no state carries over.
void ParcaliTusTest::init() {
  parent_ = new QWidget;
  parent_->resize(300, 120);
  parent_->setAutoFillBackground(true);
  QPalette pal = parent_->palette();
  // A pure blue parent background shows through wherever the button paints nothing, which the
  // corner test depends on.
  pal.setColor(QPalette::Window, QColor(0, 0, 255));
  parent_->setPalette(pal);
  button_ = new TParcaliTus(parent_);
  // 100×33: the face tests use h = 33 and sample column 50, and the caption test centres against 0
  // + 99.
  button_->setGeometry(20, 20, 100, 33);
  parent_->show();
  QVERIFY(QTest::qWaitForWindowExposed(parent_));
}

// Deleting the parent deletes its child button as well; button_ is not cleared here, but init sets
// it again before its next use.
void ParcaliTusTest::cleanup() {
  delete parent_;
  parent_ = nullptr;
}

void ParcaliTusTest::startValues() {
  // A parentless, never-shown button, used only for its default values.
  TParcaliTus b;
  QCOMPARE(b.zeminRenk(), QColor(Qt::white));
  QCOMPARE(b.uzeriRenk(), QColor(192, 220, 192));
  QCOMPARE(b.penRenk(), QColor(128, 128, 128));
  QCOMPARE(b.normalBlend(), 0.5);
  QCOMPARE(b.uzeriBlend(), 0.4);
  QCOMPARE(b.tipi(), TParcaliTus::tKoseli);
  QCOMPARE(b.kose(), 5);
  QCOMPARE(b.cerceveKalinligi(), 1);
  QCOMPARE(b.resimYeri(), TParcaliTus::rSol);
  QVERIFY(b.font().bold());
  QCOMPARE(b.durum(), TParcaliTus::dNormal);
  // Blending rounds halves to the even neighbour: 0 + 0.5 × 5 = 2.5 -> 2, 0.5 × 7 = 3.5 -> 4.
  QCOMPARE(TParcaliTus::blend(QColor(0, 0, 0), QColor(5, 7, 255), 0.5), QColor(2, 4, 128));
}

void ParcaliTusTest::pressAndReleaseClickOnceInsideOrOutside() {
  QSignalSpy clicks(button_, &TParcaliTus::clicked);
  // Pressing at (10, 10) alone changes the state to pressed.
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  QCOMPARE(button_->durum(), TParcaliTus::dBasildi);
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(50, 15));
  QCOMPARE(clicks.count(), 1);
  QVERIFY(button_->durum() != TParcaliTus::dBasildi);

  // Released outside the control: still exactly one click.
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  // (250, 100) lies outside the 100×33 control, and the release there still counts as a click.
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(250, 100));
  QCOMPARE(clicks.count(), 2);
  QCOMPARE(button_->durum(), TParcaliTus::dNormal);

  // The right button does nothing.
  QTest::mouseClick(button_, Qt::RightButton, {}, QPoint(10, 10));
  QCOMPARE(clicks.count(), 2);
}

void ParcaliTusTest::disabledControlNeitherClicksNorChangesLook() {
  QSignalSpy clicks(button_, &TParcaliTus::clicked);
  button_->setCaption("&Ara");
  button_->setEnabled(false);
  // The disabled look is recorded once; the enter event, the press, the accelerator and click()
  // must all leave the image exactly as it is.
  const QImage before = button_->grab().toImage();

  QEnterEvent enter(QPointF(10, 10), QPointF(30, 30), QPointF(30, 30));
  QApplication::sendEvent(button_, &enter);
  QCOMPARE(button_->grab().toImage(), before);
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  QCOMPARE(button_->grab().toImage(), before);
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(10, 10));
  // Alt+A is the accelerator of "&Ara", but the button is disabled.
  QTest::keyClick(parent_, Qt::Key_A, Qt::AltModifier);
  // Even a click made from code emits nothing while the control is disabled.
  button_->click();
  QCOMPARE(clicks.count(), 0);
  QCOMPARE(button_->grab().toImage(), before);
}

void ParcaliTusTest::acceleratorClicks() {
  QSignalSpy clicks(button_, &TParcaliTus::clicked);
  button_->setCaption("&Kampanyalı");
  // Qt shortcuts only fire in the active window, so the test waits for activation before sending
  // keys.
  parent_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(parent_));
  QTest::keyClick(parent_, Qt::Key_K, Qt::AltModifier);
  QCOMPARE(clicks.count(), 1);
  QTest::keyClick(parent_, Qt::Key_A, Qt::AltModifier);  // not its accelerator
  QCOMPARE(clicks.count(), 1);
  // A new caption replaces the accelerator, so the old Alt+K no longer clicks.
  button_->setCaption("&Yeni");
  QTest::keyClick(parent_, Qt::Key_K, Qt::AltModifier);
  QCOMPARE(clicks.count(), 1);
  QTest::keyClick(parent_, Qt::Key_Y, Qt::AltModifier);
  QCOMPARE(clicks.count(), 2);
  // A hidden button ignores its accelerator.
  button_->hide();
  QTest::keyClick(parent_, Qt::Key_Y, Qt::AltModifier);
  QCOMPARE(clicks.count(), 2);
}

void ParcaliTusTest::faceIsFlatAboveAndGradientBelow() {
  // The "Ara" button's colours.
  button_->setRenk(QColor(237, 27, 38));
  button_->setZeminRenk(QColor(255, 0, 0));
  button_->setUzeriRenk(QColor(255, 0, 0));
  button_->setNormalBlend(0.4);
  button_->setUzeriBlend(0.2);
  const QImage img = button_->grab().toImage();
  // F = 237 + 0.4 × 18 = 244.2 -> 244, 27 - 10.8 = 16.2 -> 16, 38 - 15.2 = 22.8 -> 23.
  const QColor f(244, 16, 23);
  const QColor s(237, 27, 38);
  // t = 33 / 2 = 16; rows 1 to 15 are the flat face, and row 0 is the frame.
  const int h = 33, t = h / 2;
  for (int y = 1; y < t; ++y) QCOMPARE(img.pixel(50, y), f.rgb());
  // Rows t .. h-2 (h-1 is the frame): s + (y - t) × (F - s) div (h - t), truncated.
  for (int y = t; y < h - 1; ++y) {
    // Integer division truncates toward zero, so falling channels step back toward s; at y = 31
    // the result is red 237 + 105 / 17 = 243, green 27 + (-165) / 17 = 18, blue 38 + (-225) / 17 =
    // 25.
    const int r = s.red() + (y - t) * (f.red() - s.red()) / (h - t);
    const int g = s.green() + (y - t) * (f.green() - s.green()) / (h - t);
    const int b = s.blue() + (y - t) * (f.blue() - s.blue()) / (h - t);
    QCOMPARE(img.pixel(50, y), rgb(r, g, b));
  }
  // Row t starts the gradient at the main colour; the last face row has moved towards F.
  QCOMPARE(img.pixel(50, t), s.rgb());
  // Row 31 must be (243, 18, 25), not the main colour.
  QVERIFY(img.pixel(50, h - 2) != s.rgb());
  // The frame: grey.
  QCOMPARE(img.pixel(50, 0), QColor(128, 128, 128).rgb());
  QCOMPARE(img.pixel(50, h - 1), QColor(128, 128, 128).rgb());
}

void ParcaliTusTest::hoverUsesTheHoverColours() {
  // "Yeni": silver, switched on by making Renk and UzeriRenk red.
  button_->setRenk(QColor(192, 192, 192));
  button_->setZeminRenk(QColor(192, 192, 192));
  button_->setUzeriRenk(QColor(0, 255, 0));
  button_->setNormalBlend(0.2);
  button_->setUzeriBlend(0.2);
  // Row 5 in the normal state: Renk and ZeminRenk are both silver, so blending them gives silver
  // whatever the blend value.
  QCOMPARE(button_->grab().toImage().pixel(50, 5), QColor(192, 192, 192).rgb());

  QEnterEvent enter(QPointF(10, 10), QPointF(30, 30), QPointF(30, 30));
  QApplication::sendEvent(button_, &enter);
  QCOMPARE(button_->durum(), TParcaliTus::dUzerinde);
  // Lime 20 % towards silver: (38.4, 242.4, 38.4) -> (38, 242, 38).
  QCOMPARE(button_->grab().toImage().pixel(50, 5), QColor(38, 242, 38).rgb());
  // A plain Leave event is enough to bring the state back to normal.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button_, &leave);
  QCOMPARE(button_->durum(), TParcaliTus::dNormal);

  // Both blends are 0.2 and both colours are red, so this pixel is the same whichever state the
  // button is in.
  button_->setRenk(QColor(255, 0, 0));
  button_->setUzeriRenk(QColor(255, 0, 0));
  // Red 20 % towards silver: (242.4, 38.4, 38.4) -> (242, 38, 38).
  QCOMPARE(button_->grab().toImage().pixel(50, 5), QColor(242, 38, 38).rgb());
}

void ParcaliTusTest::cornersShowTheParentAndFrameRules() {
  button_->setRenk(QColor(200, 200, 200));
  button_->setZeminRenk(QColor(200, 200, 200));
  // A corner radius of 12 on the default rounded type leaves the outermost corner pixels
  // unpainted.
  button_->setKose(12);
  // Grabbing the parent includes the child button, so the parent's blue can be seen through the
  // corners.
  QImage img = parent_->grab().toImage();
  const QPoint o = button_->pos();
  QCOMPARE(img.pixel(o + QPoint(0, 0)), rgb(0, 0, 255));      // outside the rounded corner
  QCOMPARE(img.pixel(o + QPoint(99, 32)), rgb(0, 0, 255));
  QCOMPARE(img.pixel(o + QPoint(50, 5)), rgb(200, 200, 200));  // the face

  button_->setTipi(TParcaliTus::tDikdortgen);
  img = parent_->grab().toImage();
  // With the rectangular type the frame reaches all the way into each corner pixel.
  QCOMPARE(img.pixel(o + QPoint(0, 0)), rgb(128, 128, 128));  // the frame fills the corner
  QCOMPARE(img.pixel(o + QPoint(99, 32)), rgb(128, 128, 128));
  QCOMPARE(img.pixel(o + QPoint(0, 5)), rgb(128, 128, 128));

  // With a thickness of 0 the face colour reaches every edge.
  button_->setCerceveKalinligi(0);
  img = parent_->grab().toImage();
  QCOMPARE(img.pixel(o + QPoint(0, 0)), rgb(200, 200, 200));  // no frame at all
  QCOMPARE(img.pixel(o + QPoint(0, 5)), rgb(200, 200, 200));
  QCOMPARE(img.pixel(o + QPoint(50, 0)), rgb(200, 200, 200));
}

void ParcaliTusTest::captionIsCentredAndShiftsWhenPressed() {
  button_->setRenk(QColor(0, 0, 0));
  button_->setZeminRenk(QColor(0, 0, 0));
  button_->setCerceveKalinligi(0);
  button_->setFontRenk(Qt::white);
  QFont f = button_->font();
  // A pixel size keeps the glyph size independent of the screen's dpi.
  f.setPixelSize(13);
  button_->setFont(f);
  button_->setCaption("HHHH");
  const QRect normal = boxOf(button_->grab().toImage(), Qt::white);
  QVERIFY(!normal.isEmpty());
  // Centred horizontally and vertically (glyph ink sits within the text box).
  QVERIFY(std::abs((normal.left() + normal.right()) - 99) <= 3);
  // The vertical allowance is wider because the ink box sits inside the text box differently from
  // top to bottom.
  QVERIFY(std::abs((normal.top() + normal.bottom()) - 32) <= 6);

  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  const QRect pressed = boxOf(button_->grab().toImage(), Qt::white);
  QCOMPARE(pressed.left(), normal.left() + 1);
  QVERIFY(pressed.top() == normal.top() + 1 || pressed.top() == normal.top() + 2);
  // Releases the press so the button does not stay pressed.
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(10, 10));
}

QTEST_MAIN(ParcaliTusTest)
#include "test_parcalitus.moc"
