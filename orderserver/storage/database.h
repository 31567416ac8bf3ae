// SQLite storage of the order server: one database file in WAL mode, schema
// created and migrated at open, prepared statements with bound parameters only
// (no SQL is ever built from outside input), and result sets turned into the
// shared in-memory table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json_writer.h"
#include "protocol/table.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvena::server {

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // Binding, 1-based like SQLite; a chain: st.bind(1, x).bind(2, y).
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

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Column types of a result table, by result column name. Columns not named are
// typed from their declared SQL type (INTEGER, REAL, TEXT, BLOB, DATE, DATETIME,
// BOOLEAN, CURRENCY) or, failing that, from the first row's storage class.
struct ColumnTypes {
  std::vector<std::pair<std::string, FieldType>> types;
  FieldType find(std::string_view name, FieldType fallback) const;
};

// One SQLite connection; used by one thread at a time.
class Database {
 public:
  enum class Schema { Migrate, AsItIs };
  // Opens (creating when missing) the database and migrates its schema;
  // AsItIs: a further connection to a file already migrated by this process.
  // ":memory:" works for tests. Throws std::runtime_error.
  explicit Database(const std::string& path, Schema schema = Schema::Migrate);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

  Statement prepare(std::string_view sql) const { return Statement(db_, sql); }
  void exec(std::string_view sql);        // statements without parameters only
  std::int64_t lastInsertId() const;

  // Runs a query and returns its rows as a table with typed columns.
  Table query(Statement& st, const ColumnTypes& types = {});
  // The same table written straight into its wire form (columns, rows, end).
  void queryJson(Statement& st, const ColumnTypes& types, JsonTableWriter& out);

  // Runs fn inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows on error.
  void transaction(const std::function<void()>& fn);

  int schemaVersion() const;

  // Whether a write can be made (file and folder permissions, a read-only mount).
  bool writable();
  // Copies the write-ahead log into the database and truncates it.
  void checkpoint();

 private:
  void migrate();
  sqlite3* db_ = nullptr;
  std::string path_;
};

// One connection per server thread (WAL lets readers run beside the writer;
// writers wait on a busy time-out). The first connection migrates the schema.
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
// A step runs once per database; its SQL may hold several statements.
struct Migration {
  int order;            // 100: core tables, 200: history and documents, 300: search index ...
  std::string name;     // unique, e.g. "core-1"
  std::string sql;
};
void registerMigration(Migration m);
const std::vector<Migration>& migrations();

}  // namespace korvena::server
