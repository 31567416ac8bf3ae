// The grid component driven through its real widgets on the offscreen platform.
#include <map>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QListView>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QScrollBar>
#include <QtTest>

#include "client/controls/grid.h"
#include "client/controls/grid_fit.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"

using namespace korvena;

namespace {

// A small stock-like table: DURUM, KOD, ADI, MIKTAR, TUTAR (money format), SEC.
void fillTable(Table& t, const std::vector<std::tuple<int, std::string, std::string, int, double, int>>& rows) {
  // Columns are added only when the table has none, so a second fill of the same table reuses
  // them; the money format goes on index 4, which is TUTAR in the order above.
  if (t.columnCount() == 0) {
    t.addColumn("DURUM", FieldType::Integer);
    t.addColumn("KOD", FieldType::Text);
    t.addColumn("ADI", FieldType::Text);
    t.addColumn("MIKTAR", FieldType::Integer);
    t.addColumn("TUTAR", FieldType::Double);
    t.addColumn("SEC", FieldType::Integer);
    t.setDisplayFormat(4, "#,###,##0.00");
  }
  // The table is opened before any row is appended, and first() at the end puts the cursor on row
  // 0, so the grid starts with the top row current.
  t.open();
  for (const auto& [durum, kod, adi, miktar, tutar, sec] : rows)
    t.appendRow({std::int64_t(durum), kod, adi, std::int64_t(miktar), tutar, std::int64_t(sec)});
  t.first();
}

// The order here fixes the column indexes the weight data lists and the width checks use. The
// weights sum to 1+1+2+3+1+1 = 9, which the weight-layout rows divide by. SEC is not offered, so
// the column chooser leaves it out.
std::vector<GridColumn> standardColumns() {
  return {
      {.field = "SEC", .caption = "Seç", .offered = false, .weight = 1, .kind = CellKind::Check},
      {.field = "DURUM", .caption = "Durum", .weight = 1, .kind = CellKind::Status},
      {.field = "KOD", .caption = "Kod", .weight = 2},
      {.field = "ADI", .caption = "Açıklama", .weight = 3},
      {.field = "MIKTAR", .caption = "Miktar", .weight = 1, .kind = CellKind::Number},
      {.field = "TUTAR", .caption = "Tutar", .weight = 1, .kind = CellKind::Number},
  };
}

// The numbers the checks below rely on: MIKTAR sums to 2+5+1+10+3 = 21, TUTAR to 3345.249, SEC is
// 1 in rows 0, 2 and 4, and rows 2 and 4 start with dotless ı and dotted İ for the search and sort
// cases.
const std::vector<std::tuple<int, std::string, std::string, int, double, int>> kRows = {
    {1, "A-100", "Fren balatası", 2, 1234.5, 1},
    {0, "B-200", "Yağ filtresi", 5, 10.25, 0},
    {3, "A-101", "ışık ampulü", 1, 0.5, 1},
    {5, "C-300", "Filtre hava", 10, 99.999, 0},
    {2, "B-201", "İstanbul seti", 3, 2000, 1},
};

// Types text with any letters (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* w, const QString& text) {
  // Each character goes out as a press and release with Key_unknown and only the text set, so the
  // view reacts to the typed text alone.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// A mouse event with its own timestamp, as the platform delivers it.
void mouse(QWidget* w, QEvent::Type type, const QPoint& pos, quint64 time) {
  // A release reports no button still held; a press or double-click reports the left button down.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
  // The explicit timestamp lets a test place presses inside or outside the double-click interval
  // whatever the wall clock says.
  e.setTimestamp(time);
  QApplication::sendEvent(w, &e);
}

// Press and release, and for a double-click the second press and release,
// 100 ms apart from `time` on.
void click(QWidget* w, const QPoint& pos, quint64 time, bool twice) {
  // The events go out at time, time+50 and, for a double-click, time+100 and time+150.
  mouse(w, QEvent::MouseButtonPress, pos, time);
  mouse(w, QEvent::MouseButtonRelease, pos, time + 50);
  if (!twice) return;
  // The second press is sent as MouseButtonDblClick rather than as a plain press, the way the
  // platform reports it.
  mouse(w, QEvent::MouseButtonDblClick, pos, time + 100);
  mouse(w, QEvent::MouseButtonRelease, pos, time + 150);
}

}  // namespace

// Each slot is one QtTest case; init and cleanup run around every one of them, so each case gets a
// fresh table and grid.
class GridTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void modelPassesTheItemModelTester();
  void footerCountsAndSums();
  void headerFilterButtonFiltersAndClears();
  void incrementalSearchJumpsToFirstMatch();
  void weightLayoutUsesTheIntegerRule_data();
  void weightLayoutUsesTheIntegerRule();
  void columnChooserOffersOnlyOfferedColumns();
  void groupingCountsAndGroupFooters();
  void detachedGridIgnoresFillingAndAttachRedrawsOnce();
  void checkCellGivesToggleSignalOnly();
  void checkCellTogglesOncePerClick_data();
  void checkCellTogglesOncePerClick();
  void doubleClickBegunOnAClosingDialogIsIgnored();
  void enterActsAsDoubleClickWhenAsked();
  void codeColumnsKeptWholeByTheWeightLayout();
  void bestFitShowsTheFooterWhole();
  void fitToWidthKeepsProportionsOrScrolls();
  void fitToWidthCutsTextBeforeScrolling();
  void spareRoomGoesToCutColumns_data();
  void spareRoomGoesToCutColumns();
  void statusNewAndCampaignIconsDiffer();
  void numberCellsUseTheLocaleSeparators_data();
  void numberCellsUseTheLocaleSeparators();
  void currentRowFollowsTheTableCursorBothWays();
  void sortingAndStatusTexts();
  void namesSortInTurkishOrder_data();
  void namesSortInTurkishOrder();
  void everyCellKindPaints();

 private:
  // The fixture owns the table and the grid only points at it, so any case that attaches a local
  // Table must give the grid back table_ or nullptr before that Table is destroyed.
  Table table_;
  Grid* grid_ = nullptr;
};

// Assigning a new Table first drops the rows and values earlier cases changed. The Turkish locale
// is set before columns and table, so amounts show a comma decimal and dot grouping, for example
// "3.345,25".
void GridTest::init() {
  table_ = Table();
  fillTable(table_, kRows);
  grid_ = new Grid;
  grid_->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
  grid_->setColumns(standardColumns());
  grid_->setTable(&table_);
  grid_->resize(900, 400);
  grid_->show();
  // Waiting for the window to be exposed gives the view real geometry, so visualRect and header
  // positions are valid for the clicks that follow.
  QVERIFY(QTest::qWaitForWindowExposed(grid_));
}

// The grid is deleted after every case, and the pointer is cleared so no later step uses the
// deleted widget.
void GridTest::cleanup() {
  delete grid_;
  grid_ = nullptr;
}

