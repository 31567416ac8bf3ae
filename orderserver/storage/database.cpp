#include "orderserver/storage/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <map>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace korvena::server {

void registerSchemas();  // storage/schemas.cpp

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  std::string msg(what);
  if (db) {
    msg += ": ";
    msg += sqlite3_errmsg(db);
  }
  throw std::runtime_error(msg);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Type of a result column from its declared SQL type; false when there is none.
bool typeFromDeclared(const char* decl, FieldType& out) {
  if (!decl || !*decl) return false;
  std::string d = upperAscii(decl);
  if (d.find("DATETIME") != std::string::npos || d.find("TIMESTAMP") != std::string::npos) {
    out = FieldType::DateTime;
  } else if (d.find("DATE") != std::string::npos) {
    out = FieldType::Date;
  } else if (d.find("BOOL") != std::string::npos) {
    out = FieldType::Boolean;
  } else if (d.find("CURRENCY") != std::string::npos || d.find("MONEY") != std::string::npos) {
    out = FieldType::Currency;
  } else if (d.find("BIGINT") != std::string::npos || d.find("INT64") != std::string::npos) {
    out = FieldType::Int64;
  } else if (d.find("INT") != std::string::npos) {
    out = FieldType::Integer;
  } else if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
             d.find("CLOB") != std::string::npos) {
    out = FieldType::Text;
  } else if (d.find("BLOB") != std::string::npos) {
    out = FieldType::Blob;
  } else if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos ||
             d.find("DOUB") != std::string::npos || d.find("NUMERIC") != std::string::npos ||
             d.find("DECIMAL") != std::string::npos) {
    out = FieldType::Double;
  } else {
    return false;
  }
  return true;
}

FieldType typeFromStorage(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_INTEGER: return FieldType::Integer;
    case SQLITE_FLOAT: return FieldType::Double;
    case SQLITE_BLOB: return FieldType::Blob;
    default: return FieldType::Text;
  }
}

// Reads a cell in the representation its column type asks for. Dates may be
// stored as day counts (REAL) or as ISO text; both read as day counts.
Value readCell(const Statement& st, int i, FieldType type) {
  if (st.isNull(i)) return std::monostate{};
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
      return st.getInt(i);
    case FieldType::Double:
    case FieldType::Currency:
      return st.getDouble(i);
    case FieldType::Date:
    case FieldType::DateTime: {
      if (sqlite3_column_type(st.handle(), i) == SQLITE_TEXT) {
        double d = 0;
        if (dateFromIso(st.getText(i), d)) return d;
        return std::monostate{};
      }
      return st.getDouble(i);
    }
    case FieldType::Boolean:
      return st.getInt(i) != 0;
    case FieldType::Blob:
      return st.getBlob(i);
    case FieldType::Text:
    default:
      return st.getText(i);
  }
}

