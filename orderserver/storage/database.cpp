/*
 * Implements the storage layer over a per-dialect driver. Database chooses SQLite or PostgreSQL
 * from the address, and Statement forwards binds and reads to the driver. query and queryJson turn
 * a stepped statement into a Table or into streamed JSON, taking each column's type from the named
 * types, the declared type or the first row's storage classes. Nested transactions join the outer
 * one. Migrations register in a process-wide list that migrate applies in order. DatabasePool
 * gives each thread a connection of its own, and the first thread gets the one that migrated the
 * schema.
 */
#include "orderserver/storage/database.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

#include "orderserver/storage/driver.h"

namespace korvena::server {

// Called at the start of migrate, so the schema steps are registered before the registry is read.
void registerSchemas();  // storage/schemas.cpp

namespace storage {

namespace {
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// Maps a declared type to a FieldType by substring, testing the more specific words first:
// DATETIME or TIMESTAMP before DATE, and BIGINT before INT. So "BIGINT" gives Int64, "INTEGER"
// gives Integer and "VARCHAR(40)" gives Text. An empty or unmatched declaration gives nullopt, and
// the caller then falls back to the cell's storage class.
std::optional<FieldType> typeFromDeclared(std::string_view decl) {
  if (decl.empty()) return std::nullopt;
  const std::string d = upperAscii(decl);
  const auto has = [&](const char* w) { return d.find(w) != std::string::npos; };
  if (has("DATETIME") || has("TIMESTAMP")) return FieldType::DateTime;
  if (has("DATE")) return FieldType::Date;
  if (has("BOOL")) return FieldType::Boolean;
  if (has("CURRENCY") || has("MONEY")) return FieldType::Currency;
  if (has("BIGINT") || has("INT64")) return FieldType::Int64;
  if (has("INT")) return FieldType::Integer;
  if (has("CHAR") || has("TEXT") || has("CLOB")) return FieldType::Text;
  if (has("BLOB") || has("BYTEA")) return FieldType::Blob;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL")) return FieldType::Double;
  return std::nullopt;
}

}  // namespace storage

using storage::CellKind;

// Only these two URI schemes select PostgreSQL; any other address, such as a file path, is opened
// as SQLite.
bool isPostgresAddress(std::string_view a) {
  return a.rfind("postgresql://", 0) == 0 || a.rfind("postgres://", 0) == 0;
}

std::string displayAddress(std::string_view address) {
  std::string a(address);
  if (!isPostgresAddress(a)) return a;
  const auto scheme = a.find("://") + 3;
  const auto at = a.find('@', scheme);
  if (at != std::string::npos) {
    const auto colon = a.find(':', scheme);
    if (colon != std::string::npos && colon < at) a.replace(colon + 1, at - colon - 1, "***");
  }
  for (auto pw = a.find("password="); pw != std::string::npos; pw = a.find("password=", pw + 1)) {
    const auto end = a.find('&', pw);
    a.replace(pw + 9, (end == std::string::npos ? a.size() : end) - pw - 9, "***");
  }
  return a;
}

namespace {

// ASCII case-insensitive equality, used to match column names.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The fallback type from a cell's storage class; NULL and text cells both give Text.
FieldType typeFromKind(CellKind k) {
  switch (k) {
    case CellKind::Integer: return FieldType::Integer;
    case CellKind::Real: return FieldType::Double;
    case CellKind::Blob: return FieldType::Blob;
    default: return FieldType::Text;
  }
}

// Reads a cell in the representation its column type asks for. Dates may be
// stored as day counts (REAL) or as ISO text; both read as day counts.
Value readCell(const Statement& st, int i, FieldType type) {
  const storage::StatementDriver& d = st.driver();
  const CellKind kind = d.kind(i);
  if (kind == CellKind::Null) return std::monostate{};
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
      return d.getInt(i);
    case FieldType::Double:
    case FieldType::Currency:
      return d.getDouble(i);
    case FieldType::Date:
    case FieldType::DateTime: {
      // ISO text that does not parse reads as null rather than failing.
      if (kind == CellKind::Text) {
        double v = 0;
        if (dateFromIso(d.getText(i), v)) return v;
        return std::monostate{};
      }
      return d.getDouble(i);
    }
    case FieldType::Boolean:
      return d.getInt(i) != 0;
    case FieldType::Blob:
      return st.getBlob(i);
    case FieldType::Text:
    default:
      return std::string(d.getText(i));
  }
}

// Function-local statics are built on first use, so registration works in any order of calls;
// registryMutex guards every access made through it.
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

Statement::Statement(std::unique_ptr<storage::StatementDriver> impl) : impl_(std::move(impl)) {}
Statement::~Statement() = default;
Statement::Statement(Statement&& other) noexcept = default;

Statement& Statement::bind(int index, std::int64_t v) {
  impl_->bindInt(index, v);
  return *this;
}

Statement& Statement::bind(int index, double v) {
  impl_->bindDouble(index, v);
  return *this;
}

Statement& Statement::bind(int index, std::string_view v) {
  impl_->bindText(index, v);
  return *this;
}

Statement& Statement::bind(int index, const Bytes& v) {
  impl_->bindBlob(index, v.data(), v.size());
  return *this;
}

Statement& Statement::bindNull(int index) {
  impl_->bindNull(index);
  return *this;
}

Statement& Statement::reset() {
  impl_->reset();
  return *this;
}

bool Statement::step() { return impl_->step(); }

// Steps until the statement is done, discarding any rows, then returns the driver's count of
// changed rows.
int Statement::run() {
  while (impl_->step()) {
  }
  return impl_->changes();
}

int Statement::columnCount() const { return impl_->columnCount(); }
std::string Statement::columnName(int i) const { return impl_->columnName(i); }
bool Statement::isNull(int i) const { return impl_->kind(i) == CellKind::Null; }
std::int64_t Statement::getInt(int i) const { return impl_->getInt(i); }
double Statement::getDouble(int i) const { return impl_->getDouble(i); }
std::string Statement::getText(int i) const { return std::string(impl_->getText(i)); }
std::string_view Statement::getTextView(int i) const { return impl_->getText(i); }

// A null pointer or a zero length gives an empty Bytes.
Bytes Statement::getBlob(int i) const {
  const auto [p, n] = impl_->getBlob(i);
  if (!p || n == 0) return {};
  return Bytes(p, p + n);
}

// ---- ColumnTypes ----

FieldType ColumnTypes::find(std::string_view name, FieldType fallback) const {
  // A linear case-insensitive scan in which the first matching name wins; otherwise fallback is
  // returned.
  for (const auto& [n, t] : types) {
    if (equalsNoCase(n, name)) return t;
  }
  return fallback;
}

// ---- Database ----

Database::Database(const std::string& address, Schema schema)
    : path_(address), dialect_(isPostgresAddress(address) ? Dialect::Postgres : Dialect::Sqlite) {
  // The schema is migrated right after opening unless Schema::AsItIs is given.
  impl_ = dialect_ == Dialect::Postgres ? storage::openPostgres(address) : storage::openSqlite(address);
  if (schema == Schema::Migrate) migrate();
}

Database::~Database() = default;

Statement Database::prepare(std::string_view sql) const { return Statement(impl_->prepare(sql)); }
void Database::exec(std::string_view sql) { impl_->exec(sql); }
std::int64_t Database::lastInsertId() const { return impl_->lastInsertId(); }
void Database::syncIdentities() { impl_->syncIdentities(); }

namespace {

// The column names and types of a result: named types win; then the declared
// type; the rest are decided by the first row's storage classes.
struct ResultColumns {
  std::vector<FieldType> types;
  // decided[i] stays false for a column whose type must come from the first row's cells.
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
      // The declared type is consulted only when no named type matches.
      if (!found) {
        if (const auto declared = st.driver().declaredType(i)) {
          types[i] = *declared;
          found = true;
        }
      }
      decided[i] = found;
    }
  }
  // Must be called while the statement is on its first row; with no rows, undecided columns stay
  // Text.
  void decide(const Statement& st) {
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (!decided[i]) types[i] = typeFromKind(st.driver().kind(static_cast<int>(i)));
    }
  }
};

