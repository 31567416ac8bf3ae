#include "orderserver/methods/blob_stream.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "orderserver/methods/common.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

namespace {

struct Cell {
  const char* table;
  const char* column;
};

Cell cellOf(BlobColumn c) {
  switch (c) {
    case BlobColumn::DocumentContent: return {"belge", "ICERIK"};
    case BlobColumn::Receipt: return {"sanalpos_odeme", "MAKBUZ"};
    case BlobColumn::OpeningPicture: return {"acilis_ekran", "RESIM"};
    case BlobColumn::Banner: return {"banner", "RESIM"};
  }
  throw std::logic_error("unknown blob column");
}

// An open blob on a connection of its own; both closed with the last stream copy.
struct OpenBlob {
  sqlite3* conn = nullptr;
  sqlite3_blob* blob = nullptr;
  std::mutex mutex;
  ~OpenBlob() {
    if (blob) sqlite3_blob_close(blob);
    if (conn) sqlite3_close_v2(conn);
  }
};

// A PostgreSQL cell read range by range through a connection of its own.
struct OpenCell {
  std::unique_ptr<Database> db;
  std::string read;  // SQL of one range
  std::int64_t key = 0;
  std::mutex mutex;
};

struct OpenFile {
  std::ifstream in;
  std::mutex mutex;
};

}  // namespace

StreamResult blobStream(Database& db, BlobColumn column, std::int64_t rowid) {
  const Cell cell = cellOf(column);
  // Table and column names are constants of this file, never outside input.
  const std::string probe = std::string("SELECT ") + cell.column + " IS NULL, LENGTH(" + cell.column + ") FROM " +
                            cell.table + " WHERE SIRANO = ?";
  if (db.dialect() == Dialect::Postgres) {
    // A read-only transaction of its own: every range comes from one snapshot.
    auto open = std::make_shared<OpenCell>();
    open->db = std::make_unique<Database>(db.path(), Database::Schema::AsItIs);
    open->db->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    Statement st = open->db->prepare(probe);
    st.bind(1, rowid);
    if (!st.step()) throw std::runtime_error(std::string("no row ") + std::to_string(rowid) + " in " + cell.table);
    if (st.getInt(0) != 0) return StreamResult{};
    open->read = std::string("SELECT substr(") + cell.column + ", CAST(? AS INTEGER), CAST(? AS INTEGER)) FROM " +
                 cell.table + " WHERE SIRANO = ?";
    open->key = rowid;
    StreamResult s;
    s.size = st.getInt(1);
    s.read = [open, size = s.size](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
      if (offset < 0 || offset >= size || length == 0) return 0;
      const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(length), size - offset);
      std::lock_guard<std::mutex> lock(open->mutex);
      try {
        Statement range = open->db->prepare(open->read);
        range.bind(1, offset + 1).bind(2, n).bind(3, open->key);
        if (!range.step()) return 0;
        const Bytes part = range.getBlob(0);
        const std::size_t got = std::min(part.size(), static_cast<std::size_t>(n));
        std::copy_n(part.begin(), got, out);
        return got;
      } catch (const std::exception&) {
        return 0;  // the short count tells the client
      }
    };
    return s;
  }

  Statement st = db.prepare(probe);
  st.bind(1, rowid);
  if (!st.step()) throw std::runtime_error(std::string("no row ") + std::to_string(rowid) + " in " + cell.table);
  if (st.getInt(0) != 0) return StreamResult{};

  if (db.path().empty() || db.path() == ":memory:" || db.path().rfind("file::memory:", 0) == 0) {
    Statement whole = db.prepare(std::string("SELECT ") + cell.column + " FROM " + cell.table + " WHERE SIRANO = ?");
    whole.bind(1, rowid);
    whole.step();
    Bytes b = whole.getBlob(0);
    return bytesStream(std::make_shared<const std::string>(b.begin(), b.end()));
  }

  auto open = std::make_shared<OpenBlob>();
  if (sqlite3_open_v2(db.path().c_str(), &open->conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error("blob stream: cannot open " + db.path());
  }
  sqlite3_busy_timeout(open->conn, 5000);
  if (sqlite3_blob_open(open->conn, "main", cell.table, cell.column, rowid, 0, &open->blob) != SQLITE_OK) {
    throw std::runtime_error(std::string("blob stream: ") + sqlite3_errmsg(open->conn));
  }
  StreamResult s;
  s.size = sqlite3_blob_bytes(open->blob);
  s.read = [open, size = s.size](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
    if (offset < 0 || offset >= size || length == 0) return 0;
    const auto n = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(length), size - offset));
    std::lock_guard<std::mutex> lock(open->mutex);
    // A row changed meanwhile aborts the read; the short count tells the client.
    if (sqlite3_blob_read(open->blob, out, n, static_cast<int>(offset)) != SQLITE_OK) return 0;
    return static_cast<std::size_t>(n);
  };
  return s;
}

StreamResult fileStream(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  auto open = std::make_shared<OpenFile>();
  if (!ec) open->in.open(path, std::ios::binary);
  if (ec || !open->in) throw MethodError("Belge dosyası sunucuda bulunamadı.", 404);
  StreamResult s;
  s.size = static_cast<std::int64_t>(size);
  s.read = [open, total = s.size](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
    if (offset < 0 || offset >= total || length == 0) return 0;
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(length), total - offset);
    std::lock_guard<std::mutex> lock(open->mutex);
    open->in.clear();
    open->in.seekg(offset);
    open->in.read(out, n);
    return static_cast<std::size_t>(open->in.gcount());
  };
  return s;
}

}  // namespace korvena::server
