// The customer selection of the seller's staff against the real order server:
// counts, search and lists, details, the choice, the reports, and the staff
// sign-in that passes through it.
#include <QAction>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/server/utils.h"
#include "client/signin/girisformu.h"
#include "client/signin/seccariu.h"
#include "client/signin/tarihsecu.h"
#include "client/ui/window_calls.h"
#include "client/program/program.h"
#include "tests/client/signin_fixture.h"

using namespace korvena::signin;

using namespace signintest;
namespace kt = korvena::testing;

namespace {

// The staff member signed in on the main connection, as the login leaves it.
void personelGirisi(Sunucu& sunucu, korvena::Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) {
  // The clone alone gets the staff name and password and is opened. The main connection is left
  // holding only the session token copied at the end, and that connection is what the tests then
  // pass to the window.
  sunucu.baglantiHazirla(bagc);
  auto c = bagc.clone();
  c->signInUser = kt::kStaffUser;
  c->signInPassword = kPersonelSifre.toStdString();
  c->open();
  korvena::TServerMethods1Client client(*c);
  // The record is filled from the server's answer for the staff machine identifier, so each test
  // hands the window the record of a signed-in staff member.
  sbilgi.Kopyala(client.BuyukGetir(kt::kStaffMachineId).value());
  bagc.sessionToken = c->sessionToken;
  // A failed check returns from this helper only: the test is already marked failed, but its
  // caller carries on.
  QVERIFY(!bagc.sessionToken.empty());
}

// A direct call on a clone of the signed-in connection.
template <class F>
auto dogrudan(korvena::Connection& bagc, F&& f) {
  // Each call opens a fresh clone and returns whatever f returns. The expected counts and lists
  // therefore come from the server directly, not through the window under test.
  auto c = bagc.clone();
  c->open();
  korvena::TServerMethods1Client client(*c);
  return f(client);
}

// Turns one field of a row into text, so a cell of the window's table and a cell of a directly
// fetched table can be compared as QStrings.
QString metin(const korvena::Table& t, int row, const char* field) {
  return QString::fromStdString(korvena::toText(t.value(row, field)));
}

// Scans the rows in order and returns the first whose CARINO equals carino. It returns -1 when no
// row matches, as with an empty table, so callers check for a negative result where a missing row
// matters.
int satirBul(const korvena::Table& t, int carino) {
  for (int r = 0; r < t.rowCount(); ++r)
    if (korvena::toInt(t.value(r, "CARINO")) == carino) return r;
  return -1;
}

// The window's calls run on workers: the test waits until the last has ended.
void bekle(QWidget& w) { QTRY_VERIFY_WITH_TIMEOUT(!korvena::WindowCalls::of(&w).busy(), 30000); }

}  // namespace

// QtTest runs initTestCase once, init before each private test slot, and cleanupTestCase at the
// end. The server lives for the whole run, while bagc_ and sbilgi_ are signed in again for every
// test.
class TestSeccari : public QObject {
  Q_OBJECT

 public slots:
  // The system's viewer, as QDesktopServices hands a local file to it.
  void dosyaAc(const QUrl& url) { acilanlar << url; }

 private slots:
  // The login window's setting is put to 5 ms before any window exists, and one server is started
  // for all tests. Tests that delete or add rows start a separate server of their own instead.
  void initTestCase() {
    Tgirisform::DisIpBeklemesiAyarla(std::chrono::milliseconds(5));
    sunucu_ = std::make_unique<Sunucu>();
    // From here on, opening a local file URL through QDesktopServices calls dosyaAc on this object
    // instead of a viewer, which is why dosyaAc is declared as a slot. The recorded URLs show
    // which report file a window opened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "dosyaAc");
  }
  // Removing the handler before this object goes away leaves no file handler pointing at it.
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  // Each test starts with no opened files and no settings file from an earlier test. It also gets
  // a new staff sign-in on the shared server, which refills sbilgi_ after any account an earlier
  // test chose.
  void init() {
    acilanlar.clear();
    QFile::remove(GirisAyarDosyasiYolu());
    personelGirisi(*sunucu_, bagc_, sbilgi_);
  }