// readCell followed by the wire form of the value, without the value.
void writeCell(const Statement& st, int i, FieldType type, JsonTableWriter& w) {
  const storage::StatementDriver& d = st.driver();
  const CellKind kind = d.kind(i);
  if (kind == CellKind::Null) return w.null();
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
      return w.integer(st.getInt(i));
    case FieldType::Double:
    case FieldType::Currency:
      return w.number(st.getDouble(i));
    case FieldType::Date:
    case FieldType::DateTime: {
      double v = 0;
      if (kind == CellKind::Text) {
        // Unparsable ISO text is written as null.
        if (!dateFromIso(d.getText(i), v)) return w.null();
      } else {
        v = d.getDouble(i);
      }
      return type == FieldType::Date ? w.date(v) : w.dateTime(v);
    }
    case FieldType::Boolean:
      return w.boolean(st.getInt(i) != 0);
    case FieldType::Blob: {
      const auto [p, n] = d.getBlob(i);
      return w.blob(p, n);
    }
    case FieldType::Text:
    default:
      return w.text(st.getTextView(i));
  }
}

}  // namespace

// The first step comes before the columns are described: a PostgreSQL
// statement learns its columns from its result.
void Database::queryJson(Statement& st, const ColumnTypes& types, JsonTableWriter& out) {
  // Column types can depend on the first row, so it is fetched before the columns are described;
  // an empty result still writes the column headers and finish.
  bool row = st.step();
  ResultColumns columns(st, types);
  if (row) columns.decide(st);
  for (std::size_t i = 0; i < columns.names.size(); ++i) out.column(columns.names[i], columns.types[i]);
  const int n = static_cast<int>(columns.types.size());
  for (; row; row = st.step()) {
    out.beginRow();
    for (int i = 0; i < n; ++i) writeCell(st, i, columns.types[i], out);
    out.endRow();
  }
  out.finish();
}

