// Counts events per key in fixed windows (in memory, thread-safe): the public
// pages' limits per address and per computer identifier.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvena::server {

class RateLimit {
 public:
  RateLimit(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}
  // Counts one event of `key`; false when the key already had `limit` events in
  // the current window.
  bool allow(const std::string& key);

 private:
  struct Window {
    std::chrono::steady_clock::time_point start;
    int count = 0;
  };
  int limit_;
  std::chrono::seconds window_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

}  // namespace korvena::server
