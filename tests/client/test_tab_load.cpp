// The tab load against a real order server: filling, caption, the second show,
// a stopped server and call errors.
#include <atomic>
#include <stdexcept>

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"
#include "tests/support/test_server.h"

using korvena::TabLoad;
using korvena::TabLoadPlan;

namespace {

// A worker step without inputs, as the plan's prepare makes it.
template <class F>
std::function<korvena::TabLoadPlan::Loader()> prepared(F f) {
  // Each call of the returned function makes a fresh Loader from a copy of f. So f must be
  // copyable, and anything it captures by reference or pointer, such as this, must outlive the
  // load.
  return [f] { return korvena::TabLoadPlan::Loader(f); };
}
// Serves only as the timeout for the polling waits. A passing test moves on as soon as its
// condition holds, so this value caps how long a hung load is waited for.
constexpr int kPatienceMs = 60000;  // upper bound for waits, never a measured duration
}

// Polls until the spy has caught n finished signals, processing events meanwhile so results from
// the worker pool can be delivered.
#define WAIT_FINISHED(spy, n) QTRY_COMPARE_WITH_TIMEOUT((spy).count(), (n), kPatienceMs)

// Each test builds a TabLoad from plan(), possibly with some fields replaced. It starts the load
// against the shared server, then checks the grid, indicator, table, captions and hook records.
class TabLoadTest : public QObject {
  Q_OBJECT

  std::unique_ptr<korvena::testing::TestServer> server_;
  // Opened once for the whole class and closed at the end of initTestCase; the loads below still
  // succeed when given it.
  std::unique_ptr<korvena::Connection> signedIn_;  // the "main connection"
  // Row count the server returned in initTestCase; successful loads must fill the table and
  // caption with exactly this many rows.
  int serverRows_ = 0;

  // Texts passed to the message hook, one per message box the load would have shown.
  QStringList messages_;
  // Texts passed to the error report hook.
  QStringList reports_;
  QStringList events_;  // finish, message and report, in order

  // The widgets of one tab.
  std::unique_ptr<korvena::Grid> grid_;
  std::unique_ptr<QLabel> indicator_;
  // The table bound to grid_; a plan with a non-null table fills this one.
  korvena::Table table_;
  QStringList captions_;
  // Atomic because the loader can run on a pool thread while the test reads the value on the main
  // thread. It counts how often the loader body was reached.
  std::atomic<int> loaderRuns_{0};

  // Builds the default plan from the current test's grid, table, indicator and connection. Its
  // loader counts its runs and fetches TeslimVer rows, and its caption writer records every
  // caption written. Tests copy this plan and replace single fields.
  TabLoadPlan plan() {
    TabLoadPlan s;
    s.grid = grid_.get();
    s.table = &table_;
    s.indicator = indicator_.get();
    s.connection = signedIn_.get();
    s.prepare = prepared([this](korvena::TServerMethods1Client& server, korvena::Table& into) {
      ++loaderRuns_;
      into = server.TeslimVer();
    });
    s.captionTitle = QStringLiteral("Teslim");
    s.writeCaption = [this](const QString& c) { captions_ << c; };
    return s;
  }

 private slots:
  // One server serves the whole class. The direct call fixes serverRows_, and the class stops if
  // the server has no rows, since the fill checks would then prove nothing.
  void initTestCase() {
    server_ = std::make_unique<korvena::testing::TestServer>();
    signedIn_ = server_->signInDealer();
    korvena::TServerMethods1Client direct(*signedIn_);
    serverRows_ = direct.TeslimVer().rowCount();
    signedIn_->close();
    QVERIFY(serverRows_ > 0);
  }

  // Runs before each test: it clears the records, binds a new grid to an empty table, hides the
  // indicator, and installs hooks that record message boxes and error reports instead of showing
  // them.
  void init() {
    messages_.clear();
    reports_.clear();
    events_.clear();
    captions_.clear();
    loaderRuns_ = 0;
    table_ = korvena::Table();
    grid_ = std::make_unique<korvena::Grid>();
    grid_->setTable(&table_);
    indicator_ = std::make_unique<QLabel>();
    indicator_->hide();
    // A zero retry wait keeps the stopped-server test from sleeping between connection attempts.
    setConnectRetryWait(std::chrono::milliseconds(0));
    setMessageHook([this](const MessageRequest& r) {
      messages_ << r.metin;
      events_ << QStringLiteral("message");
      // Each message box is answered as if OK were pressed, so no dialog blocks the test.
      return int(mrOk);
    });
    korvena::setErrorReportHook([this](const QString& text) {
      reports_ << text;
      events_ << QStringLiteral("report");
    });
    // stoppedServerKeepsRowsAndCaption stops the server, so whichever test runs next brings it
    // back.
    if (!server_->running()) server_->restart();
  }

