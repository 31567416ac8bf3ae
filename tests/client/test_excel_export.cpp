// Grid export to an Excel 97–2003 file, read back by an independent reader
// (xlrd under the system Python).
#include <functional>

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "protocol/table.h"

using namespace korvena;

namespace {

// Prints every sheet as JSON: name, size, and for the first `limit` rows and
// the last row each cell as [type, value]; dates as [3, [y, m, d, h, mi, s]].
const char* kReader = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
limit = int(sys.argv[2])
out = []
for sh in book.sheets():
    def cell(r, c):
        x = sh.cell(r, c)
        if x.ctype == xlrd.XL_CELL_DATE:
            return [3, list(xlrd.xldate_as_tuple(x.value, book.datemode))]
        return [x.ctype, x.value]
    rows = [[cell(r, c) for c in range(sh.ncols)] for r in range(min(sh.nrows, limit))]
    last = [cell(sh.nrows - 1, c) for c in range(sh.ncols)] if sh.nrows else []
    out.append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols, "rows": rows, "last": last})
print(json.dumps({"biff": book.biff_version, "codepage": book.codepage, "sheets": out}))
)PY";

// Runs kReader under the system python3 with the path and row limit as arguments and parses the
// single JSON object it prints. On a timeout (120 s), a failed start or a nonzero exit it logs the
// reader's stderr and returns an empty object, so a caller's later lookups yield zeros and empty
// arrays and its comparisons fail. The default limit of 100 covers every row of the small fixture
// sheets.
QJsonObject readBack(const QString& path, int limit = 100) {
  QProcess p;
  p.start("/usr/bin/python3", {"-c", kReader, path, QString::number(limit)});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    qWarning() << p.readAllStandardError();
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Prints each sheet's column widths (in 1/256 of a digit's width), whether its
// panes are frozen and the rows above the split.
const char* kLayoutReader = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for sh in book.sheets():
    widths = [sh.colinfo_map[c].width if c in sh.colinfo_map else 0 for c in range(sh.ncols)]
    out.append({"widths": widths, "frozen": bool(sh.panes_are_frozen), "split": sh.horz_split_pos,
                "top": sh.horz_split_first_visible})
print(json.dumps(out))
)PY";

// Same pattern as readBack, but the reader prints a JSON array with one layout object per sheet,
// in sheet order.
QJsonArray readLayout(const QString& path) {
  QProcess p;
  p.start("/usr/bin/python3", {"-c", kLayoutReader, path});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    qWarning() << p.readAllStandardError();
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// These are xlrd's cell type codes as the reader emits them. The reader rewrites dates as [3,
// tuple], so kDate matches both forms.
constexpr int kEmpty = 0, kText = 1, kNumber = 2, kDate = 3, kBool = 4;

}  // namespace

// Each test gets a fresh fixture from init: an eight-field table shown by a grid with seven
// visible columns. cleanup deletes the grid. Tests that build their own local Table point the grid
// at it and then set the table back to nullptr before returning.
class ExcelExportTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void workbookHoldsShownColumnsWithTypes();
  void chosenXlsxNameIsWrittenAsXls();
  void suggestedNameIsViewAndDate_data();
  void suggestedNameIsViewAndDate();
  void dialogSuggestsNameInDocumentsOrHome_data();
  void dialogSuggestsNameInDocumentsOrHome();
  void extensionIsReplaced_data();
  void extensionIsReplaced();
  void longAndManyStringsSurviveContinuation();
  void rowsBeyondOneSheetContinueOnTheNext();
  void groupedGridExportsEveryRowUnderItsGroup();
  void unwritablePathFailsWithoutLeavingAFile();
  void columnsFitHeadingsAndShownValues();
  void headingRowIsFrozenOnEverySheet();

 private:
  // Once the export's modal file dialog is open: `act` on it, then accept it.
  void whenFileDialogOpens(QTimer& poll, std::function<void(QFileDialog*)> act) {
    // The export blocks inside the modal dialog's own event loop, so the dialog is found by
    // polling every 10 ms from a timer that fires inside that loop.
    poll.setInterval(10);
    // `poll` is captured by reference, so the caller must keep the timer alive until the export
    // call returns.
    connect(&poll, &QTimer::timeout, this, [&poll, act = std::move(act)] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Stopping first makes `act` run once, even if later ticks still see the dialog.
      poll.stop();
      act(dialog);
      // Accepting through a queued call lets the dialog handle the selection made by `act` before
      // it closes and the export proceeds.
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start();
  }
  // One temporary directory for the whole test object, so every test writes its files under the
  // same path.
  QTemporaryDir dir_;
  // Reset and refilled by each init; grid_ keeps a pointer to it through setTable.
  Table table_;
  // Owned by the fixture: created in init, deleted in cleanup.
  Grid* grid_ = nullptr;
};

