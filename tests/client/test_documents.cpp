// The "Dosyalar" tab with its downloads, the mail window and the request
// window, against the real order server.
#include <atomic>

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>

#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/app/main_window.h"
#include "client/ui/page_tab.h"
#include "client/program/program.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/documents/dosyalaru.h"
#include "client/documents/kullanicikayitu.h"
#include "client/documents/mailformu.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/session/session.h"
#include "tests/client/signin_fixture.h"

using korvena::TForm1;
using namespace korvena::documents;

namespace kt = korvena::testing;
namespace ks = korvena::server;

namespace {

// How BelgeIndir answers: as stored, with an announced length ahead of its
// bytes, with length 0, or under another name.
enum class Belge { Normal, Kisa, Sifir };
// How BelgeIndir's answer is altered; atomic because the server's handler reads it while the test
// sets it.
std::atomic<Belge> gBelge{Belge::Normal};
// Guards gAd, which unlike gBelge is not atomic.
std::mutex gAdKilidi;
// When set, replaces the file name BelgeIndir returns; std::nullopt leaves the stored name.
std::optional<std::string> gAd;
// MailGonserCariNormal answers this instead of its result when not 1.
std::atomic<int> gMailSonucu{1};

// Passed as adjustHandlers when the test server is made: each wrapper calls the original handler
// first, then edits its answer according to the globals above.
void isleyicileriAyarla(ks::HandlerTable& h) {
  // The original is copied out and captured by value, so the wrapper still calls it after the
  // table entry is replaced.
  const ks::Handler indir = h.at("BelgeIndir").handler;
  h["BelgeIndir"].handler = [indir](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    ks::CallResult r = indir(ctx, in);
    // Kisa announces 1024 bytes more than are sent: a 5000-byte stream is announced as 6024.
    if (gBelge == Belge::Kisa) r.outs[0] = r.stream->size + 1024;
    if (gBelge == Belge::Sifir) r.outs[0] = std::int64_t{0};
    std::lock_guard lock(gAdKilidi);
    if (gAd) r.outs[1] = *gAd;
    return r;
  };
  const ks::Handler mail = h.at("MailGonserCariNormal").handler;
  h["MailGonserCariNormal"].handler = [mail](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    ks::CallResult r = mail(ctx, in);
    // The default 1 keeps the server's own result; any other value replaces it.
    if (gMailSonucu != 1) r.result = gMailSonucu.load();
    return r;
  };
}

void adVer(std::optional<std::string> ad) {
  std::lock_guard lock(gAdKilidi);
  gAd = std::move(ad);
}

// Gives an empty array when the file can't be opened, so a missing file compares equal to empty
// content.
QByteArray dosyaOku(const QString& yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `klasor`, relative to it.
QStringList dosyalar(const QString& klasor) {
  // Hidden and system files count too, so a dot file such as .bashrc would show up.
  QStringList out;
  QDirIterator it(klasor, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(klasor).relativeFilePath(it.next());
  // Sorted so two listings compare regardless of directory order.
  out.sort();
  return out;
}

// Takes the web addresses the program asks the desktop to open.
class AdresAlici : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> acilanlar;
 public slots:
  // A slot, because QDesktopServices calls its URL handler by the slot name "ac".
  void ac(const QUrl& url) { acilanlar << url; }
};

}  // namespace

class TestDocuments : public QObject {
  Q_OBJECT

  std::unique_ptr<signintest::Sunucu> sunucu_;
  // Made anew in init and destroyed in cleanup, so each test starts with a fresh program.
  std::unique_ptr<korvena::Program> p_;
  // Records every message shown; the message hook set in init writes into it.
  std::unique_ptr<signintest::Kayitci> kayit_;
  // Paths the program asked to open, caught by the file-open hook instead of opening them.
  QStringList acilanlar_;
  int cevap_ = mrYes;  // the answer to questions
  QString masaustu_;
  // The dealer's account from the single sign-in in initTestCase, copied into each new program.
  baglantiu::TSonucBilgisi bilgi_;
  std::string token_;

  TDosyalar& d() { return p_->dosyalar(); }

  // Shows the tab and waits up to 20 s for its load; finished's argument is true on failure, so
  // false is required here.
  void listeYukle() {
    QSignalSpy bitti(&d().yukleme(), &korvena::TabLoad::finished);
    d().Goster();
    QVERIFY(bitti.wait(20000));
    QCOMPARE(bitti.takeFirst().at(0).toBool(), false);
  }

  // The SIRANO of the first row whose DOSYAYOL matches, or -1 if none does.
  int siraNo(const QString& dosyaYolu) {
    for (int r = 0; r < d().dosyatable.rowCount(); ++r)
      if (korvena::cellText(d().dosyatable, r, "DOSYAYOL") == dosyaYolu) return korvena::cellInt(d().dosyatable, r, "SIRANO");
    return -1;
  }

  // The grid row holding `sirano`, or -1.
  int satir(int sirano) {
    for (int r = 0; r < d().dosyatable.rowCount(); ++r)
      if (korvena::cellInt(d().dosyatable, r, "SIRANO") == sirano) return r;
    return -1;
  }

  // Reads the document's bytes straight from the server's database, to compare with what was
  // written; empty if there is no such row.
  QByteArray icerik(int sirano) {
    QByteArray out;
    sunucu_->veritabani([&](ks::Database& db) {
      ks::Statement st = db.prepare("SELECT ICERIK FROM belge WHERE SIRANO = ?");
      st.bind(1, sirano);
      if (st.step()) {
        const auto b = st.getBlob(0);
        out = QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
      }
    });
    return out;
  }

