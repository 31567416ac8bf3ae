// Binary results served in blocks straight from the database or from a file,
// so that a large document is never loaded whole into memory for a request.
#pragma once

#include <cstdint>
#include <string>

#include "orderserver/service.h"
#include "orderserver/store/blob_store.h"

namespace korvena::server {

class Database;

using BlobColumn = store::BlobColumn;

// A stream over one blob cell (the row whose SIRANO is `rowid`), read range by
// range through a connection of its own (store/blob_store.h), so the stream
// may outlive the call's connection and never holds the whole blob. A null
// cell gives size 0. Throws std::runtime_error when the row does not exist.
StreamResult blobStream(Database& db, BlobColumn column, std::int64_t rowid);

// A stream over a file on the server's disk, read range by range. Throws
// MethodError 404 when the file cannot be opened.
StreamResult fileStream(const std::string& path);

}  // namespace korvena::server
