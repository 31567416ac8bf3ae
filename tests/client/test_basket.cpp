// The "Sepet" tab against the real order server: fetch, caption and totals,
// selection, changes and deletes, the send with its checks and confirmation,
// a send whose answer is lost, and the export.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

#include "client/ui/async.h"
#include "client/app/main_window.h"
#include "client/ui/page_tab.h"
#include "client/program/program.h"
#include "client/server/connection.h"
#include "client/session/session.h"
#include "client/basket/onaysipu.h"
#include "client/basket/sepetu.h"
#include "client/domain/basket_totals.h"
#include "client/history/ayrintisiparisu.h"
#include "client/ui/excel_export.h"
#include "client/catalogue/stokayarintiu.h"
#include "client/controls/grid.h"
#include "client/platform/folders.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "orderserver/storage/database.h"
#include "protocol/limits.h"
#include "protocol/money.h"
#include "protocol/value.h"
#include "tests/support/test_server.h"

using korvena::TabId;

using korvena::TForm1;
using namespace korvena::basket;
using namespace korvena::catalogue;

namespace kt = korvena::testing;
namespace ks = korvena::server;

namespace {

// Server-side switches of the test: a lost answer, a refused change, and the
// last arguments of a change.
std::atomic<bool> gCevapKaybolsun{false};
// Set by a test to make the next save fail with a 502 after the order is stored; exchange(false)
// in the handler clears it, so only one call fails and the repeat goes through.
std::atomic<bool> gVekilHatasi{false};  // a proxy's 502 after the order was saved
// While true, each basket change is refused with result 0 and the stored line stays as it was;
// init() sets it back to false before every test.
std::atomic<bool> gDegisiklikReddedilsin{false};
// Counts every SiparisKaydet call, repeats included; tests read it before and after a send and
// compare the difference.
std::atomic<int> gKayitCagrisi{0};
// Guards gGuncelleArgs, which the server handler writes on its own thread while the test thread
// reads it.
std::mutex gArgMutex;
nlohmann::json gGuncelleArgs;

// Wraps two server handlers. Each original is copied out of the table before its entry is
// overwritten, so the wrapper can still call it.
void isleyicileriAyarla(ks::HandlerTable& h) {
  const ks::Handler kaydet = h.at("SiparisKaydet").handler;
  h["SiparisKaydet"].handler = [kaydet](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    // Counted before the save runs, so a call that later sleeps or throws is still counted.
    ++gKayitCagrisi;
    // The real save runs first. The order already exists when the answer is delayed or replaced by
    // an error, which is what the repeat tests need.
    ks::CallResult r = kaydet(ctx, in);
    // The order is saved; the answer comes after the client stopped waiting.
    if (gCevapKaybolsun.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Raised only after the order is stored, so the client sees a failure for a call that
    // succeeded.
    if (gVekilHatasi.exchange(false)) throw ks::MethodError("Bad Gateway", 502);
    return r;
  };
  const ks::Handler guncelle = h.at("SepetGuncelle2").handler;
  // The arguments are stored before the refusal is checked, so a test can inspect what was sent
  // even when the change is refused.
  h["SepetGuncelle2"].handler = [guncelle](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    {
      std::lock_guard<std::mutex> lock(gArgMutex);
      gGuncelleArgs = in;
    }
    // The refused path never calls the original handler, so the database keeps the line's earlier
    // values.
    if (gDegisiklikReddedilsin) {
      ks::CallResult refused;
      refused.result = 0;
      return refused;
    }
    return guncelle(ctx, in);
  };
}

// Opens the server's database directly and returns the first column of the first row, or -1 when
// there is no row. A bind of 0 means "no parameter", so the value 0 itself can never be bound.
// COUNT(*) on an empty table gives 0, not -1.
int sayiSor(const std::string& path, const std::string& sql, int bind = 0) {
  ks::Database db(path);
  ks::Statement st = db.prepare(sql);
  if (bind) st.bind(1, bind);
  return st.step() ? static_cast<int>(st.getInt(0)) : -1;
}

// Reads a cell of a client table as text, so quantities compare as strings like "5".
QString hucre(const korvena::Table& t, int row, const char* field) {
  return QString::fromStdString(korvena::toText(t.value(row, field)));
}

}  // namespace

// Every test gets a fresh Program from init() and loses it in cleanup(). The server and its stock
// numbers are created once in initTestCase() and shared by all tests, so saved orders pile up
// across tests.
class BasketTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kt::TestServer> sunucu_;
  // Owns the program; w_ and s_ point into it and are nulled in cleanup() when it is destroyed.
  std::unique_ptr<korvena::Program> p_;
  TForm1* w_ = nullptr;
  korvena::basket::TSepet* s_ = nullptr;
  // Every message the program shows goes here through the hook set in initTestCase(); init()
  // clears it for each test.
  QList<MessageRequest> mesajlar_;
  // The answer the hook gives to question messages (mtSoru); every other kind of message gets
  // mrOk.
  int soruCevabi_ = mrYes;
  // Up to 40 stock numbers in ascending order. Most tests use the first three;
  // totalsAgreeEverywhere also uses those from index 10 on.
  std::vector<int> stoklar_;

  // Runs f with a client on a freshly opened clone of the session's connection. The call runs on
  // the test thread, outside the tab's workers, and f's result is returned.
  template <class F>
  auto dogrudan(F&& f) {
    auto c = p_->session().baglanti().clone();
    c->open();
    korvena::TServerMethods1Client client(*c);
    return f(client);
  }

  // Adds a line on the server behind the tab's back. The grid does not show it until the tab
  // fetches again, and the server must answer 1.
  void satirEkle(int stokno, int miktar) {
    const auto& b = p_->session().bilgi();
    const int sonuc = dogrudan([&](auto& c) {
      return c.SepetEkle2(b, b.CARINO(), stokno, "", "", miktar, 18, 0, 0, b.Sirano(), 0, 0, 0, 0);
    });
    QCOMPARE(sonuc, 1);
  }

  // Counts the server log lines for SepetVer2 calls, which tells a test whether the tab fetched
  // the basket.
  int sepetVer2Sayisi() const {
    int n = 0;
    for (const std::string& line : sunucu_->logLines())
      if (line.find(" SepetVer2 ") != std::string::npos) ++n;
    return n;
  }

  // The number of orders saved so far, across all tests.
  int siparisSayisi() const { return sayiSor(sunucu_->databasePath(), "SELECT COUNT(*) FROM siparis"); }

  QStringList mesajMetinleri() const {
    QStringList list;
    for (const MessageRequest& m : mesajlar_) list << m.metin;
    return list;
  }