  // Downloads `sirano` and returns the path written ("" for none).
  QString indir(int sirano) {
    // The spy is made before the download starts, so a quick finish is not missed.
    QSignalSpy bitti(&d(), &TDosyalar::indirmeBitti);
    d().Indir(sirano);
    // A marker that never equals a real path or the empty string, so a timeout fails the caller's
    // comparison.
    if (!bitti.wait(20000)) return QStringLiteral("<zaman aşımı>");
    // indirmeBitti carries the document number first and the written path second.
    return bitti.takeFirst().at(1).toString();
  }

  // Counts messages with exactly this text.
  int mesajSay(const QString& metin) const { return kayit_->mesajMetinleri().count(metin); }

  // Counts rows of the server's mail box of one kind ("mail" or "istek"), to see whether a send
  // stored a row.
  int kutudakiler(const char* tur) {
    int n = 0;
    sunucu_->veritabani([&](ks::Database& db) {
      ks::Statement st = db.prepare("SELECT COUNT(*) FROM mail_kutusu WHERE TUR = ?");
      st.bind(1, tur);
      st.step();
      n = static_cast<int>(st.getInt(0));
    });
    return n;
  }

 private slots:
  // The server is made once for the whole run; each test only restarts it when a previous test
  // stopped it.
  void initTestCase() {
    kt::TestServerOptions options;
    options.adjustHandlers = isleyicileriAyarla;
    sunucu_ = std::make_unique<signintest::Sunucu>(options);
    // Returning true reports the open as done while only recording the path.
    setFileOpenHook([this](const QString& path) {
      acilanlar_ << path;
      return true;
    });
    // The Desktop folder under the home folder, where downloads are expected.
    masaustu_ = QDir::home().filePath(QStringLiteral("Desktop"));
    // One session for every test (sign-ins are rate limited).
    auto c = (*sunucu_)->signIn(kt::kDealerUser, signintest::kBayiSifre.toStdString(), kt::kDealerMachineId);
    // value() throws if BuyukGetir fails, which stops the run before any test.
    bilgi_.Kopyala(korvena::TServerMethods1Client(*c).BuyukGetir(kt::kDealerMachineId).value());
    token_ = c->sessionToken;
  }

  void cleanupTestCase() { setFileOpenHook({}); }

  // Questions get cevap_ as their answer, every other message mrOk; the hook reads cevap_ when
  // called, so tests can change it later.
  void init() {
    if (!(*sunucu_)->running()) (*sunucu_)->restart();
    kayit_ = std::make_unique<signintest::Kayitci>();
    setMessageHook([this](const MessageRequest& m) {
      kayit_->mesajlar.push_back(m);
      return m.tur == mtSoru ? cevap_ : int(mrOk);
    });
    cevap_ = mrYes;
    p_ = std::make_unique<korvena::Program>();
    (*sunucu_)->describe(p_->session().baglanti());
    p_->session().bilgi().Kopyala(bilgi_);
    p_->session().baglanti().sessionToken = token_;
    acilanlar_.clear();
    gBelge = Belge::Normal;
    gMailSonucu = 1;
    adVer(std::nullopt);
    // The Desktop is emptied and made again, so each test sees only its own downloads.
    QDir(masaustu_).removeRecursively();
    QDir().mkpath(masaustu_);
  }

  // The program goes first, so any message it shows while closing still reaches a live recorder.
  void cleanup() {
    p_.reset();
    kayit_.reset();
  }

  // ---- kinds and names ----

  void kinds_data() {
    QTest::addColumn<QString>("ad");
    QTest::addColumn<int>("tur");
    QTest::newRow("rapor.pdf") << "rapor.pdf" << 4;
    QTest::newRow("RAPOR.PDF") << "RAPOR.PDF" << 4;
    QTest::newRow("Rapor.Pdf") << "Rapor.Pdf" << 4;
    QTest::newRow("liste.xlsx") << "liste.xlsx" << 6;
    QTest::newRow("eski.xls") << "eski.xls" << 6;
    QTest::newRow("resim.jpeg (only .JPG is known)") << "resim.jpeg" << 0;
    QTest::newRow("resim.JPG") << "resim.JPG" << 2;
    QTest::newRow("afis.png") << "afis.png" << 2;
    QTest::newRow("form.bmp") << "form.bmp" << 2;
    QTest::newRow("mektup.docx") << "mektup.docx" << 3;
    QTest::newRow("sunum.ppt") << "sunum.ppt" << 5;
    QTest::newRow("veri.mdb") << "veri.mdb" << 1;
    QTest::newRow("no extension") << "OKUBENI" << 0;
    QTest::newRow("dot in the folder only") << "klasor.pdf/dosya" << 0;
    QTest::newRow("windows path") << "C:\\Belgeler\\liste.XLSX" << 6;
    QTest::newRow("empty") << "" << 0;
  }

  // Each kind, unknown included, also has an icon at 32 pixels.
  void kinds() {
    QFETCH(QString, ad);
    QFETCH(int, tur);
    QCOMPARE(BelgeTuru(ad), tur);
    QVERIFY(!BelgeTuruIkonu(tur, 32).isNull());
  }

