// The stock lists against the real order server with its demo data: the search
// strip, the filters, the list tabs, the composite price cell, customer types
// and the hand-off of a double-clicked row to the basket.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QFontMetrics>
#include <QTableView>
#include <QTimer>
#include <QFont>
#include <QtTest>

#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/ui/busy_indicator.h"
#include "client/app/main_window.h"
#include "client/ui/page_tab.h"
#include "client/program/program.h"
#include "client/server/connection.h"
#include "client/session/session.h"
#include "client/catalogue/stokayarintiu.h"
#include "client/catalogue/stock_columns.h"
#include "client/catalogue/stock_lists.h"
#include "client/controls/grid.h"
#include "client/controls/parcalitus.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "protocol/limits.h"
#include "protocol/table.h"
#include "tests/support/test_server.h"

using korvena::TabId;

using korvena::TForm1;
using namespace korvena::catalogue;

using korvena::catalogue::SourceList;
using korvena::catalogue::TStokListeleri;
using korvena::Table;

namespace {

constexpr int kPatienceMs = 60000;  // upper bound for waits, never a measured duration

// The basket side of the hand-off over the server's basket, as small as the
// tests need: it reads the basket with SepetVer2 and adds with SepetEkle2.
class SunucuSepeti : public korvena::catalogue::BasketHandOff {
 public:
  // Keeps references to the session's connection and sign-in record, so the session must outlive
  // this object.
  SunucuSepeti(korvena::Session& session) : bagc_(session.baglanti()), bilgi_(session.bilgi()) {}
  // Each load is counted in yuklemeler, and the basket is read into a local copy; the connection
  // is opened for the call and closed again afterwards.
  void ensureLoaded() override {
    ++yuklemeler;
    QVERIFY(BaglantiAc(bagc_, 1));
    korvena::TServerMethods1Client c(bagc_);
    sepet = c.SepetVer2(bilgi_.CARINO());
    bagc_.close();
  }
  // Looks the stock number up in the copy read by the last ensureLoaded, so it reflects the
  // server's basket only as of that load.
  bool hasLine(int stokno) override { return sepet.locate("STOKNO", korvena::Value(std::int64_t{stokno})); }
  void openLineForChange(int stokno) override {
    QVERIFY(sepet.locate("STOKNO", korvena::Value(std::int64_t{stokno})));
    degisen = stokno;
    // The change window starts with the line's quantity.
    Tstokayarinti p;
    p.adet->setValue(static_cast<int>(korvena::toInt(sepet.field("MIKTAR"))));
    // The quantity is read back as the spin box's text, so the test checks what the window shows,
    // not just the field value.
    degisenMiktar = p.adet->text().toInt();
  }
  // Records which list and quantity reached the basket, then sends the row to the server and keeps
  // SepetEkle2's return value in sonuc.
  void addFromList(SourceList source, const Table& list, int row, double quantity) override {
    kaynak = source;
    eklenenMiktar = quantity;
    QVERIFY(BaglantiAc(bagc_, 1));
    korvena::TServerMethods1Client c(bagc_);
    // Reads a column of the given list row as a double; the integer arguments are cast back from
    // it.
    const auto sayi = [&](const char* f) { return korvena::toDouble(list.value(row, f)); };
    sonuc = c.SepetEkle2(bilgi_, bilgi_.CARINO(), static_cast<int>(sayi("STOK_STOKNO")),
                         korvena::toText(list.value(row, "BARKOD")), korvena::toText(list.value(row, "ADI")),
                         quantity, static_cast<int>(sayi("KDV")), sayi("FIYAT"), sayi("IND1"),
                         bilgi_.Sirano(), static_cast<int>(sayi("K")), sayi("IND2"), sayi("IND3"),
                         sayi("IND4"));
    bagc_.close();
  }

  korvena::Connection& bagc_;
  baglantiu::TSonucBilgisi& bilgi_;
  Table sepet;
  // The fields below record what the hand-off did, and the tests compare them afterwards; -1 means
  // openLineForChange has not run.
  int yuklemeler = 0;
  int degisen = -1;
  int degisenMiktar = -1;
  SourceList kaynak = SourceList::Search;
  double eklenenMiktar = 0;
  int sonuc = 0;
};

// Types `text` key by key, as a keyboard with Turkish letters does.
void yaz(QWidget* w, const QString& text) {
  // Each character is sent as a press and a release with no key code, only its text, so the search
  // box's letter mapping sees exactly what was typed.
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

}  // namespace

// Each test gets a fresh program and signed-in window from init, and cleanup destroys it; the
// order server and its patched search handler live for the whole run.
class CatalogueTest : public QObject {
  Q_OBJECT

