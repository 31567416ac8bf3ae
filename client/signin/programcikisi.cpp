/*
 * Holds one replaceable ending under a mutex: with none set the process exits at once, and with
 * one set only the first call reaches it.
 */
#include "client/signin/programcikisi.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace korvena {

namespace {

std::mutex g_mutex;
std::function<void(int)> g_ending;
std::atomic<bool> g_ended{false};

}  // namespace

void ProgramiSonlandir(int code) {
  // Copied out so the ending runs with the lock released.
  std::function<void(int)> ending;
  {
    std::lock_guard lock(g_mutex);
    ending = g_ending;
  }
  if (!ending) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  if (g_ended.exchange(true)) return;
  ending(code);
}

bool ProgramSonlandirildi() { return g_ended.load(); }

void ProgramSonlandiriciAyarla(std::function<void(int code)> ending) {
  std::lock_guard lock(g_mutex);
  g_ending = std::move(ending);
  g_ended = false;
}

}  // namespace korvena