  void safeNames_data() {
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("guvenli");
    // Only the last path part is kept, a leading dot is dropped, an empty or ".." name becomes
    // "belge", forbidden characters and trailing dots and blanks go, and a device name gets a
    // leading '_'.
    QTest::newRow("plain") << "fiyat listesi.pdf" << "fiyat listesi.pdf";
    QTest::newRow("parent folders") << "../../.bashrc" << "bashrc";
    QTest::newRow("absolute") << "/etc/x" << "x";
    QTest::newRow("backslash") << "a\\b" << "b";
    QTest::newRow("empty") << "" << "belge";
    QTest::newRow("dot dot") << ".." << "belge";
    QTest::newRow("folder only") << "klasor/" << "belge";
    QTest::newRow("forbidden characters") << "fi:yat<>|?*\"\t.pdf" << "fiyat.pdf";
    QTest::newRow("trailing dots and blanks") << "liste.pdf. . " << "liste.pdf";
    QTest::newRow("device name") << "CON.txt" << "_CON.txt";
    QTest::newRow("Turkish letters") << "Şartlar ve Koşullar.pdf" << "Şartlar ve Koşullar.pdf";
    // 300 letters plus ".pdf" (304) are cut to 196 letters plus ".pdf", 200 characters in all,
    // keeping the extension.
    QTest::newRow("long name keeps its extension") << QString(300, QLatin1Char('a')) + ".pdf"
                                                   << QString(196, QLatin1Char('a')) + ".pdf";
  }

  void safeNames() {
    QFETCH(QString, ad);
    QFETCH(QString, guvenli);
    QCOMPARE(GuvenliDosyaAdi(ad), guvenli);
    // Whatever the name, the download path lies directly in the given folder.
    const QString yol = IndirmeYolu(QStringLiteral("/tmp/klasor"), ad);
    QCOMPARE(QFileInfo(yol).absolutePath(), QStringLiteral("/tmp/klasor"));
  }

  // ---- the list ----

  void listLoadsOnceWithKindsAndCaption() {
    // The caption joins the row count and the tab name with '=', here "7=Dosyalar".
    QSignalSpy basliklar(d().tab(), &korvena::Tab::captionChanged);
    listeYukle();
    const korvena::Table& t = d().dosyatable;
    // The test server's database holds seven documents.
    QCOMPARE(t.rowCount(), 7);
    QCOMPARE(basliklar.last().at(0).toString(), QStringLiteral("7=Dosyalar"));
    for (int r = 0; r < t.rowCount(); ++r) {
      QCOMPARE(korvena::cellInt(t, r, "TUR"), BelgeTuru(korvena::cellText(t, r, "DOSYAYOL")));
      // ILERI, the progress column, is 0 until a download.
      QCOMPARE(korvena::cellInt(t, r, "ILERI"), 0);
    }
    QCOMPARE(korvena::cellInt(t, satir(siraNo("fiyat_listesi.pdf")), "TUR"), 4);
    QCOMPARE(korvena::cellInt(t, satir(siraNo("kampanya_afisi.jpg")), "TUR"), 2);
    // A .csv is an unknown kind, 0.
    QCOMPARE(korvena::cellInt(t, satir(siraNo("fiyat_listesi.csv")), "TUR"), 0);
    // The grid: hidden number and path, the kind as an icon, no filters.
    const korvena::Grid* g = d().cxGrid1;
    QCOMPARE(g->rowHeight(), 58);
    QVERIFY(!g->isColumnVisible("SIRANO"));
    QVERIFY(!g->isColumnVisible("DOSYAYOL"));
    QCOMPARE(g->columns()[g->columnIndex("TUR")].caption, QStringLiteral("Tür"));
    // The TUR column shows the kind's name, not its number.
    QCOMPARE(g->cellText(0, g->columnIndex("TUR")), BelgeTuruAdi(korvena::cellInt(t, 0, "TUR")));

    // Shown again: no second call.
    QSignalSpy basladi(&d().yukleme(), &korvena::TabLoad::started);
    // A list already loaded is not asked for again, whether shown through the tab or the window.
    d().Goster();
    QVERIFY(p_->window().showTab(korvena::TabId::Dosyalar));
    QCOMPARE(basladi.count(), 0);
  }

  void failedLoadIsRetriedAtTheNextShow() {
    (*sunucu_)->stop();
    QSignalSpy bitti(&d().yukleme(), &korvena::TabLoad::finished);
    d().Goster();
    QVERIFY(bitti.wait(20000));
    // true: the load failed; one connection-failed message follows and the tab stays unloaded, so
    // the next show tries again.
    QCOMPARE(bitti.takeFirst().at(0).toBool(), true);
    QVERIFY(!d().yuklendi());
    QCOMPARE(mesajSay(kConnectionFailedMessage), 1);
    (*sunucu_)->restart();
    listeYukle();
    QVERIFY(d().yuklendi());
    QCOMPARE(d().dosyatable.rowCount(), 7);
  }

  // ---- downloads ----

