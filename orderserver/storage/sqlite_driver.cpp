// The SQLite driver: one database file in WAL mode (or ":memory:"), writers
// one at a time through BEGIN IMMEDIATE and a busy time-out.
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "orderserver/storage/database.h"
#include "orderserver/storage/driver.h"
#include "protocol/turkish_order.h"

namespace korvena::server::storage {

namespace {

// The collation turkishOrder names (turkish_order_sql.h).
constexpr const char* kTurkishCollation = "TURKCE";

int compareTurkishText(void*, int aSize, const void* a, int bSize, const void* b) {
  return korvena::compareTurkish(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(aSize)),
                                 std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(bSize)));
}

}  // namespace

namespace {

std::atomic<bool> openReadCheck{false};

// A write outside a transaction, or BEGIN IMMEDIATE, while another statement
// of the connection still has a row open: that statement holds a read
// snapshot, and if another connection has written since, the write fails at
// once with "database is locked" (the busy time-out does not apply). Statements
// are reset before a write; with the check on, a forgotten one fails every
// time instead of now and then.
void checkNoOpenRead(sqlite3* db, sqlite3_stmt* self) {
  if (!openReadCheck.load(std::memory_order_relaxed)) return;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
    if (st != self && sqlite3_stmt_busy(st)) {
      const char* sql = sqlite3_sql(st);
      throw std::logic_error(std::string("Okuma ifadesi yazmadan önce kapatılmamış: ") + (sql ? sql : "?"));
    }
  }
}

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  std::string msg(what);
  if (db) {
    msg += ": ";
    msg += sqlite3_errmsg(db);
  }
  throw std::runtime_error(msg);
}

// Prepared statements of one connection kept for the next use of the same
// SQL: a search's stock rows and a session check are parsed once per
// connection, not once per call. Shared with the statements handed out, so
// one finished after its connection is simply finalized.
struct StatementCache {
  static constexpr std::size_t kMaxTexts = 128;  // distinct SQL texts kept
  static constexpr std::size_t kMaxIdle = 4;     // statements kept per text
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
  bool open = true;

  sqlite3_stmt* take(const std::string& sql) {
    auto it = idle.find(sql);
    if (it == idle.end() || it->second.empty()) return nullptr;
    sqlite3_stmt* st = it->second.back();
    it->second.pop_back();
    return st;
  }
  // Back to the cache, reset; finalized when the cache is closed or full.
  void give(const std::string& sql, sqlite3_stmt* st) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    auto it = open ? idle.find(sql) : idle.end();
    if (open && it == idle.end()) {
      if (idle.size() >= kMaxTexts) clear();
      it = idle.emplace(sql, std::vector<sqlite3_stmt*>{}).first;
    }
    if (!open || it->second.size() >= kMaxIdle) {
      sqlite3_finalize(st);
      return;
    }
    it->second.push_back(st);
  }
  void clear() {
    for (auto& [sql, list] : idle)
      for (sqlite3_stmt* st : list) sqlite3_finalize(st);
    idle.clear();
  }
};

class SqliteStatement final : public StatementDriver {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql, std::shared_ptr<StatementCache> cache)
      : db_(db), cache_(std::move(cache)), sql_(sql) {
    stmt_ = cache_->take(sql_);
    if (stmt_) return;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      fail(db_, "SQL hazırlanamadı");
    }
    if (!stmt_) throw std::runtime_error("Boş SQL ifadesi.");
  }
  ~SqliteStatement() override { cache_->give(sql_, stmt_); }

  void bindInt(int index, std::int64_t v) override { check(sqlite3_bind_int64(stmt_, index, v)); }
  void bindDouble(int index, double v) override { check(sqlite3_bind_double(stmt_, index, v)); }
  void bindText(int index, std::string_view v) override {
    check(sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  void bindBlob(int index, const std::uint8_t* data, std::size_t size) override {
    // A zero-length blob (not null) even when there are no bytes.
    static const std::uint8_t empty = 0;
    check(sqlite3_bind_blob64(stmt_, index, size ? data : &empty, size, SQLITE_TRANSIENT));
  }
  void bindNull(int index) override { check(sqlite3_bind_null(stmt_, index)); }

  void reset() override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  bool step() override {
    if (!sqlite3_stmt_busy(stmt_) && !sqlite3_stmt_readonly(stmt_) && sqlite3_get_autocommit(db_)) {
      checkNoOpenRead(db_, stmt_);
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
      changes_ = sqlite3_changes(db_);
      sqlite3_reset(stmt_);
      return false;
    }
    std::string msg = sqlite3_errmsg(db_);
    if ((rc & 0xFF) == SQLITE_IOERR) msg += " (" + std::to_string(rc) + ")";  // which I/O step failed
    sqlite3_reset(stmt_);
    if ((rc & 0xFF) == SQLITE_BUSY) throw DatabaseBusy("SQL çalıştırılamadı: " + msg);
    throw std::runtime_error("SQL çalıştırılamadı: " + msg);
  }
  int changes() const override { return changes_; }

  int columnCount() const override { return sqlite3_column_count(stmt_); }
  std::string columnName(int i) const override {
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
  }
  std::optional<FieldType> declaredType(int i) const override {
    const char* d = sqlite3_column_decltype(stmt_, i);
    return d ? typeFromDeclared(d) : std::nullopt;
  }
  CellKind kind(int i) const override {
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_NULL: return CellKind::Null;
      case SQLITE_INTEGER: return CellKind::Integer;
      case SQLITE_FLOAT: return CellKind::Real;
      case SQLITE_BLOB: return CellKind::Blob;
      default: return CellKind::Text;
    }
  }
  std::int64_t getInt(int i) const override { return sqlite3_column_int64(stmt_, i); }
  double getDouble(int i) const override { return sqlite3_column_double(stmt_, i); }
  std::string_view getText(int i) const override {
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    const int n = sqlite3_column_bytes(stmt_, i);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string_view();
  }
  std::pair<const std::uint8_t*, std::size_t> getBlob(int i) const override {
    const void* p = sqlite3_column_blob(stmt_, i);
    const int n = sqlite3_column_bytes(stmt_, i);
    return {static_cast<const std::uint8_t*>(p), p && n > 0 ? static_cast<std::size_t>(n) : 0};
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, "bind");
  }
  sqlite3* db_;
  std::shared_ptr<StatementCache> cache_;
  std::string sql_;  // the cache's key
  sqlite3_stmt* stmt_ = nullptr;
  int changes_ = 0;
};

