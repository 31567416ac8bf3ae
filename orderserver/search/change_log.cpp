#include "orderserver/search/change_log.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "orderserver/storage/database.h"
#include "orderserver/store/search_store.h"

namespace korvena::search {

namespace {

bool postgres(const server::Database& db) { return db.dialect() == server::Dialect::Postgres; }

// The transactions a snapshot ("xmin:xmax:xip,...") does not see: those it
// lists, and every one from its xmax on (`horizon`), which it does not list.
std::vector<std::int64_t> runningOf(std::string_view snapshot, std::int64_t& horizon) {
  std::vector<std::int64_t> out;
  const std::size_t first = snapshot.find(':');
  const std::size_t second = snapshot.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return out;
  horizon = std::stoll(std::string(snapshot.substr(first + 1, second - first - 1)));
  std::string_view list = snapshot.substr(second + 1);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    out.push_back(std::stoll(std::string(list.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

ChangeLogPosition changeLogEnd(server::Database& db) {
  ChangeLogPosition p;
  if (!postgres(db)) {
    p.seq = server::store::changeLogLastNumber(db);
    return p;
  }
  auto [seq, snapshot] = server::store::changeLogLastNumberAndSnapshot(db);
  p.seq = seq;
  p.running = runningOf(snapshot, p.horizon);
  return p;
}

ChangeLogRead readChangeLog(server::Database& db, ChangeLogPosition& position) {
  ChangeLogRead out;
  if (server::store::changeLogTrimmedTo(db) > position.seq) {
    out.complete = false;
    return out;
  }
  std::unordered_set<int> items, shown;
  std::int64_t last = position.seq;
  auto note = [&](std::int64_t stokNo, bool shownOnly) {
    (shownOnly ? shown : items).insert(static_cast<int>(stokNo));
  };
  if (!postgres(db)) {
    server::Statement st = server::store::changeLogAfter(db, position.seq);
    while (st.step()) {
      last = std::max(last, st.getInt(0));
      note(st.getInt(1), st.getInt(2) == 1);
    }
  } else {
    // The rows after the position and those of the transactions the last read
    // could not see, with this statement's snapshot: whatever it does not see
    // below the rows it reads belongs to a transaction it lists as running.
    std::string running = "{";
    for (std::size_t i = 0; i < position.running.size(); ++i)
      running += (i ? "," : "") + std::to_string(position.running[i]);
    running += "}";
    server::Statement st = server::store::changeLogAfterOnPostgres(db, position.seq, running, position.horizon);
    std::vector<std::int64_t> stillRunning;
    std::int64_t horizon = position.horizon;
    bool first = true;
    while (st.step()) {
      if (first) stillRunning = runningOf(st.getTextView(2), horizon);
      first = false;
      if (st.isNull(0)) continue;
      last = std::max(last, st.getInt(0));
      note(st.getInt(1), st.getInt(3) == 1);
    }
    position.running = std::move(stillRunning);
    position.horizon = horizon;
  }
  position.seq = last;
  out.items.assign(items.begin(), items.end());
  for (int item : shown)
    if (!items.count(item)) out.shownOnly.push_back(item);
  return out;
}

void trimChangeLog(server::Database& db, std::int64_t seq) {
  if (seq <= 0) return;
  server::store::trimChangeLog(db, seq);
}

}  // namespace korvena::search
