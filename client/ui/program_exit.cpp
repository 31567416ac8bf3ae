/*
 * Keeps one process-wide end state. endProgram records the first code and hands it to an installed
 * ender, otherwise to a queued application exit, otherwise to std::exit.
 */
#include "client/ui/program_exit.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <QCoreApplication>

namespace korvena {

namespace {

std::mutex g_mutex;
std::function<void(int)> g_ending;
std::atomic<bool> g_ended{false};
std::atomic<int> g_code{0};

}  // namespace

void endProgram(int code) {
  std::function<void(int)> ending;
  {
    std::lock_guard lock(g_mutex);
    ending = g_ending;
  }
  // exchange lets only the first call continue; later calls return without changing the code.
  if (g_ended.exchange(true)) return;
  g_code = code;
  if (ending) {
    ending(code);
    return;
  }
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Queued: the caller first returns from its window.
    QMetaObject::invokeMethod(app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    return;
  }
  std::exit(code);
}

bool programEnded() { return g_ended.load(); }

int programExitCode() { return g_code.load(); }

void setProgramEnder(std::function<void(int code)> ending) {
  std::lock_guard lock(g_mutex);
  g_ending = std::move(ending);
  // Installing an ender also clears the ended flag and the code, so a test can end the program
  // again.
  g_ended = false;
  g_code = 0;
}

}  // namespace korvena