void GridTest::modelPassesTheItemModelTester() {
  // With QtTest reporting, any model signal or structure that breaks the item-model rules fails
  // this case while the steps below run.
  QAbstractItemModelTester tester(grid_->view()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  // Exercise every way the rows can change while the tester watches.
  grid_->setColumnFilter("KOD", "A-100");
  grid_->clearFilters();
  grid_->sortBy("TUTAR", Qt::DescendingOrder);
  grid_->setGroupColumn("DURUM");
  grid_->collapseAll();
  grid_->expandAll();
  grid_->setGroupColumn({});
  grid_->sortBy({});
  // Changes made on the table side rather than through the grid, which the model must pass on as
  // well.
  table_.setValue(1, "MIKTAR", std::int64_t(7));
  table_.appendRow({std::int64_t(4), std::string("D-1"), std::string("Yeni"), std::int64_t(1), 1.0, std::int64_t(0)});
  table_.setFilter("SEC=1");
  table_.setFilter("");
  // Detaching, clearing and attaching again must leave a consistent empty model.
  grid_->detachTable();
  table_.clearRows();
  grid_->attachTable();
  QCOMPARE(grid_->shownRowCount(), 0);
}

void GridTest::footerCountsAndSums() {
  // Footer on KOD (count) and the two amount columns (sum); ADI gets no summary.
  grid_->setFooter({{"KOD", Summary::Count, {}}, {"MIKTAR", Summary::Sum, {}}, {"TUTAR", Summary::Sum, {}}});
  QCOMPARE(grid_->footerText("KOD"), QString("5"));
  QCOMPARE(grid_->footerText("MIKTAR"), QString("21"));
  // 1234.5 + 10.25 + 0.5 + 99.999 + 2000 = 3345.249 with the column's money format.
  QCOMPARE(grid_->footerText("TUTAR"), QString("3.345,25"));
  // A column without a summary gives an empty string, not "0".
  QCOMPARE(grid_->footerText("ADI"), QString());

  // Shown rows: a header filter narrows the sums; All ignores it.
  grid_->setColumnFilter("DURUM", "Var");
  QCOMPARE(grid_->footerText("KOD"), QString("1"));
  QCOMPARE(grid_->footerText("TUTAR"), QString("1.234,50"));
  // With FooterRows::All the sums run over every table row although the DURUM filter is still set,
  // so the count is 5 and MIKTAR 21 again.
  grid_->setFooter({{"KOD", Summary::Count, {}}, {"MIKTAR", Summary::Sum, {}}}, FooterRows::All);
  QCOMPARE(grid_->footerText("KOD"), QString("5"));
  QCOMPARE(grid_->footerText("MIKTAR"), QString("21"));

  // A value written into the table updates the footer without a reload.
  table_.setValue(0, "MIKTAR", std::int64_t(12));
  QCOMPARE(grid_->footerText("MIKTAR"), QString("31"));

  // An empty table sums to zero in the chosen format.
  grid_->setFooter({{"TUTAR", Summary::Sum, {}}});
  // After clearRows the sum is zero, still shown with the column's two decimals.
  table_.clearRows();
  QCOMPARE(grid_->footerText("TUTAR"), QString("0,00"));
}

void GridTest::headerFilterButtonFiltersAndClears() {
  auto* header = grid_->view()->horizontalHeader();
  const int kod = grid_->columnIndex("KOD");
  // Fixing the KOD section at 150 px lets the lambda below work out where its filter button sits.
  header->resizeSection(kod, 150);
  auto clickFilterButton = [&] {
    // The button is taken as a 16 px square whose right edge is 2 px inside the section's right
    // edge (150 - 18 to 150 - 2), centred vertically in the header.
    const QRect r(header->sectionViewportPosition(kod) + 150 - 18, (header->height() - 16) / 2, 16, 16);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, r.center());
    // The filter list lives in the active popup and is found by its object name; a null return
    // makes the QVERIFY below fail.
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->findChild<QListView*>("gridFilterList") : nullptr;
  };
  // Clicks the list row whose text matches and returns false when none does, so a missing entry
  // fails the check instead of clicking nothing.
  auto chooseEntry = [](QListView* list, const QString& text) {
    const auto* m = list->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      if (m->index(r, 0).data().toString() == text) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(m->index(r, 0)).center());
        return true;
      }
    }
    return false;
  };

  QListView* list = clickFilterButton();
  QVERIFY(list);
  // Six rows: the all entry first, then one per distinct code.
  QCOMPARE(list->model()->rowCount(), 6);  // "(Tümü)" and five codes
  QCOMPARE(list->model()->index(0, 0).data().toString(), QString("(Tümü)"));
  QVERIFY(chooseEntry(list, "B-200"));
  // Choosing an entry closes the popup.
  QVERIFY(!QApplication::activePopupWidget());
  QCOMPARE(grid_->shownRowCount(), 1);
  // The one shown row is table row 1, the B-200 row.
  QCOMPARE(grid_->tableRowAt(0), 1);
  QVERIFY(grid_->hasColumnFilter("KOD"));
  // The header click did not sort.
  QVERIFY(!header->isSortIndicatorShown());

  list = clickFilterButton();
  QVERIFY(list);
  // The all entry removes the KOD filter and all five rows come back.
  QVERIFY(chooseEntry(list, "(Tümü)"));
  QCOMPARE(grid_->shownRowCount(), 5);
  QVERIFY(!grid_->hasColumnFilter("KOD"));

  // Filters on two columns combine; clearFilters removes them all.
  grid_->setColumnFilter("SEC", "1");
  // SEC = 1 keeps rows 0, 2 and 4; of these only row 4 shows "Telefon Açınız", so one row, table
  // row 4, is left.
  grid_->setColumnFilter("DURUM", "Telefon Açınız");
  QCOMPARE(grid_->shownRowCount(), 1);
  QCOMPARE(grid_->tableRowAt(0), 4);
  grid_->clearFilters();
  QCOMPARE(grid_->shownRowCount(), 5);
}