  std::unique_ptr<korvena::testing::TestServer> server_;
  // This mutex guards searchTexts_, which is written inside the server's handler lambda and read
  // by the tests through texts().
  std::mutex textsMutex_;
  QStringList searchTexts_;  // StokAraGetir's kod as the server received it
  // Atomic because the handler lambda reads it while the tests set it; init resets it to 0 so one
  // test's forced rows do not leak into the next.
  std::atomic<int> searchRows_{0};  // > 0: StokAraGetir answers its first row this many times
  QStringList messages_;
  QStringList reports_;
  std::unique_ptr<korvena::Program> program_;
  TForm1* form_ = nullptr;
  TStokListeleri* lists_ = nullptr;

  // Returns a copy taken under the lock, so callers never hold a reference into the shared list.
  QStringList texts() {
    std::lock_guard<std::mutex> lock(textsMutex_);
    return searchTexts_;
  }

  // A main window signed in as the demo dealer (or staff) with the stock lists.
  void openForm(bool staff = false) {
    program_ = std::make_unique<korvena::Program>();
    form_ = &program_->window();
    auto c = server_->connection();
    // Chooses the staff or dealer credentials; the machine id passed to BuyukGetir below must
    // match the same choice.
    c->signInUser = staff ? korvena::testing::kStaffUser : korvena::testing::kDealerUser;
    c->signInPassword = staff ? korvena::testing::kStaffPassword : korvena::testing::kDealerPassword;
    c->open();
    korvena::TServerMethods1Client client(*c);
    auto record = client.BuyukGetir(staff ? korvena::testing::kStaffMachineId : korvena::testing::kDealerMachineId);
    QVERIFY(record.has_value());
    program_->session().bilgi() = *record;
    // Staff are given customer number 1 after the record is copied in, so the basket calls have a
    // customer to work on.
    if (staff) program_->session().bilgi().SetCARINO(1);
    c->close();
    // The connection is closed before it is moved into the session, so each later user, such as
    // SunucuSepeti, opens it for its own call and closes it again.
    program_->session().baglanti() = std::move(*c);
    lists_ = &program_->katalog();
    // The customer type is applied before the window is shown; tests that change the type call
    // this again to switch tabs and columns.
    form_->MusteriTipiUygula();
    form_->resize(1000, 700);
    form_->show();
  }

  // Types `text` into the search box and presses Enter; waits for the answer
  // when a search starts.
  void search(const QString& text) {
    // Typing goes through yaz rather than setText, so the letter mapping applies exactly as it
    // would for a user.
    lists_->araedit->clear();
    yaz(lists_->araedit, text);
    // The spy is made before Enter is pressed, so a load that finishes during the key click is
    // still counted.
    QSignalSpy done(lists_->aramaYuklemesi(), &korvena::TabLoad::finished);
    QTest::keyClick(lists_->araedit, Qt::Key_Return);
    // A refused search, with fewer than three letters, starts no load, so it is only waited for
    // when one is running or has already finished.
    if (lists_->aramaYuklemesi()->running() || done.count() > 0)
      QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kPatienceMs);
  }

  // Counts the stored rows whose given column holds 1; filtersShowNewCampaignAndTheirUnion calls
  // it right after a search, before any filter is turned on.
  int count(const char* column) const {
    int n = 0;
    for (int r = 0; r < lists_->stok.totalRowCount(); ++r)
      if (korvena::toInt(lists_->stok.storedValue(r, lists_->stok.columnIndex(column))) == 1) ++n;
    return n;
  }

