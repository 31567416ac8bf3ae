// The quick order window "Hızlı Sipariş": pasted lists and their rules, .xls,
// .xlsx and .csv files, and the window against the real order server (found,
// several, not found, corrected, one add for all, a retried add, the limits).
#include <atomic>
#include <chrono>
#include <thread>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <zip.h>

#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/basket/quick_order_list.h"
#include "client/basket/hizlisiparisu.h"
#include "client/domain/basket_totals.h"
#include "client/basket/sepetu.h"
#include "client/basket/spreadsheet_file.h"
#include "client/ui/excel_export.h"
#include "client/controls/grid.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_server.h"

namespace kt = korvena::testing;
namespace ks = korvena::server;
using korvena::basket::THizliSiparis;

namespace {

// The add's answer lost once: the lines are added, the answer comes late.
std::atomic<bool> gEkleCevabiKaybolsun{false};
// Counts every call of the wrapped handler, repeats included, while ekleCagrisiSayisi counts the
// server's log lines.
std::atomic<int> gEkleCagrisi{0};

// Wraps the server's own HizliSiparisEkle handler; h.at throws if that handler is missing, and the
// original is captured by value before it is replaced.
void isleyicileriAyarla(ks::HandlerTable& h) {
  const ks::Handler ekle = h.at("HizliSiparisEkle").handler;
  h["HizliSiparisEkle"].handler = [ekle](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    ++gEkleCagrisi;
    // The original runs first, so the lines are already added when the delay starts.
    ks::CallResult r = ekle(ctx, in);
    // exchange(false) clears the flag, so only one call is delayed; the 2500 ms are far longer
    // than the 500 ms read timeout set in aLostAnswerAddsNothingTwice.
    if (gEkleCevabiKaybolsun.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    return r;
  };
}

// Opens its own database handle for each query; ?1 is bound only when `bind` is non-zero, and -1
// means the query returned no row.
int sayiSor(const std::string& path, const std::string& sql, int bind = 0) {
  ks::Database db(path);
  ks::Statement st = db.prepare(sql);
  if (bind) st.bind(1, bind);
  return st.step() ? static_cast<int>(st.getInt(0)) : -1;
}

QString hucre(const korvena::Table& t, int row, const char* field) {
  return QString::fromStdString(korvena::toText(t.value(row, field)));
}

// A package of the given parts, made with libzip.
bool zipYaz(const QString& yol, const std::vector<std::pair<const char*, QByteArray>>& parcalar) {
  int hata = 0;
  zip_t* z = zip_open(QFile::encodeName(yol).constData(), ZIP_CREATE | ZIP_TRUNCATE, &hata);
  if (!z) return false;
  for (const auto& [ad, veri] : parcalar) {
    zip_source_t* s = zip_source_buffer(z, veri.constData(), static_cast<zip_uint64_t>(veri.size()), 0);
    // When a part fails, the source is freed and zip_discard drops the whole archive without
    // writing it.
    if (!s || zip_file_add(z, ad, s, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(s);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

// (Plain literals: the meta-object compiler does not read raw strings.)
// A small .xlsx as spreadsheet programs write it: shared strings (one in rich
// text runs), an inline string, numbers, a gap in a row, the sheet found
// through the workbook's relationships under a name other than sheet1.
bool xlsxYaz(const QString& yol) {
  // The shared strings at index 0, 1, 2 and 3 give the header "Parça No", "Açıklama", "Adet". Row
  // 2 reads "0 986 452 041" (two runs), "Yağ filtresi", "4". There is no row 3. Row 4 has no B
  // cell, so it reads "ZQX-12/34", "", "2". Row 5 holds a 13-digit number and 1.5.
  const QByteArray tipler =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
  // The sheet is reached only through rId7, which points to worksheets/liste.xml; rId1 names a
  // styles part that the package does not contain.
  const QByteArray kitap =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"Liste\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>";
  const QByteArray iliskiler =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/liste.xml\"/></Relationships>";
  // Built as a QString and converted to UTF-8 because it holds non-ASCII letters; the other parts
  // are plain ASCII.
  const QByteArray dizgiler = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\" uniqueCount=\"4\"><si><t>Parça No</t></si><si><t>Açıklama</t></si><si><r><t>0 986 </t></r><r><rPr><b/></rPr><t>452 041</t></r></si><si><t>Adet</t></si></sst>")
                                  .toUtf8();
  const QByteArray sayfa =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>\n"
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>3</v></c></row>\n"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>Yağ filtresi</t></is></c><c r=\"C2\"><v>4</v></c></row>\n"
      "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>ZQX-12/34</t></is></c><c r=\"C4\"><v>2</v></c></row>\n"
      "<row r=\"5\"><c r=\"A5\"><v>8690000123457</v></c><c r=\"C5\" t=\"n\"><v>1.5</v></c></row>\n"
      "</sheetData></worksheet>";
  return zipYaz(yol, {{"[Content_Types].xml", tipler},
                      {"xl/workbook.xml", kitap},
                      {"xl/_rels/workbook.xml.rels", iliskiler},
                      {"xl/sharedStrings.xml", dizgiler},
                      {"xl/worksheets/liste.xml", sayfa}});
}

}  // namespace

class QuickOrderTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kt::TestServer> sunucu_;
  // Created anew in every init and destroyed in cleanup, together with its basket.
  std::unique_ptr<korvena::Program> p_;
  // Points into p_ and is cleared whenever p_ is reset.
  korvena::basket::TSepet* s_ = nullptr;
  // Every request the message hook receives, in order.
  QList<MessageRequest> mesajlar_;
  // The hook's answer to questions (mtSoru); every other kind is answered with mrOk.
  int soruCevabi_ = mrYes;
  std::vector<int> stoklar_;  // 0: "0986452041", 1 and 2: "ZQX-12/34", 3: barcode "8690000123457"
  // An account other than the signed-in one; set by init.
  int baskaCari_ = 0;

  // Calls the server directly on a separate, opened clone of the session's connection, without
  // going through any window. The clone lives only for this call, and exceptions from `f` reach
  // the caller.
  template <class F>
  auto dogrudan(F&& f) {
    auto c = p_->session().baglanti().clone();
    c->open();
    korvena::TServerMethods1Client client(*c);
    return f(client);
  }

  QStringList mesajMetinleri() const {
    QStringList list;
    for (const MessageRequest& m : mesajlar_) list << m.metin;
    return list;
  }

  int ekleCagrisiSayisi() const {
    int n = 0;
    // The blanks on both sides keep longer method names that contain this one from being counted.
    for (const std::string& line : sunucu_->logLines())
      if (line.find(" HizliSiparisEkle ") != std::string::npos) ++n;
    return n;
  }

  // The amount of one stock item in the signed-in account's basket; COALESCE turns "not in the
  // basket" into 0. The account number is put into the SQL text, and the stock number is bound.
  int sepetMiktari(int stokno) const {
    return sayiSor(sunucu_->databasePath(),
                   "SELECT COALESCE(SUM(MIKTAR), 0) FROM sepet WHERE STOKNO = ?1 AND CARINO = " +
                       std::to_string(p_->session().carino()),
                   stokno);
  }

  // The row of the review grid for line `sira` of the list.
  static int satir(const THizliSiparis& w, int sira) {
    for (int r = 0; r < w.satirlar.rowCount(); ++r)
      if (korvena::toInt(w.satirlar.value(r, "SIRA")) == sira) return r;
    return -1;
  }

 private slots:
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    kt::TestServerOptions options;
    options.adjustHandlers = isleyicileriAyarla;
    sunucu_ = std::make_unique<kt::TestServer>(options);
    ks::Database db(sunucu_->databasePath());
    // Takes the first four active stock numbers in ascending order, and the test case needs all
    // four.
    ks::Statement st = db.prepare("SELECT STOKNO FROM stok WHERE AKTIF = 1 ORDER BY STOKNO LIMIT 4");
    while (st.step()) stoklar_.push_back(static_cast<int>(st.getInt(0)));
    QCOMPARE(stoklar_.size(), std::size_t{4});
    // ZQX-12/34 and "zqx 12.34" go to two different items, which is what makes "ZQX 12/34" match
    // several.
    const std::pair<const char*, const char*> kodlar[] = {
        {"OEM1", "0986452041"}, {"OEM2", "ZQX-12/34"}, {"FINISHKOD", "zqx 12.34"}, {"BARKOD", "8690000123457"}};
    for (int i = 0; i < 4; ++i) {
      // The column name comes from the fixed table above; only the values are bound.
      ks::Statement u = db.prepare(std::string("UPDATE stok SET ") + kodlar[i].first + " = ? WHERE STOKNO = ?");
      u.bind(1, kodlar[i].second).bind(2, stoklar_[static_cast<std::size_t>(i)]);
      u.run();
    }
    // 1 ms between connection retries keeps retried calls quick.
    setConnectRetryWait(std::chrono::milliseconds(1));
    // Installed once for the whole test case, so no dialog ever opens; questions get soruCevabi_.
    setMessageHook([this](const MessageRequest& m) {
      mesajlar_ << m;
      return m.tur == mtSoru ? soruCevabi_ : int(mrOk);
    });
  }

  void init() {
    // Brings the server back if an earlier test left it stopped.
    if (!sunucu_->running()) sunucu_->restart();
    p_ = std::make_unique<korvena::Program>();
    p_->session().bilgi().Kopyala(sunucu_->signInDealerOn(p_->session().baglanti()));
    s_ = &p_->sepet();
    // Empties the account's basket, so every test starts from zero.
    dogrudan([&](auto& cl) { return cl.SepetHepsiniSil(p_->session().bilgi()); });
    // Gives -1 when no other account exists, which the last test rejects.
    baskaCari_ = sayiSor(sunucu_->databasePath(), "SELECT CARINO FROM cari WHERE CARINO <> ?1 LIMIT 1",
                         p_->session().carino());
    mesajlar_.clear();
    soruCevabi_ = mrYes;
    gEkleCevabiKaybolsun = false;
  }

  void cleanup() {
    // Drops the file-question override set by aFileIsReadThroughTheColumnChoice.
    THizliSiparis::setDosyaSorusu({});
    p_.reset();
    s_ = nullptr;
  }

  // ---- the list rules, without the server

  void pastedLists_data() {
    QTest::addColumn<QString>("metin");
    QTest::addColumn<QStringList>("beklenen");  // "line:code:quantity"
    QTest::addColumn<int>("hatalar");
    QTest::newRow("tabs") << "0986452041\t2\nW 712/75\t3" << QStringList{"1:0986452041:2", "2:W 712/75:3"} << 0;
    QTest::newRow("semicolons") << "A-1;2\r\nB.2;10000" << QStringList{"1:A-1:2", "2:B.2:10000"} << 0;
    QTest::newRow("commas") << "A-1,2\nB,5" << QStringList{"1:A-1:2", "2:B:5"} << 0;
    QTest::newRow("blanks inside a code") << "0 986 452 041" << QStringList{"1:0 986 452 041:1"} << 0;
    QTest::newRow("blanks inside a code, quantity after a tab")
        << "0 986 452 041\t4\nGDB 1550\t1" << QStringList{"1:0 986 452 041:4", "2:GDB 1550:1"} << 0;
    QTest::newRow("quantity after two blanks") << "0 986 452 041   3\nGDB1550 2"
                                               << QStringList{"1:0 986 452 041:3", "2:GDB1550:2"} << 0;
    QTest::newRow("header named") << "Parça No\tAdet\nA\t2\nB\t1" << QStringList{"2:A:2", "3:B:1"} << 0;
    QTest::newRow("header in English, quantity first")
        << "Qty;Part Number\n2;A\n3;B" << QStringList{"2:A:2", "3:B:3"} << 0;
    QTest::newRow("header by its quantity cell") << "Malzeme X\tToplam\nA\t2\nB\t3" << QStringList{"2:A:2", "3:B:3"}
                                                 << 0;
    QTest::newRow("empty lines") << "\n\nA\t2\n\n   \nB\t1\n\n" << QStringList{"3:A:2", "6:B:1"} << 0;
    QTest::newRow("missing quantity") << "A\t\nB\t3\nC" << QStringList{"1:A:1", "2:B:3", "3:C:1"} << 0;
    QTest::newRow("codes only, all digits") << "0986452041\n4011558738102" << QStringList{"1:0986452041:1",
                                                                                          "2:4011558738102:1"}
                                            << 0;
    // A refused line is left out and counted as an error, and the lines after it still count.
    QTest::newRow("Turkish decimal") << "A\t2,5\nB\t1" << QStringList{"2:B:1"} << 1;
    QTest::newRow("English decimal") << "A;2.5\nB;1" << QStringList{"2:B:1"} << 1;
    QTest::newRow("negative") << "A\t-3\nB\t1" << QStringList{"2:B:1"} << 1;
    // The accepted range is 1 to 10000: 10000 passes in the semicolon row, while 0 and 10001 are
    // refused here.
    QTest::newRow("zero and too many") << "A\t0\nB\t10001\nC\t7" << QStringList{"3:C:7"} << 2;
    QTest::newRow("a word among numbers") << "A\t2\nB\tiki\nC\t1" << QStringList{"1:A:2", "3:C:1"} << 1;
    QTest::newRow("line numbers and names before the code")
        << "1\tYağ filtresi\t0 986 452 041\t3\n2\tBalata\tGDB1550\t1"
        << QStringList{"1:0 986 452 041:3", "2:GDB1550:1"} << 0;
    QTest::newRow("short numeric codes") << "6421\t2\n6422\t1" << QStringList{"1:6421:2", "2:6422:1"} << 0;
    QTest::newRow("quoted csv field") << "\"A;1\";2\nB;3" << QStringList{"1:A;1:2", "2:B:3"} << 0;
    // Lines as people write them: the last number on a line of blanks is the
    // quantity, unless it has a leading zero (the last group of a code).
    QTest::newRow("codes with blanks, quantity last")
        << "W 712/75 5\n0 986 452 041 4\n0 986 452 041\nGDB 1550 2"
        << QStringList{"1:W 712/75:5", "2:0 986 452 041:4", "3:0 986 452 041:1", "4:GDB 1550:2"} << 0;
    QTest::newRow("blanks, semicolons and tabs in one list")
        << "W 712/75 5\nA-1;2\nB-2\t3\n0 986 452 041   6\nC-3"
        << QStringList{"1:W 712/75:5", "2:A-1:2", "3:B-2:3", "4:0 986 452 041:6", "5:C-3:1"} << 0;
    QTest::newRow("a decimal after blanks is refused") << "W 712/75 2.5\nA-1;2" << QStringList{"2:A-1:2"} << 1;
  }

  void pastedLists() {
    QFETCH(QString, metin);
    QFETCH(QStringList, beklenen);
    QFETCH(int, hatalar);
    // Splits the text into cells, guesses the code and quantity columns, then reads the list with
    // that guess; the last step needs both earlier results.
    const korvena::basket::HucreSatirlari h = korvena::basket::metniBol(metin);
    const korvena::basket::Liste l = korvena::basket::listeyiOku(h, korvena::basket::sutunlariTahminEt(h));
    QStringList bulunan;
    for (const auto& s : l.satirlar) bulunan << QStringLiteral("%1:%2:%3").arg(s.kaynak).arg(s.kod).arg(s.miktar);
    QCOMPARE(bulunan, beklenen);
    QCOMPARE(l.hatalar.size(), hatalar);
  }

  void quantityMessagesSayWhatIsWrong_data() {
    QTest::addColumn<QString>("hucre");
    QTest::addColumn<QString>("neden");
    QTest::newRow("2,5") << "2,5" << "ondalık";
    QTest::newRow("2.5") << "2.5" << "ondalık";
    QTest::newRow("1.000") << "1.000" << "ondalık";
    QTest::newRow("-2") << "-2" << "eksi";
    QTest::newRow("0") << "0" << "1 ile 10000";
    QTest::newRow("10001") << "10001" << "1 ile 10000";
    QTest::newRow("iki") << "iki" << "tam sayı";
  }

  void quantityMessagesSayWhatIsWrong() {
    QFETCH(QString, hucre);
    QFETCH(QString, neden);
    QString hata;
    // A refusal returns 0 and writes a reason that quotes the cell itself; "1.000" counts as a
    // decimal, not as a thousand.
    QCOMPARE(korvena::basket::miktarCoz(hucre, &hata), 0);
    QVERIFY2(hata.contains(neden), qPrintable(hata));
    QVERIFY(hata.contains(hucre));
    QCOMPARE(korvena::basket::miktarCoz(QStringLiteral(" 12 ")), 12);
    // An empty cell means one piece, matching the "missing quantity" rows.
    QCOMPARE(korvena::basket::miktarCoz(QString()), 1);
  }

  void xlsWrittenByTheProgramIsRead() {
    korvena::Table t;
    t.addColumn("KOD", korvena::FieldType::Text);
    t.addColumn("ADI", korvena::FieldType::Text);
    t.addColumn("ADET", korvena::FieldType::Integer);
    t.open();
    t.appendRow({std::string("0986452041"), std::string("Yağ filtresi"), std::int64_t{3}});
    t.appendRow({std::string("ZQX 12.34"), std::string("Balata"), std::int64_t{12}});
    t.appendRow({std::string("8690000123457"), std::string(), std::int64_t{1}});
    korvena::Grid grid;
    grid.setColumns({{QStringLiteral("KOD"), QStringLiteral("Parça No")},
                     {QStringLiteral("ADI"), QStringLiteral("Açıklama")},
                     {QStringLiteral("ADET"), QStringLiteral("Miktar")}});
    grid.setTable(&t);
    QTemporaryDir dir;
    const QString yol = dir.filePath(QStringLiteral("liste.xls"));
    QVERIFY(korvena::writeXls(grid, yol));
    const korvena::basket::TabloOkuma o = korvena::basket::tabloDosyasiOku(yol);
    QVERIFY2(o.hata.isEmpty(), qPrintable(o.hata));
    // The header row plus three data rows.
    QCOMPARE(o.satirlar.size(), std::size_t{4});
    QCOMPARE(o.satirlar[0].value(0), QStringLiteral("Parça No"));
    QCOMPARE(o.satirlar[1].value(1), QStringLiteral("Yağ filtresi"));
    const korvena::basket::SutunSecimi s = korvena::basket::sutunlariTahminEt(o.satirlar);
    QCOMPARE(s.kod, 0);
    QCOMPARE(s.miktar, 2);
    QVERIFY(s.baslik);
    const korvena::basket::Liste l = korvena::basket::listeyiOku(o.satirlar, s);
    QCOMPARE(l.satirlar.size(), std::size_t{3});
    QCOMPARE(l.satirlar[0].kod, QStringLiteral("0986452041"));  // a text code keeps its leading zero
    QCOMPARE(l.satirlar[1].miktar, 12);
    QCOMPARE(l.satirlar[2].kod, QStringLiteral("8690000123457"));
  }

  // More distinct texts than one record holds: the shared strings go on in
  // CONTINUE records, some cut inside a string.
  void xlsWithContinuedSharedStringsIsRead() {
    korvena::Table t;
    t.addColumn("KOD", korvena::FieldType::Text);
    t.addColumn("ADET", korvena::FieldType::Integer);
    t.open();
    for (int i = 0; i < 3000; ++i)
      t.appendRow({QStringLiteral("KOD-ĞÜŞ-%1-%2").arg(i).arg(QString(i % 7, QChar(0x131))).toStdString(),
                   std::int64_t{1 + i % 50}});
    korvena::Grid grid;
    grid.setColumns({{QStringLiteral("KOD"), QStringLiteral("Parça No")}, {QStringLiteral("ADET"), QStringLiteral("Adet")}});
    grid.setTable(&t);
    QTemporaryDir dir;
    const QString yol = dir.filePath(QStringLiteral("uzun.xls"));
    QVERIFY(korvena::writeXls(grid, yol));
    const korvena::basket::TabloOkuma o = korvena::basket::tabloDosyasiOku(yol);
    QVERIFY2(o.hata.isEmpty(), qPrintable(o.hata));
    QCOMPARE(o.satirlar.size(), std::size_t{3001});
    for (int i : {0, 1234, 2999}) {
      // For i = 1234 the code ends in two of those characters (1234 % 7 = 2) and the quantity is
      // 35 (1 + 1234 % 50); for i = 2999 it is three characters and 50.
      QCOMPARE(o.satirlar[static_cast<std::size_t>(i) + 1].value(0),
               QStringLiteral("KOD-ĞÜŞ-%1-%2").arg(i).arg(QString(i % 7, QChar(0x131))));
      QCOMPARE(o.satirlar[static_cast<std::size_t>(i) + 1].value(1), QString::number(1 + i % 50));
    }
  }

  void xlsxIsRead() {
    QTemporaryDir dir;
    // The extension is in capitals, so the file type must be recognised without regard to case.
    const QString yol = dir.filePath(QStringLiteral("liste.XLSX"));
    QVERIFY(xlsxYaz(yol));
    const korvena::basket::TabloOkuma o = korvena::basket::tabloDosyasiOku(yol);
    QVERIFY2(o.hata.isEmpty(), qPrintable(o.hata));
    QCOMPARE(o.satirlar.size(), std::size_t{5});
    QCOMPARE(o.satirlar[0], (QStringList{"Parça No", "Açıklama", "Adet"}));
    QCOMPARE(o.satirlar[1], (QStringList{"0 986 452 041", "Yağ filtresi", "4"}));  // rich text runs joined
    QVERIFY(o.satirlar[2].isEmpty());                                               // a row the sheet skips
    QCOMPARE(o.satirlar[3], (QStringList{"ZQX-12/34", "", "2"}));
    QCOMPARE(o.satirlar[4], (QStringList{"8690000123457", "", "1.5"}));  // a big number whole, a decimal kept
    const korvena::basket::SutunSecimi s = korvena::basket::sutunlariTahminEt(o.satirlar);
    QCOMPARE(s.kod, 0);
    QCOMPARE(s.miktar, 2);
    QVERIFY(s.baslik);
    const korvena::basket::Liste l = korvena::basket::listeyiOku(o.satirlar, s);
    QCOMPARE(l.satirlar.size(), std::size_t{2});
    // Five rows come back; the 1.5 of sheet row 5 is refused, and the row the sheet skips still
    // counts as a line.
    QCOMPARE(l.hatalar.size(), 1);  // 1.5 pieces
    QVERIFY(l.hatalar[0].startsWith(QStringLiteral("5. satır")));
  }

  void otherFilesAndBadFiles() {
    QTemporaryDir dir;
    // Writes the bytes without checking whether the file opened.
    const auto yaz = [&](const char* ad, const QByteArray& veri) {
      const QString yol = dir.filePath(QString::fromLatin1(ad));
      QFile f(yol);
      f.open(QIODevice::WriteOnly);
      f.write(veri);
      return yol;
    };
    // A csv in the Turkish Windows code page ("Parça" with ç as 0xE7).
    const korvena::basket::TabloOkuma csv = korvena::basket::tabloDosyasiOku(yaz("liste.csv", "Par\xe7" "a No;Adet\r\nA-1;2\r\n"));
    QVERIFY(csv.hata.isEmpty());
    QCOMPARE(csv.satirlar[0].value(0), QStringLiteral("Parça No"));
    QCOMPARE(csv.satirlar[1], (QStringList{"A-1", "2"}));
    // Files that are not what their names say, or of no kind read.
    for (const char* ad : {"bozuk.xls", "bozuk.xlsx"}) {
      const korvena::basket::TabloOkuma o = korvena::basket::tabloDosyasiOku(yaz(ad, "bu bir tablo degil"));
      QVERIFY(!o.hata.isEmpty());
      QVERIFY(o.satirlar.empty());
    }
    QVERIFY(korvena::basket::tabloDosyasiOku(yaz("liste.pdf", "%PDF")).hata.contains(QStringLiteral("dosya türü")));
    QVERIFY(!korvena::basket::tabloDosyasiOku(dir.filePath(QStringLiteral("yok.xls"))).hata.isEmpty());
    QVERIFY(!korvena::basket::tabloDosyasiOku(yaz("bos.csv", "")).hata.isEmpty());
  }

  // ---- the window against the server

  void foundSeveralAndNotFoundRows() {
    THizliSiparis w(p_->session());
    w.listeMemo->setPlainText(QStringLiteral("Parça No\tAdet\n0 986 452 041\t2\nZQX 12/34\t3\nYOK-BOYLE-1\t1\n"
                                             "8690000123457\t5"));
    // Matching against the server produces no message for this list.
    w.EslestirClick();
    QCOMPARE(mesajMetinleri(), QStringList{});
    QCOMPARE(w.satirlar.rowCount(), 4);
    const int bulunan = satir(w, 2), birden = satir(w, 3), yok = satir(w, 4), barkod = satir(w, 5);
    QCOMPARE(hucre(w.satirlar, bulunan, "ESLESME"), QStringLiteral("Bulundu"));
    QCOMPARE(korvena::toInt(w.satirlar.value(bulunan, "STOKNO")), stoklar_[0]);
    QCOMPARE(korvena::toInt(w.satirlar.value(bulunan, "SEC")), 1);
    QCOMPARE(korvena::toInt(w.satirlar.value(bulunan, "MIKTAR")), 2);
    QCOMPARE(hucre(w.satirlar, birden, "ESLESME"), QStringLiteral("Birden fazla"));
    QCOMPARE(korvena::toInt(w.satirlar.value(birden, "SEC")), 0);
    QCOMPARE(korvena::toInt(w.satirlar.value(birden, "ADAY")), 2);
    QCOMPARE(hucre(w.satirlar, yok, "ESLESME"), QStringLiteral("Bulunamadı"));
    QCOMPARE(hucre(w.satirlar, barkod, "ESLESME"), QStringLiteral("Bulundu"));
    QVERIFY(w.ozetEtiketi->text().startsWith(QStringLiteral("4 satır: 2 bulundu, 1 birden fazla, 1 bulunamadı")));

    // Line amounts from the server's prices, totals of the selected rows by the basket's rules.
    const double net = korvena::toDouble(w.satirlar.value(bulunan, "NETFIYAT"));
    QVERIFY(net > 0);
    // The unit price is rounded to cents first, then multiplied by the quantity; for example,
    // 12.345 -> llround(1234.5) = 1235 -> 2470 -> 24.70.
    QCOMPARE(korvena::toDouble(w.satirlar.value(bulunan, "NETTUTAR")), std::llround(net * 100) * 2 / 100.0);
    const auto toplam = [&] { return korvena::SepetHesapla(w.satirlar, userSeparators()); };
    QCOMPARE(w.geneltoplaml->text(), formatForUser(toplam().genel));
    const double once = toplam().genel;

    // Not found and several cannot be selected as they are.
    w.secimDegistir(yok);
    w.secimDegistir(birden);
    QCOMPARE(mesajlar_.size(), 2);
    QVERIFY(mesajlar_[0].metin.contains(QStringLiteral("bulunamadı")));
    QVERIFY(mesajlar_[1].metin.contains(QStringLiteral("birden fazla")));
    QCOMPARE(korvena::toInt(w.satirlar.value(yok, "SEC")), 0);

    // Choosing the second candidate of the row with several.
    w.sonucGrid->setCurrentTableRow(birden);
    // Making the row current fills the candidate box: a prompt at index 0 and the two items.
    QCOMPARE(w.adayCombo->count(), 3);  // the prompt and two items
    QVERIFY(w.adayCombo->isEnabled());
    // Index 2 is the second candidate; either of the two stock items is accepted.
    w.adaySec(birden, 2);
    const int secilen = static_cast<int>(korvena::toInt(w.satirlar.value(birden, "STOKNO")));
    QVERIFY(secilen == stoklar_[1] || secilen == stoklar_[2]);
    QCOMPARE(korvena::toInt(w.satirlar.value(birden, "SEC")), 1);
    QVERIFY(toplam().genel > once);

    // Correcting the code not found and matching it again with Return, which
    // adds nothing to the basket.
    w.sonucGrid->setCurrentTableRow(yok);
    QCOMPARE(w.kodDuzelt->text(), QStringLiteral("YOK-BOYLE-1"));
    // The dots are ignored when matching, so this finds stoklar_[0].
    w.kodDuzelt->setText(QStringLiteral("0986.452.041"));
    const int cagri = ekleCagrisiSayisi();
    // Return only matches again: no add call is made and no message is produced.
    QTest::keyClick(w.kodDuzelt, Qt::Key_Return);
    QCOMPARE(ekleCagrisiSayisi(), cagri);
    QCOMPARE(w.eklenenSatir(), 0);
    QCOMPARE(mesajlar_.size(), 2);
    QCOMPARE(hucre(w.satirlar, yok, "ESLESME"), QStringLiteral("Bulundu"));
    QCOMPARE(hucre(w.satirlar, yok, "GIRILENKOD"), QStringLiteral("0986.452.041"));
    QCOMPARE(korvena::toInt(w.satirlar.value(yok, "SEC")), 1);

    // The quantity box changes the current row.
    w.miktarSpin->setValue(7);
    QCOMPARE(korvena::toInt(w.satirlar.value(yok, "MIKTAR")), 7);
    QCOMPARE(w.miktarSpin->maximum(), 10000);
    QCOMPARE(w.miktarSpin->minimum(), 1);

    // Selection buttons leave rows without an item unselected.
    w.hepsiniSec(0);
    QCOMPARE(w.geneltoplaml->text(), formatForUser(0));
    // By now every row has an item (the several row chosen, the not-found row corrected), so
    // selecting all leaves none out.
    w.hepsiniSec(1);
    for (int r = 0; r < w.satirlar.rowCount(); ++r) QCOMPARE(korvena::toInt(w.satirlar.value(r, "SEC")), 1);
  }

  void oneAddPutsEverySelectedRowIntoTheBasket() {
    bool acildi = false;
    connect(s_, &korvena::basket::TSepet::hizliSiparisAcilacak, this, [&](THizliSiparis* w) {
      acildi = true;
      // Queued with the window as context object, so it runs after the signal handler returns and
      // is dropped if the window is gone.
      QTimer::singleShot(0, w, [this, w] {
        // ZQX-1234 matches the two ZQX items, and YOK matches nothing, so only two lines can be
        // added.
        w->listeMemo->setPlainText(QStringLiteral("0986452041;2\nZQX-1234;1\n8690000123457;4\nYOK;1"));
        w->EslestirClick();
        w->SepeteEkleClick();  // the row with several and the one not found stay out
      });
    });
    const int cagri = ekleCagrisiSayisi();
    s_->Button6->click();
    // Waits for the basket's background fetch to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!s_->mesgul(), 30000);  // the basket is fetched on a worker
    QVERIFY(acildi);
    QCOMPARE(mesajMetinleri(), QStringList{QStringLiteral("2 satır sepete eklendi.")});
    // One add call carries both selected rows.
    QCOMPARE(ekleCagrisiSayisi(), cagri + 1);
    QCOMPARE(sepetMiktari(stoklar_[0]), 2);
    QCOMPARE(sepetMiktari(stoklar_[3]), 4);
    QCOMPARE(sepetMiktari(stoklar_[1]) + sepetMiktari(stoklar_[2]), 0);
    // The basket is fetched again and shows the count.
    QCOMPARE(p_->window().tabCaption(korvena::TabId::Sepet), QStringLiteral("2=Sepet"));
    QCOMPARE(s_->sepet.rowCount(), 2);

    // Lines already in the basket get the quantity added.
    THizliSiparis w(p_->session());
    w.listeMemo->setPlainText(QStringLiteral("0986452041\t3"));
    w.EslestirClick();
    w.SepeteEkleClick();
    QCOMPARE(w.eklenenSatir(), 1);
    QCOMPARE(sepetMiktari(stoklar_[0]), 5);
  }

  // Codes written with blanks and the quantity last match as the search does.
  // An old code gives way to its successor, and its line says so.
  void anOldCodeIsMatchedToItsSuccessor() {
    {
      // The block scope closes the handle before the window matches.
      ks::Database db(sunucu_->databasePath());
      db.exec("UPDATE stok SET YERINEKOD = 'KRV100006' WHERE STOKNO = 5");
    }
    THizliSiparis w(p_->session());
    w.listeMemo->setPlainText(QStringLiteral("K015603XS\t2"));
    w.EslestirClick();
    {
      ks::Database db(sunucu_->databasePath());
      // The successor is cleared right after matching and before any check, so a failing check
      // cannot leave it behind for later tests.
      db.exec("UPDATE stok SET YERINEKOD = '' WHERE STOKNO = 5");
    }
    QCOMPARE(mesajMetinleri(), QStringList{});
    QCOMPARE(w.satirlar.rowCount(), 1);
    QCOMPARE(hucre(w.satirlar, 0, "ESLESME"), QStringLiteral("Bulundu (KRV100005 yerine KRV100006)"));
    QCOMPARE(korvena::toInt(w.satirlar.value(0, "STOKNO")), 6);
    QCOMPARE(korvena::toInt(w.satirlar.value(0, "SEC")), 1);
  }

  void codesWithBlanksMatch() {
    THizliSiparis w(p_->session());
    // On each line the trailing number without a leading zero is the quantity; the code keeps its
    // blanks as entered.
    w.listeMemo->setPlainText(QStringLiteral("0 986 452 041 2\nZQX 12/34 3"));
    w.EslestirClick();
    QCOMPARE(mesajMetinleri(), QStringList{});
    QCOMPARE(w.satirlar.rowCount(), 2);
    QCOMPARE(hucre(w.satirlar, 0, "GIRILENKOD"), QStringLiteral("0 986 452 041"));
    QCOMPARE(korvena::toInt(w.satirlar.value(0, "STOKNO")), stoklar_[0]);
    QCOMPARE(korvena::toInt(w.satirlar.value(0, "MIKTAR")), 2);
    QCOMPARE(hucre(w.satirlar, 1, "ESLESME"), QStringLiteral("Birden fazla"));
    QCOMPARE(korvena::toInt(w.satirlar.value(1, "MIKTAR")), 3);
  }

  // An item already in the basket: the message says how its quantity was
  // raised. The same list again asks first; "Hayır" adds nothing.
  void raisedQuantitiesAreToldAndARepeatIsAsked() {
    // Opens a new window for each list, matches it, adds it, and returns how many lines were
    // added.
    const auto ekle = [&](const QString& liste) {
      THizliSiparis w(p_->session());
      w.listeMemo->setPlainText(liste);
      w.EslestirClick();
      w.SepeteEkleClick();
      return w.eklenenSatir();
    };
    // The message names items by their FINISHKOD, so that code is looked up first.
    const QString kod0 = [&] {
      THizliSiparis w(p_->session());
      w.listeMemo->setPlainText(QStringLiteral("0986452041"));
      w.EslestirClick();
      return hucre(w.satirlar, 0, "FINISHKOD");
    }();
    QVERIFY(!kod0.isEmpty());
    mesajlar_.clear();

    QCOMPARE(ekle(QStringLiteral("0986452041;2")), 1);
    QCOMPARE(mesajMetinleri(), QStringList{QStringLiteral("1 satır sepete eklendi.")});

    // One of two already there.
    mesajlar_.clear();
    // 2 pieces already in the basket plus 3 gives the "2 → 5" line.
    QCOMPARE(ekle(QStringLiteral("0986452041;3\n8690000123457;1")), 2);
    QCOMPARE(mesajlar_.size(), 1);
    QCOMPARE(mesajlar_[0].tur, int(mtBilgi));
    QVERIFY2(mesajlar_[0].metin.startsWith(QStringLiteral("2 satır sepete eklendi.")), qPrintable(mesajlar_[0].metin));
    QVERIFY2(mesajlar_[0].metin.contains(QStringLiteral("%1: 2 → 5").arg(kod0)), qPrintable(mesajlar_[0].metin));
    QCOMPARE(sepetMiktari(stoklar_[0]), 5);

    // The same list pasted again: asked, refused, nothing added.
    mesajlar_.clear();
    soruCevabi_ = mrNo;
    // A repeated list is asked about first, with No as the default; the question shows 5 + 3 = 8,
    // and with No nothing changes.
    QCOMPARE(ekle(QStringLiteral("0986452041;3\n8690000123457;1")), 0);
    QCOMPARE(mesajlar_.size(), 1);
    QCOMPARE(mesajlar_[0].tur, int(mtSoru));
    QCOMPARE(mesajlar_[0].varsayilan, int(mbNo));
    QVERIFY2(mesajlar_[0].metin.contains(QStringLiteral("%1: 5 → 8").arg(kod0)), qPrintable(mesajlar_[0].metin));
    QCOMPARE(sepetMiktari(stoklar_[0]), 5);
    QCOMPARE(sepetMiktari(stoklar_[3]), 1);

    // Asked again and answered yes: added.
    mesajlar_.clear();
    soruCevabi_ = mrYes;
    // The same items in a different order and with tabs still count as a repeat; the question and
    // the added message make two messages, giving 8 and 1 + 1 = 2.
    QCOMPARE(ekle(QStringLiteral("8690000123457\t1\n0986452041\t3")), 2);
    QCOMPARE(mesajlar_.size(), 2);
    QCOMPARE(mesajlar_[0].tur, int(mtSoru));
    QCOMPARE(sepetMiktari(stoklar_[0]), 8);
    QCOMPARE(sepetMiktari(stoklar_[3]), 2);
  }

  void aLostAnswerAddsNothingTwice() {
    // 500 ms is shorter than the 2500 ms delay, so the first answer times out and the window
    // repeats the call.
    p_->session().baglanti().readTimeoutMs = 500;
    THizliSiparis w(p_->session());
    w.listeMemo->setPlainText(QStringLiteral("0986452041\t2\n8690000123457\t1"));
    w.EslestirClick();
    const int cagri = gEkleCagrisi;
    gEkleCevabiKaybolsun = true;
    w.SepeteEkleClick();
    QCOMPARE(gEkleCagrisi.load(), cagri + 2);  // the call and its repeat
    QCOMPARE(mesajMetinleri(), QStringList{QStringLiteral("2 satır sepete eklendi.")});
    // The amounts appear once, so the repeated call added nothing a second time.
    QCOMPARE(sepetMiktari(stoklar_[0]), 2);
    QCOMPARE(sepetMiktari(stoklar_[3]), 1);
  }

  void refusedListsAskNothingOfTheServer_data() {
    QTest::addColumn<QString>("metin");
    QTest::addColumn<QString>("mesaj");
    QTest::newRow("decimal") << "0986452041\t2,5" << "ondalık";
    QTest::newRow("negative") << "0986452041;-1" << "eksi";
    QTest::newRow("empty") << "\n  \n" << "parça numarası yok";
    QString cok;
    // 1001 lines, A0 to A1000, one over the limit.
    for (int i = 0; i < 1001; ++i) cok += QStringLiteral("A%1\t1\n").arg(i);
    QTest::newRow("1001 lines") << cok << "en fazla 1000";
  }

  void refusedListsAskNothingOfTheServer() {
    QFETCH(QString, metin);
    QFETCH(QString, mesaj);
    THizliSiparis w(p_->session());
    w.listeMemo->setPlainText(metin);
    w.EslestirClick();
    QCOMPARE(mesajlar_.size(), 1);
    QVERIFY2(mesajlar_[0].metin.contains(mesaj), qPrintable(mesajlar_[0].metin));
    // A refused list leaves the grid empty; the only message so far is the refusal.
    QCOMPARE(w.satirlar.rowCount(), 0);
    // Nothing selected: nothing to add.
    w.SepeteEkleClick();
    QCOMPARE(mesajlar_.last().metin, QStringLiteral("Sepete eklenecek seçili satır yok."));
  }

  void aThousandLinesAreMatched() {
    QString liste;
    // Odd i gives the found code, even i a code with no quantity that cannot be found: 500 of
    // each.
    for (int i = 0; i < 1000; ++i) liste += i % 2 ? QStringLiteral("0986452041\t1\n") : QStringLiteral("X%1\n").arg(i);
    THizliSiparis w(p_->session());
    w.listeMemo->setPlainText(liste);
    w.EslestirClick();
    QCOMPARE(mesajMetinleri(), QStringList{});
    QCOMPARE(w.satirlar.rowCount(), 1000);
    QVERIFY(w.ozetEtiketi->text().startsWith(QStringLiteral("1000 satır: 500 bulundu, 0 birden fazla, 500 bulunamadı")));
  }

  void aFileIsReadThroughTheColumnChoice() {
    QTemporaryDir dir;
    const QString yol = dir.filePath(QStringLiteral("liste.xlsx"));
    QVERIFY(xlsxYaz(yol));
    // Replaces the file dialog with the fixed path; cleanup removes the override.
    THizliSiparis::setDosyaSorusu([&](QWidget*) { return yol; });
    THizliSiparis w(p_->session());
    int secimler = 0;
    connect(&w, &THizliSiparis::sutunSecimiAcilacak, this, [&](korvena::basket::TSutunSecimi* s) {
      ++secimler;
      QCOMPARE(s->kodSutunu->currentData().toInt(), 0);
      QCOMPARE(s->miktarSutunu->currentData().toInt(), 2);
      QVERIFY(s->baslikSatiri->isChecked());
      // Queued, so the click is made once the choice dialog is running.
      QTimer::singleShot(0, s->tamam, &QPushButton::click);
    });
    w.DosyadanAl->click();
    QCOMPARE(secimler, 1);
    // 1.5 pieces are refused; the box holds the list to correct.
    QCOMPARE(mesajlar_.size(), 1);
    QVERIFY(mesajlar_[0].metin.contains(QStringLiteral("3. satır")));
    QCOMPARE(w.listeMemo->toPlainText(), QStringLiteral("0 986 452 041\t4\nZQX-12/34\t2\n8690000123457\t1.5"));
    w.listeMemo->setPlainText(w.listeMemo->toPlainText().replace(QStringLiteral("1.5"), QStringLiteral("2")));
    w.Eslestir->click();
    QCOMPARE(w.satirlar.rowCount(), 3);
    QCOMPARE(hucre(w.satirlar, 0, "ESLESME"), QStringLiteral("Bulundu"));
    QCOMPARE(hucre(w.satirlar, 1, "ESLESME"), QStringLiteral("Birden fazla"));

    // Without a quantity column every line is one piece; a cancelled choice reads nothing.
    connect(&w, &THizliSiparis::sutunSecimiAcilacak, this, [&](korvena::basket::TSutunSecimi* s) {
      s->miktarSutunu->setCurrentIndex(0);
    });
    w.DosyadanAl->click();
    QCOMPARE(w.listeMemo->toPlainText(), QStringLiteral("0 986 452 041\t1\nZQX-12/34\t1\n8690000123457\t1"));
  }

  void aPastedTableOfManyColumnsAsksForTheColumns() {
    THizliSiparis w(p_->session());
    w.listeMemo->setPlainText(QStringLiteral("1\tYağ filtresi\t0986452041\t3\n2\tBarkodlu\t8690000123457\t1"));
    connect(&w, &THizliSiparis::sutunSecimiAcilacak, this, [&](korvena::basket::TSutunSecimi* s) {
      // Pasted text with four columns also opens the column choice, emitted during EslestirClick.
      QCOMPARE(s->kodSutunu->currentData().toInt(), 2);  // guessed past the line numbers and names
      QCOMPARE(s->miktarSutunu->currentData().toInt(), 3);
      s->miktarSutunu->setCurrentIndex(0);                // the user's choice: no quantities
      QTimer::singleShot(0, s->tamam, &QPushButton::click);
    });
    w.EslestirClick();
    QCOMPARE(w.satirlar.rowCount(), 2);
    QCOMPARE(hucre(w.satirlar, 0, "GIRILENKOD"), QStringLiteral("0986452041"));
    QCOMPARE(korvena::toInt(w.satirlar.value(0, "MIKTAR")), 1);
    QCOMPARE(hucre(w.satirlar, 1, "ESLESME"), QStringLiteral("Bulundu"));
  }

  void theMenuOpensTheWindow() {
    // Found through the action's object name on the main window.
    auto* eylem = p_->window().findChild<QAction*>(QStringLiteral("hizliSiparis1"));
    QVERIFY(eylem);
    QCOMPARE(eylem->text(), QStringLiteral("Hızlı Sipariş"));
    int acilan = 0;
    connect(s_, &korvena::basket::TSepet::hizliSiparisAcilacak, this, [&](THizliSiparis* w) {
      ++acilan;
      QCOMPARE(w->windowTitle(), QStringLiteral("Hızlı Sipariş"));
      // Closes the window as soon as it is running, so trigger() can return.
      QTimer::singleShot(0, w->Kapat, &QPushButton::click);
    });
    eylem->trigger();
    QCOMPARE(acilan, 1);
    QCOMPARE(s_->Button6->text(), QStringLiteral("Hızlı Sipariş"));
  }

  void aDealerCannotAddToAnotherAccountsBasket() {
    QVERIFY(baskaCari_ > 0);
    // The account's basket line count before the call, compared after it.
    const int once = sayiSor(sunucu_->databasePath(), "SELECT COUNT(*) FROM sepet WHERE CARINO = ?1", baskaCari_);
    bool reddedildi = false;
    try {
      // Asks the server directly to add to another account's basket; only ServerError is caught,
      // so any other exception fails the test.
      dogrudan([&](auto& c) {
        return c.HizliSiparisEkle(p_->session().bilgi(), baskaCari_, std::to_string(stoklar_[0]) + ";1");
      });
    } catch (const korvena::ServerError& e) {
      reddedildi = true;
    }
    QVERIFY(reddedildi);
    QCOMPARE(sayiSor(sunucu_->databasePath(), "SELECT COUNT(*) FROM sepet WHERE CARINO = ?1", baskaCari_), once);
  }
};

QTEST_MAIN(QuickOrderTest)
#include "test_quick_order.moc"
