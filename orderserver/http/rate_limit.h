// Counts events per key in fixed windows (in memory, thread-safe): the public
// pages' flood guard per address, each server instance its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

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

class Database;

// The same count kept in the database (hiz_siniri), so that every server
// instance over one database shares it.
class SharedRateLimit {
 public:
  SharedRateLimit(std::string name, int limit, std::chrono::seconds window)
      : name_(std::move(name)), limit_(limit), window_(window) {}
  // Counts one event of `key`; false when the key had `limit` events in the
  // current window already.
  bool allow(Database& db, const std::string& key);

 private:
  std::string name_;
  int limit_;
  std::chrono::seconds window_;
};

}  // namespace korvena::server