// Unlike queryJson, this reads every row into memory first and fills the Table afterwards with
// notifications off, leaving it positioned at its first row.
Table Database::query(Statement& st, const ColumnTypes& types) {
  Table t;
  bool row = st.step();
  // Read after the first step, because a PostgreSQL statement learns its columns from its result.
  const int n = st.columnCount();
  ResultColumns columns(st, types);
  std::vector<FieldType>& colTypes = columns.types;
  const std::vector<std::string>& names = columns.names;
  if (row) columns.decide(st);

  std::vector<std::vector<Value>> rows;
  for (bool more = row; more; more = st.step()) {
    std::vector<Value> cells;
    cells.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) cells.push_back(readCell(st, i, colTypes[i]));
    rows.push_back(std::move(cells));
  }

  for (int i = 0; i < n; ++i) t.addColumn(names[i], colTypes[i]);
  t.open();
  t.disableNotifications();
  for (auto& r : rows) t.appendRow(std::move(r));
  t.enableNotifications();
  t.first();
  return t;
}

// readOnly_ records whether the outermost transaction is a read snapshot. It is cleared before
// commit or rollback, so a throw from either still leaves it false.
void Database::runInTransaction(bool write, const std::function<void()>& fn) {
  // Nested calls join the outer transaction, a write only a write.
  if (impl_->inTransaction()) {
    // A write nested in a read snapshot is refused; a read nested in a write, or any call nested
    // in one of its own kind, runs inside the outer transaction with no commit of its own.
    if (write && readOnly_) throw std::logic_error("a write transaction nested in a read snapshot");
    fn();
    return;
  }
  if (write) impl_->beginWrite();
  else impl_->beginRead();
  readOnly_ = !write;
  try {
    fn();
    readOnly_ = false;
    impl_->commit();
  } catch (...) {
    readOnly_ = false;
    impl_->rollback();
    throw;
  }
}

void Database::transaction(const std::function<void()>& fn) { runInTransaction(true, fn); }
void Database::readSnapshot(const std::function<void()>& fn) { runInTransaction(false, fn); }

void Database::checkOpenReads(bool on) { storage::setOpenReadCheck(on); }

void Database::ping() {
  Statement look = prepare("SELECT 1");
  look.step();
}
bool Database::writable() { return impl_->writable(); }
void Database::checkpoint() { impl_->checkpoint(); }
int Database::schemaVersion() const { return impl_->schemaVersion(); }

