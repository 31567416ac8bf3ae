// A check that an object is used on its own thread, kept in release builds.
//
//   KORVENA_CHECK_THREAD(this);   // Grid, TabLoad: user interface thread only
//
// With assertions on (the test build: KORVENA_ASSERTS) a failed check ends the
// program with qFatal, naming the place; a hook set by a test records the
// failure instead. With assertions off (the release packages) it writes a
// qWarning and goes on.
#pragma once

#include <functional>

#include <QString>
#include <QThread>

class QObject;

namespace korvena {

// True when this build checks with qFatal (KORVENA_ASSERTS).
bool assertsOn();

// Called by KORVENA_CHECK_THREAD when `object` is used off its thread.
void threadCheckFailed(const QObject* object, const char* where);

// Replaces the failure's qFatal or qWarning by `hook` (tests); empty restores it.
void ThreadCheckKancasiAyarla(std::function<void(const QString& message)> hook);

}  // namespace korvena

#define KORVENA_CHECK_THREAD(object)                                                    \
  do {                                                                                  \
    const QObject* korvenaCheckedObject_ = (object);                                    \
    if (korvenaCheckedObject_->thread() != QThread::currentThread())                    \
      ::korvena::threadCheckFailed(korvenaCheckedObject_, Q_FUNC_INFO);                 \
  } while (false)
