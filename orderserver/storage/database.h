// Storage of the order server behind one seam: a SQLite file (embedded, WAL
// mode) or a PostgreSQL database, chosen by the address. Schema created and
// migrated at open, prepared statements with bound parameters only (no SQL is
// ever built from outside input), and result sets turned into the shared
// in-memory table. SQL is written once, with `?`/`?N` parameters, in the
// subset both dialects share; the drivers carry the few differences.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json_writer.h"
#include "protocol/table.h"

namespace korvena::server {

namespace storage {
class StatementDriver;
class ConnectionDriver;
}  // namespace storage

enum class Dialect { Sqlite, Postgres };

// The database stayed locked by other writers for longer than a statement
// waits (SQLite's busy time-out): nothing was written, and the call may be
// tried again a little later.
struct DatabaseBusy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether a database address names a PostgreSQL database
// (postgresql://... or postgres://...); anything else is a SQLite file.
bool isPostgresAddress(std::string_view address);
// The address fit for messages and logs: a password in it replaced by ***.
std::string displayAddress(std::string_view address);

class Statement {
 public:
  explicit Statement(std::unique_ptr<storage::StatementDriver> impl);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // Binding, 1-based; a chain: st.bind(1, x).bind(2, y).
  Statement& bind(int index, std::int64_t v);
  Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
  Statement& bind(int index, double v);
  Statement& bind(int index, std::string_view v);
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const Bytes& v);
  Statement& bindNull(int index);
  Statement& reset();

  // Steps once; true while a row is available.
  bool step();
  // Runs to completion (INSERT/UPDATE/DELETE); returns the changed row count.
  int run();

  int columnCount() const;
  std::string columnName(int i) const;
  bool isNull(int i) const;
  std::int64_t getInt(int i) const;
  double getDouble(int i) const;
  std::string getText(int i) const;
  // The text of column i without a copy; valid until the next step or reset.
  std::string_view getTextView(int i) const;
  Bytes getBlob(int i) const;

  storage::StatementDriver& driver() const { return *impl_; }

 private:
  std::unique_ptr<storage::StatementDriver> impl_;
};

// Column types of a result table, by result column name. Columns not named are
// typed from their declared SQL type (INTEGER, REAL, TEXT, BLOB, DATE, DATETIME,
// BOOLEAN, CURRENCY) or, failing that, from the first row's storage class.
struct ColumnTypes {
  std::vector<std::pair<std::string, FieldType>> types;
  FieldType find(std::string_view name, FieldType fallback) const;
};

// One connection; used by one thread at a time.
class Database {
 public:
  enum class Schema { Migrate, AsItIs };
  // Opens the database at `address` (a SQLite file, created when missing, or
  // postgresql://...) and migrates its schema; AsItIs: a further connection to
  // a database already migrated by this process. ":memory:" works for tests.
  // Throws std::runtime_error.
  explicit Database(const std::string& address, Schema schema = Schema::Migrate);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The address it was opened with (for SQLite, the file's path).
  const std::string& path() const { return path_; }
  Dialect dialect() const { return dialect_; }

  Statement prepare(std::string_view sql) const;
  void exec(std::string_view sql);        // statements without parameters only
  // The key given to the last row inserted into a table with an integer key.
  std::int64_t lastInsertId() const;
  // After rows were written with explicit keys: new rows get keys past them.
  void syncIdentities();

  // Runs a query and returns its rows as a table with typed columns.
  Table query(Statement& st, const ColumnTypes& types = {});
  // The same table written straight into its wire form (columns, rows, end).
  void queryJson(Statement& st, const ColumnTypes& types, JsonTableWriter& out);

  // Runs fn as one write transaction (one writer at a time over the whole
  // database, across every server instance); rolls back and rethrows on error.
  // Nested calls join an outer write transaction; inside a read snapshot a
  // write is refused (std::logic_error): it would run without the writer's
  // lock and, on PostgreSQL, fail in a read-only transaction.
  void transaction(const std::function<void()>& fn);
  // Runs fn as one read-only transaction: its statements all see the same
  // state of the database (on SQLite one read lock, not one per statement).
  // Nested in another transaction, fn joins it.
  void readSnapshot(const std::function<void()>& fn);

  int schemaVersion() const;

  // A check for tests, process-wide: on SQLite a write begun while another
  // statement of its connection still holds a row open throws
  // std::logic_error. Such a statement keeps an old read snapshot, and the
  // write would fail with "database is locked" whenever another connection
  // had written in between; every statement is to be read to its end or
  // reset (or gone out of scope) before the connection writes.
  static void checkOpenReads(bool on);

  // Runs the smallest query to its end; throws when the database cannot be reached.
  void ping();
  // Whether a write can be made (file and folder permissions, a read-only mount).
  bool writable();
  // SQLite: copies the write-ahead log into the database and truncates it.
  void checkpoint();

 private:
  void migrate();
  // fn inside a new write or read-only transaction, or the one already open.
  void runInTransaction(bool write, const std::function<void()>& fn);
  std::unique_ptr<storage::ConnectionDriver> impl_;
  bool readOnly_ = false;  // the open transaction is a read snapshot
  std::string path_;
  Dialect dialect_ = Dialect::Sqlite;
};

// One connection per server thread (readers run beside the writer; writers
// wait their turn). The first connection migrates the schema.
class DatabasePool {
 public:
  explicit DatabasePool(std::string path);
  ~DatabasePool();
  Database& forThisThread();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Database>> all_;
};

// Schema migrations: each module adds its steps (ordered by `order`, then by name).
// A step runs once per database; its SQL may hold several statements. `sql` is
// shared by both dialects, written with the portable column types (INTEGER,
// REAL, TEXT, BLOB, DATE, DATETIME) that the PostgreSQL driver maps; what the
// dialects cannot share (triggers) follows it in each dialect's own form.
struct Migration {
  int order;            // 100: core tables, 200: history and documents, 300: search index ...
  std::string name;     // unique, e.g. "core-1"
  std::string sql;
  std::string sqliteSql = {};
  std::string postgresSql = {};
};
void registerMigration(Migration m);
const std::vector<Migration>& migrations();

}  // namespace korvena::server
