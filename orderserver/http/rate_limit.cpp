/*
 * Counts events per key in fixed windows. RateLimit keeps each key's window start and count in a
 * locked in-memory map. SharedRateLimit hands counting to the database store, keyed by name, key
 * and window number.
 */
#include "orderserver/http/rate_limit.h"

#include "orderserver/store/rate_limit_store.h"

namespace korvena::server {

bool RateLimit::allow(const std::string& key) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // Old windows go when the table grows, so many addresses cannot grow it for ever.
  if (windows_.size() > 100000) {
    std::erase_if(windows_, [&](const auto& kv) { return now - kv.second.start >= window_; });
  }
  Window& w = windows_[key];
  if (w.count == 0 || now - w.start >= window_) {
    w.start = now;
    w.count = 0;
  }
  if (w.count >= limit_) return false;
  ++w.count;
  return true;
}

bool SharedRateLimit::allow(Database& db, const std::string& key) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  // The window number is epoch seconds divided by the window: with 600 s, seconds 1200 and 1799
  // share window 2.
  return store::countRateEvent(db, name_, key, seconds / window_.count()) <= limit_;
}

}  // namespace korvena::server
