/*
 * Reads and writes the name-to-text rows of table ayar; settingInt parses what setting returns,
 * and setSetting upserts, so writing a name again replaces its value.
 */
#include "orderserver/storage/settings.h"

#include <charconv>

#include "orderserver/storage/database.h"

namespace korvena::server {

std::string setting(Database& db, const std::string& name, const std::string& fallback) {
  Statement st = db.prepare("SELECT DEGER FROM ayar WHERE ADI = ?");
  st.bind(1, name);
  return st.step() ? st.getText(0) : fallback;
}

std::int64_t settingInt(Database& db, const std::string& name, std::int64_t fallback) {
  const std::string text = setting(db, name, "");
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Only a whole, non-empty number counts: "12" gives 12, while "12h", "", a missing row or an
  // out-of-range value give fallback.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? v : fallback;
}

void setSetting(Database& db, const std::string& name, const std::string& value) {
  Statement st = db.prepare(
      "INSERT INTO ayar (ADI, DEGER) VALUES (?, ?) ON CONFLICT (ADI) DO UPDATE SET DEGER = excluded.DEGER");
  st.bind(1, name).bind(2, value);
  st.run();
}

}  // namespace korvena::server