void ExcelExportTest::init() {
  QVERIFY(dir_.isValid());
  table_ = Table();
  table_.addColumn("KOD", FieldType::Text);
  table_.addColumn("ADI", FieldType::Text);
  table_.addColumn("MIKTAR", FieldType::Integer);
  table_.addColumn("TUTAR", FieldType::Double);
  table_.addColumn("TARIH", FieldType::Date);
  table_.addColumn("DURUM", FieldType::Integer);
  table_.addColumn("SEC", FieldType::Integer);
  table_.addColumn("GIZLI", FieldType::Text);
  // Index 3 is TUTAR in the table's field order, not the grid's column order.
  table_.setDisplayFormat(3, "#,###,##0.00");
  table_.open();
  table_.appendRow({std::string("A-1"), std::string("ŞĞÜİÖÇ ışğüöç"), std::int64_t(3), 1234.5,
                    encodeDate(2026, 12, 12), std::int64_t(1), std::int64_t(1), std::string("x")});
  // Value{} leaves the date null, which the export must write as an empty cell.
  table_.appendRow({std::string("B-2"), std::string("Fren balatası"), std::int64_t(-2), 0.125, Value{},
                    std::int64_t(0), std::int64_t(0), std::string("y")});
  grid_ = new Grid;
  // The grid order differs from the table order and GIZLI is hidden. The exported columns follow
  // this order with GIZLI dropped: Seç, Kod, Stok Açıklama, Miktar, Net Tutar, Sipariş Tarihi,
  // Durum.
  grid_->setColumns({
      {.field = "SEC", .caption = "Seç", .kind = CellKind::Check},
      {.field = "KOD", .caption = "Kod"},
      {.field = "GIZLI", .caption = "Gizli", .visible = false},
      {.field = "ADI", .caption = "Stok Açıklama"},
      {.field = "MIKTAR", .caption = "Miktar", .kind = CellKind::Number},
      {.field = "TUTAR", .caption = "Net Tutar", .kind = CellKind::Number},
      {.field = "TARIH", .caption = "Sipariş Tarihi"},
      {.field = "DURUM", .caption = "Durum", .kind = CellKind::Status},
  });
  grid_->setTable(&table_);
  grid_->resize(800, 300);
}

void ExcelExportTest::cleanup() {
  delete grid_;
  grid_ = nullptr;
}

// Writes the fixture directly, without the dialog, and checks the file type, the headings and the
// type and value of each cell.
void ExcelExportTest::workbookHoldsShownColumnsWithTypes() {
  const QString path = dir_.filePath("sepet.xls");
  QVERIFY(writeXls(*grid_, path));
  const QJsonObject book = readBack(path);
  // The reader reports BIFF8 as 80 and UTF-16 strings as codepage 1200.
  QCOMPARE(book["biff"].toInt(), 80);
  QCOMPARE(book["codepage"].toInt(), 1200);
  const QJsonArray sheets = book["sheets"].toArray();
  QCOMPARE(sheets.size(), 1);
  const QJsonObject sheet = sheets[0].toObject();
  // One heading row plus the two table rows, and seven columns because GIZLI is hidden.
  QCOMPARE(sheet["nrows"].toInt(), 3);
  QCOMPARE(sheet["ncols"].toInt(), 7);
  const QJsonArray rows = sheet["rows"].toArray();

  const QStringList headings{"Seç", "Kod", "Stok Açıklama", "Miktar", "Net Tutar", "Sipariş Tarihi", "Durum"};
  const QJsonArray head = rows[0].toArray();
  for (int c = 0; c < headings.size(); ++c) {
    QCOMPARE(head[c].toArray()[0].toInt(), kText);
    QCOMPARE(head[c].toArray()[1].toString(), headings[c]);
  }

  const QJsonArray first = rows[1].toArray();
  QCOMPARE(first[0].toArray()[0].toInt(), kNumber);  // check box as its value
  QCOMPARE(first[0].toArray()[1].toDouble(), 1.0);
  QCOMPARE(first[1].toArray()[1].toString(), QString("A-1"));
  QCOMPARE(first[2].toArray()[0].toInt(), kText);
  QCOMPARE(first[2].toArray()[1].toString(), QString("ŞĞÜİÖÇ ışğüöç"));
  QCOMPARE(first[3].toArray()[0].toInt(), kNumber);
  QCOMPARE(first[3].toArray()[1].toDouble(), 3.0);
  QCOMPARE(first[4].toArray()[0].toInt(), kNumber);
  QCOMPARE(first[4].toArray()[1].toDouble(), 1234.5);
  QCOMPARE(first[5].toArray()[0].toInt(), kDate);
  QCOMPARE(first[5].toArray()[1].toArray(), (QJsonArray{2026, 12, 12, 0, 0, 0}));
  // The status column is written as its shown text: 1 becomes "Var", and 0 becomes "Yok" below.
  QCOMPARE(first[6].toArray()[1].toString(), QString("Var"));

  const QJsonArray second = rows[2].toArray();
  QCOMPARE(second[3].toArray()[1].toDouble(), -2.0);
  QCOMPARE(second[4].toArray()[1].toDouble(), 0.125);  // full precision, not the shown text
  QCOMPARE(second[5].toArray()[0].toInt(), kEmpty);   // a null date stays empty
  QCOMPARE(second[6].toArray()[1].toString(), QString("Yok"));
  // Keeps the otherwise unused kBool constant from raising a compiler warning.
  Q_UNUSED(kBool);
}

