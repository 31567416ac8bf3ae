// Blob cells read range by range: published documents, virtual-POS receipts,
// opening pictures and banners are served in blocks, never loaded whole for a
// request. How a cell is read differs by database (SQLite's incremental blob
// I/O, ranges of a PostgreSQL bytea in one read-only snapshot); callers see one
// reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace korvena::server {
class Database;
}

namespace korvena::server::store {

// The blob cells that are served as streams.
enum class BlobColumn {
  DocumentContent,  // belge.ICERIK
  Receipt,          // sanalpos_odeme.MAKBUZ
  OpeningPicture,   // acilis_ekran.RESIM
  Banner,           // banner.RESIM
};

struct BlobCell {
  std::int64_t size = 0;
  // Copies up to `length` bytes from `offset` into `out`; returns the count (a
  // short count when the row changed or went meanwhile). Empty for a null cell.
  std::function<std::size_t(std::int64_t offset, char* out, std::size_t length)> read;
};

// Opens the cell of the row whose SIRANO is `rowid` through a connection of its
// own, so the reader may outlive the caller's connection. A null cell gives
// size 0. An in-memory database (no file to reopen) is read whole instead.
// Throws std::runtime_error when the row does not exist.
BlobCell openBlobCell(Database& db, BlobColumn column, std::int64_t rowid);

}  // namespace korvena::server::store