  void downloadAsksWritesAndOpens() {
    listeYukle();
    const int sirano = siraNo("fiyat_listesi.pdf");
    const int r = satir(sirano);
    QSignalSpy ilerleme(&d(), &TDosyalar::ilerlemeDegisti);
    QSignalSpy bitti(&d(), &TDosyalar::indirmeBitti);
    // Asks first, with Yes as the default; the download starts only after the hook answers mrYes.
    d().IndirTikla(r);
    QCOMPARE(kayit_->mesajlar.size(), std::size_t{1});
    QCOMPARE(kayit_->mesajlar[0].tur, int(mtSoru));
    QCOMPARE(kayit_->mesajlar[0].varsayilan, int(mbYes));
    QCOMPARE(kayit_->mesajlar[0].metin, QStringLiteral("Belge: Güncel Fiyat Listesi\r\nİndirmek İstiyor musunuz ?"));
    // The download runs in the background, so it is still going when IndirTikla returns.
    QVERIFY(d().indirmeYapiliyormu());
    QVERIFY(bitti.wait(20000));
    QVERIFY(!d().indirmeYapiliyormu());
    // The file is named after the document's DOSYAYOL and put on the Desktop.
    const QString yol = QDir(masaustu_).filePath(QStringLiteral("fiyat_listesi.pdf"));
    QCOMPARE(bitti.takeFirst().at(1).toString(), yol);
    QCOMPARE(dosyaOku(yol), icerik(sirano));
    QCOMPARE(acilanlar_, QStringList{yol});
    QCOMPARE(korvena::cellInt(d().dosyatable, r, "ILERI"), 100);
    QVERIFY(!ilerleme.isEmpty());
    // Progress rises strictly for this document and ends at 100, the value left in ILERI.
    int onceki = -1;
    for (const QList<QVariant>& a : ilerleme) {
      QCOMPARE(a.at(0).toInt(), sirano);
      QVERIFY(a.at(1).toInt() > onceki);
      onceki = a.at(1).toInt();
    }
    QCOMPARE(onceki, 100);
    QCOMPARE(kayit_->mesajlar.size(), std::size_t{1});  // no other message

    // "Hayır": nothing.
    cevap_ = mrNo;
    // Answered "Hayır", no download starts.
    d().IndirTikla(r);
    QVERIFY(!d().indirmeYapiliyormu());
  }

  void secondPressDuringADownloadDoesNothing() {
    listeYukle();
    const int a = siraNo("fiyat_listesi.pdf"), b = siraNo("kampanya_afisi.jpg");
    QSignalSpy bitti(&d(), &TDosyalar::indirmeBitti);
    d().Indir(a);
    QVERIFY(d().indirmeYapiliyormu());
    // While a download runs, neither a press nor a direct call starts another or even asks.
    d().IndirTikla(satir(b));
    d().Indir(b);
    QVERIFY(kayit_->mesajlar.empty());  // not even the question
    QVERIFY(bitti.wait(20000));
    // Gives a second, unwanted finish signal time to arrive before counting.
    QTest::qWait(50);
    QCOMPARE(bitti.count(), 1);
    QCOMPARE(bitti.at(0).at(0).toInt(), a);
    QCOMPARE(dosyalar(masaustu_), QStringList{"fiyat_listesi.pdf"});
    // A list reload waits for the download too; afterwards the next one runs.
    QCOMPARE(indir(b), QDir(masaustu_).filePath("kampanya_afisi.jpg"));
  }

  // The window closing during a download: the download's end finds no view
  // and writes nothing.
  void closingDuringADownloadWritesNothing() {
    listeYukle();
    d().Indir(siraNo("fiyat_listesi.pdf"));
    QVERIFY(d().indirmeYapiliyormu());
    // The program is destroyed with the download still running.
    p_.reset();
    // Waits for the background work, then delivers its queued results, which must find no view to
    // write to.
    QVERIFY(korvena::asyncPool().waitForDone(20000));
    QCoreApplication::processEvents();
    QCOMPARE(dosyalar(masaustu_), QStringList{});
    QVERIFY(acilanlar_.isEmpty());
    QVERIFY(kayit_->mesajlar.empty());
  }

  void incompleteTransfersSaveNothing_data() {
    QTest::addColumn<int>("kip");
    QTest::newRow("size 0") << int(Belge::Sifir);
    QTest::newRow("short stream") << int(Belge::Kisa);
  }

  void incompleteTransfersSaveNothing() {
    QFETCH(int, kip);
    listeYukle();
    // Either the announced length is 0 or the stream ends before it; in both cases nothing is
    // saved, opened or reported.
    gBelge = Belge(kip);
    const int sirano = siraNo("fiyat_listesi.pdf");
    QCOMPARE(indir(sirano), QString());
    QCOMPARE(dosyalar(masaustu_), QStringList{});
    QVERIFY(acilanlar_.isEmpty());
    QVERIFY(kayit_->mesajlar.empty());
    QVERIFY(!d().indirmeYapiliyormu());
    // Only with length 0 is no progress shown at all.
    if (gBelge == Belge::Sifir) QCOMPARE(korvena::cellInt(d().dosyatable, satir(sirano), "ILERI"), 0);
  }

  void emptyDocumentSavesNothing() {
    sunucu_->veritabani([](ks::Database& db) {
      // A document with an empty blob is added, and removed at the end so later tests see seven
      // rows again.
      db.exec("INSERT INTO belge (ACIKLAMA, DOSYAYOL, ICERIK, TARIH, SIRA) VALUES ('Boş Belge', 'bos.pdf', x'',"
              " '2026-01-01T00:00:00', 99)");
    });
    listeYukle();
    const int sirano = siraNo("bos.pdf");
    QVERIFY(sirano > 0);
    QCOMPARE(indir(sirano), QString());
    QCOMPARE(dosyalar(masaustu_), QStringList{});
    QCOMPARE(korvena::cellInt(d().dosyatable, satir(sirano), "ILERI"), 0);
    QVERIFY(kayit_->mesajlar.empty());
    sunucu_->veritabani([](ks::Database& db) { db.exec("DELETE FROM belge WHERE DOSYAYOL = 'bos.pdf'"); });
  }

