/*
 * Counts rate-limit events in one row per limit and key, written by an upsert, so instances
 * sharing the database add to the same count.
 */
#include "orderserver/store/rate_limit_store.h"

#include "orderserver/storage/database.h"

namespace korvena::server::store {

std::int64_t countRateEvent(Database& db, const std::string& name, const std::string& key, std::int64_t window) {
  std::int64_t count = 0;
  db.transaction([&] {
    // A new window resets SAYI to 1 and records that window, while the same window adds one;
    // RETURNING yields the count after the write.
    Statement st = db.prepare(
        "INSERT INTO hiz_siniri (ANAHTAR, PENCERE, SAYI) VALUES (?1, ?2, 1)"
        " ON CONFLICT (ANAHTAR) DO UPDATE SET"
        " SAYI = CASE WHEN hiz_siniri.PENCERE = excluded.PENCERE THEN hiz_siniri.SAYI + 1 ELSE 1 END,"
        " PENCERE = excluded.PENCERE RETURNING SAYI");
    st.bind(1, name + ":" + key).bind(2, window);
    if (st.step()) count = st.getInt(0);
    // Steps the statement to its end so the upsert completes before the delete.
    while (st.step()) {
    }
    if (count == 1) {
      // Keeps the current and the previous window: for window 100, rows below 99 are removed.
      Statement old = db.prepare("DELETE FROM hiz_siniri WHERE PENCERE < ?1 AND ANAHTAR LIKE ?2");
      old.bind(1, window - 1).bind(2, name + ":%");
      old.run();
    }
  });
  return count;
}

}  // namespace korvena::server::store