  // Waits for every pool task, then processes events so late results land while this test's hooks
  // and widgets still exist. Only after that are the hooks cleared and the 500 ms retry wait
  // restored.
  void cleanup() {
    korvena::asyncPool().waitForDone();
    QCoreApplication::processEvents();
    setMessageHook({});
    korvena::setErrorReportHook({});
    setConnectRetryWait(std::chrono::milliseconds(500));
  }

  void loadFillsTableAndWritesCaption() {
    TabLoad load(plan());
    QSignalSpy finished(&load, &TabLoad::finished);
    QVERIFY(load.start());
    // Started: indicator on, grid disabled and detached, bound table untouched.
    QVERIFY(load.running());
    QVERIFY(!indicator_->isHidden());
    QVERIFY(!grid_->isEnabled());
    QVERIFY(!grid_->isAttached());
    QCOMPARE(table_.rowCount(), 0);

    WAIT_FINISHED(finished, 1);
    // false marks a successful finish. The caption is the row count, "=", then captionTitle, which
    // is the form parseTabCaption splits back into a count and a title.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(table_.rowCount(), serverRows_);
    QCOMPARE(captions_, QStringList{QStringLiteral("%1=Teslim").arg(serverRows_)});
    QVERIFY(grid_->isEnabled());
    QVERIFY(grid_->isAttached());
    QVERIFY(indicator_->isHidden());
    QCOMPARE(grid_->shownRowCount(), serverRows_);
    QVERIFY(messages_.isEmpty());
    QVERIFY(reports_.isEmpty());
  }

  void secondShowWhileLoadingDoesNotFillTwice() {
    TabLoad load(plan());
    QSignalSpy started(&load, &TabLoad::started);
    QSignalSpy finished(&load, &TabLoad::finished);
    QVERIFY(load.start());
    QVERIFY(!load.start());  // ignored: the table belongs to the running load
    WAIT_FINISHED(finished, 1);
    // The rejected second start emitted no second started signal.
    QCOMPARE(started.count(), 1);
    // The loader ran once, so the rows were fetched once.
    QCOMPARE(loaderRuns_.load(), 1);
    QCOMPARE(table_.rowCount(), serverRows_);

    // A show after the load finished loads again, replacing the rows.
    QVERIFY(load.start());
    WAIT_FINISHED(finished, 2);
    QCOMPARE(loaderRuns_.load(), 2);
    QCOMPARE(table_.rowCount(), serverRows_);
    // Each completed load writes exactly one caption.
    QCOMPARE(captions_.size(), 2);
  }

