// The one call path against a real order server on loopback: a call whose
// context is gone runs no continuation and stops retrying; a connection
// failure gives the connection message, a refusal the server's own message
// (also in a tab load); the thread check of Grid and TabLoad.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/ui/tab_load.h"
#include "client/controls/grid.h"
#include "client/server/proxim.h"
#include "client/server/thread_check.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"
#include "tests/support/test_server.h"

namespace {

constexpr int kPatienceMs = 60000;  // upper bound for waits, never a measured duration
const QString kRefusal = QStringLiteral("Teslim listesi şu an verilemiyor.");

korvena::testing::TestServerOptions refusingServer() {
  korvena::testing::TestServerOptions options;
  options.adjustHandlers = [](korvena::server::HandlerTable& table) {
    table["TeslimVer"].handler = [](korvena::server::CallContext&, const std::vector<nlohmann::json>&)
        -> korvena::server::CallResult { throw korvena::server::MethodError(kRefusal.toStdString(), 409); };
  };
  return options;
}

// A wait after a failed connection attempt that holds the worker until the
// test releases it.
class HeldWait {
 public:
  void operator()() {
    std::unique_lock lock(m_);
    ++waits_;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [this] { return released_; });
  }
  int waits() {
    std::lock_guard lock(m_);
    return waits_;
  }
  void release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int waits_ = 0;
  bool released_ = false;
};

}  // namespace

class CallTest : public QObject {
  Q_OBJECT

  std::unique_ptr<korvena::testing::TestServer> server_;
  std::unique_ptr<korvena::Connection> signedIn_;
  std::unique_ptr<korvena::Connection> nobody_;  // a port nothing listens on
  QStringList messages_;
  QStringList reports_;
  QStringList threadFailures_;

 private slots:
  void initTestCase() {
    server_ = std::make_unique<korvena::testing::TestServer>();
    signedIn_ = server_->signInDealer();
    signedIn_->close();
    nobody_ = signedIn_->clone();
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    nobody_->port = gone.serverPort();
    gone.close();
  }

  void init() {
    messages_.clear();
    reports_.clear();
    threadFailures_.clear();
    setConnectRetryWait(std::chrono::milliseconds(0));
    setMessageHook([this](const MessageRequest& r) {
      messages_ << r.metin;
      return int(mrOk);
    });
    korvena::setErrorReportHook([this](const QString& text) { reports_ << text; });
    korvena::ThreadCheckKancasiAyarla([this](const QString& m) { threadFailures_ << m; });
  }

  void cleanup() {
    korvena::asyncPool().waitForDone();
    QCoreApplication::processEvents();
    setMessageHook({});
    korvena::setErrorReportHook({});
    korvena::ThreadCheckKancasiAyarla({});
    setConnectRetryWait(std::function<void()>());
    setConnectRetryWait(std::chrono::milliseconds(500));
  }

  void resultReachesTheContinuation() {
    QObject context;
    std::optional<int> rows;
    korvena::call(
        &context, *signedIn_, [](korvena::TServerMethods1Client& s) { return s.TeslimVer().rowCount(); },
        [&](korvena::CallResult<int> r) { rows = r.ok() ? *r : -1; });
    QTRY_VERIFY_WITH_TIMEOUT(rows.has_value(), kPatienceMs);
    QVERIFY(*rows > 0);
    QVERIFY(messages_.isEmpty() && reports_.isEmpty());
  }