// The dialog is accepted with an .xlsx name. The export must write the same base name as .xls and
// create no .xlsx file.
void ExcelExportTest::chosenXlsxNameIsWrittenAsXls() {
  const QString chosen = dir_.filePath("sepet listesi.xlsx");
  bool dialogSeen = false;
  QString filter;
  QTimer poll;
  whenFileDialogOpens(poll, [&](QFileDialog* dialog) {
    dialogSeen = true;
    filter = dialog->nameFilters().join(";");
    dialog->selectFile(chosen);
  });
  QVERIFY(exportGridToExcel(*grid_, nullptr, "Sepet"));
  QVERIFY(dialogSeen);
  // Only requires that some name filter contains "*.xls*"; the exact filter text is not fixed.
  QVERIFY(filter.contains("*.xls*"));
  QVERIFY(!QFileInfo::exists(chosen));
  const QString written = dir_.filePath("sepet listesi.xls");
  QVERIFY(QFileInfo::exists(written));
  QCOMPARE(readBack(written)["sheets"].toArray()[0].toObject()["nrows"].toInt(), 3);
}

void ExcelExportTest::suggestedNameIsViewAndDate_data() {
  QTest::addColumn<QString>("view");
  QTest::addColumn<QDate>("date");
  QTest::addColumn<QString>("name");
  // Each case passes suggestedXlsName a view name and a date; the name is the view name, a space
  // and the date as yyyy-MM-dd, ending in ".xls".
  QTest::newRow("basket") << "Sepet" << QDate(2026, 12, 13) << "Sepet 2026-12-13.xls";
  QTest::newRow("turkish letters") << "Sipariş Ayrıntısı" << QDate(2027, 1, 5) << "Sipariş Ayrıntısı 2027-01-05.xls";
  QTest::newRow("forbidden characters") << " a/b\\c:d*e?\"<>| " << QDate(2026, 2, 3) << "a_b_c_d_e_____ 2026-02-03.xls";
  // With no view name, only the date and extension remain, with no leading space.
  QTest::newRow("no name") << "" << QDate(2026, 2, 3) << "2026-02-03.xls";
}

void ExcelExportTest::suggestedNameIsViewAndDate() {
  QFETCH(QString, view);
  QFETCH(QDate, date);
  QFETCH(QString, name);
  QCOMPARE(suggestedXlsName(view, date), name);
}

void ExcelExportTest::dialogSuggestsNameInDocumentsOrHome_data() {
  QTest::addColumn<bool>("documentsExist");
  QTest::newRow("documents folder") << true;
  QTest::newRow("no documents folder: home") << false;
}

