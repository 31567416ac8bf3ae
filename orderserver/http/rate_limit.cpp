#include "orderserver/http/rate_limit.h"

#include <cstdint>

#include "orderserver/storage/database.h"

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
  const std::int64_t window = seconds / window_.count();
  std::int64_t count = 0;
  db.transaction([&] {
    Statement st = db.prepare(
        "INSERT INTO hiz_siniri (ANAHTAR, PENCERE, SAYI) VALUES (?1, ?2, 1)"
        " ON CONFLICT (ANAHTAR) DO UPDATE SET"
        " SAYI = CASE WHEN hiz_siniri.PENCERE = excluded.PENCERE THEN hiz_siniri.SAYI + 1 ELSE 1 END,"
        " PENCERE = excluded.PENCERE RETURNING SAYI");
    st.bind(1, name_ + ":" + key).bind(2, window);
    if (st.step()) count = st.getInt(0);
    while (st.step()) {
    }
    // Windows long past go, so many keys cannot grow the table for ever.
    if (count == 1) {
      Statement old = db.prepare("DELETE FROM hiz_siniri WHERE PENCERE < ?1 AND ANAHTAR LIKE ?2");
      old.bind(1, window - 1).bind(2, name_ + ":%");
      old.run();
    }
  });
  return count <= limit_;
}

}  // namespace korvena::server
