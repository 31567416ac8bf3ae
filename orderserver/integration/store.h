// The integration's store: the only place its SQL is written. Looks rows up by
// their natural keys, writes checked rows (only the columns that changed, so a
// price update leaves the search forms and the search version alone), keeps
// the order feed and reads orders for the export.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orderserver/integration/model.h"
#include "orderserver/storage/database.h"

namespace korvena::server::integration {

// A stock row whose successor was not known when it was judged (its own row
// might still have come): refused after all when no row of the batch has it.
struct HeldSuccessor {
  long row = 0;
  std::string key;
  Outcome outcome = Outcome::Unchanged;  // as judged
  Problem problem;                       // its value: the successor's code
};

// Writes (or, with write = false, only judges) rows of one kind. One per pass:
// what it caches (references, statements) belongs to one connection.
class KindStore {
 public:
  KindStore(Database& db, const KindDef& def);
  ~KindStore();
  KindStore(const KindStore&) = delete;
  KindStore& operator=(const KindStore&) = delete;

  // The outcome of the row: what it changes, or Refused with its problems
  // added (an unknown reference, a missing field a new row needs, ...).
  Outcome apply(ParsedRow& row, bool write);

  // The outcomes of many rows, as apply() gives them one after the other
  // (rows with problems already are Refused and left alone). The stored rows
  // are looked up by key kRowsPerLookup at a time, one query each, and the
  // changes of stored rows are written a statement per many rows (grouped by
  // the columns they change) before it returns: on a database server a
  // round trip per chunk, not one per row. No key may appear twice.
  static constexpr std::size_t kRowsPerLookup = 1000;
  std::vector<Outcome> applyAll(std::vector<ParsedRow>& rows, bool write);

  // Snapshot mode: the active rows whose key is not in `seen` are deactivated
  // (write) or counted; their keys are returned.
  std::vector<std::string> deactivateMissing(const std::unordered_set<std::string>& seen, bool write);

  // Stock: the codes of every row of the batch (kept by the caller), which a
  // successor may name before their own row. None: only stored items and
  // the rows before count. `complete` false: the caller is still adding the
  // codes as it reads the rows; a successor not known yet is then taken for
  // now and judged again by unknownSuccessors() once every code is in.
  void setBatchCodes(const std::unordered_set<std::string>* codes, bool complete = true);
  // The rows held back since setBatchCodes(..., false) whose successor no row
  // of the batch has: to be refused with the problem given.
  std::vector<HeldSuccessor> unknownSuccessors();

  // After the rows of one transaction: the stored search forms made current.
  void finishTransaction();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Imports of one database one after another: a file lock beside a SQLite
// file, a session advisory lock on PostgreSQL. Waits for the other import.
class ImportLock {
 public:
  explicit ImportLock(Database& db);
  ~ImportLock();
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;

 private:
  Database& db_;
  int fd_ = -1;
  bool advisory_ = false;
};

// While it lives, a SQLite connection keeps its statement journals in memory
// (every INSERT that fires the stock's triggers has one; in a temporary file
// each of them cost system calls per row) and up to 256 MiB of pages in its
// cache (instead of 2 MiB), so that the pages a large import transaction
// changes stay in memory until its commit instead of being written to the
// write-ahead log again and again. The previous settings come back after.
// On PostgreSQL, every statement is planned for the values it is given
// (plan_cache_mode force_custom_plan): a plan kept from the start of a large
// first load, when the table was empty, would scan the whole table for every
// chunk of keys the import looks up afterwards.
class BulkWriteSettings {
 public:
  explicit BulkWriteSettings(Database& db);
  ~BulkWriteSettings();
  BulkWriteSettings(const BulkWriteSettings&) = delete;
  BulkWriteSettings& operator=(const BulkWriteSettings&) = delete;

 private:
  Database& db_;
  std::optional<std::int64_t> previous_;
  std::int64_t previousTemp_ = 0;
  std::string previousPlanMode_;
};

// The orders with the given numbers, in that order (missing ones left out);
// `seqs` gives each its feed number.
std::vector<OrderOut> readOrders(Database& db, const std::vector<std::pair<std::int64_t, std::int64_t>>& seqAndNo);

// One order as an entry of the order feed gives it (JSON: AKISNO, the order's
// fields, SATIRLAR), as text.
std::string orderJsonText(const OrderOut& order);

// The current local time as YYYY-MM-DDTHH:MM:SS.
std::string localNow();

}  // namespace korvena::server::integration
