// The order confirmation window on a 1024×768 screen: whatever the note's
// length, the window fits the screen, the summary wraps and scrolls, and
// "Evet" and "Hayır" stay visible and answer.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "client/basket/onaysipu.h"

using namespace korvena::basket;

namespace {

// Builds the summary with CRLF line ends and the note at the very end, which is why the check at
// the end of the test only needs to look at the tail.
QString ozet(const QString& aciklama) {
  return QStringLiteral("Kullanıcı: BAYI\r\nCari     : DEMİR OTO\r\nTeslim   : Kargo ile Gönderilsin\r\n\r\n"
                        "Tutar    : 1.234,50\r\nAçıklama : ") +
         aciklama;
}

// Whether `w` is shown inside its window and the window inside the screen.
bool tamGorunur(QWidget* w, const QRect& ekran) {
  // The widget's rectangle in its window's coordinates.
  const QRect icinde(w->mapTo(w->window(), QPoint(0, 0)), w->size());
  // Requires three things: the widget is shown, it lies inside its window, and the window's
  // geometry (without the frame) lies inside the screen.
  return w->isVisible() && w->window()->rect().contains(icinde) && ekran.contains(w->window()->geometry());
}

}  // namespace

class OnaySipTest : public QObject {
  Q_OBJECT

 private slots:
  // `kayar` says whether the summary must need vertical scrolling; one line of about 1800
  // characters should only wrap, while 120 CRLF lines must scroll.
  void fitsTheScreenWhateverTheNote_data() {
    QTest::addColumn<QString>("aciklama");
    QTest::addColumn<bool>("kayar");
    QTest::newRow("short") << QStringLiteral("Öğlene kadar lütfen.") << false;
    QTest::newRow("one long line") << QStringLiteral("Acil sipariş, lütfen aynı gün kargoya verin. ").repeated(40) << false;
    QTest::newRow("many lines") << QStringLiteral("Satır notu\r\n").repeated(120) << true;
    QTest::newRow("very long") << QStringLiteral("Fren balatası ve disk birlikte gönderilsin; fatura ayrı kesilsin. ")
                                       .repeated(400)
                               << true;
  }

  void fitsTheScreenWhateverTheNote() {
    QFETCH(QString, aciklama);
    QFETCH(bool, kayar);
    const QRect ekran = QGuiApplication::primaryScreen()->availableGeometry();
    // Only holds under the 1024×768 offscreen screen that main sets up.
    QCOMPARE(ekran.size(), QSize(1024, 768));

    // A parent covering the whole available screen.
    QWidget ana;
    ana.setGeometry(ekran);
    ana.show();
    // Declared after `ana`, so it is destroyed first and never outlives its parent.
    TONAYSIP onay(&ana);
    onay.setOzet(ozet(aciklama));
    onay.show();
    // Waits for the window to be exposed, so the sizes and positions checked below are the final
    // ones.
    QVERIFY(QTest::qWaitForWindowExposed(&onay));

    QVERIFY(onay.width() <= ekran.width() && onay.height() <= ekran.height());
    QVERIFY(tamGorunur(onay.evet, ekran));
    QVERIFY(tamGorunur(onay.hayir, ekran));
    QVERIFY(tamGorunur(onay.soru, ekran));
    QVERIFY(onay.evet->x() < onay.hayir->x());
    // Wrapped, never cut at the side; scrolled only when it must.
    QVERIFY(onay.ozet->width() <= onay.ozetAlani->viewport()->width());
    // A maximum above zero means the content is taller than the viewport.
    QCOMPARE(onay.ozetAlani->verticalScrollBar()->maximum() > 0, kayar);
    // The label shows LF where the summary has CRLF; replace() works on a copy, so `aciklama`
    // keeps its CRLFs.
    QVERIFY(onay.ozet->text().endsWith(QString(aciklama).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));

    // Scrolls to the bottom first, so the button still has to answer with the summary scrolled.
    onay.ozetAlani->verticalScrollBar()->setValue(onay.ozetAlani->verticalScrollBar()->maximum());
    QTest::mouseClick(onay.hayir, Qt::LeftButton);
    QCOMPARE(onay.result(), int(QDialog::Rejected));
  }

  void evetAnswersWithALongNote() {
    QWidget ana;
    ana.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    ana.show();
    TONAYSIP onay(&ana);
    onay.setOzet(ozet(QStringLiteral("Uzun açıklama satırı\r\n").repeated(300)));
    onay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&onay));
    QTest::mouseClick(onay.evet, Qt::LeftButton);
    QCOMPARE(onay.result(), int(QDialog::Accepted));
  }
};

// A 1024×768 offscreen screen, as on the smallest supported desktop.
int main(int argc, char** argv) {
  // The directory and its config file are removed when main returns, after qExec has finished.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screen.json"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return 1;
  // A single screen of 1024×768 at 96 dpi with a device pixel ratio of 1.
  f.write(R"({"screens":[{"name":"ekran","x":0,"y":0,"width":1024,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
  f.close();
  // The platform plugin is chosen when QApplication is constructed, so the variable has to be set
  // before that line.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  QApplication app(argc, argv);
  OnaySipTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_onaysip.moc"