void GridTest::incrementalSearchJumpsToFirstMatch() {
  QTableView* view = grid_->view();
  view->setFocus();
  const int adi = grid_->columnIndex("ADI");
  // The search starts from the current row and looks only in the current column, here ADI.
  view->setCurrentIndex(view->model()->index(0, adi));

  // "fil" is matched at the start of the text and without regard to case: row 1 "Yağ filtresi"
  // contains it but does not start with it, so the search lands on row 3 "Filtre hava".
  QTest::keyClicks(view, "fil");
  QCOMPARE(grid_->currentTableRow(), 3);  // "Filtre hava": first from the current row down
  // Escape drops the typed text, so the next search starts from nothing.
  QTest::keyClick(view, Qt::Key_Escape);

  view->setCurrentIndex(view->model()->index(4, adi));
  // Starting at row 4, no row from there to the end starts with "ya", so the search wraps round to
  // row 1.
  QTest::keyClicks(view, "ya");
  QCOMPARE(grid_->currentTableRow(), 1);  // wraps round to "Yağ filtresi"
  // A letter that matches nothing is not taken: the row stays.
  QTest::keyClicks(view, "x");
  QCOMPARE(grid_->currentTableRow(), 1);
  QTest::keyClick(view, Qt::Key_Escape);

  // Dotted and dotless i are the same letter for the search.
  view->setCurrentIndex(view->model()->index(0, adi));
  // From row 0, "ist" fails on row 2 "ışık ampulü" (s against ş) and matches row 4 "İstanbul
  // seti", since i and İ count as one letter.
  QTest::keyClicks(view, "ist");
  QCOMPARE(grid_->currentTableRow(), 4);
  QTest::keyClick(view, Qt::Key_Escape);
  typeText(view, "IŞ");
  QCOMPARE(grid_->currentTableRow(), 2);

  // The search uses the focused column only.
  QTest::keyClick(view, Qt::Key_Escape);
  // In the KOD column "c-" matches row 3's "C-300"; the ADI texts play no part.
  view->setCurrentIndex(view->model()->index(0, grid_->columnIndex("KOD")));
  QTest::keyClicks(view, "c-");
  QCOMPARE(grid_->currentTableRow(), 3);
}

void GridTest::weightLayoutUsesTheIntegerRule_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<QStringList>("hidden");
  QTest::addColumn<QList<int>>("expected");  // widths of SEC, DURUM, KOD, ADI, MIKTAR, TUTAR (-1: hidden)

  // Weights 1,1,2,3,1,1 = 9: (1000 - 30) div 9 = 107.
  QTest::newRow("all shown") << 1000 << QStringList{} << QList<int>{107, 107, 214, 321, 107, 107};
  // Without ADI: weights 6, (700 - 30) div 6 = 111.
  QTest::newRow("one hidden") << 700 << QStringList{"ADI"} << QList<int>{111, 111, 222, -1, 111, 111};
  // (100 - 30) div 9 = 7 would cut the amounts: MIKTAR and TUTAR keep their
  // natural width (-2) and nothing is left for the others.
  QTest::newRow("narrow") << 100 << QStringList{} << QList<int>{0, 0, 0, 0, -2, -2};
  // (330 - 30) div 9 = 33 cuts the amounts only: they take their natural width,
  // the others share the rest by weight (-3).
  QTest::newRow("amounts kept whole") << 330 << QStringList{} << QList<int>{-3, -3, -3, -3, -2, -2};
}

void GridTest::weightLayoutUsesTheIntegerRule() {
  QFETCH(int, width);
  QFETCH(QStringList, hidden);
  QFETCH(QList<int>, expected);
  for (const QString& f : hidden) grid_->setColumnVisible(f, false);
  grid_->resize(width, 300);
  grid_->applyWeights();
  const QStringList fields{"SEC", "DURUM", "KOD", "ADI", "MIKTAR", "TUTAR"};
  const QList<int> weights{1, 1, 2, 3, 1, 1};
  // room starts at the width less 30 and loses each -2 column's natural width; rest sums the
  // weights of the -3 columns. For "amounts kept whole", rest = 1+1+2+3 = 7 and room = 300 less
  // the two amount widths.
  int room = width - 30, rest = 0;
  for (int i = 0; i < fields.size(); ++i) {
    if (expected[i] == -2) room -= grid_->naturalWidth(fields[i]);
    if (expected[i] == -3) rest += weights[i];
  }
  for (int i = 0; i < fields.size(); ++i) {
    if (expected[i] == -1) {
      QVERIFY(!grid_->isColumnVisible(fields[i]));
    } else if (expected[i] == -2) {
      // The natural width must be more than 7 px per weight, the share the narrow row gives, or
      // the amount would not have been cut there.
      QVERIFY(grid_->naturalWidth(fields[i]) > 7 * weights[i]);
      QCOMPARE(grid_->columnWidth(fields[i]), grid_->naturalWidth(fields[i]));
    } else if (expected[i] == -3) {
      // The share is room divided by rest with integer division, then times the weight, so
      // leftover pixels are not handed out.
      QCOMPARE(grid_->columnWidth(fields[i]), weights[i] * (room / rest));
    } else {
      QCOMPARE(grid_->columnWidth(fields[i]), expected[i]);
    }
  }
}

void GridTest::columnChooserOffersOnlyOfferedColumns() {
  std::vector<GridColumn> cols = standardColumns();
  // STOK_STOKNO is hidden and not offered; OEM1 is hidden but keeps offered at its default, and
  // the chooser must list it.
  cols.push_back({.field = "STOK_STOKNO", .visible = false, .offered = false, .weight = 0});
  cols.push_back({.field = "OEM1", .caption = "Oem1", .visible = false, .weight = 0});
  grid_->setColumns(cols);

  // createHeaderMenu is given a KOD column index and the grid as parent; the unique_ptr deletes
  // the menu when the case ends.
  std::unique_ptr<QMenu> menu(grid_->createHeaderMenu(grid_->columnIndex("KOD"), grid_));
  auto* chooser = menu->findChild<QMenu*>("columnChooser");
  QVERIFY(chooser);
  QStringList offered;
  QAction* oem1 = nullptr;
  for (QAction* a : chooser->actions()) {
    offered << a->data().toString();
    if (a->data().toString() == "OEM1") oem1 = a;
  }
  // Each action's data holds the field name; the list follows column order and leaves out SEC and
  // STOK_STOKNO.
  QCOMPARE(offered, (QStringList{"DURUM", "KOD", "ADI", "MIKTAR", "TUTAR", "OEM1"}));
  // A hidden column's entry is checkable and starts unchecked.
  QVERIFY(oem1 && oem1->isCheckable() && !oem1->isChecked());

  // Choosing it shows it; with weight 0 it gets no width from the weight rule.
  oem1->trigger();
  QVERIFY(grid_->isColumnVisible("OEM1"));
  grid_->applyWeights();
  QCOMPARE(grid_->columnWidth("OEM1"), 0);
  QVERIFY(!grid_->isColumnVisible("STOK_STOKNO"));
}