// Applies every registered migration not yet recorded in schema_migrations, in
// order, each inside its own write transaction with its record, so that
// instances starting together over one database migrate it once. The schema
// version counts the applied steps.
void Database::migrate() {
  // The registry is copied under its lock, so the steps run without holding it.
  registerSchemas();
  std::vector<Migration> steps;
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    steps = registry();
  }
  // Every step applied already (the usual case at start): done, without
  // taking the write lock. A database without the table fails the check.
  try {
    Statement applied = prepare("SELECT COUNT(*) FROM schema_migrations");
    const bool done = applied.step() && applied.getInt(0) == static_cast<std::int64_t>(steps.size());
    applied.reset();  // no read snapshot left open under the write transactions below
    if (done) return;
  } catch (const std::runtime_error&) {
  }
  // The record table is made in a transaction of its own; IF NOT EXISTS makes this do nothing when
  // another instance made it first.
  transaction([&] {
    impl_->installDialect();
    exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " name TEXT PRIMARY KEY, ord INTEGER NOT NULL, applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
  });
  // Sorted by order, then by name, so every instance applies the steps in one sequence; for
  // example, (2,b), (1,z), (1,a) run as (1,a), (1,z), (2,b).
  std::stable_sort(steps.begin(), steps.end(), [](const Migration& a, const Migration& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
  for (const Migration& m : steps) {
    transaction([&] {
      // Checked again inside the write transaction, because another instance may have applied the
      // step since the count above.
      Statement check = prepare("SELECT 1 FROM schema_migrations WHERE name = ?");
      check.bind(1, m.name);
      if (check.step()) return;
      // A step may be one dialect's alone: the other records it and runs nothing.
      const std::string sql = impl_->schemaSql(m);
      if (sql.find_first_not_of(" \t\r\n") != std::string::npos) exec(sql);
      Statement rec = prepare("INSERT INTO schema_migrations(name, ord) VALUES (?, ?)");
      rec.bind(1, m.name).bind(2, m.order);
      rec.run();
      // The version is the count of recorded steps, including any that other instances recorded.
      Statement count = prepare("SELECT COUNT(*) FROM schema_migrations");
      count.step();
      impl_->setSchemaVersion(static_cast<int>(count.getInt(0)));
    });
  }
}

// ---- DatabasePool ----

namespace {
// Which connection each thread uses, per pool. Kept here so the pool's header
// stays free of thread bookkeeping; a pool removes its entry when destroyed.
std::mutex ownersMutex;
// Maps each pool to its threads' ids and the connection each thread uses; guarded by ownersMutex.
std::map<const DatabasePool*, std::map<std::thread::id, Database*>> owners;
}  // namespace

DatabasePool::DatabasePool(std::string path) : path_(std::move(path)) {
  // The first connection creates and migrates the schema before any other
  // opens; the others take it as it is.
  all_.push_back(std::make_unique<Database>(path_));
  std::lock_guard<std::mutex> lock(ownersMutex);
  // An empty thread map marks the first connection as not yet claimed.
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
  // mutex_ serialises connection creation and all_, and ownersMutex is always taken inside it,
  // never the other way round.
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> olock(ownersMutex);
    auto& mine = owners[this];
    auto it = mine.find(self);
    if (it != mine.end()) return *it->second;
    // The first thread to ask takes the connection that migrated the schema; every later thread
    // opens its own with Schema::AsItIs.
    if (mine.empty()) {
      mine.emplace(self, all_.front().get());
      return *all_.front();
    }
  }
  // Opened while mutex_ is held but ownersMutex is not, so other pools' lookups do not wait for
  // the open.
  auto db = std::make_unique<Database>(path_, Database::Schema::AsItIs);
  Database* raw = db.get();
  all_.push_back(std::move(db));
  std::lock_guard<std::mutex> olock(ownersMutex);
  owners[this].emplace(self, raw);
  return *raw;
}

// ---- migrations registry ----

void registerMigration(Migration m) {
  // A name already registered is ignored, so the first registration of a step is the one kept.
  std::lock_guard<std::mutex> lock(registryMutex());
  auto& all = registry();
  for (const auto& existing : all) {
    if (existing.name == m.name) return;
  }
  all.push_back(std::move(m));
}

// Returns a reference to the live registry rather than a copy.
const std::vector<Migration>& migrations() { return registry(); }

}  // namespace korvena::server
