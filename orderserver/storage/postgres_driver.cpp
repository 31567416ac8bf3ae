// The PostgreSQL driver (libpq). The server's SQL is written with SQLite's
// `?`/`?N` parameters and unquoted names; this driver turns the parameters into
// `$N`, gives result columns back the spelling the SQL or the schema wrote them
// with (PostgreSQL folds unquoted names to lower case), maps the schema's column
// types, and installs the few SQLite functions the SQL uses (instr, strftime,
// date with a modifier, julianday). Write transactions take one advisory lock,
// so writers run one at a time over the database, as they do on SQLite, across
// every server instance.
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "orderserver/storage/database.h"
#include "orderserver/storage/driver.h"

namespace korvena::server {
void registerSchemas();  // storage/schemas.cpp
}

namespace korvena::server::storage {

namespace {

// Type OIDs of the built-in types the driver reads (pg_type.h).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

// The key of the advisory lock every write transaction takes.
constexpr const char* kWriteLock = "SELECT pg_advisory_xact_lock(7365432101)";

// Whether running `sql` twice is harmless: a statement that changes no data.
// Only such a statement is run again after a dropped connection (a change
// might have been made before the connection went).
bool changesNothing(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  std::size_t j = i;
  while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
  std::string word(sql.substr(i, j - i));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word == "SELECT" || word == "WITH" || word == "BEGIN" || word == "SET" || word == "SHOW";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Lower-case name -> the spelling the SQL wrote it with; a name written after
// AS wins over other spellings.
using Spellings = std::unordered_map<std::string, std::string>;

// Where the string literal, quoted name or -- comment starting at `i` ends;
// `i` itself when none starts there.
std::size_t pastLiteralOrComment(std::string_view sql, std::size_t i) {
  const char c = sql[i];
  if (c == '\'' || c == '"') {
    std::size_t j = i + 1;
    while (j < sql.size()) {
      if (sql[j] == c) {
        if (j + 1 < sql.size() && sql[j + 1] == c) {  // a doubled quote inside
          j += 2;
          continue;
        }
        break;
      }
      ++j;
    }
    return std::min(j + 1, sql.size());
  }
  if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
    const std::size_t j = sql.find('\n', i);
    return j == std::string_view::npos ? sql.size() : j;
  }
  return i;
}

// Walks SQL text outside literals, quoted names and comments: `word` gets every
// bare word (with whether AS came before it), `other` every other piece.
template <class Word, class Other>
void scanSql(std::string_view sql, Word word, Other other) {
  std::size_t i = 0;
  bool afterAs = false;
  while (i < sql.size()) {
    const char c = sql[i];
    if (const std::size_t j = pastLiteralOrComment(sql, i); j != i) {
      other(sql.substr(i, j - i));
      if (c != '-') afterAs = false;
      i = j;
    } else if (identStart(c)) {
      std::size_t j = i;
      while (j < sql.size() && identChar(sql[j])) ++j;
      const std::string_view w = sql.substr(i, j - i);
      word(w, afterAs);
      afterAs = w.size() == 2 && (w[0] == 'A' || w[0] == 'a') && (w[1] == 'S' || w[1] == 's');
      i = j;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) afterAs = false;
      other(sql.substr(i, 1));
      ++i;
    }
  }
}

void collectSpellings(std::string_view sql, Spellings& out) {
  scanSql(
      sql,
      [&](std::string_view w, bool afterAs) {
        std::string key = lower(w);
        if (key == w) return;  // already lower case: nothing to restore
        auto it = out.find(key);
        if (it == out.end()) {
          out.emplace(std::move(key), std::string(w));
        } else if (afterAs) {
          it->second = std::string(w);
        }
      },
      [](std::string_view) {});
}

// The spellings of every name the schema declares (registered here too: a
// connection that does not migrate may ask first).
const Spellings& schemaSpellings() {
  static std::once_flag once;
  static Spellings all;
  std::call_once(once, [] {
    registerSchemas();
    for (const Migration& m : migrations()) collectSpellings(m.sql, all);
  });
  return all;
}

// `?N` and `?` as `$N` (a bare `?` takes the next number after the highest so
// far); `used` gets the numbers the text refers to.
std::string numberedParameters(std::string_view sql, std::vector<bool>& used) {
  std::string out;
  out.reserve(sql.size() + 16);
  int highest = 0;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (const std::size_t j = pastLiteralOrComment(sql, i); j != i) {
      out.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '?') {
      std::size_t j = i + 1;
      int n = 0;
      while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) n = n * 10 + (sql[j++] - '0');
      if (j == i + 1) n = highest + 1;
      highest = std::max(highest, n);
      if (used.size() < static_cast<std::size_t>(n)) used.resize(static_cast<std::size_t>(n));
      used[static_cast<std::size_t>(n - 1)] = true;
      out += '$';
      out += std::to_string(n);
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The schema's portable column types as PostgreSQL types. Integer keys become
// identity columns; texts compare byte by byte, as on SQLite.
std::string mapSchemaTypes(std::string_view sql) {
  std::string out;
  scanSql(
      sql,
      [&](std::string_view w, bool) {
        if (w == "INTEGER") {
          out += "BIGINT";
        } else if (w == "REAL") {
          out += "DOUBLE PRECISION";
        } else if (w == "BLOB") {
          out += "BYTEA";
        } else if (w == "DATETIME") {
          out += "iso_datetime";
        } else if (w == "DATE") {
          out += "iso_date";
        } else if (w == "TEXT") {
          out += "TEXT COLLATE \"C\"";
        } else {
          out.append(w);
        }
      },
      [&](std::string_view o) { out.append(o); });
  // "BIGINT PRIMARY KEY" (an integer key) -> an identity column.
  const std::string from = "BIGINT PRIMARY KEY", to = "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
  for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
    out.replace(at, from.size(), to);
  }
  return out;
}

// The functions and types the server's SQL takes from SQLite.
const char* kDialect = R"SQL(
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = 'iso_date') THEN
    CREATE DOMAIN iso_date AS TEXT COLLATE "C";
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = 'iso_datetime') THEN
    CREATE DOMAIN iso_datetime AS TEXT COLLATE "C";
  END IF;
