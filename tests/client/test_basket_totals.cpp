// The basket totals: rounding as the amounts accumulate, VAT per rate, the
// selection rule, and the user's separators.
#include <QLocale>
#include <QtTest>

#include "client/domain/basket_totals.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"

namespace {

// One basket line: the selection mark, the amount, its discount and the VAT rate as a whole
// percent, in the order tablo appends them to the four columns.
struct Satir {
  int sec;
  double tutar;
  double indirim;
  int kdv;
};

// The columns are added first, then the table is opened, and only then are the rows appended; the
// row values follow the column order SEC, TUTAR, INDIRIMTUTAR, KDV.
korvena::Table tablo(const std::vector<Satir>& satirlar) {
  korvena::Table t;
  t.addColumn("SEC", korvena::FieldType::Integer);
  t.addColumn("TUTAR", korvena::FieldType::Double);
  t.addColumn("INDIRIMTUTAR", korvena::FieldType::Double);
  t.addColumn("KDV", korvena::FieldType::Integer);
  t.open();
  for (const Satir& s : satirlar)
    t.appendRow({std::int64_t{s.sec}, s.tutar, s.indirim, std::int64_t{s.kdv}});
  return t;
}

// The five totals as the panel writes them (dot separator).
QStringList yazili(const korvena::SepetToplamlari& s) {
  // The English separators are fixed here so the expected strings compare with a dot, whatever
  // separators the totals were computed under.
  const auto sep = korvena::NumberSeparators::english();
  QStringList list;
  for (double v : {s.toplam, s.indirim, s.ara, s.vergi, s.genel})
    list << QString::fromStdString(korvena::formatNumber(v, "#,###,##0.00", sep));
  return list;
}

}  // namespace

using Satirlar = std::vector<Satir>;
// Registering the vector type lets QTest::addColumn and QFETCH carry whole baskets as test data.
Q_DECLARE_METATYPE(Satirlar)

class BasketTotalsTest : public QObject {
  Q_OBJECT

 private slots:
  void totals_data() {
    QTest::addColumn<Satirlar>("satirlar");
    QTest::addColumn<QStringList>("beklenen");
    QTest::newRow("empty") << Satirlar{} << QStringList{"0.00", "0.00", "0.00", "0.00", "0.00"};
    // Only SEC 1 lines count: 100.00 + 50.555 = 150.555 gives 150.56, and discounts 15.05; the
    // subtotal is 135.51, its 18 % is 24.3918, so 24.39, and 135.51 + 24.39 = 159.90. The 999 line
    // is ignored.
    QTest::newRow("worked example")
        << Satirlar{{1, 100.00, 10.00, 18}, {1, 50.555, 5.05, 18}, {0, 999, 0, 18}}
        << QStringList{"150.56", "15.05", "135.51", "24.39", "159.90"};
    // 0.10 at 18 % is 0.018, which must round to 0.02 so the grand total reads 0.12.
    QTest::newRow("subtotal 0.10") << Satirlar{{1, 0.10, 0, 18}}
                                   << QStringList{"0.10", "0.00", "0.10", "0.02", "0.12"};
    // 10.01 at 18 % gives 1.80 and 10.01 at 20 % gives 2.00; a flat 18 % would give 3.60.
    QTest::newRow("18 and 20 percent") << Satirlar{{1, 10.01, 0, 18}, {1, 10.01, 0, 20}}
                                       << QStringList{"20.02", "0.00", "20.02", "3.80", "23.82"};
    // 50 - 5 = 45 at 0 % adds no VAT, so the VAT is only 18 % of the other 10, which is 1.80.
    QTest::newRow("zero rate") << Satirlar{{1, 50, 5, 0}, {1, 10, 0, 18}}
                               << QStringList{"60.00", "5.00", "55.00", "1.80", "56.80"};
    // SEC 2 counts as unselected just like 0, so only the value 1 selects a line.
    QTest::newRow("nothing selected") << Satirlar{{0, 100, 10, 18}, {2, 50, 0, 18}}
                                      << QStringList{"0.00", "0.00", "0.00", "0.00", "0.00"};
  }
  void totals() {
    QFETCH(Satirlar, satirlar);
    QFETCH(QStringList, beklenen);
    const korvena::Table t = tablo(satirlar);
    QCOMPARE(yazili(korvena::SepetHesapla(t, korvena::NumberSeparators::english())), beklenen);
    // The same amounts must come out under Turkish separators; the separators passed in must not
    // change the sums.
    QCOMPARE(yazili(korvena::SepetHesapla(t, korvena::NumberSeparators::turkish())), beklenen);
  }

  void closedTableGivesZeros() {
    // A default-constructed table is never opened and has no columns, yet the totals still come
    // out as zeros.
    const korvena::Table t;
    QCOMPARE(yazili(korvena::SepetHesapla(t, korvena::NumberSeparators::english())),
             (QStringList{"0.00", "0.00", "0.00", "0.00", "0.00"}));
  }

  // With the last argument false, the SEC 0 line is counted too, so these two lines give the same
  // five totals as the worked example.
  void everyLineCountsWithoutSelection() {
    const korvena::Table t = tablo({{0, 100.00, 10.00, 18}, {1, 50.555, 5.05, 18}});
    QCOMPARE(yazili(korvena::SepetHesapla(t, korvena::NumberSeparators::english(), false)),
             (QStringList{"150.56", "15.05", "135.51", "24.39", "159.90"}));
  }

  void yuvarlaUnderBothLocales_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("beklenen");
    QTest::newRow("grouped") << 1234.567 << 1234.57;
    QTest::newRow("half up") << 0.125 << 0.13;
    QTest::newRow("below one") << 0.5 << 0.5;
    QTest::newRow("negative") << -1234.565 << -1234.57;
    QTest::newRow("millions") << 1234567.891 << 1234567.89;
  }
  // The rounded value must be the same number whichever separators are passed, including grouped,
  // negative and million-sized amounts.
  void yuvarlaUnderBothLocales() {
    QFETCH(double, x);
    QFETCH(double, beklenen);
    QCOMPARE(korvena::Yuvarla(x, korvena::NumberSeparators::turkish()), beklenen);
    QCOMPARE(korvena::Yuvarla(x, korvena::NumberSeparators::english()), beklenen);
  }

  // The panel's text follows the user's locale.
  void panelTextUnderTurkishLocale() {
    // A default-constructed QLocale takes a copy of the current default, so it can be restored at
    // the end.
    const QLocale eski;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const korvena::Table t = tablo({{1, 1000.00, 0, 18}, {1, 234.567, 0, 18}});
    const auto s = korvena::SepetHesapla(t, userSeparators());
    // 1000 + 234.567 rounds to 1234.57; its 18 % is 222.2226, so 222.22, and the grand total
    // 1456.79 is shown with a dot for thousands and a comma for decimals.
    QCOMPARE(formatForUser(s.toplam), QStringLiteral("1.234,57"));
    QCOMPARE(formatForUser(s.genel), QStringLiteral("1.456,79"));
    QLocale::setDefault(eski);
  }
};

QTEST_MAIN(BasketTotalsTest)
#include "test_basket_totals.moc"