  void hostileNamesStayInTheFolder_data() {
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("dosya");
    QTest::newRow("parent folders") << "../../.bashrc" << "bashrc";
    QTest::newRow("absolute") << "/etc/x" << "x";
    QTest::newRow("backslash") << "a\\b" << "b";
    QTest::newRow("empty") << "" << "belge";
    QTest::newRow("dot dot") << ".." << "belge";
  }

  void hostileNamesStayInTheFolder() {
    QFETCH(QString, ad);
    QFETCH(QString, dosya);
    listeYukle();
    // The whole home folder is listed before the download, to compare afterwards.
    const QStringList evdekiler = dosyalar(QDir::homePath());
    // The server now names the file with a hostile name; the saved file must take its safe form on
    // the Desktop.
    adVer(ad.toStdString());
    const int sirano = siraNo("siparis_ve_iade_kosullari.txt");
    const QString yol = indir(sirano);
    QCOMPARE(yol, QDir(masaustu_).filePath(dosya));
    QCOMPARE(dosyaOku(yol), icerik(sirano));
    // Nothing else appeared anywhere under the home folder.
    QStringList beklenen = evdekiler;
    beklenen << QStringLiteral("Desktop/") + dosya;
    beklenen.sort();
    QCOMPARE(dosyalar(QDir::homePath()), beklenen);
  }

  void existingFileAndLinkAreReplaced() {
    listeYukle();
    const int sirano = siraNo("siparis_ve_iade_kosullari.txt");
    const QString yol = QDir(masaustu_).filePath("siparis_ve_iade_kosullari.txt");
    const QString disari = QDir::home().filePath("disarida.txt");
    QFile f(disari);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("dokunulmaz");
    f.close();
    // The download's target is first made a link to a file outside the Desktop.
    QVERIFY(QFile::link(disari, yol));
    QCOMPARE(indir(sirano), yol);
    // The link itself is replaced by a regular file, and the file it pointed to keeps its text.
    QVERIFY(!QFileInfo(yol).isSymLink());
    QCOMPARE(dosyaOku(yol), icerik(sirano));
    QCOMPARE(dosyaOku(disari), QByteArray("dokunulmaz"));
    QFile::remove(disari);
  }

  void withoutADesktopTheHomeFolderIsUsed() {
    listeYukle();
    // With no Desktop folder the file goes to the home folder.
    QDir(masaustu_).removeRecursively();
    const QString yol = indir(siraNo("yeni_urunler.png"));
    QCOMPARE(yol, QDir::home().filePath("yeni_urunler.png"));
    QVERIFY(QFile::exists(yol));
    QFile::remove(yol);
  }

  void serverDownDuringADownloadShowsTheError() {
    listeYukle();
    (*sunucu_)->stop();
    QCOMPARE(indir(siraNo("fiyat_listesi.pdf")), QString());
    QCOMPARE(kayit_->mesajlar.size(), std::size_t{1});
    QVERIFY2(kayit_->mesajlar[0].metin.startsWith(QStringLiteral("Hata: ServerError: ")),
             qPrintable(kayit_->mesajlar[0].metin));
    QCOMPARE(kayit_->mesajlar[0].tur, int(mtHata));
    QVERIFY(!d().indirmeYapiliyormu());
  }

  // ---- the mail window ----

  void commaText_data() {
    QTest::addColumn<QStringList>("satirlar");
    QTest::addColumn<QString>("metin");
    // Lines join with ','; a line with a blank, comma, quote or tab is quoted, inner quotes
    // doubled: 5" boru gives "5"" boru"; an empty line stays empty, a,,b.
    QTest::newRow("plain") << QStringList{"abc", "def"} << "abc,def";
    QTest::newRow("blank") << QStringList{"iki kelime"} << "\"iki kelime\"";
    QTest::newRow("comma") << QStringList{"a,b", "c"} << "\"a,b\",c";
    QTest::newRow("quote") << QStringList{"5\" boru"} << "\"5\"\" boru\"";
    QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
    QTest::newRow("empty line") << QStringList{"a", "", "b"} << "a,,b";
    QTest::newRow("Turkish") << QStringList{"Şirket"} << "Şirket";
  }

  void commaText() {
    QFETCH(QStringList, satirlar);
    QFETCH(QString, metin);
    QCOMPARE(VirgulluMetin(satirlar), metin);
  }

  void mailChecksSubjectThenMessage_data() {
    QTest::addColumn<QString>("baslik");
    QTest::addColumn<QString>("konu");
    QTest::addColumn<QString>("uyari");
    // The subject is checked before the message, and blanks alone count as empty.
    QTest::newRow("blank subject with a message") << "   " << "Merhaba" << "Lütfen Başlık Giriniz !";
    QTest::newRow("both empty") << "" << "" << "Lütfen Başlık Giriniz !";
    QTest::newRow("blank message") << "Konu" << " \n \n" << "Lütfen Konu Giriniz !";
  }