END $$;

CREATE OR REPLACE FUNCTION instr(s TEXT, t TEXT) RETURNS BIGINT
  LANGUAGE SQL IMMUTABLE PARALLEL SAFE AS $$ SELECT strpos(s, t)::BIGINT $$;

-- A time given as ISO text or 'now' ('localtime': the session's time zone).
CREATE OR REPLACE FUNCTION sqlite_time(t TEXT, modifiers TEXT[]) RETURNS TIMESTAMP
  LANGUAGE plpgsql STABLE AS $$
DECLARE
  ts TIMESTAMP;
  m TEXT;
BEGIN
  IF t IS NULL THEN RETURN NULL; END IF;
  IF t = 'now' THEN
    ts := CASE WHEN 'localtime' = ANY(modifiers) THEN LOCALTIMESTAMP ELSE now() AT TIME ZONE 'UTC' END;
  ELSE
    BEGIN
      ts := t::TIMESTAMP;
    EXCEPTION WHEN others THEN
      RETURN NULL;
    END;
  END IF;
  FOREACH m IN ARRAY modifiers LOOP
    IF m ~ '^[+-]' THEN ts := ts + m::INTERVAL; END IF;
  END LOOP;
  RETURN ts;
END $$;

CREATE OR REPLACE FUNCTION strftime(fmt TEXT, t TEXT, VARIADIC modifiers TEXT[] DEFAULT '{}')
  RETURNS TEXT LANGUAGE plpgsql STABLE AS $$
DECLARE
  ts TIMESTAMP := sqlite_time(t, modifiers);
  out TEXT := '';
  i INT := 1;
  c TEXT;
BEGIN
  IF ts IS NULL THEN RETURN NULL; END IF;
  WHILE i <= length(fmt) LOOP
    c := substr(fmt, i, 1);
    IF c = '%' AND i < length(fmt) THEN
      i := i + 1;
      c := substr(fmt, i, 1);
      out := out || CASE c
        WHEN 'Y' THEN to_char(ts, 'YYYY') WHEN 'm' THEN to_char(ts, 'MM') WHEN 'd' THEN to_char(ts, 'DD')
        WHEN 'H' THEN to_char(ts, 'HH24') WHEN 'M' THEN to_char(ts, 'MI') WHEN 'S' THEN to_char(ts, 'SS')
        WHEN 's' THEN floor(extract(epoch FROM ts))::BIGINT::TEXT
        WHEN 'j' THEN to_char(ts, 'DDD') WHEN 'w' THEN extract(dow FROM ts)::INT::TEXT
        ELSE c END;
    ELSE
      out := out || c;
    END IF;
    i := i + 1;
  END LOOP;
  RETURN out;
END $$;

CREATE OR REPLACE FUNCTION date(t TEXT, VARIADIC modifiers TEXT[])
  RETURNS TEXT LANGUAGE SQL STABLE AS $$ SELECT to_char(sqlite_time(t, modifiers), 'YYYY-MM-DD') $$;

CREATE OR REPLACE FUNCTION julianday(t TEXT, VARIADIC modifiers TEXT[] DEFAULT '{}')
  RETURNS DOUBLE PRECISION LANGUAGE SQL STABLE AS
  $$ SELECT extract(epoch FROM sqlite_time(t, modifiers))::DOUBLE PRECISION / 86400.0 + 2440587.5 $$;
)SQL";

