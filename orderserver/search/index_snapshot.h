// A built TrigramIndex kept in a file, read back at start instead of building
// it again. The file holds the index's arrays as they are in memory (this
// machine's byte order), a header with the format, the sizes and the catalogue
// state it was built from, and a CRC-32 of everything before it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "orderserver/search/trigram_index.h"

namespace korvena::search {

// The catalogue state an index was built from, kept with its snapshot.
struct SnapshotStamp {
  std::int64_t stockVersion = 0;  // stok_arama_surum.SURUM when the build read the stock
  std::int64_t maxStockNo = 0;    // MAX(STOKNO) of the stock table then
};

// Writes `index` and `stamp` to `file` atomically: a temporary file beside it
// (mode 0600), written, flushed to disk, renamed over `file`, then the folder
// flushed. Throws std::runtime_error; the temporary file is removed then.
void writeIndexSnapshot(const TrigramIndex& index, const SnapshotStamp& stamp, const std::string& file);

// Writes, as writeIndexSnapshot would for an index built anew, the index of
// `base` without the items `dropped` names (stock numbers) and with those of
// `overlay` (may be null): streamed from the two, never built in memory.
void writeFoldedSnapshot(const TrigramIndex& base, const std::function<bool(int)>& dropped,
                         const TrigramIndex* overlay, const SnapshotStamp& stamp, const std::string& file);

struct SnapshotRead {
  std::shared_ptr<const TrigramIndex> index;  // null: not used (see missing, problem)
  SnapshotStamp stamp;
  bool missing = false;  // there is no such file
  std::string problem;   // why it was not used (Turkish, for the log)
};

// Reads a snapshot written by writeIndexSnapshot. `accept` sees the stamp
// before the body is read and answers why the snapshot does not fit (empty:
// it fits). A missing, stale, truncated or corrupt file (header, size,
// checksum, or arrays that do not fit together) gives no index; never throws
// for what the file holds.
SnapshotRead readIndexSnapshot(const std::string& file,
                               const std::function<std::string(const SnapshotStamp&)>& accept);

}  // namespace korvena::search
