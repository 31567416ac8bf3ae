// The closing line of a benchmark's results: when it ran and how loaded the
// machine was, so that figures taken while other work shared the cores show it.
#pragma once

#include <ctime>
#include <fstream>
#include <string>

namespace korvena::bench {

inline std::string runNote() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  const std::time_t now = std::time(nullptr);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return std::string("# run ") + when + "; machine load average at the end (1, 5, 15 min): " + one + " " + five + " " +
         fifteen + " (the benchmark's own clients included)";
}

}  // namespace korvena::bench
