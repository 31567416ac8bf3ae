#include "orderserver/storage/turkish_order_sql.h"

#include <atomic>

#include "orderserver/storage/database.h"

namespace korvena::server {

namespace {

// The name the SQLite driver registers the collation under.
constexpr const char* kSqliteCollation = "TURKCE";

}  // namespace

std::string turkishOrder(const Database& db, std::string_view expr) {
  if (db.dialect() == Dialect::Sqlite) return std::string(expr) + " COLLATE " + kSqliteCollation;
  // -1 not looked up yet, 0 missing, 1 there.
  static std::atomic<int> icu{-1};
  if (icu.load() < 0) {
    Statement st = db.prepare("SELECT COUNT(*) FROM pg_collation WHERE collname = 'tr-TR-x-icu'");
    st.step();
    icu = st.getInt(0) > 0 ? 1 : 0;
  }
  return std::string(expr) + (icu.load() == 1 ? " COLLATE \"tr-TR-x-icu\"" : "");
}

}  // namespace korvena::server