// The session's time zone: the server process's own, as local times on SQLite
// are the process's.
std::string localTimeZone() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
  std::ifstream in("/etc/timezone");
  std::string zone;
  if (in && std::getline(in, zone) && !zone.empty()) return zone;
  return "UTC";
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresConnection;

// A statement's SQL as this driver runs it, worked out once per SQL text.
struct Translated {
  std::string sql;          // with $N parameters
  std::vector<bool> used;   // parameter numbers the SQL refers to
  Spellings spellings;      // of the names it writes
  bool changesNothing = false;
};

std::shared_ptr<const Translated> translate(std::string_view text) {
  auto t = std::make_shared<Translated>();
  t->sql = numberedParameters(text, t->used);
  collectSpellings(text, t->spellings);
  t->changesNothing = changesNothing(text);
  return t;
}

std::string errorText(const PGresult* r, PGconn* conn) {
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string msg = primary ? primary : PQerrorMessage(conn);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  return msg;
}

// A statement that waited past lock_timeout for another writer, or lost to
// one (serialization failure, deadlock): DatabaseBusy, which may be retried;
// anything else std::runtime_error.
[[noreturn]] void throwFailure(const PGresult* r, const std::string& msg) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view code = state ? state : "";
  if (code == "55P03" || code == "40001" || code == "40P01") throw DatabaseBusy("SQL çalıştırılamadı: " + msg);
  throw std::runtime_error("SQL çalıştırılamadı: " + msg);
}

class PostgresStatement final : public StatementDriver {
 public:
  PostgresStatement(PostgresConnection& conn, std::string_view sql);

  void bindInt(int index, std::int64_t v) override { set(index, std::to_string(v), kInt8, 0); }
  void bindDouble(int index, double v) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    set(index, buf, kFloat8, 0);
  }
  void bindText(int index, std::string_view v) override { set(index, std::string(v), kText, 0); }
  void bindBlob(int index, const std::uint8_t* data, std::size_t size) override {
    set(index, std::string(reinterpret_cast<const char*>(data), size), kBytea, 1);
  }
  void bindNull(int index) override {
    Param& p = param(index);
    p = Param{};
    p.null = true;
  }

  void reset() override {
    result_.reset();
    row_ = -1;
    params_.clear();
  }

  bool step() override;
  int changes() const override { return changes_; }

  int columnCount() const override;
  std::string columnName(int i) const override;
  std::optional<FieldType> declaredType(int i) const override;
  CellKind kind(int i) const override;
  std::int64_t getInt(int i) const override;
  double getDouble(int i) const override;
  std::string_view getText(int i) const override {
    if (!result_ || row_ < 0 || PQgetisnull(result_.get(), row_, i)) return {};
    return {PQgetvalue(result_.get(), row_, i), static_cast<std::size_t>(PQgetlength(result_.get(), row_, i))};
  }
  std::pair<const std::uint8_t*, std::size_t> getBlob(int i) const override;

 private:
  struct Param {
    std::string value;
    Oid type = 0;
    int format = 0;
    bool null = true;
  };
  Param& param(int index) {
    if (index < 1) throw std::runtime_error("bind: parametre numarası geçersiz");
    if (params_.size() < static_cast<std::size_t>(index)) params_.resize(static_cast<std::size_t>(index));
    return params_[static_cast<std::size_t>(index - 1)];
  }
  void set(int index, std::string value, Oid type, int format) {
    Param& p = param(index);
    p.value = std::move(value);
    p.type = type;
    p.format = format;
    p.null = false;
  }
  void execute();

  PostgresConnection& conn_;
  std::shared_ptr<const Translated> t_;
  std::vector<Param> params_;
  Result result_;
  Result described_;  // column names and types before the first step
  int row_ = -1;
  int changes_ = 0;
  bool done_ = false;
  mutable std::vector<std::string> decoded_;  // bytea cells of the current row
};

