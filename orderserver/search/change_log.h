// The stock's change log (stok_degisim, migrations 300 "search-3" and
// "search-4"): every change of a searchable field of an item, of its
// cross-references, of what its search row shows, its insert and its delete
// adds a row with the item's number, written by triggers in the
// transaction of the change, numbered by a sequence (SIRA). Read by sequence
// number, it tells every server on the database which items to look at again.
#pragma once

#include <cstdint>
#include <vector>

namespace korvena::server {
class Database;
}

namespace korvena::search {

// How far the log has been read: every row up to `seq`, and (PostgreSQL)
// none of the transactions in `running` or from `horizon` on. On SQLite writers commit one after
// another, so no row ever appears below one already seen. On PostgreSQL a
// transaction still running may hold numbers below rows others committed
// since: the transactions the last read could not see are remembered, and
// their rows (any number; the log keeps each row's transaction) read once
// they are visible.
struct ChangeLogPosition {
  std::int64_t seq = 0;
  std::vector<std::int64_t> running;  // PostgreSQL: listed in the last read's snapshot as running
  std::int64_t horizon = 0;           // PostgreSQL: that snapshot's xmax: later ids were running as well
};

// The position of a log read to its end now: nothing before it matters to an
// index built from what the database holds after this call.
ChangeLogPosition changeLogEnd(server::Database& db);

// The items changed after `position` (each once, in no particular order), the
// position moved past them: `items` those whose searched texts (or presence)
// may have changed, `shownOnly` those of which only what a search row shows
// besides changed (SATIR = 1, none of them in `items`). `complete` is false when the rows after the
// position were removed already (the log was trimmed): then only a build of
// the whole index is current.
struct ChangeLogRead {
  std::vector<int> items;
  std::vector<int> shownOnly;
  bool complete = true;
};
ChangeLogRead readChangeLog(server::Database& db, ChangeLogPosition& position);

// Removes the rows up to `seq` (kept by no index any more); other servers that
// had not read them build their index again.
void trimChangeLog(server::Database& db, std::int64_t seq);

}  // namespace korvena::search