void GridTest::groupingCountsAndGroupFooters() {
  Table t;
  t.addColumn("SATICIADI", FieldType::Text);
  t.addColumn("TARIH", FieldType::Date);
  t.addColumn("TUTAR", FieldType::Double);
  t.setDisplayFormat(2, "#,###,##0.00");
  t.open();
  const double day = encodeDate(2026, 3, 1);
  t.appendRow({std::string("Zeynep"), day, 10.0});
  t.appendRow({std::string("Ahmet"), day, 5.5});
  t.appendRow({std::string("Zeynep"), day + 1, 2.25});
  t.appendRow({std::string("Çetin"), day, 1.0});
  t.appendRow({std::string("Ahmet"), day + 2, 4.5});
  // SATICIADI is hidden but can still be the group column.
  grid_->setColumns({{.field = "SATICIADI", .visible = false},
                     {.field = "TARIH"},
                     {.field = "TUTAR", .kind = CellKind::Number}});
  grid_->setTable(&t);
  grid_->setFooter({{"TUTAR", Summary::Sum, {}}, {"TARIH", Summary::Count, {}}});
  grid_->setGroupColumn("SATICIADI");

  // Ascending by the Turkish alphabet: Ahmet, Çetin, Zeynep.
  QCOMPARE(grid_->groupCount(), 3);
  QCOMPARE(grid_->groupRowCounts(), (std::vector<int>{2, 1, 2}));
  // Each group: a header row, its rows and a footer row.
  QCOMPARE(grid_->shownRowCount(), 3 + 5 + 3);
  // Header and footer rows map to table row -1; shown rows 1 and 2 are Ahmet's table rows 1 and 4.
  QCOMPARE(grid_->tableRowAt(0), -1);
  QCOMPARE(grid_->tableRowAt(1), 1);
  QCOMPARE(grid_->tableRowAt(2), 4);
  auto* model = grid_->view()->model();
  const int tutar = grid_->columnIndex("TUTAR");
  const int tarih = grid_->columnIndex("TARIH");
  // The header text goes in the TARIH column, the first visible one, as field name, value and row
  // count in brackets.
  QCOMPARE(model->index(0, tarih).data().toString(), QString("SATICIADI: Ahmet (2)"));
  // Shown rows run: 0 header, 1–2 rows, 3 footer for Ahmet; 4–6 for Çetin; 7–10 for Zeynep.
  // Ahmet's footer sums 5.5 + 4.5 = 10.00 and counts 2 dates; Zeynep's sums 10 + 2.25 = 12.25.
  QCOMPARE(model->index(3, tutar).data().toString(), QString("10,00"));  // Ahmet's footer
  QCOMPARE(model->index(3, tarih).data().toString(), QString("2"));
  QCOMPARE(model->index(10, tutar).data().toString(), QString("12,25"));  // Zeynep's footer
  // The grid footer totals all groups.
  QCOMPARE(grid_->footerText("TUTAR"), QString("23,25"));
  QCOMPARE(grid_->footerText("TARIH"), QString("5"));
  // cellText takes a table row here: shown row 0 is a group header, yet it returns row 0's date.
  QCOMPARE(grid_->cellText(0, tarih), QString("01.03.2026"));

  grid_->collapseAll();
  // Collapsing keeps the headers and footers: 3 + 3 = 6 shown rows.
  QCOMPARE(grid_->shownRowCount(), 6);
  grid_->expandAll();
  QCOMPARE(grid_->shownRowCount(), 11);

  // A click on a group row's triangle folds it.
  QTableView* view = grid_->view();
  // A click 8 px in from the left edge of the header cell hits the fold triangle; folding Ahmet
  // hides its 2 rows, 11 - 2 = 9.
  const QRect r = view->visualRect(model->index(0, tarih));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
  QCOMPARE(grid_->shownRowCount(), 9);

  grid_->setGroupColumn({});
  // Without a group column only the 5 table rows are shown.
  QCOMPARE(grid_->shownRowCount(), 5);
  // The local table goes out of scope before cleanup, so the grid lets go of it first.
  grid_->setTable(nullptr);
}

void GridTest::detachedGridIgnoresFillingAndAttachRedrawsOnce() {
  QSignalSpy resets(grid_->view()->model(), &QAbstractItemModel::modelReset);
  grid_->detachTable();
  QCOMPARE(grid_->shownRowCount(), 0);
  // Any reset caused by the detach itself is left out of the count.
  resets.clear();

  // While detached, clearing, a thousand appends and a value change reach the model not at all: no
  // reset and no rows.
  table_.clearRows();
  for (int i = 0; i < 1000; ++i)
    table_.appendRow({std::int64_t(1), "K" + std::to_string(i), std::string("x"), std::int64_t(1), 1.0, std::int64_t(0)});
  table_.setValue(3, "MIKTAR", std::int64_t(9));
  QCOMPARE(resets.count(), 0);
  QCOMPARE(grid_->shownRowCount(), 0);

  // Attaching again rebuilds the rows in a single reset.
  grid_->attachTable();
  QCOMPARE(resets.count(), 1);
  QCOMPARE(grid_->shownRowCount(), 1000);

  // beginUpdate/endUpdate: many changes, one reset at the end.
  resets.clear();
  // Updates nest: the inner endUpdate gives no reset, only the outer one does, and it gives
  // exactly one.
  grid_->beginUpdate();
  grid_->beginUpdate();
  table_.clearRows();
  table_.appendRow({std::int64_t(1), std::string("K"), std::string("x"), std::int64_t(1), 1.0, std::int64_t(0)});
  // The filter keeps the one row whose MIKTAR is 1.
  table_.setFilter("MIKTAR=1");
  grid_->endUpdate();
  QCOMPARE(resets.count(), 0);
  grid_->endUpdate();
  QCOMPARE(resets.count(), 1);
  QCOMPARE(grid_->shownRowCount(), 1);
}