class PostgresConnection final : public ConnectionDriver {
 public:
  explicit PostgresConnection(const std::string& address) : address_(address) {
    conn_ = PQconnectdb(address.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? PQerrorMessage(conn_) : "bellek yetersiz";
      while (!msg.empty() && msg.back() == '\n') msg.pop_back();
      PQfinish(conn_);
      conn_ = nullptr;
      throw std::runtime_error("Veritabanı açılamadı (" + displayAddress(address_) + "): " + msg);
    }
    try {
      setUp();
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  PGconn* conn() const { return conn_; }

  // A connection the database server dropped (a restart, a failover) is made
  // again before the next statement; what was prepared on it is gone.
  void reconnectIfLost() {
    if (PQstatus(conn_) != CONNECTION_BAD) return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      while (!msg.empty() && msg.back() == '\n') msg.pop_back();
      throw std::runtime_error("Veritabanına yeniden bağlanılamadı (" + displayAddress(address_) + "): " + msg);
    }
    prepared_.clear();
    tables_.clear();
    setUp();
  }

  std::unique_ptr<StatementDriver> prepare(std::string_view sql) override {
    return std::make_unique<PostgresStatement>(*this, sql);
  }

  void exec(std::string_view sql) override {
    reconnectIfLost();
    const std::string s(sql);
    const bool alone = PQtransactionStatus(conn_) == PQTRANS_IDLE && changesNothing(s);
    Result r(PQexec(conn_, s.c_str()));
    if (alone && PQstatus(conn_) == CONNECTION_BAD) {
      reconnectIfLost();
      r.reset(PQexec(conn_, s.c_str()));
    }
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get());
  }

  [[noreturn]] void fail(const PGresult* r) { throwFailure(r, errorText(r, conn_)); }

