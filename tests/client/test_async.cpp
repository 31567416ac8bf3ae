// Two-step background work: the continuation runs on the user interface thread
// (also under a modal window), and a background error reaches the error report
// after the continuation.
#include <atomic>
#include <stdexcept>
#include <thread>

#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "client/ui/async.h"
#include "client/ui/utils_ui.h"

using korvena::Async;

namespace {
constexpr int kPatienceMs = 30000;  // upper bound for waits, never a measured duration
}

class AsyncTest : public QObject {
  Q_OBJECT

  QStringList events_;

 private slots:
  // Each test starts with an empty log and a report hook that appends each report as "report:"
  // plus its text, so reports and continuation marks share one ordered list.
  void init() {
    events_.clear();
    korvena::setErrorReportHook([this](const QString& text) { events_ << QStringLiteral("report:") + text; });
  }
  void cleanup() {
    // Both hooks are cleared and the pool is drained, so no background step from one test is still
    // running or reporting when the next test starts.
    korvena::setErrorReportHook({});
    setMessageHook({});
    korvena::asyncPool().waitForDone();
  }

  void backgroundOnWorkerContinuationOnUiThread() {
    QThread* ui = QThread::currentThread();
    // Atomic because it is written on a pool thread and read on the UI thread; continuationThread
    // needs no atomic since only the UI thread touches it.
    std::atomic<QThread*> backgroundThread{nullptr};
    QThread* continuationThread = nullptr;
    bool done = false;
    Async([&] { backgroundThread = QThread::currentThread(); })->Await([&] {
      continuationThread = QThread::currentThread();
      done = true;
    });
    QVERIFY(!done);  // Await returns at once; the continuation needs the event loop
    QTRY_VERIFY_WITH_TIMEOUT(done, kPatienceMs);
    QVERIFY(backgroundThread.load() != nullptr);
    QVERIFY(backgroundThread.load() != ui);
    QCOMPARE(continuationThread, ui);
    // Nothing threw in the background step, so no report may have arrived.
    QVERIFY(events_.isEmpty());
  }

  void continuationSeesWhatTheBackgroundWrote() {
    std::vector<int> rows;  // owned by the background step until the continuation
    int seen = -1;
    Async([&] {
      // The continuation can only see size 1000 if every push made on the worker is visible on the
      // UI thread once the continuation runs.
      for (int i = 0; i < 1000; ++i) rows.push_back(i);
    })->Await([&] { seen = int(rows.size()); });
    QTRY_COMPARE_WITH_TIMEOUT(seen, 1000, kPatienceMs);
  }

  void continuationRunsWhileModalDialogIsOpen() {
    QDialog dialog;
    bool continuationRan = false;
    bool closedByGuard = false;
    // A zero-delay timer parented to the dialog fires only once exec() has started its own loop,
    // so the background step begins while the dialog is already modal.
    QTimer::singleShot(0, &dialog, [&] {
      Async([] {})->Await([&] {
        continuationRan = true;
        // Accepting from the continuation is what ends dialog.exec() in the normal case.
        dialog.accept();
      });
    });
    // Guard against a hang only; the test fails if it is the guard that closes.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &dialog, [&] {
      closedByGuard = true;
      dialog.reject();
    });
    guard.start(kPatienceMs);
    dialog.exec();
    QVERIFY(continuationRan);
    QVERIFY(!closedByGuard);
  }

  void backgroundErrorReportedAfterContinuation() {
    Async([] { throw std::runtime_error("Sunucu hatası: stok bulunamadı"); })->Await([&] {
      events_ << QStringLiteral("continuation");
    });
    // Waiting for exactly two entries, then checking their order, shows the continuation still ran
    // and the exception text was reported only after it.
    QTRY_COMPARE_WITH_TIMEOUT(events_.size(), 2, kPatienceMs);
    QCOMPARE(events_.at(0), QStringLiteral("continuation"));
    QCOMPARE(events_.at(1), QStringLiteral("report:Sunucu hatası: stok bulunamadı"));
  }

  void reportWithoutHookUsesTheErrorDialog() {
    // With no report hook, the report falls back to the message hook, which returns mrOk as a
    // click on the single OK button would.
    korvena::setErrorReportHook({});
    QList<MessageRequest> shown;
    setMessageHook([&](const MessageRequest& r) {
      shown << r;
      return int(mrOk);
    });
    Async([] { throw std::runtime_error("Bağlantı koptu"); })->Await([] {});
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, kPatienceMs);
    QCOMPARE(shown[0].metin, QStringLiteral("Bağlantı koptu"));
    QCOMPARE(shown[0].tur, int(mtHata));
    QVERIFY(shown[0].dugmeler == Buttons({mbOK}));
  }

  void errorOfOneStepDoesNotDisturbOthers() {
    int finished = 0;
    // Steps 0, 5, 10 and 15 throw, so 4 reports are expected while all 20 continuations still
    // count.
    for (int i = 0; i < 20; ++i) {
      Async([i] {
        if (i % 5 == 0) throw std::runtime_error("hata " + std::to_string(i));
      })->Await([&] { ++finished; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished, 20, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(events_.size(), 4, kPatienceMs);
  }

  void arayuzdeCalistirRunsOnUiThreadAndRethrows() {
    QThread* ui = QThread::currentThread();
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<bool> rethrown{false};
    std::atomic<bool> finished{false};
    // A plain std::thread stands in for a non-UI caller; the exception thrown on the UI thread is
    // expected to reach this thread's catch.
    std::thread worker([&] {
      korvena::runOnUiThread([&] { ranOn = QThread::currentThread(); });
      try {
        korvena::runOnUiThread([] { throw std::runtime_error("x"); });
      } catch (const std::runtime_error&) {
        rethrown = true;
      }
      finished = true;
    });
    // The main thread polls before joining so its event loop keeps running while the worker waits
    // for the UI thread; calling join first would leave nothing to run the work.
    QTRY_VERIFY_WITH_TIMEOUT(finished.load(), kPatienceMs);
    worker.join();
    QCOMPARE(ranOn.load(), ui);
    QVERIFY(rethrown.load());
  }
};

QTEST_MAIN(AsyncTest)
#include "test_async.moc"