void GridTest::checkCellGivesToggleSignalOnly() {
  QSignalSpy toggled(grid_, &Grid::checkToggled);
  QSignalSpy doubled(grid_, &Grid::rowDoubleClicked);
  QTableView* view = grid_->view();
  auto* model = view->model();
  const int sec = grid_->columnIndex("SEC");
  const int kod = grid_->columnIndex("KOD");

  // A double-click on row 1's check cell gives one checkToggled carrying row 1 and "SEC", no
  // rowDoubleClicked, and leaves the table value at 0; the check cell also becomes current.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(1, sec)).center());
  QCOMPARE(toggled.count(), 1);
  QCOMPARE(toggled.at(0).at(0).toInt(), 1);
  QCOMPARE(toggled.at(0).at(1).toString(), QString("SEC"));
  QCOMPARE(doubled.count(), 0);
  QCOMPARE(toInt(table_.value(1, "SEC")), 0);  // the grid never writes it
  QCOMPARE(grid_->currentField(), QString("SEC"));

  // A double-click on an ordinary cell gives rowDoubleClicked with row 2 and no toggle.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(2, kod)).center());
  QCOMPARE(doubled.count(), 1);
  QCOMPARE(doubled.at(0).at(0).toInt(), 2);
  QCOMPARE(toggled.count(), 1);

  // Space on a focused check cell toggles as well.
  view->setFocus();
  view->setCurrentIndex(model->index(4, sec));
  // Space on row 4's check cell gives a second toggle, for row 4.
  QTest::keyClick(view, Qt::Key_Space);
  QCOMPARE(toggled.count(), 2);
  QCOMPARE(toggled.at(1).at(0).toInt(), 4);

  // Double-clicking below the last row gives nothing.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(50, view->viewport()->height() - 3));
  QCOMPARE(doubled.count(), 1);
  // The check state shown follows the table: row 0 holds 1 and shows checked, row 1 holds 0 and
  // still shows unchecked after its toggle signal.
  QCOMPARE(model->index(0, sec).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(model->index(1, sec).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

void GridTest::checkCellTogglesOncePerClick_data() {
  QTest::addColumn<bool>("twice");
  QTest::newRow("one click") << false;
  QTest::newRow("double-click") << true;
}

void GridTest::checkCellTogglesOncePerClick() {
  QFETCH(bool, twice);
  QSignalSpy toggled(grid_, &Grid::checkToggled);
  QSignalSpy doubled(grid_, &Grid::rowDoubleClicked);
  QTableView* view = grid_->view();
  const QPoint sec = view->visualRect(view->model()->index(3, grid_->columnIndex("SEC"))).center();
  // The static time moves on 10 seconds per data row, so the second row's presses never pair with
  // the first row's.
  static quint64 time = 5'000'000;
  time += 10'000;
  // One click and a full double-click must both give exactly one toggle: the double-click's second
  // press does not toggle again.
  click(view->viewport(), sec, time, twice);
  QCOMPARE(toggled.count(), 1);
  QCOMPARE(toggled.at(0).at(0).toInt(), 3);
  QCOMPARE(toggled.at(0).at(1).toString(), QString("SEC"));
  QCOMPARE(doubled.count(), 0);
  QCOMPARE(toInt(table_.value(3, "SEC")), 0);  // the grid never writes it
  // A press on one cell released on another is no click.
  const QPoint other = view->visualRect(view->model()->index(4, grid_->columnIndex("SEC"))).center();
  // Pressing row 3's check cell and releasing on row 4's, 2000 ms after the first click, gives no
  // toggle.
  mouse(view->viewport(), QEvent::MouseButtonPress, sec, time + 2000);
  mouse(view->viewport(), QEvent::MouseButtonRelease, other, time + 2050);
  QCOMPARE(toggled.count(), 1);
  // A click on another cell of the row toggles nothing.
  click(view->viewport(), view->visualRect(view->model()->index(3, grid_->columnIndex("KOD"))).center(), time + 4000,
        false);
  QCOMPARE(toggled.count(), 1);
}

void GridTest::doubleClickBegunOnAClosingDialogIsIgnored() {
  QSignalSpy doubled(grid_, &Grid::rowDoubleClicked);
  QSignalSpy toggled(grid_, &Grid::checkToggled);
  QTableView* view = grid_->view();
  // The dialog's button is pressed at t and released at t+60; the grid then gets a double-click at
  // t+140 with no press of its own before it.
  const quint64 t = 9'000'000;
  // Once for an ordinary cell (the double-click signal) and once for a check cell (the toggle
  // signal).
  for (const char* field : {"KOD", "SEC"}) {
    const QPoint cell = view->visualRect(view->model()->index(1, grid_->columnIndex(field))).center();
    // The message dialog over the grid: its first click closes it, the second
    // press arrives at the grid as a double-click.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The timer keeps polling until the dialog is the visible active modal widget.
      if (!d || !d->isVisible()) return;
      // Stopping first means the button is pressed only once.
      poll.stop();
      QPushButton* ok = d->findChild<QPushButton*>();
      mouse(ok, QEvent::MouseButtonPress, ok->rect().center(), t);
      mouse(ok, QEvent::MouseButtonRelease, ok->rect().center(), t + 60);
    });
    poll.start(5);
    // The button click closes the dialog and the call returns mrOk.
    QCOMPARE(MesajGoster(QStringLiteral("Satır silindi !"), mtBilgi, {mbOK}, mbOK), int(mrOk));
    // This double-click began with a press on the dialog, so the grid must ignore it: no
    // double-click signal and no toggle.
    mouse(view->viewport(), QEvent::MouseButtonDblClick, cell, t + 140);
    mouse(view->viewport(), QEvent::MouseButtonRelease, cell, t + 200);
    QCOMPARE(doubled.count(), 0);
    QCOMPARE(toggled.count(), 0);
  }
  // A double-click begun in the grid itself acts once.
  click(view->viewport(), view->visualRect(view->model()->index(1, grid_->columnIndex("KOD"))).center(), t + 5000, true);
  QCOMPARE(doubled.count(), 1);
  QCOMPARE(doubled.at(0).at(0).toInt(), 1);
}

void GridTest::enterActsAsDoubleClickWhenAsked() {
  QSignalSpy doubled(grid_, &Grid::rowDoubleClicked);
  QSignalSpy toggled(grid_, &Grid::checkToggled);
  QTableView* view = grid_->view();
  view->setFocus();
  view->setCurrentIndex(view->model()->index(2, grid_->columnIndex("ADI")));
  // Enter starts switched off, so Return alone gives no signal.
  QVERIFY(!grid_->enterActivates());
  QTest::keyClick(view, Qt::Key_Return);
  QCOMPARE(doubled.count(), 0);
  grid_->setEnterActivates(true);
  // With it on, both Return and the keypad Enter count, two signals for row 2.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(view, key);
  QCOMPARE(doubled.count(), 2);
  QCOMPARE(doubled.at(0).at(0).toInt(), 2);
  view->setCurrentIndex(view->model()->index(4, grid_->columnIndex("SEC")));
  // On a check cell Return toggles instead of giving a double-click.
  QTest::keyClick(view, Qt::Key_Return);
  QCOMPARE(toggled.count(), 1);
  QCOMPARE(doubled.count(), 2);
}

void GridTest::codeColumnsKeptWholeByTheWeightLayout() {
  std::vector<GridColumn> cols = standardColumns();
  // Index 2 is KOD in standardColumns.
  cols[2].whole = true;  // KOD
  grid_->setColumns(cols);
  table_.setValue(0, "KOD", std::string("KRV-AMR-0986-452-041-XL"));
  // At 600 px a weight unit is (600 - 30) div 9 = 63, so KOD's weight share would be 126 and ADI's
  // 189.
  grid_->resize(600, 300);
  grid_->applyWeights();
  const QHeaderView* header = grid_->view()->horizontalHeader();
  // Each whole or number column is at least as wide as its natural width, its header hint and row
  // 0's text.
  for (const char* field : {"KOD", "MIKTAR", "TUTAR"}) {
    const int c = grid_->columnIndex(field);
    QVERIFY2(grid_->columnWidth(field) >= grid_->naturalWidth(field), field);
    QVERIFY2(grid_->columnWidth(field) >= header->sectionSizeHint(c), field);
    QVERIFY2(grid_->columnWidth(field) >= grid_->view()->fontMetrics().horizontalAdvance(grid_->cellText(0, c)), field);
  }
  // The long code takes KOD past its 126 px share.
  QVERIFY(grid_->columnWidth("KOD") > 2 * ((600 - 30) / 9));
  // The plain text column gives way; the widths still fill the grid.
  QVERIFY(grid_->columnWidth("ADI") < 3 * ((600 - 30) / 9));
  int total = 0;
  for (int c : grid_->shownColumns()) total += header->sectionSize(c);
  // The shown sections add up to no more than 600 - 30.
  QVERIFY(total <= 600 - 30);
}

// A sum grows wider than any of its rows: best fit keeps it readable.
void GridTest::bestFitShowsTheFooterWhole() {
  // Every TUTAR is 99999.99, so the sum is 499999.95, wider than any one row's text.
  for (int r = 0; r < table_.rowCount(); ++r) table_.setValue(r, "TUTAR", 99999.99);
  grid_->setFooter({{"TUTAR", Summary::Sum, {}}});
  grid_->setFooterVisible(true);
  grid_->bestFit();
  const QString sum = grid_->footerText("TUTAR");
  QVERIFY(!sum.isEmpty());
  // The column must be more than 8 px wider than the sum's text.
  QVERIFY(grid_->columnWidth("TUTAR") > grid_->fontMetrics().horizontalAdvance(sum) + 8);
  // The natural width already covers the footer, so best fit never goes past it.
  QVERIFY(grid_->naturalWidth("TUTAR") >= grid_->columnWidth("TUTAR"));
}

void GridTest::fitToWidthKeepsProportionsOrScrolls() {
  // The best-fit widths are recorded before fitting to width.
  grid_->bestFit();
  std::map<QString, int> fit;
  for (const char* f : {"KOD", "ADI", "MIKTAR"}) fit[f] = grid_->columnWidth(f);
  grid_->setFitToWidth(true);
  int total = 0;
  const QHeaderView* header = grid_->view()->horizontalHeader();
  for (int c : grid_->shownColumns()) total += header->sectionSize(c);
  // Fitting fills the viewport exactly and no column drops below its best fit.
  QCOMPARE(total, grid_->view()->viewport()->width());
  for (const auto& [f, w] : fit) QVERIFY2(grid_->columnWidth(f) >= w, qPrintable(f));
  // Too narrow: the best-fit widths stay and the grid scrolls.
  grid_->resize(150, 300);
  for (const auto& [f, w] : fit) QCOMPARE(grid_->columnWidth(f), w);
  QVERIFY(grid_->view()->horizontalScrollBar()->maximum() > 0);
}

// Best-fit widths too wide for the grid while the captions fit: the text
// columns give way (never below their caption), the amounts stay whole, and
// the columns fit without sideways scrolling.
void GridTest::fitToWidthCutsTextBeforeScrolling() {
  table_.setValue(0, "ADI", std::string("Fren balatası ön takım seramik uzun ömürlü, sessiz, tozsuz"));
  grid_->bestFit();
  std::map<QString, int> fit;
  // Best-fit widths keyed by field name.
  for (int c : grid_->shownColumns()) fit[grid_->columns()[c].field] = grid_->columnWidth(grid_->columns()[c].field);
  const QHeaderView* header = grid_->view()->horizontalHeader();
  int captions = 0;
  for (int c : grid_->shownColumns()) {
    const QString f = grid_->columns()[c].field;
    // The captions total counts KOD and ADI at their header hint and every other column at its
    // best fit.
    captions += f == "KOD" || f == "ADI" ? header->sectionSizeHint(c) : fit[f];
  }
  // With captions total C and ADI's best fit A, the width is (C + A) div 2 + 30.
  const int width = (captions + fit["ADI"]) / 2 + 30;  // between the captions and the best fits
  grid_->resize(width, 300);
  grid_->setFitToWidth(true);
  // Pending layout events run before the sections are measured.
  QApplication::processEvents();
  int total = 0;
  for (int c : grid_->shownColumns()) total += header->sectionSize(c);
  // The sections must fit the room columnRoom gives; on failure the message shows the total and
  // the room.
  QVERIFY2(total <= korvena::columnRoom(*grid_), qPrintable(QStringLiteral("%1 > %2").arg(total).arg(korvena::columnRoom(*grid_))));
  QCOMPARE(grid_->view()->horizontalScrollBar()->maximum(), 0);
  // Columns other than the text ones keep their best fit, ADI gives way, and no section goes below
  // its header hint.
  for (const char* f : {"SEC", "DURUM", "MIKTAR", "TUTAR"}) QCOMPARE(grid_->columnWidth(f), fit[f]);
  QVERIFY(grid_->columnWidth("ADI") < fit["ADI"]);
  for (int c : grid_->shownColumns()) QVERIFY(header->sectionSize(c) >= header->sectionSizeHint(c));
}

void GridTest::spareRoomGoesToCutColumns_data() {
  QTest::addColumn<QString>("drawn");  // a column drawn by its view, with the width it asks for
  QTest::addColumn<int>("drawnWidth");
  // No drawn column: an empty map goes to widenCutColumns.
  QTest::newRow("a long description") << QString() << 0;
  QTest::newRow("a drawn cell first") << QStringLiteral("KOD") << 300;
}

// After the weight layout, a description cut by its share: the room the other
// columns do not need goes to it (after a drawn cell's own width), no caption
// is cut and the columns fit the viewport.
void GridTest::spareRoomGoesToCutColumns() {
  QFETCH(QString, drawn);
  QFETCH(int, drawnWidth);
  const std::string uzun = "Fren balatası ön takım seramik, uzun ömürlü ve sessiz";
  table_.setValue(0, "ADI", uzun);
  // At 900 px the weight share leaves the long ADI text cut.
  grid_->resize(900, 300);
  grid_->applyWeights();
  const int share = grid_->columnWidth("ADI");
  // Without a drawn column ADI must start narrower than its natural width, or there is nothing to
  // widen.
  QVERIFY(share < grid_->naturalWidth("ADI") || !drawn.isEmpty());
  std::map<QString, int> drawnCells;
  if (!drawn.isEmpty()) drawnCells[drawn] = drawnWidth;
  // Widens cut columns with the room the others do not use; the map gives fields whose cells are
  // drawn by a view and the width each needs.
  korvena::widenCutColumns(*grid_, drawnCells);
  const QHeaderView* header = grid_->view()->horizontalHeader();
  int total = 0;
  for (int c : grid_->shownColumns()) {
    total += header->sectionSize(c);
    QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(grid_->columns()[c].field));
  }
  QVERIFY(total <= korvena::columnRoom(*grid_));
  for (const char* f : {"MIKTAR", "TUTAR"}) QVERIFY(grid_->columnWidth(f) >= grid_->naturalWidth(f));
  if (drawn.isEmpty()) {
    // Without a drawn cell the spare room is enough for ADI's full natural width; with KOD drawn,
    // KOD gets exactly 300 px and ADI still keeps some width.
    QCOMPARE(grid_->columnWidth("ADI"), grid_->naturalWidth("ADI"));
  } else {
    QCOMPARE(grid_->columnWidth(drawn), drawnWidth);
    QVERIFY(grid_->columnWidth("ADI") > 0);
  }
}