  void stoppedServerKeepsRowsAndCaption() {
    TabLoad load(plan());
    QSignalSpy finished(&load, &TabLoad::finished);
    QVERIFY(load.start());
    WAIT_FINISHED(finished, 1);
    QCOMPARE(captions_.size(), 1);

    server_->stop();
    // start() still returns true with the server down; the failure is reported through finished,
    // not through the return value.
    QVERIFY(load.start());
    WAIT_FINISHED(finished, 2);
    // true marks a failed load.
    QCOMPARE(finished.at(1).at(0).toBool(), true);
    QCOMPARE(messages_, QStringList{QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!")});
    QCOMPARE(loaderRuns_.load(), 1);           // the call was never made
    QCOMPARE(table_.rowCount(), serverRows_);  // the previous rows stay
    QCOMPARE(captions_.size(), 1);             // caption unchanged
    QVERIFY(grid_->isEnabled());
    QVERIFY(grid_->isAttached());
    QVERIFY(indicator_->isHidden());
    QVERIFY(reports_.isEmpty());
  }

  // Without catchCallErrors, the loader's exception goes to the error report hook only after
  // onFinish has run. The half-filled result is not copied into the bound table.
  void uncaughtCallErrorReachesReportAfterFinish() {
    TabLoadPlan s = plan();
    s.prepare = prepared([](korvena::TServerMethods1Client& server, korvena::Table& into) {
      into = server.TeslimVer();
      throw std::runtime_error("Sunucu hatası: deneme");
    });
    bool finishExtrasRan = false;
    s.onFinish = [&](bool hata, korvena::Table&) {
      finishExtrasRan = true;
      events_ << (hata ? QStringLiteral("finish:hata") : QStringLiteral("finish"));
    };
    TabLoad load(s);
    QVERIFY(load.start());
    QTRY_COMPARE_WITH_TIMEOUT(reports_.size(), 1, kPatienceMs);
    QVERIFY(finishExtrasRan);
    // onFinish ran before the report and received false, since a true flag would have recorded
    // "finish:hata".
    QCOMPARE(events_, (QStringList{QStringLiteral("finish"), QStringLiteral("report")}));
    QCOMPARE(reports_[0], QStringLiteral("Sunucu hatası: deneme"));
    QVERIFY(messages_.isEmpty());
    QCOMPARE(table_.rowCount(), 0);  // a failed load shows nothing new
    // A failed load writes no caption.
    QVERIFY(captions_.isEmpty());
    QVERIFY(grid_->isEnabled());
    QVERIFY(indicator_->isHidden());
    QVERIFY(!load.running());
  }

  // With catchCallErrors set, the same kind of exception ends as a failed finish with one message
  // box, and no report is made.
  void caughtCallErrorGivesTheConnectionMessage() {
    TabLoadPlan s = plan();
    s.catchCallErrors = true;
    s.prepare = prepared([](korvena::TServerMethods1Client&, korvena::Table&) { throw std::runtime_error("x"); });
    TabLoad load(s);
    QSignalSpy finished(&load, &TabLoad::finished);
    QVERIFY(load.start());
    WAIT_FINISHED(finished, 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(messages_.size(), 1);
    QVERIFY(reports_.isEmpty());
    QVERIFY(grid_->isEnabled());
  }

  // The hooks must run in the order onStart, beforeAttach, onFinish. beforeAttach sees the rows
  // while the grid is still detached, and there the Double column already has the "#,###,##0.00"
  // display format while the Integer column has none. onFinish is passed table_ itself, with the
  // grid attached again.
  void decimalFormatAndHooksOnTheLoadedRows() {
    TabLoadPlan s = plan();
    s.decimalFormats = true;
    s.prepare = prepared([](korvena::TServerMethods1Client& server, korvena::Table& into) {
      into = server.TeslimVer();
      into.addColumn("TUTAR", korvena::FieldType::Double);
      into.addColumn("ADET", korvena::FieldType::Integer);
    });
    QStringList order;
    s.onStart = [&] { order << QStringLiteral("start"); };
    s.beforeAttach = [&](korvena::Table& rows) {
      order << QStringLiteral("beforeAttach");
      QVERIFY(!grid_->isAttached());
      QCOMPARE(rows.column(rows.columnIndex("TUTAR")).displayFormat, std::string("#,###,##0.00"));
      QCOMPARE(rows.column(rows.columnIndex("ADET")).displayFormat, std::string());
    };
    s.onFinish = [&](bool, korvena::Table& rows) {
      order << QStringLiteral("finish");
      QCOMPARE(&rows, &table_);
      QVERIFY(grid_->isAttached());
    };
    TabLoad load(s);
    QSignalSpy finished(&load, &TabLoad::finished);
    QVERIFY(load.start());
    WAIT_FINISHED(finished, 1);
    QCOMPARE(order, (QStringList{"start", "beforeAttach", "finish"}));
  }

  // With no bound table the rows reach only onFinish: it sees every server row, while table_ stays
  // empty.
  void unboundGridGetsTheRowsInTheFinish() {
    TabLoadPlan s = plan();
    s.table = nullptr;  // a grid filled by the finish step itself
    int rowsSeen = -1;
    s.onFinish = [&](bool, korvena::Table& rows) { rowsSeen = rows.rowCount(); };
    TabLoad load(s);
    QSignalSpy finished(&load, &TabLoad::finished);
    QVERIFY(load.start());
    WAIT_FINISHED(finished, 1);
    QCOMPARE(rowsSeen, serverRows_);
    QCOMPARE(table_.rowCount(), 0);
  }
};

QTEST_MAIN(TabLoadTest)
#include "test_tabload.moc"