  void countsCaptionsAndHints();
  void emptyBasketAndZeroStatus();
  void searchListsAllOrMatching();
  void listButtons_data();
  void listButtons();
  void detailsOfTheFocusedAccount();
  void choosingNeedsAPositiveAccountNumber();
  void reportsSavedUnderTheSumName();
  void cancelledDateDialogFetchesNothing();
  void vazgecEndsTheProgramCloseDoesNot();
  void unreachableServerLeavesTheListAsItWas();
  void staffSignInPassesThroughTheSelection();
  void staffLeavingTheSelectionEndsTheProgram();
  void countsFailingDuringSignInLeaveOnlyVazgec();

 private:
  // The settings file lives in the folder AyarKlasoruAl returns; init deletes it so nothing
  // remembered carries from one test into the next.
  static QString GirisAyarDosyasiYolu();

  // Shared by every test; personelGirisi signs bagc_ and sbilgi_ in on it before each test.
  std::unique_ptr<Sunucu> sunucu_;
  // Every Tseccari and every direct reference call is built from this connection; tests with a
  // separate server sign it in there instead.
  korvena::Connection bagc_;
  baglantiu::TSonucBilgisi sbilgi_;
  // URLs handed to dosyaAc, in the order the windows opened them.
  QList<QUrl> acilanlar;
};

QString TestSeccari::GirisAyarDosyasiYolu() { return AyarKlasoruAl() + QStringLiteral("/ayar.ini"); }

// SayilariGetir fills the button captions without the window being shown. Each caption must equal
// the number the server returns directly. The basket count must be positive, so an empty caption
// cannot pass by chance.
void TestSeccari::countsCaptionsAndHints() {
  Kayitci kayit;
  Tseccari w(bagc_, sbilgi_);
  QVERIFY(w.SayilariGetir());
  const int sepet = dogrudan(bagc_, [&](auto& c) { return c.SepetSayisi(sbilgi_); });
  const auto tus = dogrudan(bagc_, [&](auto& c) { return c.TusSonuclariVer(sbilgi_); }).value();
  QVERIFY(sepet > 0);
  QCOMPARE(w.sepettus->text(), QString::number(sepet));
  QCOMPARE(w.alinditus->text(), QString::number(tus.Alindi()));
  QCOMPARE(w.onaylanditus->text(), QString::number(tus.Onaylandi()));
  QCOMPARE(w.goruldutus->text(), QString::number(tus.Goruldu()));
  QCOMPARE(w.parcalihazirlandi->text(), QString::number(tus.ParcaliHazirlandi()));
  QCOMPARE(w.hazirlanditus->text(), QString::number(tus.Hazirlandi()));
  QCOMPARE(w.sevktus->text(), QString::number(tus.SevkEdildi()));
  // The list-all button carries a hint but never a count.
  QVERIFY(w.sBitBtn2->text().isEmpty());

  // Each button is checked for its hint and for a fixed size of 155 by 60.
  const std::pair<QToolButton*, QString> hints[] = {
      {w.sBitBtn2, QStringLiteral("Tüm Carileri Listeler")},
      {w.sepettus, QStringLiteral("Sipariş sepetinde \nstok olan carileri listeler.")},
      {w.alinditus, QStringLiteral("Yeni Alınan \nSiparişleri Listeler")},
      {w.onaylanditus, QStringLiteral("Onaylanan Siparişler")},
      {w.goruldutus, QStringLiteral("Görülen Siparişler")},
      {w.parcalihazirlandi, QStringLiteral("Eksik Hazırlanan siparişler")},
      {w.hazirlanditus, QStringLiteral("Hazırlanan Siparişler")},
      {w.sevktus, QStringLiteral("Sevk Edilen Siparişler")},
  };
  for (const auto& [button, hint] : hints) {
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->size(), QSize(155, 60));
  }
  QCOMPARE(w.windowTitle(), QStringLiteral("Cari Seçimi"));
  // Fetching the counts recorded no error in kayit.
  QVERIFY(kayit.hatalar.isEmpty());
}