void GridTest::statusNewAndCampaignIconsDiffer() {
  // All four are 20 px: a status icon, yes with the New mark, yes with the Campaign mark and a
  // plain yes.
  const QImage icons[] = {durumIcon(1, 20).toImage(), yesNoIcon(true, 20, YesMark::New).toImage(),
                          yesNoIcon(true, 20, YesMark::Campaign).toImage(), yesNoIcon(true, 20).toImage()};
  for (const QImage& i : icons) QVERIFY(!i.isNull());
  QVERIFY(icons[0] != icons[1]);
  QVERIFY(icons[0] != icons[2]);
  QVERIFY(icons[1] != icons[2]);
  // A plain yes differs from both marked ones.
  QVERIFY(icons[3] != icons[1] && icons[3] != icons[2]);
  // "No" is one icon whatever the mark.
  QCOMPARE(yesNoIcon(false, 20, YesMark::New).toImage(), yesNoIcon(false, 20, YesMark::Campaign).toImage());
}

void GridTest::numberCellsUseTheLocaleSeparators_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("money");
  QTest::addColumn<QString>("small");
  QTest::addColumn<QString>("plainDouble");
  // The money column rounds 1234567.891 to two decimals with grouping; ORAN has no format and
  // shows 2.5 as is, only with the locale's decimal sign.
  QTest::newRow("Turkish") << QLocale(QLocale::Turkish, QLocale::Turkey) << "1.234.567,89"
                           << "0,50" << "2,5";
  QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,234,567.89"
                           << "0.50" << "2.5";
}