 private slots:
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    korvena::testing::TestServerOptions options;
    // Wraps the server's own StokAraGetir: it records the received kod, runs the original, and,
    // when searchRows_ is positive, replaces the answer's rows.
    options.adjustHandlers = [this](korvena::server::HandlerTable& table) {
      auto original = table["StokAraGetir"].handler;
      table["StokAraGetir"].handler = [this, original](korvena::server::CallContext& ctx,
                                                       const std::vector<nlohmann::json>& in) {
        {
          std::lock_guard<std::mutex> lock(textsMutex_);
          searchTexts_ << QString::fromStdString(in.at(0).get<std::string>());
        }
        // The original handler still runs, so the answer keeps its real columns and the first real
        // row is copied.
        korvena::server::CallResult r = original(ctx, in);
        if (const int n = searchRows_.load(); n > 0) {
          // As many rows as a search may answer at most.
          nlohmann::json t = r.resultText.empty() ? r.result : nlohmann::json::parse(r.resultText);
          nlohmann::json rows = nlohmann::json::array();
          // Copies row 0, so the original search must have found at least one row; the tests only
          // force the row count with searches such as FILTRE.
          for (int i = 0; i < n; ++i) rows.push_back(t.at("rows").at(0));
          t["rows"] = rows;
          r.resultText.clear();
          r.result = t;
        }
        return r;
      };
    };
    server_ = std::make_unique<korvena::testing::TestServer>(options);
    // Message boxes and error reports are recorded instead of shown, so tests can assert on their
    // exact text without any window blocking.
    setMessageHook([this](const MessageRequest& m) {
      messages_ << m.metin;
      return int(mrOk);
    });
    korvena::setErrorReportHook([this](const QString& t) { reports_ << t; });
    // With no wait between connection retries, the stopped-server search in
    // failedSearchEmptiesTheList fails at once.
    setConnectRetryWait(std::chrono::milliseconds(0));
  }

  void init() {
    searchRows_ = 0;
    messages_.clear();
    reports_.clear();
    {
      std::lock_guard<std::mutex> lock(textsMutex_);
      searchTexts_.clear();
    }
    // Each test starts from a dealer window; staff tests raise the customer type themselves.
    openForm();
  }

  void cleanup() {
    program_.reset();
    form_ = nullptr;
    lists_ = nullptr;
  }

  // Lower-case Turkish letters typed into the box come out as upper-case plain letters: ş gives S
  // and ı gives I, and harfDonustur maps the capital ones the same way.
  void typedLettersAreMapped() {
    yaz(lists_->araedit, QStringLiteral("şöğ üçı iİ abc"));
    QCOMPARE(lists_->araedit->text(), QStringLiteral("SOG UCI II ABC"));
    QCOMPARE(korvena::catalogue::harfDonustur(QStringLiteral("ĞÜŞİÖÇ")), QStringLiteral("GUSIOC"));
  }

  void threeLetterRuleCountsWithoutBlanksAndSendsThem() {
    // Refused: toggles reset, tab brought to the front, nothing sent.
    lists_->yenitusClick();
    lists_->kamptusClick();
    form_->showTab(TabId::Sepet);
    // The two letters inside the blanks are fewer than three once blanks are ignored, so the
    // search is refused.
    search(QStringLiteral("  AB  "));
    QCOMPARE(messages_, QStringList{QStringLiteral("Lütfen en az 3 harf giriniz !")});
    QVERIFY(texts().isEmpty());
    QVERIFY(!lists_->yeniAcik() && !lists_->kampanyaAcik());
    // The toggles go back to the grey of their off state on a refused search.
    QCOMPARE(lists_->yenitus->renk(), QColor(192, 192, 192));
    QCOMPARE(lists_->kamptus->uzeriRenk(), QColor(192, 192, 192));
    QCOMPARE(form_->currentTab(), TabId::StokListesi);

    messages_.clear();
    search(QStringLiteral(" FIL "));
    QVERIFY(messages_.isEmpty());
    // " FIL " has three letters without its blanks and is sent to the server with the blanks kept.
    QCOMPARE(texts(), QStringList{QStringLiteral(" FIL ")});
    QVERIFY(lists_->stok.rowCount() > 0);
    QCOMPARE(form_->tabCaption(TabId::StokListesi),
             QStringLiteral("%1=Stok Listesi").arg(lists_->stok.rowCount()));
    QVERIFY(lists_->araedit->isEnabled());
    // The whole search text is left selected, so the next typing replaces it.
    QCOMPARE(lists_->araedit->selectedText(), QStringLiteral(" FIL "));

    // "Ara" searches the same way; the clear button empties the list.
    QSignalSpy done(lists_->aramaYuklemesi(), &korvena::TabLoad::finished);
    // ParcaliTus1 is the "Ara" button; clicking it starts the same search again, so the server
    // receives a second text.
    lists_->ParcaliTus1->click();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kPatienceMs);
    QCOMPARE(texts().size(), 2);
    lists_->temizletus->click();
    QCOMPARE(lists_->stok.rowCount(), 0);
    QCOMPARE(form_->tabCaption(TabId::StokListesi), QStringLiteral("Stok Listesi"));
    QVERIFY(lists_->araedit->text().isEmpty());
  }

  // After Enter or "Ara" the search box has the keyboard again: its text is
  // selected, typing replaces it, End and Backspace work in it, and Down
  // does not reach the grid.
  void theSearchBoxKeepsTheKeyboard() {
    // The window must be active for focusWidget to report the box, which the checks below rely on.
    QApplication::setActiveWindow(form_);
    QVERIFY(QTest::qWaitForWindowActive(form_));
    lists_->araedit->setFocus();
    const auto again = [&](bool ara) {
      QSignalSpy done(lists_->aramaYuklemesi(), &korvena::TabLoad::finished);
      if (ara)
        lists_->ParcaliTus1->click();
      else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kPatienceMs);
    };
    // The first round searches with Enter and the second with "Ara"; each must leave the focus and
    // the selection the same way.
    for (bool ara : {false, true}) {
      lists_->araedit->setText(QStringLiteral("FILTRE"));
      again(ara);
      QVERIFY(lists_->stok.rowCount() > 0);
      QCOMPARE(QApplication::focusWidget(), lists_->araedit);
      QCOMPARE(lists_->araedit->selectedText(), QStringLiteral("FILTRE"));
      const int row = lists_->stokGrid->currentTableRow();
      QWidget* keys = QApplication::focusWidget();
      QTest::keyClick(keys, Qt::Key_Down);
      QCOMPARE(lists_->stokGrid->currentTableRow(), row);
      QTest::keyClicks(keys, QStringLiteral("BALATA"));
      QCOMPARE(lists_->araedit->text(), QStringLiteral("BALATA"));
      // Home then End leaves the cursor at the end, so Backspace removes the last letter: BALATA
      // becomes BALAT.
      QTest::keyClick(keys, Qt::Key_Home);
      QTest::keyClick(keys, Qt::Key_End);
      QTest::keyClick(keys, Qt::Key_Backspace);
      QCOMPARE(lists_->araedit->text(), QStringLiteral("BALAT"));
    }
    QVERIFY(messages_.isEmpty());
  }

  // A search the server stopped at its most rows says so above the list;
  // the next smaller one and a clear hide the note.
  void aSearchStoppedAtTheLimitSaysSo() {
    // The patched handler answers exactly the limit's number of rows, which is what a search
    // stopped by the server looks like.
    searchRows_ = korvena::kSearchResultLimit;
    search(QStringLiteral("FILTRE"));
    QCOMPARE(lists_->stok.rowCount(), korvena::kSearchResultLimit);
    QVERIFY(lists_->sinirUyarisi->isVisible());
    QVERIFY(lists_->sinirUyarisi->text().contains(QString::number(korvena::kSearchResultLimit)));
    searchRows_ = 0;
    search(QStringLiteral("FILTRE"));
    QVERIFY(lists_->stok.rowCount() < korvena::kSearchResultLimit);
    QVERIFY(!lists_->sinirUyarisi->isVisible());
    searchRows_ = korvena::kSearchResultLimit;
    search(QStringLiteral("FILTRE"));
    QVERIFY(lists_->sinirUyarisi->isVisible());
    lists_->temizletus->click();
    QVERIFY(!lists_->sinirUyarisi->isVisible());
  }

  void filtersShowNewCampaignAndTheirUnion() {
    search(QStringLiteral("BOSCH"));
    const int all = lists_->stok.rowCount();
    const int yeni = count("Y");
    const int kamp = count("K");
    // Counts the rows that are new or on campaign, the rows both filters together must show.
    int both = 0;
    for (int r = 0; r < all; ++r)
      if (korvena::toInt(lists_->stok.value(r, "Y")) == 1 || korvena::toInt(lists_->stok.value(r, "K")) == 1) ++both;
    // Both kinds must be present and must not cover every row; otherwise the filter steps below
    // could not tell a filter from no filter.
    QVERIFY2(yeni > 0 && kamp > 0 && both < all, "demo data has new and campaign stock among the results");

    // New alone shows only the Y rows, and its button turns red; adding campaign shows the union,
    // and turning new off leaves only the campaign rows.
    lists_->yenitusClick();
    QCOMPARE(lists_->yenitus->renk(), QColor(255, 0, 0));
    QCOMPARE(lists_->stok.rowCount(), yeni);
    lists_->kamptusClick();
    QCOMPARE(lists_->stok.rowCount(), both);
    // The grid must show the same rows as the filtered table, not a stale count.
    QCOMPARE(lists_->stokGrid->shownRowCount(), both);
    lists_->yenitusClick();
    QCOMPARE(lists_->stok.rowCount(), kamp);
    QCOMPARE(lists_->yenitus->renk(), QColor(192, 192, 192));
    // The other lists are never filtered; a filter survives a tab change.
    form_->showTab(TabId::YeniStoklar);
    QTRY_VERIFY_WITH_TIMEOUT(!lists_->yeniYuklemesi()->running(), kPatienceMs);
    // The new-stock list carries an empty filter even while the search list is filtered.
    QCOMPARE(lists_->YENILER.filter(), std::string());
    form_->showTab(TabId::StokListesi);
    QCOMPARE(lists_->stok.rowCount(), kamp);
    // The next search resets them.
    search(QStringLiteral("BOSCH"));
    QCOMPARE(lists_->stok.rowCount(), all);
    QVERIFY(!lists_->kampanyaAcik());
  }

  void failedSearchEmptiesTheList() {
    search(QStringLiteral("FILTRE"));
    QVERIFY(lists_->stok.rowCount() > 0);
    // The server is stopped only for this one search and restarted straight after, before any
    // check that could fail, so the following tests find it running.
    server_->stop();
    search(QStringLiteral("BALATA"));
    server_->restart();
    QCOMPARE(messages_, QStringList{kConnectionFailedMessage});
    QCOMPARE(lists_->stok.rowCount(), 0);
    QCOMPARE(form_->tabCaption(TabId::StokListesi), QStringLiteral("Stok Listesi"));
    QVERIFY(lists_->araedit->isEnabled());
    // After the failure the busy indicator is hidden, together with the empty list, plain caption
    // and enabled box checked above.
    QVERIFY(!lists_->stokListesiTab()->busyIndicator()->isVisible());
  }

  void listTabsLoadOnEveryShow() {
    QSignalSpy yeni(lists_->yeniYuklemesi(), &korvena::TabLoad::finished);
    form_->showTab(TabId::YeniStoklar);
    QTRY_COMPARE_WITH_TIMEOUT(yeni.count(), 1, kPatienceMs);
    QVERIFY(lists_->YENILER.rowCount() > 0);
    QCOMPARE(form_->tabCaption(TabId::YeniStoklar), QStringLiteral("%1=Yeni Stoklar").arg(lists_->YENILER.rowCount()));
    QSignalSpy kamp(lists_->kampanyaYuklemesi(), &korvena::TabLoad::finished);
    form_->showTab(TabId::KampanyaliStoklar);
    QTRY_COMPARE_WITH_TIMEOUT(kamp.count(), 1, kPatienceMs);
    QVERIFY(lists_->kampstok.rowCount() > 0);
    QCOMPARE(form_->tabCaption(TabId::KampanyaliStoklar),
             QStringLiteral("%1=Kampanyalı").arg(lists_->kampstok.rowCount()));
    // A second showing of the same tab loads it again, so the spy counts two finishes.
    form_->showTab(TabId::YeniStoklar);
    QTRY_COMPARE_WITH_TIMEOUT(yeni.count(), 2, kPatienceMs);
    QVERIFY(reports_.isEmpty());
    QVERIFY(messages_.isEmpty());
  }

  void customerTypes() {
    // Type 4: no campaign tab, no campaign columns.
    program_->session().bilgi().SetMusteriTipi(4);
    form_->MusteriTipiUygula();
    QVERIFY(!form_->isTabOffered(TabId::KampanyaliStoklar));
    for (korvena::Grid* g : {lists_->stokGrid, lists_->yeniGrid})
      for (const char* f : {"KAMPFIYAT", "K"}) {
        QVERIFY(!g->isColumnVisible(QLatin1String(f)));
        // Not offered means the user cannot turn the column back on, not merely that it is hidden.
        QVERIFY(!g->columns()[g->columnIndex(QLatin1String(f))].offered);
      }
    // Even on a wide window where list prices appear, the campaign price stays hidden for type 4.
    form_->resize(1300, 700);
    QTRY_VERIFY(lists_->stokGrid->isColumnVisible(QStringLiteral("LISTEFIYAT1")));
    QVERIFY(!lists_->stokGrid->isColumnVisible(QStringLiteral("KAMPFIYAT")));
    // Staff see the remaining stock and order columns; dealers do not.
    QVERIFY(!lists_->stokGrid->isColumnVisible(QStringLiteral("KALAN")));
    // Type 1 shows the remaining-stock and order columns and offers the campaign tab again.
    program_->session().bilgi().SetMusteriTipi(1);
    form_->MusteriTipiUygula();
    for (const char* f : {"KALAN", "ALINANSIPARIS", "VERILENSIPARIS"})
      QVERIFY(lists_->stokGrid->isColumnVisible(QLatin1String(f)));
    QVERIFY(form_->isTabOffered(TabId::KampanyaliStoklar));
  }

  // At 1300 wide, prices are separate columns with 40-pixel rows; at 1100 they fold into the
  // composite cell and the wide price columns are hidden.
  void wideAndNarrowLayout() {
    search(QStringLiteral("FILTRE"));
    korvena::Grid* g = lists_->stokGrid;
    form_->resize(1300, 700);
    QTRY_VERIFY(g->isColumnVisible(QStringLiteral("KDVDAHIL")));
    QVERIFY(!g->isColumnVisible(korvena::catalogue::kFiyatBilgisi));
    QCOMPARE(g->rowHeight(), 40);
    // The window's own layout keeps it wider than the limit; let it narrow.
    form_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    form_->setMinimumSize(0, 0);
    form_->resize(1100, 700);
    QTRY_VERIFY(g->isColumnVisible(korvena::catalogue::kFiyatBilgisi));
    for (const QString& f : korvena::catalogue::genisFiyatKolonlari()) QVERIFY(!g->isColumnVisible(f));
    // The price lines go two by two at the grid's font: two lines a row, and
    // the cell wide enough for two of its longest lines.
    const QFontMetrics fm(g->view()->font());
    // With a line spacing of 17 the row is 2 × 17 + 8 = 42 pixels high; with 15 it would be 38, so
    // the 40-pixel floor applies.
    QCOMPARE(g->rowHeight(), std::max(40, 2 * fm.lineSpacing() + 8));
    QVERIFY(g->columnWidth(korvena::catalogue::kFiyatBilgisi) >=
            2 * fm.horizontalAdvance(QStringLiteral("Kampanyalı Fiyat: ") + formatForUser(99999.99)));
    // On the smallest screen at least eight rows are in sight.
    form_->resize(1024, 768);
    // At 1024 by 768, the viewport height divided by the row height must still give at least eight
    // rows.
    QTRY_VERIFY(g->view()->viewport()->height() / g->rowHeight() >= 8);
  }

  // Staff on a narrow window: the remaining stock and the two order columns
  // share one two-line cell (its tooltip names each amount); wide, they are
  // columns again. Dealers never see either.
  void staffColumnsStackWhenNarrow() {
    program_->session().bilgi().SetMusteriTipi(1);
    form_->MusteriTipiUygula();
    search(QStringLiteral("FILTRE"));
    korvena::Grid* g = lists_->stokGrid;
    form_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    form_->setMinimumSize(0, 0);
    const QStringList ucKolon{QStringLiteral("KALAN"), QStringLiteral("ALINANSIPARIS"), QStringLiteral("VERILENSIPARIS")};
    // Wide, narrow, then wide again checks that the switch works in both directions: the stacked
    // cell is visible only when narrow, the three columns only when wide.
    for (const bool genis : {true, false, true}) {
      form_->resize(genis ? 1300 : 1024, 768);
      QTRY_COMPARE(g->isColumnVisible(korvena::catalogue::kStokSiparis), !genis);
      for (const QString& f : ucKolon) QCOMPARE(g->isColumnVisible(f), genis);
    }
    form_->resize(1024, 768);
    QTRY_VERIFY(g->isColumnVisible(korvena::catalogue::kStokSiparis));
    const Table& t = lists_->stok;
    const QString beklenen = QStringLiteral("Kalan: %1\r\nAlınan Sipariş: %2\r\nVerilen Sipariş: %3")
                                 .arg(formatForUser(korvena::toDouble(t.value(0, "KALAN"))),
                                      formatForUser(korvena::toDouble(t.value(0, "ALINANSIPARIS"))),
                                      formatForUser(korvena::toDouble(t.value(0, "VERILENSIPARIS"))));
    // The cell joins the three amounts with \r\n, each formatted for the user, and the grid shows
    // the same text for row 0.
    QCOMPARE(korvena::catalogue::stokSiparisMetni(t, 0), beklenen);
    QCOMPARE(g->cellText(0, g->columnIndex(korvena::catalogue::kStokSiparis)), beklenen);
    // The stacked cell is never offered, so the user cannot pick it in the column choice.
    QVERIFY(!g->columns()[g->columnIndex(korvena::catalogue::kStokSiparis)].offered);
    // Back to a dealer: neither the columns nor the cell.
    program_->session().bilgi().SetMusteriTipi(3);
    form_->MusteriTipiUygula();
    // Lets pending layout work run after the type change, before the visibility checks.
    QApplication::processEvents();
    QVERIFY(!g->isColumnVisible(korvena::catalogue::kStokSiparis));
    for (const QString& f : ucKolon) QVERIFY(!g->isColumnVisible(f));
  }

  // A zero campaign price leaves its line out: row 0 gives three lines, each ending in \r\n, and
  // row 1 with 12.5 gives four, with the campaign line before the VAT-inclusive one.
  void compositePriceCellHasThreeOrFourLines() {
    Table t;
    for (const char* c : {"LISTEFIYAT1", "KAMPFIYAT", "NETFIYAT", "KDVDAHIL"}) t.addColumn(c, korvena::FieldType::Double);
    t.open();
    t.appendRow({100.0, 0.0, 90.0, 106.2});
    t.appendRow({100.0, 12.5, 90.0, 1234.5});
    const QString uc = korvena::catalogue::fiyatBilgisiMetni(t, 0);
    const QString dort = korvena::catalogue::fiyatBilgisiMetni(t, 1);
    QCOMPARE(uc.count(QStringLiteral("\r\n")), 3);
    QCOMPARE(dort.count(QStringLiteral("\r\n")), 4);
    QCOMPARE(uc, QStringLiteral("Liste Fiyatı: %1\r\nNetFiyat: %2\r\nKDV li Fiyat: %3\r\n")
                     .arg(formatForUser(100), formatForUser(90), formatForUser(106.2)));
    QVERIFY(dort.contains(QStringLiteral("\r\nKampanyalı Fiyat: ") + formatForUser(12.5) + QStringLiteral("\r\n")));
    QVERIFY(dort.endsWith(QStringLiteral("KDV li Fiyat: ") + formatForUser(1234.5) + QStringLiteral("\r\n")));
    // The grid shows the same text in its composite column.
    korvena::Grid grid;
    // The columns for customer type 3 are used, so the composite column exists to read back.
    grid.setColumns(korvena::catalogue::stokListesiKolonlari(3));
    grid.setTable(&t);
    QCOMPARE(grid.cellText(1, grid.columnIndex(korvena::catalogue::kFiyatBilgisi)), dort);
  }

  // A row found through a cross-reference says so on its code cell (a
  // tooltip, in italics); the other rows' code cells are as before.
  void theCodeCellTellsWhichNumberMatched() {
    // GDB1550 is found through a cross-reference on stock 3, whose own code still shows in the
    // cell.
    search(QStringLiteral("GDB1550"));
    int row = -1;
    for (int r = 0; r < lists_->stok.rowCount(); ++r)
      if (korvena::toInt(lists_->stok.value(r, "STOK_STOKNO")) == 3) row = r;
    QVERIFY(row >= 0);
    QAbstractItemModel* model = lists_->stokGrid->view()->model();
    const int code = lists_->stokGrid->columnIndex(QStringLiteral("FINISHKOD"));
    const QModelIndex cell = model->index(row, code);
    QCOMPARE(model->data(cell, Qt::ToolTipRole).toString(), QStringLiteral("Muadil No: TRW GDB1550"));
    QVERIFY(model->data(cell, Qt::FontRole).value<QFont>().italic());
    QCOMPARE(model->data(cell, Qt::DisplayRole).toString(), QStringLiteral("301 473"));  // the code itself
    // After a plain search, the code cell has no tooltip and no font role set.
    search(QStringLiteral("FILTRE"));
    const QModelIndex plain = model->index(0, code);
    QVERIFY(model->data(plain, Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(!model->data(plain, Qt::FontRole).isValid());
  }

  void doubleClickHandsOffToTheBasket() {
    SunucuSepeti sepet(program_->session());
    lists_->setBasketHandOff(&sepet);
    search(QStringLiteral("FILTRE"));
    QVERIFY(lists_->stok.rowCount() > 2);
    QTableView* view = lists_->stokGrid->view();

    // Not in the basket: the detail window opens filled from the row; Enter
    // in the quantity box confirms and the basket adds the row.
    const int row = 1;
    const int stokno = static_cast<int>(korvena::toInt(lists_->stok.value(row, "STOK_STOKNO")));
    // The basket is read first so hasLine can prove the row is not in it yet.
    sepet.ensureLoaded();
    QVERIFY(!sepet.hasLine(stokno));
    bool opened = false;
    // The window is handed over before it runs; the quantity and the Enter are queued with the
    // window as context, so they run once it is up and are dropped if it is already gone.
    connect(lists_, &TStokListeleri::detayAcilacak, this, [&](Tstokayarinti* p) {
      opened = true;
      QCOMPARE(p->windowTitle(), QStringLiteral("Sepete Ekle"));
      QCOMPARE(p->adi->text(), QString::fromStdString(korvena::toText(lists_->stok.value(row, "ADI"))));
      QTimer::singleShot(0, p, [p] {
        p->adet->setValue(4);
        QTest::keyClick(p->adet, Qt::Key_Return);
      });
    });
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    // Column 1 of row 1 is double-clicked; the detail window opens and closes within this call,
    // since opened is already true afterwards.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(opened);
    QCOMPARE(sepet.kaynak, SourceList::Search);
    QCOMPARE(sepet.eklenenMiktar, 4.0);
    // SepetEkle2 is expected to return 1 for the add, and the change path must not have run.
    QCOMPARE(sepet.sonuc, 1);
    QCOMPARE(sepet.degisen, -1);

    // Now in the basket: the same double-click opens that line with its quantity.
    opened = false;
    // The row is now in the server's basket, so the hand-off takes the change path: no detail
    // window, and the line opens with the 4 entered above.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!opened);
    QCOMPARE(sepet.degisen, stokno);
    QCOMPARE(sepet.degisenMiktar, 4);
    // The list's current row is still the double-clicked stock.
    QCOMPARE(korvena::toInt(lists_->stok.field("STOK_STOKNO")), stokno);

    // The context menu's "Sepete Ekle" does the same; no row focused: nothing.
    sepet.degisen = -1;
    lists_->S2->trigger();
    QCOMPARE(sepet.degisen, stokno);
    const int loads = sepet.yuklemeler;
    // With no row, satirAktar does nothing at all, not even a basket load.
    lists_->satirAktar(SourceList::Search, -1);
    QCOMPARE(sepet.yuklemeler, loads);
    lists_->setBasketHandOff(nullptr);
  }

  void detailWindowFilledPerSource() {
    Table t;
    for (const char* c : {"FIYAT", "NETFIYAT", "KDVDAHIL", "KDV", "K"}) t.addColumn(c, korvena::FieldType::Double);
    t.addColumn("INDIRIMYAZI", korvena::FieldType::Text);
    t.open();
    t.appendRow({100.0, 80.0, 96.0, 20.0, 0.0, std::string("20")});
    t.appendRow({100.0, 80.0, 96.0, 20.0, 1.0, std::string("20")});
    struct Case {
      SourceList source;
      int row;
      QString label2, indirim;
    } cases[] = {
        {SourceList::Search, 0, QStringLiteral("Fiyat:"), QStringLiteral("İndirim: %20")},
        {SourceList::Search, 1, QStringLiteral("Kampanyalı Fiyat:"), QStringLiteral("Kampanyalı 20")},
        {SourceList::NewStock, 0, QStringLiteral("Fiyat:"), QStringLiteral("İndirim:  % 20")},
        {SourceList::CampaignStock, 0, QStringLiteral("Kampanyalı Fiyat:"), QStringLiteral("Kampanyalı 20")},
    };
    for (const Case& c : cases) {
      Tstokayarinti p;
      // Fills the window from the row for each source with customer type 3: a search row with K 1
      // and any campaign-list row get the campaign label, and the new-stock list words its
      // discount differently.
      TStokListeleri::detayDoldur(p, c.source, t, c.row, 3);
      QCOMPARE(p.Label2->text(), c.label2);
      QCOMPARE(p.indirimoran->text(), c.indirim);
      QCOMPARE(p.kdvlifiyat, 96.0);
      QVERIFY(p.birimfiyat->isReadOnly());
    }
    // Staff cannot type a price either: the add would not send it.
    for (int tipi : {1, 2}) {
      for (SourceList source : {SourceList::Search, SourceList::NewStock}) {
        Tstokayarinti staff;
        TStokListeleri::detayDoldur(staff, source, t, 0, tipi);
        QVERIFY(staff.birimfiyat->isReadOnly());
      }
    }
  }

  // Pictures of the views for the documentation, taken only on request under
  // an X server: KORVENA_SCREENSHOT_DIR=folder.
  void screenshots() {
    // Skipped unless the variable names a folder, so normal runs neither draw nor write files.
    const QString dir = qEnvironmentVariable("KORVENA_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("KORVENA_SCREENSHOT_DIR not set");
    auto shot = [&](const QString& name) {
      // Flushes pending layout and paint events before the fixed wait and the capture.
      for (int i = 0; i < 20; ++i) QApplication::processEvents();
      QTest::qWait(400);  // let the X server draw; not an assertion
      // Runs the external import command to capture the root window into the named file in that
      // folder.
      QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), dir + u'/' + name});
    };
    form_->setGeometry(0, 0, 1366, 768);
    form_->AnaBilgiAl();
    search(QStringLiteral(" FREN BALATASI "));
    lists_->stokGrid->setCurrentTableRow(1);
    shot(QStringLiteral("catalogue.png"));
    QSignalSpy yeni(lists_->yeniYuklemesi(), &korvena::TabLoad::finished);
    form_->showTab(TabId::YeniStoklar);
    QTRY_COMPARE_WITH_TIMEOUT(yeni.count(), 1, kPatienceMs);
    shot(QStringLiteral("yeniler.png"));
    QSignalSpy kamp(lists_->kampanyaYuklemesi(), &korvena::TabLoad::finished);
    form_->showTab(TabId::KampanyaliStoklar);
    QTRY_COMPARE_WITH_TIMEOUT(kamp.count(), 1, kPatienceMs);
    shot(QStringLiteral("kampanyali.png"));
    form_->showTab(TabId::StokListesi);
    form_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    form_->setMinimumSize(0, 0);
    form_->resize(1100, 768);
    shot(QStringLiteral("catalogue-narrow.png"));
    form_->resize(1366, 768);
    // Finds the first search row whose RESIM is 1, so the detail window shot has a picture.
    int row = -1;
    for (int r = 0; r < lists_->stok.rowCount() && row < 0; ++r)
      if (korvena::toInt(lists_->stok.value(r, "RESIM")) == 1) row = r;
    QVERIFY(row >= 0);
    connect(lists_, &TStokListeleri::detayAcilacak, this, [&](Tstokayarinti* p) {
      // The shot is taken inside the detail window, and it is then rejected so the call below can
      // return.
      QTimer::singleShot(0, p, [&, p] {
        p->adet->setValue(3);
        shot(QStringLiteral("stokayarinti.png"));
        p->reject();
      });
    });
    // The window opened for this row is captured and rejected by the handler connected above.
    lists_->satirAktar(SourceList::Search, row);
  }
};

QTEST_MAIN(CatalogueTest)
#include "test_catalogue.moc"