// Deleting rows would change the shared server's data, so this test works on a server of its own.
// personelGirisi re-signs bagc_ and sbilgi_ on it, and the next test's init signs them back on the
// shared one.
void TestSeccari::emptyBasketAndZeroStatus() {
  Kayitci kayit;
  Sunucu ayri;
  personelGirisi(ayri, bagc_, sbilgi_);
  ayri.veritabani([](korvena::server::Database& db) {
    db.exec("DELETE FROM sepet");
    db.exec("UPDATE siparis SET DURUM = 1 WHERE DURUM = 6");
  });
  Tseccari w(bagc_, sbilgi_);
  // An empty basket leaves its caption blank, while a status with no orders still reads 0. After
  // the update no order keeps status 6, and the last button shows 0.
  QVERIFY(w.SayilariGetir());
  QCOMPARE(w.sepettus->text(), QString());
  QCOMPARE(w.sevktus->text(), QStringLiteral("0"));
}

void TestSeccari::searchListsAllOrMatching() {
  Kayitci kayit;
  Tseccari w(bagc_, sbilgi_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // The details panel stays hidden until the list has a current row.
  QVERIFY(!w.cariBilgileri->isVisible());

  // The server's answer to an empty search is the full list the window must show.
  const int hepsi = dogrudan(bagc_, [&](auto& c) { return c.CariAra(sbilgi_, ""); }).rowCount();
  w.NEdit1->setText(QStringLiteral("ESKİ ARAMA"));
  // The list-all button first clears the old search text, then lists every account. It makes the
  // first row current, shows the details and puts the focus back in the search box, and the
  // CARIKOD footer holds the row count.
  QTest::mouseClick(w.sBitBtn2, Qt::LeftButton);
  bekle(w);
  QVERIFY(w.NEdit1->text().isEmpty());
  QCOMPARE(w.CARILER.rowCount(), hepsi);
  QCOMPARE(w.cxGrid1->footerText(QStringLiteral("CARIKOD")), QString::number(hepsi));
  QCOMPARE(w.cxGrid1->currentTableRow(), 0);
  QVERIFY(w.cariBilgileri->isVisible());
  QCOMPARE(w.focusWidget(), w.NEdit1);

  // Typed in lower case, blanks around: the box holds capitals, the search is trimmed.
  w.NEdit1->clear();
  tusla(w.NEdit1, QStringLiteral("  demir  "));
  QCOMPARE(w.NEdit1->text(), QStringLiteral("  DEMİR  "));
  QTest::keyClick(w.NEdit1, Qt::Key_Return);
  bekle(w);
  // The reference search uses the trimmed capital text. Its count must lie strictly between zero
  // and the full count, or a match could not be told apart from listing everything or nothing.
  const int demir = dogrudan(bagc_, [&](auto& c) { return c.CariAra(sbilgi_, "DEMİR"); }).rowCount();
  QVERIFY(demir > 0 && demir < hepsi);
  QCOMPARE(w.CARILER.rowCount(), demir);
  for (int r = 0; r < w.CARILER.rowCount(); ++r) QVERIFY(!metin(w.CARILER, r, "CARIKOD").isEmpty());
  // After a search the whole box is selected, so the next typing replaces the text without
  // clearing it first.
  QCOMPARE(w.NEdit1->selectedText(), w.NEdit1->text());

  // A term that matches nothing empties the list, hides the details and sets the footer to 0, all
  // without an error.
  tusla(w.NEdit1, QStringLiteral("yokboylebircari"));
  QTest::keyClick(w.NEdit1, Qt::Key_Return);
  bekle(w);
  QCOMPARE(w.CARILER.rowCount(), 0);
  QVERIFY(!w.cariBilgileri->isVisible());
  QCOMPARE(w.cxGrid1->footerText(QStringLiteral("CARIKOD")), QStringLiteral("0"));
  QVERIFY(kayit.hatalar.isEmpty());

  // The columns shown, headed by their field names.
  QStringList shown;
  // Columns are read in the order they appear, each by its field name, so the expected list fixes
  // their order as well as their set.
  for (int i : w.cxGrid1->shownColumns()) shown << w.cxGrid1->columns()[i].field;
  QCOMPARE(shown, (QStringList{"CARIKOD", "CARIADI", "SATICISI", "TLBAKIYE", "DURUM", "SEPET", "ALINDI", "ONAYLANDI",
                               "GORULDU", "HAZIRLANDI", "PARCALIHAZIRLANDI"}));
  QTableView* view = w.cxGrid1->view();
  const int kod = w.cxGrid1->columnIndex(QStringLiteral("CARIKOD"));
  // A column's header is its field name, checked on CARIKOD through the view's model.
  QCOMPARE(view->model()->headerData(kod, Qt::Horizontal).toString(), QStringLiteral("CARIKOD"));
}

// Seven rows, n from 1 to 7. Row n clicks the n-th button of the array in listButtons and expects
// the list CariSepetVer returns for n. For example, n=3 clicks onaylanditus and compares with
// CariSepetVer(sbilgi_, 3).
void TestSeccari::listButtons_data() {
  QTest::addColumn<int>("n");
  for (int n = 1; n <= 7; ++n) QTest::newRow(qPrintable(QStringLiteral("n=%1").arg(n))) << n;
}

void TestSeccari::listButtons() {
  QFETCH(int, n);
  Kayitci kayit;
  Tseccari w(bagc_, sbilgi_);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QToolButton* buttons[] = {w.sepettus, w.alinditus, w.onaylanditus, w.goruldutus,
                            w.parcalihazirlandi, w.hazirlanditus, w.sevktus};
  // The expected list is fetched from the server before the click. Rows are compared one by one on
  // CARINO, so their order must match as well as their count.
  const korvena::Table beklenen = dogrudan(bagc_, [&](auto& c) { return c.CariSepetVer(sbilgi_, n); });
  QTest::mouseClick(buttons[n - 1], Qt::LeftButton);
  bekle(w);
  QCOMPARE(w.CARILER.rowCount(), beklenen.rowCount());
  for (int r = 0; r < beklenen.rowCount(); ++r)
    QCOMPARE(metin(w.CARILER, r, "CARINO"), metin(beklenen, r, "CARINO"));
  // The basket list returns to the search box; the state lists keep the focus.
  QCOMPARE(w.focusWidget(), n == 1 ? static_cast<QWidget*>(w.NEdit1) : static_cast<QWidget*>(buttons[n - 1]));
  QVERIFY(kayit.hatalar.isEmpty());
}

// With Turkish as the default locale, numbers use a comma for decimals and dots for thousands.
// INDIRIM 12.5 shows as 12,50, and TLBORC_KURUS 123456789 with no credit shows as 1.234.567,89
// after division by 100. Address parts are joined by line breaks, and district and city by a
// slash.
void TestSeccari::detailsOfTheFocusedAccount() {
  Kayitci kayit;
  QLocale::setDefault(QLocale(QLocale::Turkish));
  // Account 1 on the shared server is given every detail, so each label has a value to compare
  // with.
  sunucu_->veritabani([](korvena::server::Database& db) {
    db.exec("UPDATE cari SET ADRES1 = 'Atatürk Cad. 5', ADRES2 = 'Kat 2', ILCE = 'Kadıköy', IL = 'İSTANBUL',"
            " VERGIDAIRESI = 'Kadıköy', VERGINO = '1234567890', TEL1 = '0216 111', TEL2 = '0216 222',"
            " FAX1 = 'F1', FAX2 = 'F2', INDIRIM = 12.5, VADE = 60, TLBORC_KURUS = 123456789, TLALACAK_KURUS = 0"
            " WHERE CARINO = 1");
  });
  Tseccari w(bagc_, sbilgi_);
  w.show();
  QTest::mouseClick(w.sBitBtn2, Qt::LeftButton);
  bekle(w);
  const int row = satirBul(w.CARILER, 1);
  QVERIFY(row >= 0);
  // Making a row current is enough to fill the detail labels; no wait for a worker follows.
  w.cxGrid1->setCurrentTableRow(row);
  auto deger = [&](const char* c) { return w.detayDegeri(QString::fromUtf8(c))->text(); };
  QCOMPARE(deger("CariKod:"), metin(w.CARILER, row, "CARIKOD"));
  QCOMPARE(deger("Cari Adı:"), metin(w.CARILER, row, "CARIADI"));
  QCOMPARE(deger("Adres:"), QStringLiteral("Atatürk Cad. 5\nKat 2\nKadıköy/İSTANBUL"));
  QCOMPARE(deger("Vergi D.:"), QStringLiteral("Kadıköy/1234567890"));
  QCOMPARE(deger("Telefon:"), QStringLiteral("0216 111\n0216 222"));
  QCOMPARE(deger("Fax:"), QStringLiteral("F1\nF2"));
  QCOMPARE(deger("İndirim %:"), QStringLiteral("12,50"));
  QCOMPARE(deger("Vade (Gün):"), QStringLiteral("60"));
  QCOMPARE(deger("Bakiye:"), QStringLiteral("1.234.567,89 (B)"));
  QVERIFY(w.detayDegeri(QStringLiteral("Bakiye:"))->alignment() & Qt::AlignRight);
  // The C locale is put back so later tests format numbers as before.
  QLocale::setDefault(QLocale::c());
}

// Account number 0 is added on a separate server. The snapshot of sbilgi_ taken before the window
// opens shows that trying to choose that account changes nothing.
void TestSeccari::choosingNeedsAPositiveAccountNumber() {
  Kayitci kayit;
  Sunucu ayri;
  personelGirisi(ayri, bagc_, sbilgi_);
  ayri.veritabani([](korvena::server::Database& db) {
    db.exec("INSERT INTO cari (CARINO, CARIKOD, CARIADI) VALUES (0, '000.000.0000', 'AAA MERKEZ HESABI')");
  });
  const baglantiu::TSonucBilgisi once = sbilgi_;
  Tseccari w(bagc_, sbilgi_);
  QSignalSpy bitti(&w, &QDialog::finished);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTest::mouseClick(w.sBitBtn2, Qt::LeftButton);
  bekle(w);
  const int sifir = satirBul(w.CARILER, 0);
  QVERIFY(sifir >= 0);

  w.cxGrid1->setCurrentTableRow(sifir);
  // Neither the choose button nor a double click on the account-0 row may finish the dialog or
  // change sbilgi_.
  QTest::mouseClick(w.Button1, Qt::LeftButton);
  QTableView* view = w.cxGrid1->view();
  // The double click is aimed at the centre of that row's CARIADI cell, as the view places it on
  // screen from the model index.
  const QRect cell = view->visualRect(view->model()->index(sifir, w.cxGrid1->columnIndex(QStringLiteral("CARIADI"))));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QVERIFY(bitti.isEmpty());
  QVERIFY(w.isVisible());
  QVERIFY(sbilgi_ == once);

  // The reports that need an account do nothing on it either.
  w.C1->trigger();
  bekle(w);
  w.CariAlSatTablosuSatcl1->trigger();
  bekle(w);
  // No report file was handed to the viewer for account 0.
  QVERIFY(acilanlar.isEmpty());

  const int row = satirBul(w.CARILER, 1);
  w.cxGrid1->setCurrentTableRow(row);
  const QRect iyi = view->visualRect(view->model()->index(row, w.cxGrid1->columnIndex(QStringLiteral("CARIADI"))));
  // A double click on account 1 finishes the dialog once with Accepted and copies the row's
  // number, code and name into sbilgi_. Choosing records no exit.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, iyi.center());
  QCOMPARE(bitti.size(), 1);
  QCOMPARE(bitti.first().first().toInt(), int(QDialog::Accepted));
  QCOMPARE(sbilgi_.CARINO(), 1);
  QCOMPARE(QString::fromStdString(sbilgi_.carikod()), metin(w.CARILER, row, "CARIKOD"));
  QCOMPARE(QString::fromStdString(sbilgi_.CariAdi()), metin(w.CARILER, row, "CARIADI"));
  QVERIFY(kayit.cikislar.empty());
}

void TestSeccari::reportsSavedUnderTheSumName() {
  Kayitci kayit;
  QStringList diyaloglar;
  // Each date dialog that appears is recorded as: title, first label, second label when its second
  // date is visible, and whether its first date starts at today. Its Button1 is then clicked on
  // the next turn of the event loop, once the dialog is running.
  ModalIzleyici izle([&](QWidget* modal) {
    auto* d = qobject_cast<Ttarihsec*>(modal);
    if (!d) return false;
    diyaloglar << QStringLiteral("%1|%2|%3|%4")
                      .arg(d->windowTitle(), d->Label1->text(), d->tarih2->isVisible() ? d->Label2->text() : QString(),
                           d->tarih1->date() == QDate::currentDate() ? QStringLiteral("bugün") : QStringLiteral("?"));
    QTimer::singleShot(0, d, [d] { d->Button1->click(); });
    return true;
  });
  Tseccari w(bagc_, sbilgi_);
  w.show();
  QTest::mouseClick(w.sBitBtn2, Qt::LeftButton);
  bekle(w);
  const int row = satirBul(w.CARILER, 1);
  w.cxGrid1->setCurrentTableRow(row);
  const QString belgeler = BelgelerKlasoruAl();
  // Report files are named by the sum of report number and account number. Report 6 for account 1
  // and report 7 for account 0 both write rapor7.pdf, while report 6 for account 0 writes
  // rapor6.pdf.
  auto dosya = [&](int n) { return belgeler + QStringLiteral("/rapor%1.pdf").arg(n); };
  // A file counts as a PDF when it opens and its first five bytes are the PDF header.
  auto pdfMi = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
  };

  // Account summary of the row: report 6 + account 1.
  w.C1->trigger();
  bekle(w);
  QVERIFY(pdfMi(dosya(7)));
  QCOMPARE(acilanlar, QList<QUrl>{QUrl::fromLocalFile(dosya(7))});
  // The summary's bytes are kept, so the next report can be shown to have replaced rapor7.pdf with
  // different content.
  const QByteArray ozet = [&] {
    QFile f(dosya(7));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();

  // Sales table: report 7 + the record's own account (the staff member's),
  // the same sum when that is 0: it replaces the file.
  QCOMPARE(sbilgi_.CARINO(), 0);
  w.CariAlSatTablosuSatcl1->trigger();
  bekle(w);
  QVERIFY(pdfMi(dosya(7)));
  QCOMPARE(acilanlar.size(), 2);
  QFile f7(dosya(7));
  QVERIFY(f7.open(QIODevice::ReadOnly));
  // Same file name, different bytes: the sales table overwrote the summary.
  QVERIFY(f7.readAll() != ozet);

  // Receivables of every account: no row needed, account 0.
  w.cxGrid1->setCurrentTableRow(-1);
  w.CariTopluAlacakVadeleri1->trigger();
  bekle(w);
  QVERIFY(pdfMi(dosya(6)));
  QCOMPARE(acilanlar.last(), QUrl::fromLocalFile(dosya(6)));

  // One dialog per report, in order. The summary and the receivables ask for one date, while the
  // sales table also shows its second date box; every first date starts at today.
  QCOMPARE(diyaloglar, (QStringList{QStringLiteral("Tarih Seç|Tarih 1:||bugün"),
                                    QStringLiteral("Tarih Seç|Tarih 1:|Tarih 1:|bugün"),
                                    QStringLiteral("Tarih Seç|Tarih 1:||bugün")}));
  QVERIFY(!w.B1->isVisible());  // no balances window installed
  QVERIFY(kayit.hatalar.isEmpty());
  QVERIFY(kayit.mesajlar.empty());

  // No program for PDF files: the user is told where the report is.
  setFileOpenHook([](const QString&) { return false; });
  w.CariTopluAlacakVadeleri1->trigger();
  bekle(w);
  setFileOpenHook({});
  QVERIFY(pdfMi(dosya(6)));
  QCOMPARE(kayit.mesajlar.size(), std::size_t(1));
  QCOMPARE(kayit.mesajlar[0].tur, int(mtBilgi));
  // The single message is informational and names the report's path with native separators, so the
  // user can find the file.
  QVERIFY2(kayit.mesajlar[0].metin.contains(QDir::toNativeSeparators(dosya(6))), qPrintable(kayit.mesajlar[0].metin));
}

// Closing the date dialog cancels it. The report file is removed first, so its absence afterwards
// shows nothing was fetched or written.
void TestSeccari::cancelledDateDialogFetchesNothing() {
  Kayitci kayit;
  ModalIzleyici izle([&](QWidget* modal) {
    auto* d = qobject_cast<Ttarihsec*>(modal);
    if (!d) return false;
    QTimer::singleShot(0, d, [d] { d->close(); });
    return true;
  });
  const QString dosya = BelgelerKlasoruAl() + QStringLiteral("/rapor6.pdf");
  QFile::remove(dosya);
  Tseccari w(bagc_, sbilgi_);
  w.show();
  w.CariTopluAlacakVadeleri1->trigger();
  bekle(w);
  QVERIFY(!QFile::exists(dosya));
  QVERIFY(acilanlar.isEmpty());
}

// The first window lives in its own block, so it is gone before the second is built. Closing it
// finishes the dialog once with no exit recorded, while Button2 records exit code 0 and hides the
// window.
void TestSeccari::vazgecEndsTheProgramCloseDoesNot() {
  Kayitci kayit;
  {
    Tseccari w(bagc_, sbilgi_);
    w.show();
    QSignalSpy bitti(&w, &QDialog::finished);
    w.close();
    QCOMPARE(bitti.size(), 1);
    QVERIFY(kayit.cikislar.empty());
  }
  Tseccari w(bagc_, sbilgi_);
  w.show();
  QTest::mouseClick(w.Button2, Qt::LeftButton);
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
  QVERIFY(!w.isVisible());
}

// The list is filled while the separate server runs, and then the server is stopped. A status
// button and a search each record one error and leave the rows as they were, and the window stays
// open.
void TestSeccari::unreachableServerLeavesTheListAsItWas() {
  Kayitci kayit;
  Sunucu ayri;
  personelGirisi(ayri, bagc_, sbilgi_);
  Tseccari w(bagc_, sbilgi_);
  w.show();
  QTest::mouseClick(w.sBitBtn2, Qt::LeftButton);
  bekle(w);
  const int rows = w.CARILER.rowCount();
  QVERIFY(rows > 0);
  (*ayri).stop();
  QTest::mouseClick(w.alinditus, Qt::LeftButton);
  bekle(w);
  QTest::keyClick(w.NEdit1, Qt::Key_Return);
  bekle(w);
  QCOMPARE(kayit.hatalar.size(), 2);
  QVERIFY(!kayit.hatalar.first().isEmpty());
  QCOMPARE(w.CARILER.rowCount(), rows);
  QVERIFY(w.isVisible());
  // The counts of the opener fail the same way: the window is not shown.
  QVERIFY(!CariSecimiGoster(nullptr, bagc_, sbilgi_, korvena::signinLinks()));
  QCOMPARE(kayit.hatalar.size(), 3);
}

void TestSeccari::staffSignInPassesThroughTheSelection() {
  Kayitci kayit;
  int secilen = 0;
  // The watcher acts on the selection window once the login shows it. It checks that the counts
  // are already there, lists all accounts, makes account 2 current and clicks choose; secilen
  // proves the choice really ran.
  ModalIzleyici izle([&](QWidget* modal) {
    auto* w = qobject_cast<Tseccari*>(modal);
    if (!w) return false;
    QTimer::singleShot(0, w, [&, w] {
      QVERIFY(!w->sepettus->text().isEmpty());  // counts fetched before it was shown
      QTest::mouseClick(w->sBitBtn2, Qt::LeftButton);
      bekle(*w);
      const int row = satirBul(w->CARILER, 2);
      w->cxGrid1->setCurrentTableRow(row);
      secilen = 2;
      QTest::mouseClick(w->Button1, Qt::LeftButton);
    });
    return true;
  });
  korvena::Connection bagc;
  baglantiu::TSonucBilgisi sbilgi;
  sunucu_->baglantiHazirla(bagc);
  Tgirisform form(bagc, sbilgi, sunucu_->ayarlar(), korvena::signinLinks());
  form.idsi = QString::fromLatin1(kt::kStaffMachineId);
  QSignalSpy bitti(&form, &QDialog::finished);
  form.show();
  // Name and password are typed in Turkish lower case, which the boxes turn back into capitals,
  // and Enter in the password box starts the sign-in.
  tusla(form.adi, QLocale(QLocale::Turkish).toLower(QString::fromLatin1(kt::kStaffUser)));
  tusla(form.sifre, QLocale(QLocale::Turkish).toLower(kPersonelSifre));
  QTest::keyClick(form.sifre, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(!bitti.isEmpty(), 60000);
  QCOMPARE(bitti.first().first().toInt(), int(QDialog::Accepted));
  // The selection is the only watched window, and its choice lands in the login's own sbilgi, not
  // in sbilgi_.
  QCOMPARE(izle.pencereler, QStringList{QStringLiteral("seccari")});
  QCOMPARE(secilen, 2);
  QCOMPARE(sbilgi.CARINO(), 2);
  QCOMPARE(sbilgi.MusteriTipi(), 1);
  QVERIFY(!sbilgi.CariAdi().empty());
  QVERIFY(!bagc.sessionToken.empty());
  QVERIFY(kayit.cikislar.empty());
}

// Button2 in the selection opened by a staff login ends the login with Rejected and records exit
// code 0.
void TestSeccari::staffLeavingTheSelectionEndsTheProgram() {
  Kayitci kayit;
  ModalIzleyici izle([&](QWidget* modal) {
    auto* w = qobject_cast<Tseccari*>(modal);
    if (!w) return false;
    QTimer::singleShot(0, w, [w] { QTest::mouseClick(w->Button2, Qt::LeftButton); });
    return true;
  });
  korvena::Connection bagc;
  baglantiu::TSonucBilgisi sbilgi;
  sunucu_->baglantiHazirla(bagc);
  Tgirisform form(bagc, sbilgi, sunucu_->ayarlar(), korvena::signinLinks());
  form.idsi = QString::fromLatin1(kt::kStaffMachineId);
  QSignalSpy bitti(&form, &QDialog::finished);
  form.show();
  form.adi->setText(QString::fromLatin1(kt::kStaffUser));
  form.sifre->setText(kPersonelSifre);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!bitti.isEmpty(), 60000);
  QCOMPARE(bitti.first().first().toInt(), int(QDialog::Rejected));
  QCOMPARE(kayit.cikislar, std::vector<int>{0});
}

void TestSeccari::countsFailingDuringSignInLeaveOnlyVazgec() {
  Kayitci kayit;
  ModalIzleyici izle;
  kt::TestServerOptions options;
  // On this separate server every TusSonuclariVer call fails with status 500. The staff login then
  // shows only that error text, never shows the selection and does not finish.
  options.adjustHandlers = [](korvena::server::HandlerTable& table) {
    table["TusSonuclariVer"].handler = [](korvena::server::CallContext&, const std::vector<nlohmann::json>&)
        -> korvena::server::CallResult { throw korvena::server::MethodError("Sayılar alınamadı.", 500); };
  };
  Sunucu ayri(options);
  korvena::Connection bagc;
  baglantiu::TSonucBilgisi sbilgi;
  ayri.baglantiHazirla(bagc);
  Tgirisform form(bagc, sbilgi, ayri.ayarlar(), korvena::signinLinks());
  form.idsi = QString::fromLatin1(kt::kStaffMachineId);
  QSignalSpy bitti(&form, &QDialog::finished);
  form.show();
  form.adi->setText(QString::fromLatin1(kt::kStaffUser));
  form.sifre->setText(kPersonelSifre);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!kayit.hatalar.isEmpty(), 60000);
  QCOMPARE(kayit.hatalar, QStringList{QStringLiteral("Sayılar alınamadı.")});
  QVERIFY(!izle.pencereler.contains(QStringLiteral("seccari")));
  QVERIFY(bitti.isEmpty());
  // Sign-in cannot be tried again from this state: only Button2 stays enabled, and no exit has
  // been recorded yet.
  QVERIFY(!form.Button1->isEnabled());
  QVERIFY(form.Button2->isEnabled());
  QVERIFY(kayit.cikislar.empty());
}

KORVENA_SIGNIN_TEST_MAIN(TestSeccari)
#include "test_seccari.moc"