  // Focuses the cell (row, field) of the basket grid.
  void hucreyeGit(int row, const char* field) {
    // Finds the column by field name, because the grid's column order is not fixed here.
    QTableView* v = s_->cxGrid2->view();
    v->setCurrentIndex(v->model()->index(row, s_->cxGrid2->columnIndex(QString::fromLatin1(field))));
  }

  // Until the tab's calls have finished (they run on workers).
  void bekle(korvena::basket::TSepet& s) { QTRY_VERIFY_WITH_TIMEOUT(!s.mesgul(), 30000); }
  // Waits on the tab this test is driving.
  void bekle() { bekle(*s_); }

  // Staff acting for the dealer's account, in a session of their own.
  template <class F>
  void personelOlarak(F&& f) {
    // The staff session is separate from the dealer's connection. f gets the dealer's info so that
    // staff calls act on the dealer's basket.
    auto c = sunucu_->signInStaff();
    korvena::TServerMethods1Client client(*c);
    f(client, p_->session().bilgi());
  }

  // Everything the send needs: lines selected, options loaded, a type and a company.
  void gonderimeHazirla(int firmaIndeksi) {
    // Two lines with quantities 2 and 1. Showing the tab then loads both the basket and the
    // delivery and cargo options.
    satirEkle(stoklar_[0], 2);
    satirEkle(stoklar_[1], 1);
    s_->ssepetShow();
    bekle();
    // Picks the first cargo type. The company list is filled only after a type is chosen, so the
    // index is set after the wait.
    s_->boxkargo->button(0)->click();
    bekle();
    // Index 0 is the blank entry (see deliveryAndCargoChoices), so callers pass 1 or 2.
    s_->kargocombo->setCurrentIndex(firmaIndeksi);
  }

