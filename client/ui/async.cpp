/*
 * Runs the two-step background work on one shared thread pool and carries results, errors and
 * reports back to the user interface thread. TAwait holds the background step and, optionally, a
 * liveness check for the context until Await moves both into a pool task; that task queues the
 * continuation onto the application object's thread. runOnUiThread is the blocking counterpart the
 * error reports use, and errorText turns any exception into the text those reports show.
 */
#include "client/ui/async.h"

#include <mutex>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "client/server/connection.h"
#include "client/ui/utils_ui.h"

namespace korvena {

namespace {

// Guards g_reportHook, which setErrorReportHook may replace from any thread while a report reads
// it.
std::mutex g_reportMutex;
std::function<void(const QString&)> g_reportHook;

}  // namespace

QThreadPool& asyncPool() {
  // Built once on first use (thread-safe static initialisation) and never deleted.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // lives as long as the process; workers may outlive main()
    p->setMaxThreadCount(8);
    p->setObjectName(QStringLiteral("korvena-async"));
    return p;
  }();
  return *pool;
}

std::shared_ptr<IAwait> Async(std::function<void()> background) {
  return std::make_shared<TAwait>(std::move(background));
}

void TAwait::Await(QObject* context, std::function<void()> proc) {
  // A dropped continuation also drops the report of the background error: the
  // view that asked for the work is gone.
  FContext = [guard = QPointer<QObject>(context)] { return !guard.isNull(); };
  Await(std::move(proc));
}

void TAwait::Await(std::function<void()> proc) {
  // The running call owns both steps until the continuation has run.
  asyncPool().start([background = std::move(FAsync), continuation = std::move(proc),
                       alive = std::move(FContext)]() mutable {
    std::exception_ptr error;
    try {
      if (background) background();
    } catch (...) {
      error = std::current_exception();
    }
    // Whatever the steps captured is released on the user interface thread.
    QCoreApplication* app = QCoreApplication::instance();
    // With no application left there is no event loop to deliver to, so the continuation never
    // runs.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [background = std::move(background), continuation = std::move(continuation), error,
         alive = std::move(alive)]() mutable {
          // An empty alive (plain Await, no context) never drops the continuation.
          if (alive && !alive()) return;
          std::exception_ptr continuationError;
          try {
            if (continuation) continuation();
          } catch (...) {
            continuationError = std::current_exception();
          }
          // A continuation's own error is reported before the background error.
          if (continuationError) showErrorReport(continuationError);
          if (error) showErrorReport(error);
          continuation = nullptr;
          background = nullptr;
        },
        Qt::QueuedConnection);
  });
}

void runOnUiThread(const std::function<void()>& f) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or already on its thread, f runs directly, since a blocking queued
  // call to the current thread would deadlock.
  if (!app || QThread::currentThread() == app->thread()) {
    f();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      app,
      [&] {
        try {
          f();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

QString errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ServerError& e) {
    if (e.type == ServerError::Type::Connection) return kConnectionFailedMessage;
    return QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  // Reached for a null pointer and for exceptions not derived from std::exception.
  return QStringLiteral("Beklenmeyen bir hata oluştu.");
}

void showErrorMessage(std::exception_ptr error) {
  if (!error) return;
  const QString text = errorText(error);
  try {
    runOnUiThread([&] { MesajGoster(text, mtHata, {mbOK}, mbOK); });
  } catch (...) {
  }
}

bool reportErrors(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (...) {
    showErrorReport(std::current_exception());
    return false;
  }
}

void setErrorReportHook(std::function<void(const QString&)> hook) {
  std::lock_guard lock(g_reportMutex);
  g_reportHook = std::move(hook);
}

void showErrorReport(std::exception_ptr error) {
  if (!error) return;
  const QString text = errorText(error);
  std::function<void(const QString&)> hook;
  {
    std::lock_guard lock(g_reportMutex);
    // The hook is copied under the lock and called outside it, so a hook that calls
    // setErrorReportHook cannot deadlock.
    hook = g_reportHook;
  }
  auto report = [&] {
    if (hook)
      hook(text);
    else
      MesajGoster(text, mtHata, {mbOK}, mbOK);
  };
  try {
    runOnUiThread(report);
  } catch (...) {
    // The report itself must never throw into the event loop.
  }
}

}  // namespace korvena
