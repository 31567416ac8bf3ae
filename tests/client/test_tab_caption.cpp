// Counted tab captions: the parse rule and the badge drawn by the tab bar.
#include <QImage>
#include <QtTest>

#include "client/controls/tab_caption.h"

using korvena::parseTabCaption;
using korvena::TabBar;

namespace {

// Accepts a pixel when its red, green and blue each lie within 12 of (30, 180, 223). The tolerance
// lets anti-aliased edge pixels of the badge count too, while the black text set by these tests
// stays far outside it.
bool isBadgeColour(QRgb c) {
  return std::abs(qRed(c) - 30) <= 12 && std::abs(qGreen(c) - 180) <= 12 && std::abs(qBlue(c) - 223) <= 12;
}

// Counts badge-coloured pixels inside area. Clipping to the image first keeps pixel() from reading
// past the grab when a rect reaches beyond the bar. An area wholly outside gives an empty rect
// whose bottom lies above its top, so the loops never run and the count is 0.
int badgePixels(const QImage& image, const QRect& area) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (isBadgeColour(image.pixel(x, y))) ++n;
  return n;
}

}  // namespace

class TabCaptionTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a raw caption with the count and title parse must return. Text before the first
  // "=" becomes the count only when it is a whole number that fits an int, so "x", "3.5", "" and
  // 99999999999 all give 0, while "-4" gives -4. The title is everything after that first "=", so
  // "2=a=b" keeps "a=b". A caption with no "=" has count 0 and keeps its whole text.
  void parse_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "Sepet" << 0 << "Sepet";
    QTest::newRow("zero") << "0=Sepet" << 0 << "Sepet";
    QTest::newRow("seven") << "7=Sepet" << 7 << "Sepet";
    QTest::newRow("large") << "1250=Stok Listesi" << 1250 << "Stok Listesi";
    QTest::newRow("not a number") << "x=Sepet" << 0 << "Sepet";
    QTest::newRow("decimal is not whole") << "3.5=Bakiyeler" << 0 << "Bakiyeler";
    QTest::newRow("negative") << "-4=Sepet" << -4 << "Sepet";
    QTest::newRow("empty count") << "=Sepet" << 0 << "Sepet";
    QTest::newRow("first equals sign") << "2=a=b" << 2 << "a=b";
    QTest::newRow("empty title") << "5=" << 5 << "";
    QTest::newRow("overflow") << "99999999999=Sepet" << 0 << "Sepet";
    QTest::newRow("turkish") << "3=Kampanyalı" << 3 << "Kampanyalı";
  }

  // Runs once per row of parse_data, fetching its columns by name.
  void parse() {
    QFETCH(QString, caption);
    QFETCH(int, count);
    QFETCH(QString, title);
    const korvena::TabCaption c = parseTabCaption(caption);
    QCOMPARE(c.count, count);
    QCOMPARE(c.title, title);
  }

  // A counted caption's title is limited to 100 characters: 150 letters after "1=" come back as
  // 100.
  void titleIsCutAt100Characters() {
    const QString longTitle(150, QLatin1Char('a'));
    QCOMPARE(parseTabCaption(QStringLiteral("1=") + longTitle).title.size(), 100);
    // Without "=" the caption is drawn whole.
    QCOMPARE(parseTabCaption(longTitle).title.size(), 150);
  }

  // Four tabs of 120x45 in a bold 16-pixel font carry the counts 7, 0, none and -2. Only the first
  // may get a badge, so zero and negative counts draw like plain titles.
  void badgeDrawnOnlyForCountAboveZero() {
    TabBar bar;
    bar.setFixedTabSize(QSize(120, 45));
    bar.setTextColors(Qt::black, Qt::black, Qt::black);
    QFont f = bar.font();
    f.setPixelSize(16);
    f.setBold(true);
    bar.setFont(f);
    bar.addTab(QStringLiteral("7=Sepet"));
    bar.addTab(QStringLiteral("0=Sepet"));
    bar.addTab(QStringLiteral("Sepet"));
    bar.addTab(QStringLiteral("-2=Sepet"));
    // Resizing to the size hint lays the tabs out, so tabRect and badgeRect have their final
    // geometry before the grab. The compare confirms the fixed tab size was honoured.
    bar.resize(bar.sizeHint());
    QCOMPARE(bar.tabRect(0).size(), QSize(120, 45));

    const QImage image = bar.grab().toImage();
    QVERIFY(!bar.badgeRect(0).isEmpty());
    QVERIFY(badgePixels(image, bar.badgeRect(0)) > 0);
    // The badge sits in the upper half, at the right.
    const QRect tab0 = bar.tabRect(0);
    // For a 45-high tab at top 0 the centre row is 22, so this strip starts at row 28 and runs 22
    // rows down, clipped to the image. No badge pixel may appear there.
    QCOMPARE(badgePixels(image, QRect(tab0.left(), tab0.center().y() + 6, tab0.width(), tab0.height() / 2)), 0);
    // The left third of the tab, at full height, must hold no badge colour.
    QCOMPARE(badgePixels(image, QRect(tab0.left(), tab0.top(), tab0.width() / 3, tab0.height())), 0);
    // Tabs 1 to 3 must each report an empty badge rect and show no badge colour anywhere in their
    // tab.
    for (int i = 1; i < 4; ++i) {
      QVERIFY(bar.badgeRect(i).isEmpty());
      QCOMPARE(badgePixels(image, bar.tabRect(i)), 0);
    }
  }

  void titleDrawnWithoutCount() {
    // "7=Sepet" and "Sepet" draw the same title: apart from the badge area the
    // two tabs look alike.
    TabBar bar;
    bar.setFixedTabSize(QSize(120, 45));
    bar.setTextColors(Qt::black, Qt::black, Qt::black);
    // Tabs 1 and 2 stand alike (in the middle, away from the selected one).
    bar.addTab(QStringLiteral("Sepet"));
    bar.addTab(QStringLiteral("7=Sepet"));
    bar.addTab(QStringLiteral("Sepet"));
    bar.addTab(QStringLiteral("Sepet"));
    bar.addTab(QStringLiteral("Sepet"));
    bar.setCurrentIndex(4);
    bar.resize(bar.sizeHint());
    const QImage image = bar.grab().toImage();
    // The badge rect is moved into tab-local coordinates, because the copied tab images below
    // start at (0,0).
    const QRect badge = bar.badgeRect(1).translated(-bar.tabRect(1).topLeft());
    const QImage plain = image.copy(bar.tabRect(2));
    const QImage counted = image.copy(bar.tabRect(1));
    int differences = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        if (!badge.contains(x, y) && plain.pixel(x, y) != counted.pixel(x, y)) ++differences;
    QCOMPARE(differences, 0);
  }

  // With no fixed size, the first tab is sized from its caption.
  void badgeNeverOverlapsTheTitle() {
    TabBar bar;
    bar.setTextColors(Qt::black, Qt::black, Qt::black);
    QFont f = bar.font();
    f.setPixelSize(16);
    f.setBold(true);
    bar.setFont(f);
    bar.addTab(QStringLiteral("1234=Kampanyalı Stoklar"));  // sized from its caption
    bar.addTab(QStringLiteral("Sepet"));
    bar.resize(bar.sizeHint());
    const QFontMetrics fm(f);
    const int badgeText = fm.horizontalAdvance(QStringLiteral("(1234)"));
    // badgeRect(0).right() - badgeText + 1 is the column where the right-aligned "(1234)" text
    // begins, and the title's right edge must lie strictly left of it. The next check requires
    // room for the whole title in this font.
    QVERIFY(bar.titleRect(0).right() < bar.badgeRect(0).right() - badgeText + 1);
    QVERIFY(bar.titleRect(0).width() >= fm.horizontalAdvance(QStringLiteral("Kampanyalı Stoklar")));
    // A fixed size too small for the title: still apart.
    bar.setFixedTabSize(QSize(120, 45));
    bar.resize(bar.sizeHint());
    // Even in a 120-pixel tab too narrow for the title, the title still ends before the badge
    // text. Tab 1's title rect must lie wholly inside its own tab.
    QVERIFY(bar.titleRect(0).right() < bar.badgeRect(0).right() - badgeText + 1);
    QVERIFY(bar.titleRect(1) == bar.titleRect(1).intersected(bar.tabRect(1)));
  }

  // A one-word title beside a long count in a fixed tab: below the badge's
  // line at the full width, apart from the badge.
  void longCountMovesAShortTitleBelowTheBadge() {
    TabBar bar;
    // A named font at a fixed pixel size keeps text widths steady, since the outcome depends on
    // whether the title fits beside "(189)".
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(13);
    f.setBold(true);
    bar.setFont(f);
    // A 32-pixel icon in a 120-pixel tab takes room away from the title on the badge's line.
    bar.setIconSize(QSize(32, 32));
    bar.setFixedTabSize(QSize(120, 45));
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    bar.addTab(QIcon(icon), QStringLiteral("189=Kampanyalı"));
    bar.resize(bar.sizeHint());
    const QFontMetrics fm(f);
    const QRect title = bar.titleRect(0);
    // Aligning right and top inside the badge rect gives the box where "(189)" is actually drawn,
    // which the title must avoid.
    const QRect badgeText = fm.boundingRect(bar.badgeRect(0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("(189)"));
    // The title keeps at least one full text line of height, so it is moved rather than clipped.
    QVERIFY(title.height() >= fm.height());
    QVERIFY(title.right() > badgeText.left());  // under the badge, not squeezed beside it
    QVERIFY(!title.intersects(badgeText));
    // The moved title must still lie wholly inside the tab.
    QVERIFY(title == title.intersected(bar.tabRect(0)));
  }

  // TabWidget puts the caption-aware TabBar in place as its tab bar. tabText keeps the caption
  // unparsed, "3=" prefix included.
  void tabWidgetUsesCaptionBar() {
    korvena::TabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("3=Duyurular"));
    QVERIFY(qobject_cast<TabBar*>(tabs.tabBar()) != nullptr);
    QCOMPARE(tabs.captionBar()->tabText(0), QStringLiteral("3=Duyurular"));
  }
};

// Builds the application object and runs each private slot as a test, with parse driven by the
// rows of parse_data.
QTEST_MAIN(TabCaptionTest)
#include "test_tabcaption.moc"