class SqliteConnection final : public ConnectionDriver {
 public:
  explicit SqliteConnection(const std::string& path) {
    const bool file = path != ":memory:" && !path.empty();
    // A new database file is readable by its owner only (SQLite gives the
    // journal files the same mode). Only a file that is not there yet is
    // made here: closing a descriptor of a file this process has open drops
    // every POSIX lock the process holds on it, the locks of its other SQLite
    // connections included, and another process could then check the log into
    // the file and delete it under them.
    if (file) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "bellek yetersiz";
      sqlite3_close(db_);
      db_ = nullptr;
      throw std::runtime_error("Veritabanı açılamadı (" + path + "): " + msg);
    }
    try {
      sqlite3_busy_timeout(db_, 5000);
      // For the queries' ORDER BY only (turkishOrder); never in the schema.
      sqlite3_create_collation_v2(db_, kTurkishCollation, SQLITE_UTF8, nullptr, compareTurkishText, nullptr);
      sqlite3_extended_result_codes(db_, 1);
      if (file) {
        exec("PRAGMA journal_mode=WAL");
        // The write-ahead log shrinks back to this after a checkpoint.
        exec("PRAGMA journal_size_limit=67108864");
        // Reads of the first GiB come from the page cache without a copy or a
        // system call each (the stock rows of an answer, the index build).
        exec("PRAGMA mmap_size=1073741824");
      }
      exec("PRAGMA foreign_keys=ON");
      exec("PRAGMA synchronous=NORMAL");
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteConnection() override {
    cache_->clear();
    cache_->open = false;
    sqlite3_close_v2(db_);
  }

  std::unique_ptr<StatementDriver> prepare(std::string_view sql) override {
    return std::make_unique<SqliteStatement>(db_, sql, cache_);
  }

  void exec(std::string_view sql) override {
    const std::string s(sql);
    char* err = nullptr;
    if (const int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      if ((rc & 0xFF) == SQLITE_BUSY) throw DatabaseBusy("SQL çalıştırılamadı: " + msg);
      throw std::runtime_error("SQL çalıştırılamadı: " + msg);
    }
  }

  std::int64_t lastInsertId() override { return sqlite3_last_insert_rowid(db_); }
  bool inTransaction() override { return !sqlite3_get_autocommit(db_); }
  void beginWrite() override {
    checkNoOpenRead(db_, nullptr);
    exec("BEGIN IMMEDIATE");
  }
  // Deferred: the read lock is taken by the first read and held to the end.
  void beginRead() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override {
    char* err = nullptr;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &err);
    sqlite3_free(err);
  }

  void installDialect() override {}
  std::string schemaSql(const Migration& m) override { return m.sql + "\n" + m.sqliteSql; }

  int schemaVersion() override {
    sqlite3_stmt* st = nullptr;
    int v = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      v = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    return v;
  }
  void setSchemaVersion(int v) override { exec("PRAGMA user_version = " + std::to_string(v)); }

  bool writable() override {
    if (sqlite3_db_readonly(db_, "main") != 0) return false;
    char* err = nullptr;
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE; UPDATE ayar SET DEGER = DEGER WHERE 0; COMMIT", nullptr, nullptr, &err) !=
        SQLITE_OK) {
      sqlite3_free(err);
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

  void checkpoint() override { exec("PRAGMA wal_checkpoint(TRUNCATE)"); }
  // An integer key is the row id: a new row always gets the next one.
  void syncIdentities() override {}

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> cache_ = std::make_shared<StatementCache>();
};

}  // namespace

void setOpenReadCheck(bool on) { openReadCheck = on; }

std::unique_ptr<ConnectionDriver> openSqlite(const std::string& path) {
  // No count of SQLite's allocations: it takes a process-wide lock on every
  // one (the connections of the server's threads would meet there). Has an
  // effect only before SQLite's first use in the process.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace korvena::server::storage