  std::int64_t lastInsertId() override {
    Result r(PQexec(conn_, "SELECT lastval()"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) fail(r.get());
    return std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
  }

  bool inTransaction() override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
  void beginWrite() override {
    exec("BEGIN");
    try {
      exec(kWriteLock);
    } catch (...) {
      rollback();
      throw;
    }
  }
  void beginRead() override { exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override { PQclear(PQexec(conn_, "ROLLBACK")); }

  void installDialect() override { exec(kDialect); }
  std::string schemaSql(const Migration& m) override { return mapSchemaTypes(m.sql) + "\n" + m.postgresSql; }
  int schemaVersion() override {
    Result r(PQexec(conn_, "SELECT COUNT(*) FROM schema_migrations"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return 0;
    return std::atoi(PQgetvalue(r.get(), 0, 0));
  }
  void setSchemaVersion(int) override {}  // the count of schema_migrations

  bool writable() override {
    if (inTransaction()) return true;
    Result r(PQexec(conn_, "BEGIN; UPDATE ayar SET DEGER = DEGER WHERE FALSE; ROLLBACK"));
    const bool ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    if (!ok) rollback();
    return ok;
  }
  void checkpoint() override {}  // the server's own business

  void syncIdentities() override {
    exec(R"SQL(
DO $$ DECLARE c RECORD; top BIGINT; BEGIN
  FOR c IN SELECT table_name, column_name FROM information_schema.columns
           WHERE table_schema = current_schema() AND is_identity = 'YES' LOOP
    EXECUTE format('SELECT COALESCE(MAX(%I), 0) FROM %I', c.column_name, c.table_name) INTO top;
    PERFORM setval(pg_get_serial_sequence(quote_ident(c.table_name), c.column_name), GREATEST(top, 1), top > 0);
  END LOOP;
END $$)SQL");
  }

  // The driver's form of an SQL text (kept for the texts used most).
  std::shared_ptr<const Translated> translated(std::string_view sql) {
    std::string key(sql);
    if (auto it = translated_.find(key); it != translated_.end()) return it->second;
    if (translated_.size() >= kMaxPrepared) translated_.clear();
    auto t = translate(sql);
    translated_.emplace(std::move(key), t);
    return t;
  }

  // The name of a prepared statement for `sql` with parameters of `types`,
  // preparing it the first time: each statement is parsed and planned once per
  // connection, not on every call.
  const std::string& preparedName(const std::string& sql, const std::vector<Oid>& types) {
    reconnectIfLost();
    std::string key = sql;
    key += '\0';
    for (Oid t : types) key += std::to_string(t) + ",";
    if (auto it = prepared_.find(key); it != prepared_.end()) return it->second;
    // Statements built for one search each (a word count of their own) must
    // not pile up for ever.
    if (prepared_.size() >= kMaxPrepared) {
      exec("DEALLOCATE ALL");
      prepared_.clear();
    }
    std::string name = "k" + std::to_string(++preparedCount_);
    Result r(PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get());
    return prepared_.emplace(std::move(key), std::move(name)).first->second;
  }

  // The declared type name of column `column` of table `table` (cached).
  std::optional<FieldType> columnType(Oid table, int column) {
    auto it = tables_.find(table);
    if (it == tables_.end()) {
      std::map<int, std::optional<FieldType>> cols;
      const std::string oid = std::to_string(table);
      const char* values[] = {oid.c_str()};
      Result r(PQexecParams(conn_,
                            "SELECT a.attnum, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid"
                            " WHERE a.attrelid = $1::oid AND a.attnum > 0",
                            1, nullptr, values, nullptr, nullptr, 0));
      if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r.get()); ++i) {
          cols[std::atoi(PQgetvalue(r.get(), i, 0))] = typeFromDeclared(PQgetvalue(r.get(), i, 1));
        }
      }
      it = tables_.emplace(table, std::move(cols)).first;
    }
    auto c = it->second.find(column);
    return c == it->second.end() ? std::nullopt : c->second;
  }

 private:
  void setUp() {
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    const std::string zone = localTimeZone();
    std::string setup = "SET client_encoding = 'UTF8'; SET lock_timeout = '10s'; SET TimeZone = ";
    char* quoted = PQescapeLiteral(conn_, zone.c_str(), zone.size());
    setup += quoted ? quoted : "'UTC'";
    PQfreemem(quoted);
    Result r(PQexec(conn_, setup.c_str()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get());
  }

  std::string address_;
  PGconn* conn_ = nullptr;
  std::unordered_map<Oid, std::map<int, std::optional<FieldType>>> tables_;
  static constexpr std::size_t kMaxPrepared = 500;
  std::unordered_map<std::string, std::string> prepared_;
  std::unordered_map<std::string, std::shared_ptr<const Translated>> translated_;
  std::uint64_t preparedCount_ = 0;
};

PostgresStatement::PostgresStatement(PostgresConnection& conn, std::string_view sql)
    : conn_(conn), t_(conn.translated(sql)) {
  std::string_view rest = sql;
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  if (rest.empty()) throw std::runtime_error("Boş SQL ifadesi.");
}

void PostgresStatement::execute() {
  std::vector<const char*> values(params_.size());
  std::vector<int> lengths(params_.size()), formats(params_.size());
  std::vector<Oid> types(params_.size());
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const Param& p = params_[i];
    values[i] = p.null ? nullptr : p.value.data();
    lengths[i] = static_cast<int>(p.value.size());
    formats[i] = p.format;
    // A number the SQL never mentions needs a type all the same.
    types[i] = i < t_->used.size() && t_->used[i] ? p.type : (p.type ? p.type : kText);
  }
  // Outside a transaction, a statement that changes nothing and met a dropped
  // connection is run once more on a new one.
  const bool alone = PQtransactionStatus(conn_.conn()) == PQTRANS_IDLE && t_->changesNothing;
  for (int attempt = 0;; ++attempt) {
    const std::string& name = conn_.preparedName(t_->sql, types);
    result_.reset(PQexecPrepared(conn_.conn(), name.c_str(), static_cast<int>(params_.size()), values.data(),
                                 lengths.data(), formats.data(), 0));
    if (attempt > 0 || !alone || PQstatus(conn_.conn()) != CONNECTION_BAD) break;
  }
  const auto status = PQresultStatus(result_.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    const std::string msg = errorText(result_.get(), conn_.conn());
    const Result failed(result_.release());
    throwFailure(failed.get(), msg);
  }
  const char* tuples = PQcmdTuples(result_.get());
  changes_ = tuples && *tuples ? std::atoi(tuples) : 0;
  row_ = -1;
}

bool PostgresStatement::step() {
  if (!result_) execute();
  decoded_.clear();
  if (row_ + 1 < PQntuples(result_.get())) {
    ++row_;
    return true;
  }
  // Done: the next step runs the statement again, as on SQLite.
  described_ = std::move(result_);
  row_ = -1;
  return false;
}

int PostgresStatement::columnCount() const {
  const PGresult* r = result_ ? result_.get() : described_.get();
  if (r) return PQnfields(r);
  // Before the first step: describe the statement.
  auto& self = const_cast<PostgresStatement&>(*this);
  std::vector<Oid> types(params_.size());
  for (std::size_t i = 0; i < params_.size(); ++i) types[i] = params_[i].type;
  Result prepared(PQprepare(conn_.conn(), "", t_->sql.c_str(), static_cast<int>(types.size()), types.data()));
  if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
    throw std::runtime_error("SQL hazırlanamadı: " + errorText(prepared.get(), conn_.conn()));
  }
  self.described_.reset(PQdescribePrepared(conn_.conn(), ""));
  return PQnfields(described_.get());
}