// The real dialog: its folder and file name box, then the name it writes.
void ExcelExportTest::dialogSuggestsNameInDocumentsOrHome() {
  // Points HOME and XDG_CONFIG_HOME at a temporary directory so the documents location resolves to
  // home/Documents. The scope guard restores both variables even when a QVERIFY returns early.
  QFETCH(bool, documentsExist);
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));  // no user-dirs.dirs: ~/Documents
  const auto restore = qScopeGuard([&] {
    qputenv("HOME", oldHome);
    // isNull tells an unset variable from one set to empty, so an unset XDG_CONFIG_HOME is unset
    // again rather than left empty.
    if (oldConfig.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", oldConfig);
  });
  const QString documents = home.filePath("Documents");
  // In the second data row the Documents folder is never made, and the dialog is expected to open
  // in home itself.
  if (documentsExist) QVERIFY(QDir().mkpath(documents));
  const QString folder = documentsExist ? documents : home.path();

  QString shownFolder, shownName, selected;
  QTimer poll;
  whenFileDialogOpens(poll, [&](QFileDialog* dialog) {
    shownFolder = dialog->directory().absolutePath();
    // The name box is looked up by its object name; if it is not found, shownName stays empty and
    // the comparison below fails.
    if (auto* box = dialog->findChild<QLineEdit*>("fileNameEdit")) shownName = box->text();
    selected = dialog->selectedFiles().value(0);
  });
  // The date is read before and after the export, so a run that crosses midnight accepts the name
  // for either day.
  const QDate before = QDate::currentDate();
  QVERIFY(exportGridToExcel(*grid_, nullptr, "Sipariş Ayrıntısı"));
  const QDate after = QDate::currentDate();

  QCOMPARE(shownFolder, folder);
  QVERIFY2(shownName == suggestedXlsName("Sipariş Ayrıntısı", before) ||
               shownName == suggestedXlsName("Sipariş Ayrıntısı", after),
           qPrintable(shownName));
  // The dialog is accepted unchanged, so the file written is the suggested name in the suggested
  // folder.
  QCOMPARE(selected, folder + "/" + shownName);
  QCOMPARE(readBack(selected)["sheets"].toArray()[0].toObject()["nrows"].toInt(), 3);
}

void ExcelExportTest::extensionIsReplaced_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("written");
  // Only the last suffix of the file name is replaced; a name without one gets ".xls" appended.
  QTest::newRow("xlsx") << "/tmp/a/rapor.xlsx" << "/tmp/a/rapor.xls";
  QTest::newRow("none") << "/tmp/a/rapor" << "/tmp/a/rapor.xls";
  // Dots in the directory ("a.b") and earlier dots in the name ("rapor.2026") are left alone.
  QTest::newRow("two dots") << "/tmp/a.b/rapor.2026.csv" << "/tmp/a.b/rapor.2026.xls";
  QTest::newRow("already xls") << "/tmp/rapor.xls" << "/tmp/rapor.xls";
}

void ExcelExportTest::extensionIsReplaced() {
  QFETCH(QString, chosen);
  QFETCH(QString, written);
  QCOMPARE(xlsFileName(chosen), written);
}

void ExcelExportTest::longAndManyStringsSurviveContinuation() {
  // Enough distinct strings to need several CONTINUE records, and one string
  // longer than a whole record, so strings split across record boundaries.
  Table t;
  t.addColumn("ADI", FieldType::Text);
  t.open();
  QStringList expected;
  // Each string embeds its index and is repeated three times, so all 400 are distinct.
  for (int i = 0; i < 400; ++i) {
    const QString s = QStringLiteral("Ürün %1 çğışöü ").arg(i).repeated(3);
    expected << s;
    t.appendRow({s.toStdString()});
  }
  const QString longText = QStringLiteral("İĞÜŞ-").repeated(1900);  // 9500 characters
  expected << longText;
  t.appendRow({longText.toStdString()});
  grid_->setColumns({{.field = "ADI", .caption = "Açıklama"}});
  grid_->setTable(&t);
  const QString path = dir_.filePath("uzun.xls");
  QVERIFY(writeXls(*grid_, path));
  // A limit of 1000 makes the reader return all 402 rows, not just the first 100.
  const QJsonObject sheet = readBack(path, 1000)["sheets"].toArray()[0].toObject();
  const QJsonArray rows = sheet["rows"].toArray();
  // One heading row, 400 short strings and the long one.
  QCOMPARE(rows.size(), 402);
  for (int i = 0; i < expected.size(); ++i) QCOMPARE(rows[i + 1].toArray()[0].toArray()[1].toString(), expected[i]);
  // Detaches the local table before it is destroyed, since grid_ lives on until cleanup.
  grid_->setTable(nullptr);
}

