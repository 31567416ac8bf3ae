/*
 * Runs background work on a shared pool of at most eight threads and queues its continuation onto
 * the application's thread, where errors from either step are reported. ArayuzdeCalistir runs a
 * function on that thread and blocks the calling worker until it returns. HataRaporunuGoster turns
 * an exception into text and shows it through a hook or a message box; a mutex guards the hook.
 */
#include "client/app/async/async.h"

#include <mutex>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "client/server/connection.h"
#include "client/server/utils_ui.h"

namespace korvena {

namespace {

std::mutex g_reportMutex;
std::function<void(const QString&)> g_reportHook;

}  // namespace

QThreadPool& AsyncHavuzu() {
  // The initialiser runs once; static initialisation is thread-safe, so callers that arrive at the
  // same time share one pool.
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
  AsyncHavuzu().start([background = std::move(FAsync), continuation = std::move(proc),
                       alive = std::move(FContext)]() mutable {
    std::exception_ptr error;
    // The background error is captured, not thrown, so the continuation still runs and the error
    // is shown after it.
    try {
      if (background) background();
    } catch (...) {
      error = std::current_exception();
    }
    // Whatever the steps captured is released on the user interface thread.
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no thread to continue on, so the continuation is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [background = std::move(background), continuation = std::move(continuation), error,
         alive = std::move(alive)]() mutable {
          // alive is empty when Await got no context; the continuation then always runs.
          if (alive && !alive()) return;
          std::exception_ptr continuationError;
          try {
            if (continuation) continuation();
          } catch (...) {
            continuationError = std::current_exception();
          }
          // The continuation's error is reported before the background error.
          if (continuationError) HataRaporunuGoster(continuationError);
          if (error) HataRaporunuGoster(error);
          continuation = nullptr;
          background = nullptr;
        },
        Qt::QueuedConnection);
  });
}

void ArayuzdeCalistir(const std::function<void()>& f) {
  QCoreApplication* app = QCoreApplication::instance();
  // Runs f directly on the application's thread or when there is no application; a blocking queued
  // call from that thread would deadlock.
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
  // An exception from f is carried back across threads and rethrown to the caller.
  if (error) std::rethrow_exception(error);
}

QString HataMetni(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ServerError& e) {
    // A connection failure gets the fixed kBaglantiKurulamiyor text instead of the exception's
    // message.
    if (e.type == ServerError::Type::Connection) return kBaglantiKurulamiyor;
    return QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  // Reached for an empty pointer or an exception not derived from std::exception.
  return QStringLiteral("Beklenmeyen bir hata oluştu.");
}

void HataMesajiGoster(std::exception_ptr error) {
  if (!error) return;
  const QString text = HataMetni(error);
  try {
    ArayuzdeCalistir([&] { MesajGoster(text, mtHata, {mbOK}, mbOK); });
  } catch (...) {
  }
}

bool HatalariGoster(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (...) {
    HataRaporunuGoster(std::current_exception());
    return false;
  }
}

void HataRaporuKancasiAyarla(std::function<void(const QString&)> hook) {
  std::lock_guard lock(g_reportMutex);
  g_reportHook = std::move(hook);
}

void HataRaporunuGoster(std::exception_ptr error) {
  if (!error) return;
  const QString text = HataMetni(error);
  std::function<void(const QString&)> hook;
  {
    std::lock_guard lock(g_reportMutex);
    // Copied under the lock and called outside it, so a hook that sets a new hook does not
    // deadlock on the mutex.
    hook = g_reportHook;
  }
  auto report = [&] {
    if (hook)
      hook(text);
    else
      MesajGoster(text, mtHata, {mbOK}, mbOK);
  };
  try {
    ArayuzdeCalistir(report);
  } catch (...) {
    // The report itself must never throw into the event loop.
  }
}

}  // namespace korvena