std::string PostgresStatement::columnName(int i) const {
  if (!result_ && !described_) columnCount();
  const PGresult* r = result_ ? result_.get() : described_.get();
  std::string name = PQfname(r, i);
  if (auto it = t_->spellings.find(name); it != t_->spellings.end()) return it->second;
  const Spellings& schema = schemaSpellings();
  if (auto it = schema.find(name); it != schema.end()) return it->second;
  return name;
}

std::optional<FieldType> PostgresStatement::declaredType(int i) const {
  if (!result_ && !described_) columnCount();
  const PGresult* r = result_ ? result_.get() : described_.get();
  const Oid table = PQftable(r, i);
  const int column = PQftablecol(r, i);
  if (table == InvalidOid || column <= 0) return std::nullopt;
  return conn_.columnType(table, column);
}

CellKind PostgresStatement::kind(int i) const {
  if (!result_ || row_ < 0 || PQgetisnull(result_.get(), row_, i)) return CellKind::Null;
  switch (PQftype(result_.get(), i)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kBool:
      return CellKind::Integer;
    case kFloat4:
    case kFloat8:
      return CellKind::Real;
    case kNumeric: {
      // A sum of integers is numeric: whole values read as integers.
      const std::string_view v = getText(i);
      return v.find_first_of(".eE") == std::string_view::npos ? CellKind::Integer : CellKind::Real;
    }
    case kBytea:
      return CellKind::Blob;
    default:
      return CellKind::Text;
  }
}

std::int64_t PostgresStatement::getInt(int i) const {
  const std::string_view v = getText(i);
  if (v.empty()) return 0;
  if (v == "t") return 1;
  if (v == "f") return 0;
  if (v.find_first_of(".eE") != std::string_view::npos) return static_cast<std::int64_t>(getDouble(i));
  return std::strtoll(std::string(v).c_str(), nullptr, 10);
}

double PostgresStatement::getDouble(int i) const {
  const std::string_view v = getText(i);
  if (v.empty()) return 0;
  if (v == "t") return 1;
  if (v == "f") return 0;
  return std::strtod(std::string(v).c_str(), nullptr);
}

std::pair<const std::uint8_t*, std::size_t> PostgresStatement::getBlob(int i) const {
  if (!result_ || row_ < 0 || PQgetisnull(result_.get(), row_, i)) return {nullptr, 0};
  if (PQftype(result_.get(), i) != kBytea) {
    const std::string_view t = getText(i);
    return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
  }
  // Sized once per row, so a cell returned earlier stays where it is.
  if (decoded_.empty()) decoded_.resize(static_cast<std::size_t>(PQnfields(result_.get())));
  std::string& out = decoded_[static_cast<std::size_t>(i)];
  size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row_, i)), &n);
  if (!raw) throw std::bad_alloc();
  out.assign(reinterpret_cast<const char*>(raw), n);
  PQfreemem(raw);
  return {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()};
}

}  // namespace

std::unique_ptr<ConnectionDriver> openPostgres(const std::string& address) {
  return std::make_unique<PostgresConnection>(address);
}

}  // namespace korvena::server::storage