// A BIFF8 sheet holds 65536 rows. The first sheet takes the heading plus values 1..65535; the
// second repeats the heading and continues from 65536.
void ExcelExportTest::rowsBeyondOneSheetContinueOnTheNext() {
  Table t;
  t.addColumn("NO", FieldType::Integer);
  t.open();
  const int n = 70000;
  t.reserveRows(n);
  for (int i = 1; i <= n; ++i) t.appendRow({std::int64_t(i)});
  grid_->setColumns({{.field = "NO", .caption = "No"}});
  grid_->setTable(&t);
  const QString path = dir_.filePath("buyuk.xls");
  QVERIFY(writeXls(*grid_, path));
  // A limit of 2 reads only the heading and the first data row per sheet; "last" still gives each
  // sheet's final row.
  const QJsonArray sheets = readBack(path, 2)["sheets"].toArray();
  QCOMPARE(sheets.size(), 2);
  const QJsonObject a = sheets[0].toObject();
  const QJsonObject b = sheets[1].toObject();
  QCOMPARE(a["nrows"].toInt(), 65536);
  QCOMPARE(a["last"].toArray()[0].toArray()[1].toDouble(), 65535.0);
  QCOMPARE(b["rows"].toArray()[0].toArray()[0].toArray()[1].toString(), QString("No"));
  QCOMPARE(b["rows"].toArray()[1].toArray()[0].toArray()[1].toDouble(), 65536.0);
  // 1 + 70000 − 65535 = 4466 rows: the heading plus values 65536 through 70000.
  QCOMPARE(b["nrows"].toInt(), 1 + n - 65535);
  QCOMPARE(b["last"].toArray()[0].toArray()[1].toDouble(), double(n));
  grid_->setTable(nullptr);
}

void ExcelExportTest::groupedGridExportsEveryRowUnderItsGroup() {
  // A third row with DURUM 1 gives the "Var" group two members and "Yok" one.
  table_.appendRow({std::string("C-3"), std::string("Üçüncü"), std::int64_t(1), 1.0, Value{}, std::int64_t(1),
                    std::int64_t(0), std::string("z")});
  grid_->setGroupColumn("DURUM");
  // collapseAll only changes the view; the export must still write every data row.
  grid_->collapseAll();  // collapsed on screen, expanded in the file
  const QString path = dir_.filePath("grup.xls");
  QVERIFY(writeXls(*grid_, path));
  const QJsonArray rows = readBack(path)["sheets"].toArray()[0].toObject()["rows"].toArray();
  // The heading, two group rows and three data rows. Group captions sit in column 0, and each data
  // row's KOD is in column 1.
  QCOMPARE(rows.size(), 1 + 2 + 3);
  // Groups ascending by the code: 0 ("Yok") before 1 ("Var").
  QCOMPARE(rows[1].toArray()[0].toArray()[1].toString(), QString("Durum: Yok (1)"));
  QCOMPARE(rows[2].toArray()[1].toArray()[1].toString(), QString("B-2"));
  QCOMPARE(rows[3].toArray()[0].toArray()[1].toString(), QString("Durum: Var (2)"));
  QCOMPARE(rows[4].toArray()[1].toArray()[1].toString(), QString("A-1"));
  QCOMPARE(rows[5].toArray()[1].toArray()[1].toString(), QString("C-3"));
}

void ExcelExportTest::unwritablePathFailsWithoutLeavingAFile() {
  // The parent folders do not exist, so the write must fail and create nothing.
  const QString path = dir_.filePath("yok/klasor/sepet.xls");
  QVERIFY(!writeXls(*grid_, path));
  QVERIFY(!QFileInfo::exists(path));
  // An existing file is replaced whole.
  const QString target = dir_.filePath("eski.xls");
  {
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("eski");
  }
  QVERIFY(writeXls(*grid_, target));
  // The file's old bytes "eski" are no workbook, so a readable three-row sheet shows the whole
  // file was replaced.
  QCOMPARE(readBack(target)["sheets"].toArray()[0].toObject()["nrows"].toInt(), 3);
  // After a successful write, no sibling ".part" file may remain.
  QVERIFY(!QFileInfo::exists(target + ".part"));
}