  void mailChecksSubjectThenMessage() {
    QFETCH(QString, baslik);
    QFETCH(QString, konu);
    QFETCH(QString, uyari);
    auto f = Tmailform::Ac(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    QCOMPARE(f->windowTitle(), QStringLiteral("Mail Gönder"));
    f->baslik->setText(baslik);
    f->konu->setPlainText(konu);
    const int once = kutudakiler("mail");
    // A warning stops the send: the button stays enabled and no row is stored.
    f->Button1Click();
    QCOMPARE(kayit_->mesajMetinleri(), QStringList{uyari});
    QCOMPARE(kayit_->mesajlar[0].tur, int(mtUyari));
    QVERIFY(f->Button1->isEnabled());
    QCOMPARE(kutudakiler("mail"), once);
  }

  void twoSendsFromOneWindowReachTheServer() {
    auto f = Tmailform::Ac(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    f->show();
    f->baslik->setText(QStringLiteral("  Fiyat sorusu"));
    f->konu->setPlainText(QStringLiteral("Merhaba,\nFren balatası \"ön\" fiyatı?\nTeşekkürler"));
    const int once = kutudakiler("mail");
    QSignalSpy bitti(f.get(), &Tmailform::gonderimBitti);
    for (int i = 0; i < 2; ++i) {
      // While sending, the send button is disabled and Kapat and close leave the window open; each
      // send ends with gonderimBitti(true).
      f->Button1Click();
      QVERIFY(!f->Button1->isEnabled());
      f->Button2Click();  // "Kapat" does nothing during the send
      f->close();
      QVERIFY(f->isVisible());
      QVERIFY(bitti.wait(20000));
      QCOMPARE(bitti.takeFirst().at(0).toBool(), true);
      QVERIFY(f->Button1->isEnabled());
    }
    QCOMPARE(kayit_->mesajMetinleri(), (QStringList{"Mail Gönderildi !", "Mail Gönderildi !"}));
    QCOMPARE(kutudakiler("mail"), once + 2);
    sunucu_->veritabani([](ks::Database& db) {
      ks::Statement st = db.prepare("SELECT BASLIK, KONU, FIRMAADI, BILGISAYARID FROM mail_kutusu WHERE TUR = 'mail'"
                                    " ORDER BY SIRANO DESC LIMIT 1");
      QVERIFY(st.step());
      // The subject is stored as typed, leading blanks included.
      QCOMPARE(st.getText(0), std::string("  Fiyat sorusu"));
      // The message is stored as the comma text of its lines: "Merhaba," is quoted for its comma,
      // the quotes in the second line doubled.
      QCOMPARE(st.getText(1), std::string("\"Merhaba,\",\"Fren balatası \"\"ön\"\" fiyatı?\",Teşekkürler"));
      QVERIFY(!st.getText(2).empty());
      QCOMPARE(st.getText(3), std::string(kt::kDealerMachineId));
    });
    // After the send, Kapat closes the window.
    f->Button2Click();
    QVERIFY(!f->isVisible());
  }

  void mailFailures_data() {
    QTest::addColumn<bool>("sunucuYok");
    QTest::addColumn<QStringList>("mesajlar");
    // Server answers 0: one error message. Server down: the connection-failed message, then the
    // same error; in both the send button comes back.
    QTest::newRow("server says not sent") << false << QStringList{"Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !"};
    QTest::newRow("server down") << true
                                 << QStringList{kConnectionFailedMessage, "Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !"};
  }

  void mailFailures() {
    QFETCH(bool, sunucuYok);
    QFETCH(QStringList, mesajlar);
    auto f = Tmailform::Ac(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    f->baslik->setText(QStringLiteral("Konu"));
    f->konu->setPlainText(QStringLiteral("Mesaj"));
    if (sunucuYok)
      (*sunucu_)->stop();
    else
      gMailSonucu = 0;
    QSignalSpy bitti(f.get(), &Tmailform::gonderimBitti);
    f->Button1Click();
    QVERIFY(bitti.wait(20000));
    QCOMPARE(bitti.takeFirst().at(0).toBool(), false);
    QCOMPARE(kayit_->mesajMetinleri(), mesajlar);
    QCOMPARE(kayit_->mesajlar.back().tur, int(mtHata));
    QVERIFY(f->Button1->isEnabled());
  }

  // ---- the request window ----

  void passwordChangeRequestIsFilledFromTheAccount() {
    // Opened for a password change, the window stays disabled until a worker brings the account's
    // details, for up to 30 s.
    auto w = Tkullanicikayit::Ac(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    // The account's details arrive from a worker, the window disabled meanwhile.
    QVERIFY(!w->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w->isEnabled(), 30000);
    QCOMPARE(w->windowTitle(), QStringLiteral("Şifre Değiştirme İsteği"));
    QVERIFY(w->durum == TIstek::teski);
    QCOMPARE(w->bilgisayarId->text(), QStringLiteral("Bilgisayar ID: ") + kt::kDealerMachineId);
    QCOMPARE(w->kullaniciadi->text(), QString::fromStdString(p_->session().bilgi().ADI()));
    QCOMPARE(w->firmaadi->text(), QString::fromStdString(p_->session().bilgi().CariAdi()));
    // A separate connection fetches the same account record, to compare the boxes with it.
    auto c = p_->session().baglanti().clone();
    c->open();
    const auto m = korvena::TServerMethods1Client(*c).MobilCariBilgisiGetir(0, kt::kDealerMachineId).value();
    QCOMPARE(w->adres1->text(), QString::fromStdString(m.ADRES1()));
    QCOMPARE(w->ilce->text(), QString::fromStdString(m.ILCE()));
    QCOMPARE(w->sehir->text(), QString::fromStdString(m.SEHIR()));
    QCOMPARE(w->telefon->text(), QString::fromStdString(m.TEL1()));
    QCOMPARE(w->vn->text(), QString::fromStdString(m.VERGINO()));
    QVERIFY(!w->adres1->text().isEmpty());
    // Contact, password and mail are left for the user to fill.
    QVERIFY(w->yetkili->text().isEmpty() && w->sifre->text().isEmpty() && w->mail->text().isEmpty());
    QVERIFY(kayit_->mesajlar.empty());
  }

  void passwordChangeRequestWithoutTheServer() {
    (*sunucu_)->stop();
    // With no server, the single connection-failed message is shown; firm and user names come from
    // the session and stay filled, the address and tax boxes stay empty.
    auto w = Tkullanicikayit::Ac(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    QTRY_VERIFY_WITH_TIMEOUT(w->isEnabled(), 30000);
    QCOMPARE(kayit_->mesajMetinleri(), QStringList{kConnectionFailedMessage});
    QVERIFY(!w->firmaadi->text().isEmpty());
    QVERIFY(!w->kullaniciadi->text().isEmpty());
    for (QLineEdit* e : {w->adres1, w->adres2, w->ilce, w->sehir, w->telefon, w->fax, w->vd, w->vn})
      QVERIFY(e->text().isEmpty());
  }

  void requestChecksFirstEmptyField_data() {
    QTest::addColumn<QString>("bos");  // object names of the empty boxes
    QTest::addColumn<QString>("uyari");
    // The checks run firmaadi, adres1, ilce, sehir, telefon, yetkili, kullaniciadi, sifre, mail;
    // each row names the first failing box first, and only that one is warned about and focused.
    QTest::newRow("all empty") << "firmaadi adres1 ilce sehir telefon yetkili kullaniciadi sifre mail"
                               << "Firma Adı boş olamaz !";
    QTest::newRow("address") << "adres1" << "Adres boş olamaz !";
    QTest::newRow("district") << "ilce sehir" << "İlçe Adı boş olamaz !";
    QTest::newRow("city") << "sehir" << "Şehir Adı boş olamaz !";
    QTest::newRow("telephone") << "telefon mail" << "Telefon  boş olamaz !";
    QTest::newRow("contact (blanks only)") << "yetkili" << "Yetkili  boş olamaz !";
    QTest::newRow("user") << "kullaniciadi" << "Kullanıcı  boş olamaz !";
    QTest::newRow("password") << "sifre" << "Şifre  boş olamaz !";
    QTest::newRow("mail") << "mail" << "Mail  boş olamaz !";
  }

  void requestChecksFirstEmptyField() {
    QFETCH(QString, bos);
    QFETCH(QString, uyari);
    auto w = Tkullanicikayit::Yeni(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    QCOMPARE(w->windowTitle(), QStringLiteral("B2B İstek Formu"));
    w->show();
    const QStringList bosKutular = bos.split(' ');
    for (QLineEdit* e : w->findChildren<QLineEdit*>())
      e->setText(bosKutular.contains(e->objectName()) ? (e->objectName() == "yetkili" ? "   " : "") : "dolu");
    const int once = kutudakiler("istek");
    w->Button2Click();
    QCOMPARE(kayit_->mesajMetinleri(), QStringList{uyari});
    QCOMPARE(kayit_->mesajlar[0].tur, int(mtUyari));
    QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), bosKutular.first());
    QCOMPARE(kutudakiler("istek"), once);
  }

  // Sent twice, with the optional boxes empty; the password is found nowhere
  // in plain text on the server, only its hash.
  void requestIsSentAndItsPasswordIsNeverStored() {
    const QString sifre = QStringLiteral("GİZLİ-SİFRE-7391");
    auto w = Tkullanicikayit::Yeni(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    w->firmaadi->setText("Yeni Oto Ltd.");
    w->adres1->setText("Sanayi Cad. 5");
    w->ilce->setText("Nilüfer");
    w->sehir->setText("Bursa");
    w->telefon->setText("0224 000 00 00");
    w->yetkili->setText("Ayşe Yılmaz");
    w->kullaniciadi->setText("yenioto");
    // Typed text is turned into capitals the Turkish way, i to İ: "Gizli-Sifre-7391" becomes
    // "GİZLİ-SİFRE-7391".
    w->sifre->setText(QStringLiteral("Gizli-Sifre-7391"));
    // Written as the login will type them: in capitals.
    QCOMPARE(w->kullaniciadi->text(), QStringLiteral("YENİOTO"));
    QCOMPARE(w->sifre->text(), sifre);
    w->mail->setText("ayse@example.com");
    const int once = kutudakiler("istek");
    w->Button2Click();
    // A second press sends again; each send stores its own row.
    w->Button2Click();
    QCOMPARE(kayit_->mesajMetinleri(), (QStringList{"İsteğiniz Gönderildi!", "İsteğiniz Gönderildi!"}));
    QCOMPARE(kutudakiler("istek"), once + 2);
    QVERIFY(kayit_->hatalar.isEmpty());
    sunucu_->veritabani([&](ks::Database& db) {
      ks::Statement st = db.prepare("SELECT BASLIK, ADRES2, FAX, VERGIDAIRESI, VERGINO, KARGOAMBAR, SIFRE_HASH, GOVDE,"
                                    " BILGISAYARID FROM mail_kutusu WHERE TUR = 'istek' ORDER BY SIRANO DESC LIMIT 1");
      QVERIFY(st.step());
      QCOMPARE(st.getText(0), std::string("B2B Yeni Kullanıcı İstek"));
      // ADRES2, FAX, VERGIDAIRESI, VERGINO and KARGOAMBAR, left empty, are stored as empty text.
      for (int i = 1; i <= 5; ++i) QCOMPARE(st.getText(i), std::string());
      // Only a hash is kept, and it matches the capitalised password.
      QVERIFY(ks::verifyPassword(st.getText(6), sifre.toStdString()));
      QVERIFY(st.getText(7).find(sifre.toStdString()) == std::string::npos);
      QCOMPARE(st.getText(8), std::string(kt::kDealerMachineId));
    });
    // Nowhere in the database files or the server's log.
    const QByteArray duz = sifre.toUtf8();
    // The database file and its -wal file are searched for the password's UTF-8 bytes; a file that
    // isn't there is skipped.
    for (const QString& ek : {QString(), QStringLiteral("-wal")}) {
      QFile f(QString::fromStdString((*sunucu_)->databasePath()) + ek);
      if (f.open(QIODevice::ReadOnly)) QVERIFY(!f.readAll().contains(duz));
    }
    for (const std::string& satir : (*sunucu_)->logLines()) QVERIFY(satir.find(duz.toStdString()) == std::string::npos);
  }

  // Opened with Ac, the request is stored under the password-change subject; Yeni's window uses
  // "B2B Yeni Kullanıcı İstek".
  void passwordChangeRequestCarriesItsSubject() {
    auto w = Tkullanicikayit::Ac(&p_->window(), p_->session().bilgi(), p_->session().baglanti());
    QTRY_VERIFY_WITH_TIMEOUT(w->isEnabled(), 30000);  // the account's details are in
    w->yetkili->setText("Yetkili Kişi");
    w->sifre->setText("Yeni-Sifre-2027");
    w->mail->setText("bayi@example.com");
    // The address may be empty in the account's data and would stop the send.
    if (w->adres1->text().isEmpty()) w->adres1->setText("Adres");
    w->Button2Click();
    QCOMPARE(kayit_->mesajMetinleri(), QStringList{"İsteğiniz Gönderildi!"});
    sunucu_->veritabani([](ks::Database& db) {
      ks::Statement st = db.prepare("SELECT BASLIK FROM mail_kutusu WHERE TUR = 'istek' ORDER BY SIRANO DESC LIMIT 1");
      QVERIFY(st.step());
      QCOMPARE(st.getText(0), std::string("Şifre Değiştirme İsteği"));
    });
  }

  // ---- the menu ----

  // The web-site entry opens the configured web address (nothing else), then
  // selects and focuses the search box.
  void webSiteEntryOpensTheAddressAndFocusesTheSearch_data() {
    QTest::addColumn<QString>("adres");
    QTest::addColumn<QString>("acilan");
    QTest::newRow("web address") << "https://www.korvena.example/urunler" << "https://www.korvena.example/urunler";
    // A file: address is not opened at all.
    QTest::newRow("not a web address") << "file:///etc/passwd" << "";
  }

  void webSiteEntryOpensTheAddressAndFocusesTheSearch() {
    QFETCH(QString, adres);
    QFETCH(QString, acilan);
    AdresAlici alici;
    // All three schemes go to the catcher, so no address reaches the real desktop, and an unwanted
    // open shows in the comparison.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &alici, "ac");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &alici, "ac");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &alici, "ac");
    TForm1& w = p_->window();
    w.setWebSitesi(adres);
    auto* eylem = w.findChild<QAction*>(QStringLiteral("webSitesi1"));
    QVERIFY(eylem && eylem->isVisible());
    QCOMPARE(eylem->text(), adres);
    auto* ara = w.findChild<QLineEdit*>(QStringLiteral("araedit"));
    QVERIFY(ara);
    ara->setText(QStringLiteral("FREN BALATA"));
    eylem->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(alici.acilanlar, acilan.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(acilan)});
    QCOMPARE(ara->selectedText(), QStringLiteral("FREN BALATA"));
    QCOMPARE(w.focusWidget(), ara);
  }

  void menuEntriesOpenTheWindows_data() {
    QTest::addColumn<QString>("eylem");
    QTest::addColumn<QString>("baslik");
    QTest::newRow("mail") << "mailGonder1" << "Mail Gönder";
    QTest::newRow("password change") << "sifreDegistirme1" << "Şifre Değiştirme İsteği";
  }

  void menuEntriesOpenTheWindows() {
    QFETCH(QString, eylem);
    QFETCH(QString, baslik);
    auto* a = p_->window().findChild<QAction*>(eylem);
    QVERIFY(a);
    QString acilan;
    // Runs inside the modal loop the trigger starts: records the dialog's title and rejects it so
    // trigger returns; with no modal dialog the title stays empty and the test fails.
    QTimer::singleShot(0, [&] {
      QWidget* m = QApplication::activeModalWidget();
      if (!m) return;
      acilan = m->windowTitle();
      qobject_cast<QDialog*>(m)->reject();
    });
    a->trigger();
    QCOMPARE(acilan, baslik);
  }
};

KORVENA_SIGNIN_TEST_MAIN(TestDocuments)
#include "test_documents.moc"
