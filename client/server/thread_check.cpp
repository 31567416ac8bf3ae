/*
 * Reports an object used off its own thread, naming the calling function, the class and the object
 * name. A test hook set under the mutex takes the message; otherwise it goes to qFatal or
 * qWarning, depending on the build.
 */
#include "client/server/thread_check.h"

#include <mutex>

#include <QObject>
#include <QThread>
#include <QtGlobal>

namespace korvena {

namespace {
std::mutex g_mutex;
std::function<void(const QString&)> g_hook;
}  // namespace

bool assertsOn() {
#ifdef KORVENA_ASSERTS
  return true;
#else
  return false;
#endif
}

void threadCheckFailed(const QObject* object, const char* where) {
  const QString message = QStringLiteral("%1: %2 (%3) kendi iş parçacığı dışında kullanıldı")
                              .arg(QString::fromUtf8(where), QString::fromLatin1(object->metaObject()->className()),
                                   object->objectName());
  std::function<void(const QString&)> hook;
  {
    // Copying the hook and calling it outside the lock lets a hook reset the hook without
    // deadlocking.
    std::lock_guard lock(g_mutex);
    hook = g_hook;
  }
  if (hook) {
    hook(message);
    return;
  }
  if (assertsOn())
    qFatal("%s", qPrintable(message));
  else
    qWarning("%s", qPrintable(message));
}

void ThreadCheckKancasiAyarla(std::function<void(const QString&)> hook) {
  std::lock_guard lock(g_mutex);
  g_hook = std::move(hook);
}

}  // namespace korvena