void GridTest::numberCellsUseTheLocaleSeparators() {
  QFETCH(QLocale, locale);
  QFETCH(QString, money);
  QFETCH(QString, small);
  QFETCH(QString, plainDouble);
  Table t;
  t.addColumn("FIYAT", FieldType::Double);
  t.addColumn("ORAN", FieldType::Double);
  t.addColumn("ADET", FieldType::Integer);
  t.setDisplayFormat(0, "#,###,##0.00");
  t.open();
  t.appendRow({1234567.891, 2.5, std::int64_t(1234567)});
  t.appendRow({0.5, Value{}, Value{}});
  // Only FIYAT is a Number kind; ORAN and ADET are plain.
  grid_->setColumns({{.field = "FIYAT", .kind = CellKind::Number}, {.field = "ORAN"}, {.field = "ADET"}});
  grid_->setTable(&t);
  // The locale changes after the table is set, and the text must follow it.
  grid_->setLocale(locale);
  auto* model = grid_->view()->model();
  QCOMPARE(model->index(0, 0).data().toString(), money);
  QCOMPARE(model->index(1, 0).data().toString(), small);
  QCOMPARE(model->index(0, 1).data().toString(), plainDouble);
  // The integer column shows no group separators in either locale.
  QCOMPARE(model->index(0, 2).data().toString(), QString("1234567"));
  // Row 1's null ORAN shows nothing.
  QCOMPARE(model->index(1, 1).data().toString(), QString());  // null shows nothing
  // A double is right-aligned without being a Number kind.
  QVERIFY(model->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
  grid_->setTable(nullptr);
}

void GridTest::currentRowFollowsTheTableCursorBothWays() {
  QSignalSpy current(grid_, &Grid::currentRowChanged);
  // Moving the table cursor to C-300 (row 3) moves the grid and emits currentRowChanged with 3.
  QVERIFY(table_.locate("KOD", std::string("C-300")));
  QCOMPARE(grid_->currentTableRow(), 3);
  QVERIFY(!current.isEmpty());
  QCOMPARE(current.last().at(0).toInt(), 3);

  QTableView* view = grid_->view();
  // Going the other way, making shown row 1 current moves the table's recNo to 1.
  view->setCurrentIndex(view->model()->index(1, 2));
  QCOMPARE(table_.recNo(), 1);
  QCOMPARE(current.last().at(0).toInt(), 1);

  // With a sort the mapping still holds.
  grid_->sortBy("MIKTAR", Qt::DescendingOrder);
  QCOMPARE(grid_->tableRowAt(0), 3);
  QVERIFY(table_.locate("KOD", std::string("A-101")));
  QCOMPARE(grid_->currentTableRow(), 2);
  QCOMPARE(view->currentIndex().row(), 4);
}

void GridTest::sortingAndStatusTexts() {
  auto* header = grid_->view()->horizontalHeader();
  const int tutar = grid_->columnIndex("TUTAR");
  // A click on a header sorts ascending, the next one descending.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(tutar) + 5, header->height() / 2));
  QCOMPARE(grid_->tableRowAt(0), 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(tutar) + 5, header->height() / 2));
  QCOMPARE(grid_->tableRowAt(0), 4);
  // An empty sort field brings back table order.
  grid_->sortBy({});
  QCOMPARE(grid_->tableRowAt(0), 0);

  const int durum = grid_->columnIndex("DURUM");
  // The texts for rows 0 to 4, whose DURUM codes are 1, 0, 3, 5, 2.
  const QStringList expected{"Var", "Yok", "Yolda", "Tedarik Sürecinde", "Telefon Açınız"};
  for (int r = 0; r < 5; ++r) QCOMPARE(grid_->cellText(r, durum), expected[r]);
  // Icon cells carry no display text of their own.
  QVERIFY(grid_->view()->model()->index(0, durum).data().toString().isEmpty());
}

void GridTest::namesSortInTurkishOrder_data() {
  QTest::addColumn<QStringList>("ordered");
  QTest::addColumn<QString>("locale");
  // The names are listed in the expected ascending order; the same list runs under three locales.
  const QStringList names{"Akın", "Bora", "Cem", "çağla", "Çınar", "Deniz", "Gül", "Ğ", "ılgaz", "Irmak", "İpek",
                          "izmir", "Oya", "Ömer", "Selin", "Şule", "Tuna", "Umut", "Ülkü", "Zeynep"};
  // Whatever the user's locale, the order is the Turkish one.
  QTest::newRow("c locale") << names << QStringLiteral("C");
  QTest::newRow("english") << names << QStringLiteral("en_US");
  QTest::newRow("turkish") << names << QStringLiteral("tr_TR");
  QTest::newRow("capitals") << QStringList{"CAN OTO", "ÇAKIR OTO", "ÇELİK", "IŞIK", "İNCE", "OTOKAR",
                                           "ÖZ OTO", "SARI", "ŞAHİN", "UZUN", "ÜNAL"}
                            << QStringLiteral("C");
  QTest::newRow("dotted and dotless") << QStringList{"HALE", "ıspanak", "IŞIK", "İNCE", "ipek", "JANT"}
                                      << QStringLiteral("en_US");
}