void ExcelExportTest::columnsFitHeadingsAndShownValues() {
  // Columns narrower on screen than their headings and values; every column
  // must hold each of them, counting every character as wide as a digit
  // (more than dots, colons and most lower-case letters need).
  Table t;
  t.addColumn("T", FieldType::Date);
  t.addColumn("TS", FieldType::DateTime);
  t.addColumn("TUTAR", FieldType::Double);
  t.addColumn("ADET", FieldType::Integer);
  t.addColumn("BUYUK", FieldType::Double);
  t.addColumn("ADI", FieldType::Text);
  t.setDisplayFormat(2, "#,###,##0.00");
  t.open();
  // The second row holds the longest amount (-98,765,432.10), the first holds the longest text,
  // and 1/3 must not widen BUYUK beyond the width its big value needs.
  t.appendRow({encodeDate(2026, 12, 28), encodeDateTime(2026, 12, 28, 23, 59, 58), 1234567.891, std::int64_t(7),
               123456789012.0, std::string("ŞĞÜİÖÇ WWMM balata")});
  t.appendRow({encodeDate(2026, 1, 2), encodeDateTime(2026, 1, 2, 3, 4, 5), -98765432.1, std::int64_t(12345678),
               1.0 / 3.0, std::string("x")});
  grid_->setColumns({
      {.field = "T", .caption = "Tarih", .width = 20},
      {.field = "TS", .caption = "Kayıt Zamanı", .width = 20},
      {.field = "TUTAR", .caption = "Tutar", .kind = CellKind::Number, .width = 20},
      {.field = "ADET", .caption = "Teslim Edilecek Miktar", .kind = CellKind::Number, .width = 20},
      {.field = "BUYUK", .caption = "B", .kind = CellKind::Number, .width = 20},
      {.field = "ADI", .caption = "Ad", .width = 20},
  });
  grid_->setTable(&t);
  // Sets every column to 20 pixels, narrower than its heading or values.
  for (const char* f : {"T", "TS", "TUTAR", "ADET", "BUYUK", "ADI"}) grid_->setColumnWidth(f, 20);
  const QString path = dir_.filePath("genislik.xls");
  QVERIFY(writeXls(*grid_, path));

  // The widest shown text per column, as a spreadsheet shows it.
  const QStringList widest{"28.12.2026", "28.12.2026 23:59:58", "-98,765,432.10", "Teslim Edilecek Miktar",
                           "1.23457E+11", "ŞĞÜİÖÇ WWMM balata"};
  const QJsonArray widths = readLayout(path)[0].toObject()["widths"].toArray();
  QCOMPARE(widths.size(), widest.size());
  // Each width must be at least 256 units per character; for example, "-98,765,432.10" has 14
  // characters, so it needs at least 3584.
  for (int c = 0; c < widest.size(); ++c)
    QVERIFY2(widths[c].toInt() >= 256 * widest[c].size(),
             qPrintable(QString("column %1: %2 < %3").arg(c).arg(widths[c].toInt()).arg(256 * widest[c].size())));

  // Values, types and formats as before: the date-time keeps its time.
  const QJsonArray row = readBack(path)["sheets"].toArray()[0].toObject()["rows"].toArray()[1].toArray();
  // Index 1 is the date-time column; the reader gives it as a date tuple that keeps the time.
  QCOMPARE(row[1].toArray()[1].toArray(), (QJsonArray{2026, 12, 28, 23, 59, 58}));
  // The amount is stored at full precision even though its display format shows two decimals.
  QCOMPARE(row[2].toArray()[1].toDouble(), 1234567.891);

  // A width asked on screen wider than the content stays.
  grid_->setColumnWidth("ADI", 700);
  QVERIFY(writeXls(*grid_, path));
  // 700 × 256 / 7 = 25600 units, counting the on-screen 700 pixels at 7 pixels per digit width.
  QVERIFY(readLayout(path)[0].toObject()["widths"].toArray()[5].toInt() >= 700 * 256 / 7);
  grid_->setTable(nullptr);
}

void ExcelExportTest::headingRowIsFrozenOnEverySheet() {
  Table t;
  t.addColumn("NO", FieldType::Integer);
  t.open();
  // 66000 rows make the export spill onto a second sheet.
  for (int i = 1; i <= 66000; ++i) t.appendRow({std::int64_t(i)});
  grid_->setColumns({{.field = "NO", .caption = "No"}});
  grid_->setTable(&t);
  const QString path = dir_.filePath("donuk.xls");
  QVERIFY(writeXls(*grid_, path));
  const QJsonArray sheets = readLayout(path);
  QCOMPARE(sheets.size(), 2);
  // Each sheet must freeze its panes below row 1 with row 1 the first visible, so the heading
  // stays in view on continued sheets too.
  for (const auto& s : sheets) {
    QVERIFY(s.toObject()["frozen"].toBool());
    QCOMPARE(s.toObject()["split"].toInt(), 1);
    QCOMPARE(s.toObject()["top"].toInt(), 1);
  }
  grid_->setTable(nullptr);
}

// QTEST_MAIN builds a QApplication, which the widgets and file dialogs in these tests need.
QTEST_MAIN(ExcelExportTest)
#include "test_excelexport.moc"
