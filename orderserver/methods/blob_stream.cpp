/*
 * Builds streamed results whose read callback copies one byte range at a time from a database blob
 * cell or a disk file. The file's stream sits in a shared object that the callback holds, so the
 * stream stays usable after this call returns; its mutex keeps the seek and the read of one
 * request together.
 */
#include "orderserver/methods/blob_stream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "orderserver/methods/common.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

namespace {

struct OpenFile {
  std::ifstream in;
  std::mutex mutex;
};

}  // namespace

StreamResult blobStream(Database& db, BlobColumn column, std::int64_t rowid) {
  store::BlobCell cell = store::openBlobCell(db, column, rowid);
  StreamResult s;
  s.size = cell.size;
  s.read = std::move(cell.read);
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
  // Out-of-range offsets or zero length read nothing; reads near the end are clipped: size 100,
  // offset 90, length 32 reads 10 bytes.
  s.read = [open, total = s.size](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
    if (offset < 0 || offset >= total || length == 0) return 0;
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(length), total - offset);
    std::lock_guard<std::mutex> lock(open->mutex);
    // Clears the end-of-file flag left by an earlier read, which would otherwise make this seek
    // fail.
    open->in.clear();
    open->in.seekg(offset);
    open->in.read(out, n);
    return static_cast<std::size_t>(open->in.gcount());
  };
  return s;
}

}  // namespace korvena::server