  // The context destroyed before the answer is delivered: no continuation.
  void continuationDroppedWhenTheContextIsGone() {
    auto* context = new QObject;
    std::atomic<bool> workRan{false};
    bool continuationRan = false;
    korvena::call(
        context, *signedIn_,
        [&workRan](korvena::TServerMethods1Client& s) {
          workRan = true;
          return s.TeslimVer().rowCount();
        },
        [&](korvena::CallResult<int>) { continuationRan = true; });
    delete context;  // before the event loop could deliver anything
    korvena::asyncPool().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!continuationRan);
    QVERIFY(messages_.isEmpty() && reports_.isEmpty());
  }

  // A worker retrying an unreachable server stops once its context is gone:
  // no further attempt, no message, no continuation.
  void retryingWorkerStopsWhenTheContextIsGone() {
    HeldWait wait;
    setConnectRetryWait(std::function<void()>([&wait] { wait(); }));
    auto* context = new QObject;
    std::atomic<int> attempts{0};
    bool continuationRan = false;
    korvena::call(
        context, *nobody_, [](korvena::TServerMethods1Client& s) { return s.TeslimVer().rowCount(); },
        [&](korvena::CallResult<int>) { continuationRan = true; });
    QTRY_COMPARE_WITH_TIMEOUT(wait.waits(), 1, kPatienceMs);  // the first attempt failed
    delete context;
    wait.release();
    korvena::asyncPool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(wait.waits(), 1);  // no second attempt (BaglantiAc makes up to 11)
    QVERIFY(!continuationRan);
    QVERIFY(messages_.isEmpty() && reports_.isEmpty());

    // The same tab load: its TabLoad gone, its retries stop.
    HeldWait wait2;
    setConnectRetryWait(std::function<void()>([&wait2] { wait2(); }));
    korvena::Table table;
    korvena::TabLoadPlan plan;
    plan.table = &table;
    plan.connection = nobody_.get();
    auto load = std::make_unique<korvena::TabLoad>(plan);
    QSignalSpy finished(load.get(), &korvena::TabLoad::finished);
    QVERIFY(load->start());
    QTRY_COMPARE_WITH_TIMEOUT(wait2.waits(), 1, kPatienceMs);
    load.reset();
    wait2.release();
    korvena::asyncPool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(wait2.waits(), 1);
    QVERIFY(messages_.isEmpty() && reports_.isEmpty());
  }

  void connectionFailureGivesTheConnectionMessage_data() {
    QTest::addColumn<bool>("once");
    QTest::newRow("BaglantiAc's retries") << false;
    QTest::newRow("one plain open") << true;
  }

  void connectionFailureGivesTheConnectionMessage() {
    QFETCH(bool, once);
    QObject context;
    bool done = false;
    korvena::call(
        &context, *nobody_, [](korvena::TServerMethods1Client& s) { return s.TeslimVer().rowCount(); },
        [&](korvena::CallResult<int> r) {
          QVERIFY(!r.ok());
          QVERIFY(korvena::isConnectionError(r.error()));
          r.showMessage();
          r.showError();
          done = true;
        },
        once ? korvena::Opening::Once : korvena::Opening::Retries);
    QTRY_VERIFY_WITH_TIMEOUT(done, kPatienceMs);
    QCOMPARE(messages_, QStringList{kConnectionFailedMessage});
    QCOMPARE(reports_, QStringList{kConnectionFailedMessage});
  }

  void serverRefusalGivesTheServerMessage() {
    korvena::testing::TestServer refusing(refusingServer());
    auto main = refusing.signInDealer();
    main->close();
    QObject context;
    bool done = false;
    korvena::call(
        &context, *main, [](korvena::TServerMethods1Client& s) { return s.TeslimVer().rowCount(); },
        [&](korvena::CallResult<int> r) {
          QVERIFY(!r.ok());
          QVERIFY(!korvena::isConnectionError(r.error()));
          QCOMPARE(r.message(), kRefusal);
          r.showError();
          done = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, kPatienceMs);
    QCOMPARE(reports_, QStringList{kRefusal});
    QVERIFY(messages_.isEmpty());
  }

  // A tab load refused by the server shows the server's message, whether the
  // plan catches call errors (its message) or not (the error report).
  void tabLoadRefusalShowsTheServerMessage_data() {
    QTest::addColumn<bool>("catchCallErrors");
    QTest::newRow("caught") << true;
    QTest::newRow("reported") << false;
  }

  void tabLoadRefusalShowsTheServerMessage() {
    QFETCH(bool, catchCallErrors);
    korvena::testing::TestServer refusing(refusingServer());
    auto main = refusing.signInDealer();
    main->close();
    korvena::Table table;
    korvena::TabLoadPlan plan;
    plan.table = &table;
    plan.connection = main.get();
    plan.catchCallErrors = catchCallErrors;
    plan.prepare = [] {
      return korvena::TabLoadPlan::Loader(
          [](korvena::TServerMethods1Client& s, korvena::Table& into) { into = s.TeslimVer(); });
    };
    korvena::TabLoad load(plan);
    QSignalSpy finished(&load, &korvena::TabLoad::finished);
    QVERIFY(load.start());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
    QCOMPARE(finished.at(0).at(0).toBool(), catchCallErrors);
    QCOMPARE(catchCallErrors ? messages_ : reports_, QStringList{kRefusal});
    QVERIFY((catchCallErrors ? reports_ : messages_).isEmpty());
    QCOMPARE(table.rowCount(), 0);
  }

  // Grid and TabLoad used off their thread: the check fails (recorded by the
  // hook here; qFatal in a build with assertions, a warning in a release).
  void threadCheckOfGridAndTabLoad() {
    korvena::Table table;
    korvena::Grid grid;
    grid.setTable(&table);
    QVERIFY(threadFailures_.isEmpty());
    std::thread other([&] {
      grid.setTable(&table);  // the same table: the check, then nothing to do
    });
    other.join();
    QCOMPARE(threadFailures_.size(), 1);
    QVERIFY2(threadFailures_[0].contains(QStringLiteral("Grid")), qPrintable(threadFailures_[0]));
    // TabLoad: a start from another thread is checked before anything else
    // (a plan without widgets; its load then fails on the empty address).
    korvena::TabLoad load(korvena::TabLoadPlan{});
    QSignalSpy finished(&load, &korvena::TabLoad::finished);
    std::thread starter([&] { load.start(); });
    starter.join();
    QCOMPARE(threadFailures_.size(), 2);
    QVERIFY2(threadFailures_[1].contains(QStringLiteral("TabLoad")), qPrintable(threadFailures_[1]));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
    QCOMPARE(threadFailures_.size(), 2);  // the finish ran on the right thread
  }

  // The test build checks with assertions: NDEBUG and QT_NO_DEBUG undefined.
  void assertionsRunInTheTestBuild() {
#ifndef KORVENA_ASSERTS
    QSKIP("built with KORVENA_ASSERTS off");
#else
    QVERIFY(korvena::assertsOn());
#ifdef NDEBUG
    QFAIL("NDEBUG is defined");
#endif
#ifdef QT_NO_DEBUG
    QFAIL("QT_NO_DEBUG is defined");
#endif
#endif
  }
};

QTEST_MAIN(CallTest)
#include "test_call.moc"