void GridTest::namesSortInTurkishOrder() {
  QFETCH(QStringList, ordered);
  QFETCH(QString, locale);
  // Only the grid's locale changes; the expected order stays the same.
  grid_->setLocale(QLocale(locale));
  Table t;
  t.addColumn("ADI", FieldType::Text);
  t.open();
  // Rows in a scrambled order: every third name, then the rest.
  for (int start : {2, 0, 1})
    for (int i = start; i < ordered.size(); i += 3) t.appendRow({ordered[i].toStdString()});
  grid_->setColumns({{.field = "ADI", .caption = "Adı", .weight = 1}});
  grid_->setTable(&t);
  for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    grid_->sortBy("ADI", order);
    QStringList shown;
    // Values are read through tableRowAt in shown order.
    for (int r = 0; r < t.rowCount(); ++r)
      shown << QString::fromStdString(toText(t.value(grid_->tableRowAt(r), "ADI")));
    QStringList expected = ordered;
    // Descending is the exact reverse, since no two names compare equal.
    if (order == Qt::DescendingOrder) std::reverse(expected.begin(), expected.end());
    QCOMPARE(shown, expected);
  }
  // Standard columns and the fixture table come back so the local table is not left attached.
  grid_->setColumns(standardColumns());
  grid_->setTable(&table_);
}

void GridTest::everyCellKindPaints() {
  // A solid red 40 by 30 image is encoded as PNG into the blob column.
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  red.save(&buf, "PNG");

  Table t;
  t.addColumn("DURUM", FieldType::Integer);
  t.addColumn("Y", FieldType::Integer);
  t.addColumn("RESIM", FieldType::Integer);
  t.addColumn("SEC", FieldType::Integer);
  t.addColumn("PIC", FieldType::Blob);
  t.addColumn("ILERI", FieldType::Integer);
  t.addColumn("FIYAT", FieldType::Double);
  t.open();
  // Row 0 fills every kind with a shown value; row 1 has status 9, zeros, an empty blob, progress
  // 100 and price 0.
  t.appendRow({std::int64_t(1), std::int64_t(1), std::int64_t(1), std::int64_t(1),
               Bytes(png.begin(), png.end()), std::int64_t(50), 12.5});
  t.appendRow({std::int64_t(9), std::int64_t(0), std::int64_t(0), std::int64_t(0), Bytes{}, std::int64_t(100), 0.0});

  // Collects every row the custom painter is called for.
  std::vector<int> paintedRows;
  grid_->setColumns({
      {.field = "DURUM", .kind = CellKind::Status, .width = 50},
      {.field = "Y", .kind = CellKind::YesNo, .width = 50},
      {.field = "RESIM", .kind = CellKind::Picture, .width = 50},
      {.field = "SEC", .kind = CellKind::Check, .width = 50},
      {.field = "PIC", .kind = CellKind::Image, .width = 60},
      {.field = "ILERI", .kind = CellKind::Progress, .width = 120},
      {.field = "", .caption = "İndir", .kind = CellKind::Button, .width = 80},
      {.caption = "Fiyat Bilgisi",
       .kind = CellKind::Custom,
       .width = 150,
       .paint =
           [&](QPainter& p, const QRect& r, const QStyleOptionViewItem&, const Table& table, int row) {
             // Fills the cell less a 10 px margin with blue, so the cell's centre is blue if the
             // painter ran.
             paintedRows.push_back(row);
             p.fillRect(r.adjusted(10, 10, -10, -10), QColor(0, 0, 200));
             Q_UNUSED(table);
           },
       .text = [](const Table& table, int row) {
         // QString::arg(double) formats without the locale, so 12.5 shows as "12.5" even under
         // Turkish.
         return QString("Fiyat: %1").arg(toDouble(table.value(row, "FIYAT")));
       }},
  });
  grid_->setTable(&t);
  // Rows are made taller before rendering.
  grid_->setRowHeight(58);

  QImage img(grid_->size(), QImage::Format_ARGB32_Premultiplied);
  {
    // The painter's scope ends before any pixel is read, so painting is finished.
    QPainter p(&img);
    grid_->render(&p);
  }
  QTableView* view = grid_->view();
  auto* model = view->model();
  // visualRect is in viewport coordinates while the image covers the whole grid, so every point is
  // shifted by the viewport's offset.
  const QPoint origin = view->viewport()->mapTo(grid_, QPoint(0, 0));
  auto pixelAt = [&](int row, int col) {
    return img.pixelColor(view->visualRect(model->index(row, col)).center() + origin);
  };
  // The PNG cell's centre is red, so the bytes were decoded and drawn.
  QCOMPARE(pixelAt(0, 4), QColor(255, 0, 0));  // the decoded picture
  QCOMPARE(pixelAt(0, 7), QColor(0, 0, 200));  // drawn by the column's painter
  // The custom painter also ran for row 1.
  QVERIFY(std::find(paintedRows.begin(), paintedRows.end(), 1) != paintedRows.end());
  // The status icon of code 1 is green; code 9 has none (the row background shows).
  int green = 0;
  const QRect statusCell = view->visualRect(model->index(0, 0)).translated(origin);
  for (int y = statusCell.top(); y <= statusCell.bottom(); ++y)
    for (int x = statusCell.left(); x <= statusCell.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Counts greenish pixels in row 0's status cell; more than 100 must be found.
      if (c.green() > 120 && c.red() < 100 && c.blue() < 140) ++green;
    }
  QVERIFY(green > 100);
  // Row 1's status cell centre matches the centre of its RESIM cell holding 0, which the test
  // takes as background.
  QCOMPARE(pixelAt(1, 0), pixelAt(1, 2));
  // cellText for the custom column comes from its text callback.
  QCOMPARE(grid_->cellText(0, 7), QString("Fiyat: 12.5"));

  QSignalSpy buttons(grid_, &Grid::buttonClicked);
  // A click on row 1's button cell gives buttonClicked with row 1.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(1, 6)).center());
  QCOMPARE(buttons.count(), 1);
  QCOMPARE(buttons.at(0).at(0).toInt(), 1);
  // The local table is let go before it is destroyed.
  grid_->setTable(nullptr);
}

// QTEST_MAIN creates the application object and runs every slot; the moc include is needed because
// GridTest's Q_OBJECT is in this file.
QTEST_MAIN(GridTest)
#include "test_grid.moc"