 private slots:
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    kt::TestServerOptions options;
    // Installs the wrappers for SiparisKaydet and SepetGuncelle2 before the server starts serving.
    options.adjustHandlers = isleyicileriAyarla;
    sunucu_ = std::make_unique<kt::TestServer>(options);
    ks::Database db(sunucu_->databasePath());
    ks::Statement st = db.prepare("SELECT STOKNO FROM stok ORDER BY STOKNO LIMIT 40");
    while (st.step()) stoklar_.push_back(static_cast<int>(st.getInt(0)));
    // selectionWithoutServer and sendFromAnOutdatedBasketSaysWhatChanged index up to stoklar_[2].
    QVERIFY(stoklar_.size() >= 3);
    // A 1 ms retry wait keeps the tests that stop the server from spending time on connection
    // retries.
    setConnectRetryWait(std::chrono::milliseconds(1));
    // Records each message and answers it without showing a dialog, so tests can run with no user.
    setMessageHook([this](const MessageRequest& m) {
      mesajlar_ << m;
      return m.tur == mtSoru ? soruCevabi_ : int(mrOk);
    });
  }

  void init() {
    // Some tests stop the server; if one ended early, the next test starts with it running again.
    if (!sunucu_->running()) sunucu_->restart();
    p_ = std::make_unique<korvena::Program>();
    w_ = &p_->window();
    // Signs the dealer in on the program's own connection and copies the returned account info
    // into the session.
    p_->session().bilgi().Kopyala(sunucu_->signInDealerOn(p_->session().baglanti()));
    s_ = &p_->sepet();
    s_->musteriTipiUygula(p_->session().bilgi().MusteriTipi());
    // Empties the dealer's server-side basket, so each test starts from zero lines whatever
    // earlier tests left behind.
    dogrudan([&](auto& cl) { return cl.SepetHepsiniSil(p_->session().bilgi()); });
    mesajlar_.clear();
    soruCevabi_ = mrYes;
    // The switches are reset here as well, because a failed test may have left one set.
    gCevapKaybolsun = false;
    gVekilHatasi = false;
    gDegisiklikReddedilsin = false;
  }

  void cleanup() {
    // Destroying the program also destroys the tab, along with any connections a test made to its
    // signals.
    p_.reset();
    w_ = nullptr;
    s_ = nullptr;
  }

  // A key reused for a changed order is refused with the server's Turkish
  // message, and that message is what the user is shown.
  void reusedKeyWithAChangedOrderShowsTheRefusal() {
    satirEkle(stoklar_[0], 1);
    const auto& b = p_->session().bilgi();
    // Every call reuses the key "istemci-409", so the server treats the calls as one request and
    // compares their contents.
    const auto gonder = [&](const std::string& not_) {
      return dogrudan([&](auto& c) { return c.SiparisKaydet(b, b.CARINO(), 1, 1, not_, 0, 1, "istemci-409"); });
    };
    QVERIFY(gonder("İlk"));
    // The same contents again: the server gives back its first answer and makes no second order.
    QVERIFY(gonder("İlk"));  // the same request: its first answer, no second order
    QStringList rapor;
    korvena::setErrorReportHook([&rapor](const QString& metin) { rapor << metin; });
    // The note differs under the same key, so the server refuses it. reportErrors passes the
    // error's text to the hook instead of a dialog.
    korvena::reportErrors([&] { gonder("Değişmiş"); });
    // Removes the hook, so later tests report errors the default way.
    korvena::setErrorReportHook({});
    QCOMPARE(rapor.size(), 1);
    QVERIFY2(rapor[0].contains(QStringLiteral("farklı bilgilerle")), qPrintable(rapor[0]));
  }

  void emptyBasket() {
    // Not loaded yet: "Hepsini Sil" asks nothing.
    s_->HepsiniSil1Click();
    bekle();
    s_->SepetGetir();
    bekle();
    // The caption is the line count, then "=Sepet".
    QCOMPARE(w_->tabCaption(TabId::Sepet), QStringLiteral("0=Sepet"));
    for (QLabel* l : {s_->aratoplaml, s_->indiriml, s_->nettutarl, s_->vergil, s_->geneltoplaml})
      QCOMPARE(l->text(), QStringLiteral("0.00"));
    s_->HepsiniSil1Click();
    bekle();
    // The send with no lines stops at its first check, with a warning-type message.
    s_->Button1Click();
    bekle();
    QCOMPARE(mesajMetinleri(), QStringList{"Gönderilecek Parça Yok "});
    QCOMPARE(mesajlar_[0].tur, int(mtUyari));
  }

  // The totals read the same before any load, after a failed one and with
  // no lines (here in Turkish: "0,00").
  void totalsReadTheSameWithoutLinesAndAfterAFailedLoad() {
    // Switches number formatting to Turkish for this test only; the locale is set back to C at the
    // end of the test.
    QLocale::setDefault(QLocale(QLocale::Turkish));
    {
      // A program of its own, scoped so it is destroyed before the locale is set back.
      korvena::Program p;
      p.session().bilgi().Kopyala(sunucu_->signInDealerOn(p.session().baglanti()));
      korvena::basket::TSepet& s = p.sepet();
      const QString sifir = formatForUser(0);
      QCOMPARE(sifir, QStringLiteral("0,00"));
      const auto toplamlar = [&] {
        QStringList out;
        for (QLabel* l : {s.aratoplaml, s.indiriml, s.nettutarl, s.vergil, s.geneltoplaml}) out << l->text();
        return out;
      };
      const QStringList hic = toplamlar();
      QCOMPARE(hic, QStringList(5, sifir));
      // The server is down during this fetch, so the load fails with one connection message.
      sunucu_->stop();
      s.SepetGetir();
      bekle(s);
      // Restarted right after the failed load, so the second fetch below succeeds with an empty
      // basket.
      sunucu_->restart();
      QCOMPARE(mesajMetinleri(), QStringList{kConnectionFailedMessage});
      // A failed load must leave the labels exactly as they were before any load.
      QCOMPARE(toplamlar(), hic);
      s.SepetGetir();
      bekle(s);
      QCOMPARE(s.sepet.rowCount(), 0);
      QCOMPARE(toplamlar(), hic);
    }
    QLocale::setDefault(QLocale::c());
  }

  // The note takes no more than the server does, counted in characters (a
  // Turkish letter once), with the count beside it; the longest is sent whole.
  void theNoteIsLimitedWithACount() {
    // The counter is found by object name among the note box's parent's children.
    auto* sayac = s_->aciklamagir->parentWidget()->findChild<QLabel*>(QStringLiteral("aciklamasayaci"));
    QVERIFY(sayac);
    QCOMPARE(sayac->text(), QStringLiteral("0 / %1").arg(korvena::kMaxOrderNoteLength));
    // Six letters repeated 800 times, far over the limit.
    const QString uzun = QStringLiteral("ğüşöçİ").repeated(800);  // 4800 characters
    s_->aciklamagir->setPlainText(uzun);
    // Text set from code is cut to the limit, so it keeps exactly its first kMaxOrderNoteLength
    // characters.
    QCOMPARE(s_->aciklamagir->toPlainText(), uzun.left(korvena::kMaxOrderNoteLength));
    QCOMPARE(sayac->text(), QStringLiteral("%1 / %1").arg(korvena::kMaxOrderNoteLength));
    // Typed at the end: nothing more goes in. Pasted in the middle: cut there.
    QTextCursor c = s_->aciklamagir->textCursor();
    c.movePosition(QTextCursor::End);
    s_->aciklamagir->setTextCursor(c);
    // Typing at the end of a full note adds nothing, so the length stays at the limit.
    QTest::keyClicks(s_->aciklamagir, QStringLiteral("xyz"));
    QCOMPARE(s_->aciklamagir->toPlainText().size(), korvena::kMaxOrderNoteLength);
    // The tail is still the original last six letters, so none of "xyz" went in.
    QVERIFY(s_->aciklamagir->toPlainText().endsWith(uzun.mid(korvena::kMaxOrderNoteLength - 6, 6)));
    s_->aciklamagir->setPlainText(QStringLiteral("baş son"));
    c = s_->aciklamagir->textCursor();
    // Position 4 is right after "baş ", just before "son".
    c.setPosition(4);
    s_->aciklamagir->setTextCursor(c);
    // An insertion far over the limit is cut at the cursor, and the text after the cursor is kept.
    s_->aciklamagir->insertPlainText(QString(5000, QLatin1Char('x')));
    const QString kesik = s_->aciklamagir->toPlainText();
    QCOMPARE(kesik.size(), korvena::kMaxOrderNoteLength);
    // The kept head plus the start of the pasted x's.
    QVERIFY(kesik.startsWith(QStringLiteral("baş x")));
    // The tail " son" moves to the end, shown here as the last x followed by "son".
    QVERIFY(kesik.endsWith(QStringLiteral("xson")));

    // The longest note in Turkish letters is taken by the server.
    gonderimeHazirla(1);
    s_->aciklamagir->setPlainText(uzun);
    // Presses "yes" on the next pass of the event loop, after the confirmation dialog is open.
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this,
            [&](TONAYSIP* p) { QTimer::singleShot(0, p->evet, &QPushButton::click); });
    const int once = siparisSayisi();
    s_->Button1Click();
    bekle();
    QCOMPARE(mesajMetinleri(), QStringList{"Siparişiniz Gönderildi !"});
    QCOMPARE(siparisSayisi(), once + 1);
    ks::Database db(sunucu_->databasePath());
    ks::Statement st = db.prepare("SELECT ACIKLAMA FROM siparis ORDER BY IDNO DESC LIMIT 1");
    QVERIFY(st.step());
    QCOMPARE(QString::fromStdString(st.getText(0)), uzun.left(korvena::kMaxOrderNoteLength));

    // One character more is refused by the server itself.
    satirEkle(stoklar_[0], 1);
    const auto& b = p_->session().bilgi();
    // One character over the limit. In UTF-8 the byte count is higher still, so the server's check
    // counts characters, not bytes.
    const std::string fazla = uzun.left(korvena::kMaxOrderNoteLength + 1).toStdString();
    bool reddedildi = false;
    try {
      // Sent directly, not through the tab, so the client's own limit on the note box does not
      // apply.
      dogrudan([&](auto& c) { return c.SiparisKaydet(b, b.CARINO(), 1, 1, fazla, 0, 1, "not-4001"); });
    } catch (const korvena::ServerError& e) {
      // The refusal counts only when its message names the 4000-character limit.
      reddedildi = QString::fromUtf8(e.what()).contains(QStringLiteral("4000 karakter"));
    }
    QVERIFY(reddedildi);
  }

  void customerTypeColumns() {
    // The signed-in dealer is type 3 and has these two columns hidden.
    QVERIFY(!s_->cxGrid2->isColumnVisible("DURUM"));  // the dealer is type 3
    QVERIFY(!s_->cxGrid2->isColumnVisible("KALAN"));
    // Type 1 shows them. The KDV column keeps its caption either way.
    s_->musteriTipiUygula(1);
    QVERIFY(s_->cxGrid2->isColumnVisible("DURUM"));
    QVERIFY(s_->cxGrid2->isColumnVisible("KALAN"));
    QCOMPARE(s_->cxGrid2->columns()[s_->cxGrid2->columnIndex("KDV")].caption, QStringLiteral("KDV"));
  }

  void unselectAllZeroesTotalsFooterStillSums() {
    // Quantities 3 and 4, so the quantity footer below must read 3 + 4 = 7.
    satirEkle(stoklar_[0], 3);
    satirEkle(stoklar_[1], 4);
    s_->SepetGetir();
    bekle();
    QCOMPARE(w_->tabCaption(TabId::Sepet), QStringLiteral("2=Sepet"));
    QVERIFY(s_->geneltoplaml->text() != QStringLiteral("0.00"));
    const QString genel = s_->geneltoplaml->text();
    const int cagri = sepetVer2Sayisi();

    // Button5 clears the selection of every line.
    s_->Button5->click();

    bekle();
    for (QLabel* l : {s_->aratoplaml, s_->indiriml, s_->nettutarl, s_->vergil, s_->geneltoplaml})
      QCOMPARE(l->text(), QStringLiteral("0.00"));
    // The footer sums all lines whether or not they are selected, while the panel totals count
    // only selected lines.
    QCOMPARE(s_->cxGrid2->footerValue("MIKTAR"), 7.0);
    // This column's footer shows the line count, here "2".
    QCOMPARE(s_->cxGrid2->footerText("VERILISTARIHI"), QStringLiteral("2"));
    double net = 0;
    // Adds up NETTUTAR over every row, selected or not, to check the footer against.
    for (int r = 0; r < s_->sepet.rowCount(); ++r) net += korvena::toDouble(s_->sepet.value(r, "NETTUTAR"));
    QCOMPARE(s_->cxGrid2->footerValue("NETTUTAR"), net);
    // Clearing the selection changes the panel totals locally and does not fetch the basket again.
    QCOMPARE(sepetVer2Sayisi(), cagri);  // no fetch for a selection
    // The server holds the selection.
    const korvena::Table t = dogrudan([&](auto& c) { return c.SepetVer2(p_->session().bilgi().CARINO()); });
    for (int r = 0; r < t.rowCount(); ++r) QCOMPARE(korvena::toInt(t.value(r, "SEC")), 0);

    // Button4 selects every line again, which brings the grand total back to what it was before.
    s_->Button4->click();

    bekle();
    QCOMPARE(s_->geneltoplaml->text(), genel);
    QVERIFY(mesajlar_.isEmpty());
  }

  void toggleSelectionCell() {
    satirEkle(stoklar_[0], 1);
    satirEkle(stoklar_[1], 1);
    s_->SepetGetir();
    bekle();
    const QString genel = s_->geneltoplaml->text();
    hucreyeGit(0, "SEC");
    // Running the change command on a SEC cell toggles that line's selection.
    s_->Deitir1Click();
    bekle();
    QCOMPARE(korvena::toInt(s_->sepet.value(0, "SEC")), 0);
    QVERIFY(s_->geneltoplaml->text() != genel);
    const int sirano = static_cast<int>(korvena::toInt(s_->sepet.value(0, "SIRANO")));
    // Looks up the line by SIRANO in the server's table, to check that the toggle reached the
    // server.
    QCOMPARE(sayiSor(sunucu_->databasePath(), "SELECT SEC FROM sepet WHERE SIRANO = ?", sirano), 0);
    hucreyeGit(0, "SEC");
    s_->Deitir1Click();
    bekle();
    QCOMPARE(s_->geneltoplaml->text(), genel);
    QCOMPARE(sayiSor(sunucu_->databasePath(), "SELECT SEC FROM sepet WHERE SIRANO = ?", sirano), 1);
  }

  // A selection that cannot reach the server is taken back; select-all stops
  // at the first failure with one message.
  void selectionWithoutServer() {
    satirEkle(stoklar_[0], 1);
    satirEkle(stoklar_[1], 1);
    satirEkle(stoklar_[2], 1);
    s_->SepetGetir();
    bekle();
    const QString genel = s_->geneltoplaml->text();
    // Stopped after the load, so the screen still has its lines but every call to the server
    // fails.
    sunucu_->stop();
    hucreyeGit(1, "SEC");
    s_->Deitir1Click();
    bekle();
    // The toggle could not be stored, so row 1 goes back to selected and the totals stay the same.
    QCOMPARE(korvena::toInt(s_->sepet.value(1, "SEC")), 1);
    QCOMPARE(s_->geneltoplaml->text(), genel);
    QCOMPARE(mesajMetinleri(), QStringList{kConnectionFailedMessage});

    mesajlar_.clear();
    // Unselect-all stops at the first line that fails. There is one message, and no line stays
    // unselected.
    s_->Button5->click();
    bekle();
    QCOMPARE(mesajMetinleri(), QStringList{kConnectionFailedMessage});
    for (int r = 0; r < s_->sepet.rowCount(); ++r) QCOMPARE(korvena::toInt(s_->sepet.value(r, "SEC")), 1);
    QCOMPARE(s_->geneltoplaml->text(), genel);
    // Restarted here; init() would also restart it if this test failed earlier.
    sunucu_->restart();
  }

  void changeQuantitySendsStoknoZeroAndFetches() {
    satirEkle(stoklar_[0], 3);
    s_->SepetGetir();
    bekle();
    const int sirano = static_cast<int>(korvena::toInt(s_->sepet.value(0, "SIRANO")));
    int gosterilen = 0;
    // Stands in for the detail dialog: records the quantity it opened with, sets 5, then accepts
    // on the next loop pass.
    p_->setSepetDetayKancasi([&](Tstokayarinti* p) {
      gosterilen = p->adet->value();
      QVERIFY(p->birimfiyat->isReadOnly());
      p->adet->setValue(5);
      QTimer::singleShot(0, p, &QDialog::accept);
    });
    // The first pass changes 3 to 5. The second pass is refused by the server, so the dialog opens
    // at 5 and the stored quantity stays 5.
    for (const bool reddet : {false, true}) {
      gDegisiklikReddedilsin = reddet;
      const int cagri = sepetVer2Sayisi();
      hucreyeGit(0, "STOKADI");
      s_->Deitir1Click();
      bekle();
      QCOMPARE(gosterilen, reddet ? 5 : 3);
      nlohmann::json args;
      {
        std::lock_guard<std::mutex> lock(gArgMutex);
        args = gGuncelleArgs;
      }
      // A quantity change sends stock number 0 and names the line only by its SIRANO, which is
      // argument 10.
      QCOMPARE(args[2].get<int>(), 0);       // stokno
      QCOMPARE(args[5].get<double>(), 5.0);  // miktar
      QCOMPARE(args[10].get<int>(), sirano);
      // Exactly one fetch per change, whether the change was taken or refused, so the grid shows
      // the server's state.
      QCOMPARE(sepetVer2Sayisi(), cagri + 1);
      QCOMPARE(hucre(s_->sepet, 0, "MIKTAR"), QStringLiteral("5"));
    }
    QVERIFY(mesajlar_.isEmpty());
  }

  // The basket was emptied in another session while the dealer still sees
  // the line: adding the stock again from a list goes through the line's
  // change, and the quantity chosen is not lost.
  void changeOfALineDeletedElsewhereAddsIt() {
    satirEkle(stoklar_[0], 3);
    satirEkle(stoklar_[1], 1);
    s_->SepetGetir();
    bekle();
    // Empties the basket from the staff session while the dealer's grid still holds both lines.
    personelOlarak([](auto& c, const auto& b) { c.SepetHepsiniSil(b); });
    QVERIFY(s_->hasLine(stoklar_[0]));  // the screen still shows it
    p_->setSepetDetayKancasi([](Tstokayarinti* p) {
      p->adet->setValue(5);
      QTimer::singleShot(0, p, &QDialog::accept);
    });
    // The line's change finds no line on the server, so the stock is added again with the quantity
    // chosen in the dialog.
    s_->openLineForChange(stoklar_[0]);
    bekle();
    // Only the re-added line: the other line deleted elsewhere is gone from the grid as well.
    QCOMPARE(s_->sepet.rowCount(), 1);
    QCOMPARE(korvena::toInt(s_->sepet.value(0, "STOKNO")), stoklar_[0]);
    QCOMPARE(hucre(s_->sepet, 0, "MIKTAR"), QStringLiteral("5"));
    QCOMPARE(w_->tabCaption(TabId::Sepet), QStringLiteral("1=Sepet"));
    QCOMPARE(sayiSor(sunucu_->databasePath(), "SELECT COUNT(*) FROM sepet WHERE CARINO = ?",
                     static_cast<int>(p_->session().carino())),
             1);
    // A single message saying the line was added again.
    QCOMPARE(mesajlar_.size(), 1);
    QVERIFY2(mesajlar_[0].metin.contains(QStringLiteral("yeniden eklendi")), qPrintable(mesajlar_[0].metin));
  }

  // A send from a basket changed in another session sends nothing, shows the
  // server's basket and says what changed.
  void sendFromAnOutdatedBasketSaysWhatChanged() {
    gonderimeHazirla(1);
    // The name of the line that is about to be deleted in the other session.
    const QString gidecek = hucre(s_->sepet, 1, "STOKADI");
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this,
            [&](TONAYSIP* p) { QTimer::singleShot(0, p->evet, &QPushButton::click); });
    const int sirano = static_cast<int>(korvena::toInt(s_->sepet.value(1, "SIRANO")));
    personelOlarak([&](auto& c, const auto& b) {
      c.SepetSatirSil(b, sirano, "");
      c.SepetEkle2(b, b.CARINO(), stoklar_[2], "", "", 4, 18, 0, 0, b.Sirano(), 0, 0, 0, 0);
    });
    const int once = siparisSayisi();
    s_->Button1Click();
    bekle();
    // The send is blocked, so the order count stays the same.
    QCOMPARE(siparisSayisi(), once);
    QCOMPARE(mesajlar_.size(), 1);
    const QString metin = mesajlar_[0].metin;
    QVERIFY2(!metin.contains(QStringLiteral("Sipariş Göndermede Hata")), qPrintable(metin));
    QVERIFY2(metin.contains(gidecek + QStringLiteral(": sepetten silinmiş")), qPrintable(metin));
    QVERIFY2(metin.contains(QStringLiteral(": sepete eklenmiş")), qPrintable(metin));
    // Stock 0 and the newly added stock 2; stock 1 is gone.
    QCOMPARE(s_->sepet.rowCount(), 2);  // the server's lines
    QVERIFY(s_->hasLine(stoklar_[2]));
    QVERIFY(!s_->hasLine(stoklar_[1]));

    // Emptied elsewhere: no "Sipariş Göndermede Hata" over lines that are gone.
    mesajlar_.clear();
    // Loads the server's current basket first, so the only change left is the emptying done below.
    s_->SepetGetir();
    bekle();
    personelOlarak([](auto& c, const auto& b) { c.SepetHepsiniSil(b); });
    s_->Button1Click();
    bekle();
    QCOMPARE(siparisSayisi(), once);
    QCOMPARE(mesajlar_.size(), 1);
    QVERIFY2(mesajlar_[0].metin.contains(QStringLiteral("sepetten silinmiş")), qPrintable(mesajlar_[0].metin));
    QCOMPARE(s_->sepet.rowCount(), 0);
  }

  // One basket's grand total, in every place it is shown: the basket's
  // panel, the confirmation, the saved order, its detail, its open balances
  // and both staff reports over the day.
  void totalsAgreeEverywhere() {
    // Quantities for the extra lines, picked by eklenen % 8. The first extra line has eklenen 2
    // and takes 11.
    const int miktarlar[] = {3, 7, 11, 2, 13, 5, 17, 9};
    const auto& b = p_->session().bilgi();
    int eklenen = 2;  // and the two lines gonderimeHazirla adds
    // Starts at index 10 so the extra stocks never repeat stoklar_[0] or stoklar_[1]. Each
    // successful add returns 1, so the loop stops after 8 more lines.
    for (std::size_t i = 10; i < stoklar_.size() && eklenen < 10; ++i) {
      eklenen += dogrudan([&](auto& c) {
        return c.SepetEkle2(b, b.CARINO(), stoklar_[i], "", "", miktarlar[eklenen % 8], 18, 0, 0, b.Sirano(), 0, 0, 0, 0);
      });
    }
    // Fails when the server has too few stocks to reach 10 lines.
    QCOMPARE(eklenen, 10);
    gonderimeHazirla(1);
    const QString genel = s_->geneltoplaml->text();
    QString ozet;
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this, [&](TONAYSIP* p) {
      ozet = p->ozet->text();
      QTimer::singleShot(0, p->evet, &QPushButton::click);
    });
    s_->Button1Click();
    bekle();
    QCOMPARE(mesajMetinleri(), QStringList{"Siparişiniz Gönderildi !"});
    // The confirmation's amount line must equal the panel's grand total, followed by a newline.
    QVERIFY2(ozet.contains(QStringLiteral("Tutar    : ") + genel + QLatin1Char('\n')), qPrintable(ozet));

    // The highest IDNO is the order just sent.
    const int idno = sayiSor(sunucu_->databasePath(), "SELECT MAX(IDNO) FROM siparis");
    // The server stores the grand total in kuruş; it is converted to lira before formatting, to
    // compare with the panel text.
    const int saklanan = sayiSor(sunucu_->databasePath(), "SELECT GENELTOPLAM_KURUS FROM siparis WHERE IDNO = ?", idno);
    QCOMPARE(genel, formatForUser(korvena::kurusToLira(saklanan)));

    QString ayrinti;
    korvena::history::SiparisAyrintisiGoster(p_->session(), w_, idno, [&](korvena::history::Tayrinti_siparis& w) {
      ayrinti = w.tutar.genel->text();
      QTimer::singleShot(0, &w, &QDialog::reject);
    });
    // The detail window formats the same stored amount with its own pattern.
    QCOMPARE(ayrinti, formatForUser(korvena::kurusToLira(saklanan), "#,###,##00.00"));

    // The open balances of the order (all of its lines are open).
    const int carino = static_cast<int>(p_->session().carino());
    korvena::Table bakiye = dogrudan([&](auto& c) { return c.BakiyelerVer2(carino); });
    // Walks backwards so that removing a row does not shift the rows still to be checked.
    for (int r = bakiye.rowCount() - 1; r >= 0; --r)
      if (korvena::toInt(bakiye.value(r, "SIPARISNO")) != idno) bakiye.removeRow(r);
    // Every line of the order has an open balance, one row per line.
    QCOMPARE(bakiye.rowCount(), eklenen);
    // Recomputes the grand total from the balance rows with the same routine the basket uses.
    const auto bakiyeToplami = korvena::SepetHesapla(bakiye, userSeparators(), false);
    QCOMPARE(korvena::toKurus(bakiyeToplami.genel), std::int64_t{saklanan});

    // The staff reports over today: the order's row, and both reports' totals.
    auto personel = sunucu_->signInStaff();
    korvena::TServerMethods1Client rapor(*personel);
    // A day either side, whatever the clock's zone.
    const QDate dun = QDate::currentDate().addDays(-1), yarin = QDate::currentDate().addDays(1);
    const double ilk = korvena::encodeDate(dun.year(), dun.month(), dun.day());
    const double son = korvena::encodeDate(yarin.year(), yarin.month(), yarin.day());
    const korvena::Table alinan = rapor.RaporAlinanSiparisler(p_->session().bilgi(), ilk, son);
    const korvena::Table stoklar = rapor.RaporEnCokSatilanStoklar(p_->session().bilgi(), ilk, son);
    std::int64_t alinanToplam = 0, stokToplam = 0, bugunku = 0;
    for (int r = 0; r < alinan.rowCount(); ++r) {
      alinanToplam += korvena::toKurus(korvena::toDouble(alinan.value(r, "TUTAR")));
      if (korvena::toInt(alinan.value(r, "IDNO")) == idno)
        QCOMPARE(korvena::toKurus(korvena::toDouble(alinan.value(r, "TUTAR"))), std::int64_t{saklanan});
    }
    for (int r = 0; r < stoklar.rowCount(); ++r) stokToplam += korvena::toKurus(korvena::toDouble(stoklar.value(r, "TUTAR")));
    {
      ks::Database db(sunucu_->databasePath());
      // Adds up every stored order in the same window. Orders saved by earlier tests are included,
      // as they are in the reports.
      ks::Statement st = db.prepare("SELECT SUM(GENELTOPLAM_KURUS) FROM siparis WHERE TARIH >= ? AND TARIH < ?");
      st.bind(1, dun.toString(Qt::ISODate).toStdString());
      // The upper bound is exclusive, so the day after tomorrow keeps all of tomorrow inside the
      // window.
      st.bind(2, yarin.addDays(1).toString(Qt::ISODate).toStdString());
      QVERIFY(st.step());
      bugunku = st.getInt(0);
    }
    // Both reports must add up to the database's own sum, kuruş for kuruş.
    QCOMPARE(alinanToplam, bugunku);
    QCOMPARE(stokToplam, bugunku);
  }

  // With the server stopped, opening the tab keeps the window alive: the call
  // runs on a worker with the tab disabled and the indicator on, the event
  // loop goes on (a timer keeps firing), its retries keep their count and the
  // user gets one message for the action.
  void openingTheBasketWithoutServerKeepsTheWindowAlive() {
    sunucu_->stop();
    // A longer retry wait keeps the failing call running long enough for the 2 ms timer to catch
    // the busy state.
    setConnectRetryWait(std::chrono::milliseconds(20));
    int tik = 0;
    bool kapali = false, gosterge = false;
    QTimer saat;
    saat.setInterval(2);
    // Records while the tab is busy, and only then, whether the page was disabled and the
    // indicator shown.
    connect(&saat, &QTimer::timeout, this, [&] {
      ++tik;
      if (!s_->mesgul()) return;
      kapali = kapali || !s_->tab()->page()->isEnabled();
      gosterge = gosterge || !s_->tab()->busyIndicator()->isHidden();
    });
    saat.start();
    s_->ssepetShow();
    // ssepetShow returns while the call is still running on a worker.
    QVERIFY(s_->mesgul());  // back at once; the call runs
    bekle();
    saat.stop();
    // Set back to 1 ms for the tests that follow.
    setConnectRetryWait(std::chrono::milliseconds(1));
    sunucu_->restart();
    QVERIFY(tik > 0);
    QVERIFY(kapali);
    QVERIFY(gosterge);
    QCOMPARE(mesajMetinleri(), QStringList{kConnectionFailedMessage});
    // Once the call has ended, the page is enabled again and the indicator is hidden.
    QVERIFY(s_->tab()->page()->isEnabled());
    QVERIFY(s_->tab()->busyIndicator()->isHidden());
    // The same for a command: one message each.
    satirEkle(stoklar_[0], 1);
    s_->SepetGetir();
    bekle();
    mesajlar_.clear();
    sunucu_->stop();
    hucreyeGit(0, "STOKADI");
    // Asks first and, once answered yes, fails to reach the server; that gives two messages in
    // this order.
    s_->SatrSil1Click();
    bekle();
    sunucu_->restart();
    QCOMPARE(mesajMetinleri(), (QStringList{"Satırı silmek istiyor musunuz ", kConnectionFailedMessage}));
  }

  void handOffAddsAndFindsLines() {
    korvena::Table liste;
    // A one-row list in the shape addFromList reads, with integer, text and double columns.
    for (const char* c : {"STOK_STOKNO", "KDV", "K"}) liste.addColumn(c, korvena::FieldType::Integer);
    for (const char* c : {"BARKOD", "ADI"}) liste.addColumn(c, korvena::FieldType::Text);
    for (const char* c : {"FIYAT", "IND1", "IND2", "IND3", "IND4"}) liste.addColumn(c, korvena::FieldType::Double);
    liste.open();
    // The values follow the column order: stock, KDV 18, K 0, barcode, name, price 1.0 and four
    // discounts of 0.
    liste.appendRow({std::int64_t{stoklar_[2]}, std::int64_t{18}, std::int64_t{0}, std::string("X"),
                     std::string("Y"), 1.0, 0.0, 0.0, 0.0, 0.0});
    // Loads the basket so that hasLine checks the current lines.
    s_->ensureLoaded();
    QVERIFY(!s_->hasLine(stoklar_[2]));
    s_->addFromList(korvena::catalogue::SourceList::Search, liste, 0, 2);
    bekle();
    QVERIFY(s_->hasLine(stoklar_[2]));
    QCOMPARE(w_->tabCaption(TabId::Sepet), QStringLiteral("1=Sepet"));
  }

  void deletes() {
    satirEkle(stoklar_[0], 1);
    satirEkle(stoklar_[1], 1);
    s_->SepetGetir();
    bekle();
    // No and Cancel both keep the lines; each answer is tried on a single delete and on
    // delete-all.
    for (const int cevap : {int(mrNo), int(mrCancel)}) {
      soruCevabi_ = cevap;
      hucreyeGit(0, "STOKADI");
      s_->SatrSil1Click();
      bekle();
      s_->HepsiniSil1Click();
      bekle();
    }
    QCOMPARE(s_->sepet.rowCount(), 2);
    QCOMPARE(mesajMetinleri(), (QStringList{"Satırı silmek istiyor musunuz ", "Tüm Sepeti Silmek İstiyor musunuz ",
                                            "Satırı silmek istiyor musunuz ", "Tüm Sepeti Silmek İstiyor musunuz "}));
    // The delete question defaults to No.
    QCOMPARE(mesajlar_[0].varsayilan, int(mbNo));

    mesajlar_.clear();
    soruCevabi_ = mrYes;
    hucreyeGit(0, "STOKADI");
    s_->SatrSil1Click();
    bekle();
    QCOMPARE(s_->sepet.rowCount(), 1);
    s_->HepsiniSil1Click();
    bekle();
    QCOMPARE(s_->sepet.rowCount(), 0);
    QCOMPARE(w_->tabCaption(TabId::Sepet), QStringLiteral("0=Sepet"));
    // Each confirmed delete is followed by its own done message.
    QCOMPARE(mesajMetinleri(), (QStringList{"Satırı silmek istiyor musunuz ", "Satır silindi !",
                                            "Tüm Sepeti Silmek İstiyor musunuz ", "Sepet Silindi !"}));
  }

  void deliveryAndCargoChoices() {
    s_->ssepetShow();
    bekle();
    // Three delivery options, with the second one, "Kargo ile Gönderilsin", chosen by default.
    QCOMPARE(s_->teslimbox->count(), 3);
    QCOMPARE(s_->teslimbox->itemIndex(), 1);
    QCOMPARE(s_->teslimbox->selectedText(), QStringLiteral("Kargo ile Gönderilsin"));
    QVERIFY(s_->boxkargo->count() > 0);
    // No cargo type is chosen until the user picks one.
    QCOMPARE(s_->boxkargo->itemIndex(), -1);
    s_->boxkargo->button(0)->click();
    bekle();
    // The company list starts with a blank entry, followed by four companies.
    QCOMPARE(s_->kargocombo->itemText(0), QStringLiteral(" "));
    QCOMPARE(s_->kargocombo->count(), 5);
    s_->kargocombo->setCurrentIndex(2);
    // Company index 2 shows its own warning text.
    QCOMPARE(s_->uyarikargo->text(), QStringLiteral("Desi hesabı kargo firmasınca yapılır."));
    // However long the warning, the basket never needs more than a 1024-pixel window.
    s_->uyarikargo->setText(QStringLiteral("Bu kargo firması cumartesi günleri teslim almaz; desi hesabı kargo firmasınca "
                                           "yapılır ve büyük paketler için ek ücret alınabilir."));
    // A long warning must still let the window fit within 1024 pixels.
    QVERIFY(w_->minimumSizeHint().width() <= 1024);
    s_->uyarikargo->setText(QStringLiteral("Desi hesabı kargo firmasınca yapılır."));
    s_->kargocombo->setCurrentIndex(0);
    // Choosing the blank entry clears the warning.
    QCOMPARE(s_->uyarikargo->text(), QString());
    // Showing the tab again clears the cargo type.
    s_->ssepetShow();
    bekle();
    QCOMPARE(s_->boxkargo->itemIndex(), -1);
  }

  void sendChecksInOrder() {
    satirEkle(stoklar_[0], 1);
    s_->ssepetShow();
    bekle();
    // Clears the selection, so the first check of the send fails.
    s_->Button5Click();
    bekle();
    mesajlar_.clear();
    // No delivery option is chosen, so the second check fails once lines are selected again.
    s_->teslimbox->setItemIndex(-1);
    // This send stops at the empty-selection check before any other check runs.
    s_->Button1Click();  // nothing selected comes first
    s_->Button4Click();
    bekle();
    s_->Button1Click();
    bekle();
    // Delivery option 0 is chosen, so the next send stops at the missing cargo type.
    s_->teslimbox->setItemIndex(0);
    s_->Button1Click();
    bekle();
    s_->boxkargo->button(0)->click();
    bekle();
    // Type chosen but company still blank: the last check.
    s_->Button1Click();
    bekle();
    QCOMPARE(mesajMetinleri(), (QStringList{"Gönderilecek Parça Yok ", "Lütfen Teslim Durumu Seçiniz !",
                                            "Lütfen Kargo Türünü Seçiniz !", "Lütfen Kargo  Seçiniz !"}));
    // Every check failure is a warning.
    for (const MessageRequest& m : mesajlar_) QCOMPARE(m.tur, int(mtUyari));
  }

  void refusedConfirmationSendsNothing() {
    gonderimeHazirla(2);
    s_->aciklamagir->setPlainText("birinci satır\nikinci satır");
    QString ozet;
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this, [&](TONAYSIP* p) {
      ozet = p->ozet->text();
      // Presses "no", so nothing is sent and no message is shown.
      QTimer::singleShot(0, p->hayir, &QPushButton::click);
    });
    const int once = siparisSayisi();
    s_->Button1Click();
    bekle();
    QCOMPARE(siparisSayisi(), once);
    QVERIFY(mesajlar_.isEmpty());
    // The summary lists user, account, delivery, a blank line, the amount and the note, with a
    // newline in the note kept as it is.
    const QString beklenen = QStringLiteral("Kullanıcı: %1\nCari     : %2\nTeslim   : Kargo ile Gönderilsin\n\n"
                                            "Tutar    : %3\nAçıklama : birinci satır\nikinci satır")
                                 .arg(QString::fromStdString(p_->session().bilgi().ADI()),
                                      QString::fromStdString(p_->session().bilgi().CariAdi()), s_->geneltoplaml->text());
    QCOMPARE(ozet, beklenen);
    // A refused confirmation leaves the note and the lines as they were.
    QCOMPARE(s_->aciklamagir->toPlainText(), QStringLiteral("birinci satır\nikinci satır"));
    QCOMPARE(s_->sepet.rowCount(), 2);
  }

  void orderIsSentOnce() {
    gonderimeHazirla(2);  // "Aras Kargo", company 2
    s_->aciklamagir->setPlainText("iki\nsatır");
    int onaylar = 0;
    bool tusKapali = false;
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this, [&](TONAYSIP* p) {
      ++onaylar;
      tusKapali = !s_->Button1->isEnabled();
      // A second press while the first send waits for confirmation; the button is disabled, so no
      // second confirmation opens.
      s_->Button1Click();  // a second press while the first send runs
      QTimer::singleShot(0, p->evet, &QPushButton::click);
    });
    const int once = siparisSayisi();
    s_->Button1->click();
    bekle();
    QCOMPARE(onaylar, 1);
    QVERIFY(tusKapali);
    // The button is enabled again after the send has finished.
    QVERIFY(s_->Button1->isEnabled());
    QCOMPARE(siparisSayisi(), once + 1);
    QCOMPARE(mesajMetinleri(), QStringList{"Siparişiniz Gönderildi !"});
    QCOMPARE(s_->sepet.rowCount(), 0);
    QCOMPARE(w_->tabCaption(TabId::Sepet), QStringLiteral("0=Sepet"));
    // A sent order empties both the basket and the note.
    QCOMPARE(s_->aciklamagir->toPlainText(), QString());
    ks::Database db(sunucu_->databasePath());
    ks::Statement st =
        db.prepare("SELECT TESLIMID, KARGOID, KARGOFIRMAID, ACIKLAMA FROM siparis ORDER BY IDNO DESC LIMIT 1");
    QVERIFY(st.step());
    // Delivery index 1 is stored as 2, cargo button 0 as 1, and company index 2 as 2.
    QCOMPARE(st.getInt(0), 2);
    QCOMPARE(st.getInt(1), 1);
    QCOMPARE(st.getInt(2), 2);
    QCOMPARE(QString::fromStdString(st.getText(3)), QStringLiteral("iki\nsatır"));
  }

  void sendWithoutServer() {
    gonderimeHazirla(1);
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this,
            [&](TONAYSIP* p) { QTimer::singleShot(0, p->evet, &QPushButton::click); });
    const int once = siparisSayisi();
    sunucu_->stop();
    s_->Button1Click();
    bekle();
    sunucu_->restart();
    // A connection failure during the send gives the connection message and then the send error.
    // No order is made and the lines stay.
    QCOMPARE(mesajMetinleri(), (QStringList{kConnectionFailedMessage, "Sipariş Göndermede Hata"}));
    QCOMPARE(siparisSayisi(), once);
    QCOMPARE(s_->sepet.rowCount(), 2);
  }

  // The answer of the first call is lost after the order was saved: the
  // repeat carries the same key and the server makes no second order.
  void lostAnswerMakesOneOrder() {
    gonderimeHazirla(1);
    // A 500 ms read timeout against the handler's 2500 ms delay, so the client stops waiting and
    // sends the call again.
    p_->session().baglanti().readTimeoutMs = 500;
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this,
            [&](TONAYSIP* p) { QTimer::singleShot(0, p->evet, &QPushButton::click); });
    const int once = siparisSayisi();
    const int cagri = gKayitCagrisi;
    gCevapKaybolsun = true;
    s_->Button1Click();
    bekle();
    // The first call and one repeat with the same key. The server answers the repeat from the
    // saved order, so only one order exists.
    QCOMPARE(gKayitCagrisi.load(), cagri + 2);  // the call and its repeat
    QCOMPARE(mesajMetinleri(), QStringList{"Siparişiniz Gönderildi !"});
    QCOMPARE(siparisSayisi(), once + 1);
    QCOMPARE(s_->sepet.rowCount(), 0);
  }

  // A proxy in front of the server answers 502 for a call the server carried
  // out: the program repeats it with the same key, and there is one order.
  void proxyErrorAfterTheOrderMakesOneOrder() {
    gonderimeHazirla(1);
    connect(s_, &korvena::basket::TSepet::onayAcilacak, this,
            [&](TONAYSIP* p) { QTimer::singleShot(0, p->evet, &QPushButton::click); });
    const int once = siparisSayisi();
    const int cagri = gKayitCagrisi;
    gVekilHatasi = true;
    s_->Button1Click();
    bekle();
    // The 502 call and its repeat; the flag is cleared on the first call, so the repeat succeeds.
    QCOMPARE(gKayitCagrisi.load(), cagri + 2);
    QCOMPARE(mesajMetinleri(), QStringList{"Siparişiniz Gönderildi !"});
    QCOMPARE(siparisSayisi(), once + 1);
  }

  void exportWritesXls() {
    satirEkle(stoklar_[0], 1);
    s_->SepetGetir();
    bekle();
    QTemporaryDir dir;
    const QString secilen = dir.filePath("sepet.xlsx");
    QString onerilen;
    // Instead of a file dialog, records the suggested name and returns a chosen path ending in
    // .xlsx.
    korvena::setExcelSaveNamePrompt([&](QWidget*, const QString& oneri) {
      onerilen = oneri;
      return secilen;
    });
    // The date is read before the click, and the check below also accepts today's date in case the
    // day changes during the export.
    const QDate bugun = QDate::currentDate();
    s_->Button2->click();
    bekle();
    // Nothing is written at the .xlsx path that was chosen.
    QVERIFY(!QFileInfo::exists(secilen));
    korvena::setExcelSaveNamePrompt({});
    // The basket's name and the date, in the documents folder (or home).
    QVERIFY2(QFileInfo(onerilen).fileName() == korvena::suggestedXlsName("Sepet", bugun) ||
                 QFileInfo(onerilen).fileName() == korvena::suggestedXlsName("Sepet", QDate::currentDate()),
             qPrintable(onerilen));
    // The suggestion is placed in the program's save folder.
    QCOMPARE(QFileInfo(onerilen).absolutePath(), korvena::platform::saveFolder());
    // The file is written under the chosen name with an .xls extension.
    QVERIFY(QFileInfo(dir.filePath("sepet.xls")).size() > 0);
  }
};

// Creates the application object the widget tests need and runs every private slot as a test.
QTEST_MAIN(BasketTest)
#include "test_basket.moc"
