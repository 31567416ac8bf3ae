/*
 * Opens one blob cell of a fixed table and column as a range reader that holds a connection of its
 * own. openBlobCell maps the column to its table and column names and chooses a reader by dialect.
 * On PostgreSQL, a read-only repeatable-read transaction serves each range with a substr query. On
 * a SQLite file, an incremental blob handle serves each range, and an in-memory SQLite database is
 * copied into one shared string. Each reader's lambda captures a shared_ptr to its state, so that
 * state lives as long as any copy of the reader, and a mutex puts reads from several copies in
 * order.
 */
#include "orderserver/store/blob_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "orderserver/storage/database.h"

namespace korvena::server::store {

namespace {

// Points at the string literals returned by cellOf, so the names stay valid for the program's
// life.
struct Cell {
  const char* table;
  const char* column;
};

// Every enumerator has a case; the throw after the switch is reached only by a value outside the
// enum, such as one cast from an integer.
Cell cellOf(BlobColumn c) {
  switch (c) {
    case BlobColumn::DocumentContent: return {"belge", "ICERIK"};
    case BlobColumn::Receipt: return {"sanalpos_odeme", "MAKBUZ"};
    case BlobColumn::OpeningPicture: return {"acilis_ekran", "RESIM"};
    case BlobColumn::Banner: return {"banner", "RESIM"};
  }
  throw std::logic_error("unknown blob column");
}

// An open blob on a connection of its own; both closed with the last reader copy.
struct OpenBlob {
  sqlite3* conn = nullptr;
  sqlite3_blob* blob = nullptr;
  std::mutex mutex;
  // The blob handle is closed before the connection it was opened on.
  ~OpenBlob() {
    if (blob) sqlite3_blob_close(blob);
    if (conn) sqlite3_close_v2(conn);
  }
};

// A PostgreSQL cell read range by range through a connection of its own.
struct OpenCell {
  // A second connection on the caller's path; it keeps the snapshot transaction open for as long
  // as the reader lives.
  std::unique_ptr<Database> db;
  std::string read;  // SQL of one range
  // The SIRANO bound into every range query.
  std::int64_t key = 0;
  std::mutex mutex;
};

std::runtime_error noRow(const Cell& cell, std::int64_t rowid) {
  return std::runtime_error(std::string("no row ") + std::to_string(rowid) + " in " + cell.table);
}

// Table and column names below are constants of this file, never outside input.
std::string probeSql(const Cell& cell) {
  // Column 0 is nonzero for a null cell, and column 1 is the cell's length in bytes; the query
  // gives one row or none.
  return std::string("SELECT ") + cell.column + " IS NULL, LENGTH(" + cell.column + ") FROM " + cell.table +
         " WHERE SIRANO = ?";
}

BlobCell openPostgres(Database& db, const Cell& cell, std::int64_t rowid) {
  // A read-only transaction of its own: every range comes from one snapshot.
  auto open = std::make_shared<OpenCell>();
  open->db = std::make_unique<Database>(db.path(), Database::Schema::AsItIs);
  open->db->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  Statement st = open->db->prepare(probeSql(cell));
  st.bind(1, rowid);
  // A missing row throws. A null cell returns an empty BlobCell with size 0 and no read function.
  if (!st.step()) throw noRow(cell, rowid);
  if (st.getInt(0) != 0) return BlobCell{};
  // The casts make both placeholders integers for substr, whose start counts from 1.
  open->read = std::string("SELECT substr(") + cell.column + ", CAST(? AS INTEGER), CAST(? AS INTEGER)) FROM " +
               cell.table + " WHERE SIRANO = ?";
  open->key = rowid;
  BlobCell c;
  c.size = st.getInt(1);
  // The probed size bounds every range. For example, with size 10, offset 8 and length 5, n is 2,
  // and the query reads 2 bytes starting at position 9.
  c.read = [open, size = c.size](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
    if (offset < 0 || offset >= size || length == 0) return 0;
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(length), size - offset);
    std::lock_guard<std::mutex> lock(open->mutex);
    try {
      Statement range = open->db->prepare(open->read);
      range.bind(1, offset + 1).bind(2, n).bind(3, open->key);
      // A query that gives no row, or throws below, reports 0 bytes.
      if (!range.step()) return 0;
      const Bytes part = range.getBlob(0);
      // Copies at most n bytes, and fewer when the returned part is shorter.
      const std::size_t got = std::min(part.size(), static_cast<std::size_t>(n));
      std::copy_n(part.begin(), got, out);
      return got;
    } catch (const std::exception&) {
      return 0;  // the short count tells the client
    }
  };
  return c;
}

// Copies the cell once into a shared immutable string; every reader copy then serves its ranges
// from memory.
BlobCell readWhole(Database& db, const Cell& cell, std::int64_t rowid) {
  Statement whole = db.prepare(std::string("SELECT ") + cell.column + " FROM " + cell.table + " WHERE SIRANO = ?");
  whole.bind(1, rowid);
  whole.step();
  const Bytes b = whole.getBlob(0);
  auto data = std::make_shared<const std::string>(b.begin(), b.end());
  BlobCell c;
  c.size = static_cast<std::int64_t>(data->size());
  c.read = [data](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
    // An offset at or past the end gives 0. For example, with 10 bytes, offset 7 and length 5, 3
    // bytes are copied.
    if (offset < 0 || static_cast<std::size_t>(offset) >= data->size()) return 0;
    const std::size_t n = std::min(length, data->size() - static_cast<std::size_t>(offset));
    std::copy_n(data->data() + offset, n, out);
    return n;
  };
  return c;
}

BlobCell openSqlite(Database& db, const Cell& cell, std::int64_t rowid) {
  {
    Statement st = db.prepare(probeSql(cell));
    st.bind(1, rowid);
    if (!st.step()) throw noRow(cell, rowid);
    if (st.getInt(0) != 0) return BlobCell{};
  }
  // An empty path, ":memory:" or a "file::memory:" URI names no file that a second connection
  // could open to the same data.
  if (db.path().empty() || db.path() == ":memory:" || db.path().rfind("file::memory:", 0) == 0) {
    return readWhole(db, cell, rowid);
  }
  auto open = std::make_shared<OpenBlob>();
  // The connection only reads and may be used from any thread; the lambda's mutex still puts the
  // read calls in order.
  if (sqlite3_open_v2(db.path().c_str(), &open->conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error("blob stream: cannot open " + db.path());
  }
  // Waits up to 5000 ms on a locked database instead of failing at once.
  sqlite3_busy_timeout(open->conn, 5000);
  // The row is located by rowid, with the SIRANO value passed as that rowid; flag 0 opens the blob
  // read-only. When this throws, the shared_ptr's destructor still closes the open connection.
  if (sqlite3_blob_open(open->conn, "main", cell.table, cell.column, rowid, 0, &open->blob) != SQLITE_OK) {
    throw std::runtime_error(std::string("blob stream: ") + sqlite3_errmsg(open->conn));
  }
  BlobCell c;
  c.size = sqlite3_blob_bytes(open->blob);
  c.read = [open, size = c.size](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
    if (offset < 0 || offset >= size || length == 0) return 0;
    // The cast to int cannot overflow, because the size came from sqlite3_blob_bytes, which
    // returns an int.
    const auto n = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(length), size - offset));
    std::lock_guard<std::mutex> lock(open->mutex);
    // A row changed meanwhile aborts the read; the short count tells the client.
    if (sqlite3_blob_read(open->blob, out, n, static_cast<int>(offset)) != SQLITE_OK) return 0;
    return static_cast<std::size_t>(n);
  };
  return c;
}

}  // namespace

// The column is resolved before the dialect dispatch, so an unknown column throws before any
// connection is opened.
BlobCell openBlobCell(Database& db, BlobColumn column, std::int64_t rowid) {
  const Cell cell = cellOf(column);
  return db.dialect() == Dialect::Postgres ? openPostgres(db, cell, rowid) : openSqlite(db, cell, rowid);
}

}  // namespace korvena::server::store