std::vector<Migration>& registry() {
  static std::vector<Migration> all;
  return all;
}
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// ---- Statement ----

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    fail(db_, "SQL hazırlanamadı");
  }
  if (!stmt_) throw std::runtime_error("Boş SQL ifadesi.");
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, std::int64_t v) {
  if (sqlite3_bind_int64(stmt_, index, v) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, double v) {
  if (sqlite3_bind_double(stmt_, index, v) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view v) {
  if (sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, const Bytes& v) {
  // A zero-length blob (not null) even when the vector is empty.
  static const std::uint8_t empty = 0;
  const void* p = v.empty() ? static_cast<const void*>(&empty) : v.data();
  if (sqlite3_bind_blob64(stmt_, index, p, v.size(), SQLITE_TRANSIENT) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string msg = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw std::runtime_error("SQL çalıştırılamadı: " + msg);
}

int Statement::run() {
  while (step()) {
  }
  int changed = sqlite3_changes(db_);
  sqlite3_reset(stmt_);
  return changed;
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n ? n : "";
}

bool Statement::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

std::int64_t Statement::getInt(int i) const { return sqlite3_column_int64(stmt_, i); }

double Statement::getDouble(int i) const { return sqlite3_column_double(stmt_, i); }

std::string Statement::getText(int i) const {
  const unsigned char* t = sqlite3_column_text(stmt_, i);
  int n = sqlite3_column_bytes(stmt_, i);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
}

std::string_view Statement::getTextView(int i) const {
  const unsigned char* t = sqlite3_column_text(stmt_, i);
  int n = sqlite3_column_bytes(stmt_, i);
  return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string_view();
}

Bytes Statement::getBlob(int i) const {
  const void* p = sqlite3_column_blob(stmt_, i);
  int n = sqlite3_column_bytes(stmt_, i);
  if (!p || n <= 0) return {};
  const auto* b = static_cast<const std::uint8_t*>(p);
  return Bytes(b, b + n);
}

// ---- ColumnTypes ----

FieldType ColumnTypes::find(std::string_view name, FieldType fallback) const {
  for (const auto& [n, t] : types) {
    if (equalsNoCase(n, name)) return t;
  }
  return fallback;
}

// ---- Database ----

Database::Database(const std::string& path, Schema schema) : path_(path) {
  // A new database file is readable by its owner only (SQLite gives the
  // journal files the same mode).
  if (path != ":memory:" && !path.empty()) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "bellek yetersiz";
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("Veritabanı açılamadı (" + path + "): " + msg);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    if (path != ":memory:" && !path.empty()) {
      exec("PRAGMA journal_mode=WAL");
      // The write-ahead log shrinks back to this after a checkpoint.
      exec("PRAGMA journal_size_limit=67108864");
      // Reads of the first GiB come from the page cache without a copy or a
      // system call each (the stock rows of an answer, the index build).
      exec("PRAGMA mmap_size=1073741824");
    }
    exec("PRAGMA foreign_keys=ON");
    exec("PRAGMA synchronous=NORMAL");
    if (schema == Schema::Migrate) migrate();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

void Database::exec(std::string_view sql) {
  std::string s(sql);
  char* err = nullptr;
  if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw std::runtime_error("SQL çalıştırılamadı: " + msg);
  }
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

namespace {

// The column names and types of a result: named types win; then the declared
// type; the rest are decided by the first row's storage classes.
struct ResultColumns {
  std::vector<FieldType> types;
  std::vector<bool> decided;
  std::vector<std::string> names;
  ResultColumns(const Statement& st, const ColumnTypes& named) {
    const int n = st.columnCount();
    types.assign(static_cast<std::size_t>(n), FieldType::Text);
    decided.assign(static_cast<std::size_t>(n), false);
    names.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      names[i] = st.columnName(i);
      bool found = false;
      for (const auto& [name, type] : named.types) {
        if (equalsNoCase(name, names[i])) {
          types[i] = type;
          found = true;
          break;
        }
      }
      if (found || typeFromDeclared(sqlite3_column_decltype(st.handle(), i), types[i])) decided[i] = true;
    }
  }
  void decide(const Statement& st) {
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (!decided[i]) types[i] = typeFromStorage(sqlite3_column_type(st.handle(), static_cast<int>(i)));
    }
  }
};

// readCell followed by the wire form of the value, without the value.
void writeCell(const Statement& st, int i, FieldType type, JsonTableWriter& w) {
  if (st.isNull(i)) return w.null();
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
      return w.integer(st.getInt(i));
    case FieldType::Double:
    case FieldType::Currency:
      return w.number(st.getDouble(i));
    case FieldType::Date:
    case FieldType::DateTime: {
      double d = 0;
      if (sqlite3_column_type(st.handle(), i) == SQLITE_TEXT) {
        if (!dateFromIso(st.getTextView(i), d)) return w.null();
      } else {
        d = st.getDouble(i);
      }
      return type == FieldType::Date ? w.date(d) : w.dateTime(d);
    }
    case FieldType::Boolean:
      return w.boolean(st.getInt(i) != 0);
    case FieldType::Blob: {
      const void* p = sqlite3_column_blob(st.handle(), i);
      const int n = sqlite3_column_bytes(st.handle(), i);
      return w.blob(static_cast<const std::uint8_t*>(p), static_cast<std::size_t>(n));
    }
    case FieldType::Text:
    default:
      return w.text(st.getTextView(i));
  }
}

}  // namespace

void Database::queryJson(Statement& st, const ColumnTypes& types, JsonTableWriter& out) {
  ResultColumns columns(st, types);
  bool row = st.step();
  if (row) columns.decide(st);
  for (std::size_t i = 0; i < columns.names.size(); ++i) out.column(columns.names[i], columns.types[i]);
  const int n = static_cast<int>(columns.types.size());
  for (; row; row = st.step()) {
    out.beginRow();
    for (int i = 0; i < n; ++i) writeCell(st, i, columns.types[i], out);
    out.endRow();
  }
  sqlite3_reset(st.handle());
  out.finish();
}

Table Database::query(Statement& st, const ColumnTypes& types) {
  Table t;
  const int n = st.columnCount();
  ResultColumns columns(st, types);
  std::vector<FieldType>& colTypes = columns.types;
  const std::vector<std::string>& names = columns.names;

  bool first = true;
  std::vector<std::vector<Value>> rows;
  while (st.step()) {
    if (first) {
      columns.decide(st);
      first = false;
    }
    std::vector<Value> row;
    row.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(readCell(st, i, colTypes[i]));
    rows.push_back(std::move(row));
  }
  sqlite3_reset(st.handle());

  for (int i = 0; i < n; ++i) t.addColumn(names[i], colTypes[i]);
  t.open();
  t.disableNotifications();
  for (auto& r : rows) t.appendRow(std::move(r));
  t.enableNotifications();
  t.first();
  return t;
}

void Database::transaction(const std::function<void()>& fn) {
  // Nested calls join the outer transaction.
  if (!sqlite3_get_autocommit(db_)) {
    fn();
    return;
  }
  exec("BEGIN IMMEDIATE");
  try {
    fn();
    exec("COMMIT");
  } catch (...) {
    char* err = nullptr;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &err);
    sqlite3_free(err);
    throw;
  }
}

bool Database::writable() {
  if (sqlite3_db_readonly(db_, "main") != 0) return false;
  char* err = nullptr;
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE; UPDATE ayar SET DEGER = DEGER WHERE 0; COMMIT", nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

void Database::checkpoint() { exec("PRAGMA wal_checkpoint(TRUNCATE)"); }

int Database::schemaVersion() const {
  sqlite3_stmt* st = nullptr;
  int v = 0;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    v = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  return v;
}

// Applies every registered migration not yet recorded in schema_migrations, in
// order, each inside its own transaction with its record. user_version counts
// the applied steps.
void Database::migrate() {
  registerSchemas();
  exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " name TEXT PRIMARY KEY, ord INTEGER NOT NULL, applied_at TEXT NOT NULL DEFAULT (datetime('now')))");
  std::vector<Migration> steps;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    steps = registry();
  }
  // Every step applied already (the usual case at start): done,
  // without taking the write lock.
  {
    Statement applied = prepare("SELECT COUNT(*) FROM schema_migrations");
    if (applied.step() && applied.getInt(0) == static_cast<std::int64_t>(steps.size())) return;
  }
  std::stable_sort(steps.begin(), steps.end(), [](const Migration& a, const Migration& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
  for (const Migration& m : steps) {
    transaction([&] {
      Statement check = prepare("SELECT 1 FROM schema_migrations WHERE name = ?");
      check.bind(1, m.name);
      if (check.step()) return;
      exec(m.sql);
      Statement rec = prepare("INSERT INTO schema_migrations(name, ord) VALUES (?, ?)");
      rec.bind(1, m.name).bind(2, m.order);
      rec.run();
      Statement count = prepare("SELECT COUNT(*) FROM schema_migrations");
      count.step();
      exec("PRAGMA user_version = " + std::to_string(count.getInt(0)));
    });
  }
}

// ---- DatabasePool ----

namespace {
// Which connection each thread uses, per pool. Kept here so the pool's header
// stays free of thread bookkeeping; a pool removes its entry when destroyed.
std::mutex ownersMutex;
std::map<const DatabasePool*, std::map<std::thread::id, Database*>> owners;
}  // namespace

DatabasePool::DatabasePool(std::string path) : path_(std::move(path)) {
  // The first connection creates and migrates the schema before any other
  // opens; the others take it as it is.
  all_.push_back(std::make_unique<Database>(path_));
  std::lock_guard<std::mutex> lock(ownersMutex);
  owners[this];
}

DatabasePool::~DatabasePool() {
  std::lock_guard<std::mutex> lock(ownersMutex);
  owners.erase(this);
}

// A thread keeps its connection for the pool's life (a later thread that reuses
// an exited thread's id takes over its connection, which nobody else uses).
Database& DatabasePool::forThisThread() {
  const auto self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> olock(ownersMutex);
    auto& mine = owners[this];
    auto it = mine.find(self);
    if (it != mine.end()) return *it->second;
    if (mine.empty()) {
      mine.emplace(self, all_.front().get());
      return *all_.front();
    }
  }
  auto db = std::make_unique<Database>(path_, Database::Schema::AsItIs);
  Database* raw = db.get();
  all_.push_back(std::move(db));
  std::lock_guard<std::mutex> olock(ownersMutex);
  owners[this].emplace(self, raw);
  return *raw;
}

// ---- migrations registry ----

void registerMigration(Migration m) {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto& all = registry();
  for (const auto& existing : all) {
    if (existing.name == m.name) return;
  }
  all.push_back(std::move(m));
}

const std::vector<Migration>& migrations() { return registry(); }

}  // namespace korvena::server
