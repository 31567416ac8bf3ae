#include "orderserver/search/index_snapshot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <future>
#include <stdexcept>
#include <vector>

#include "orderserver/search/text_fold.h"

namespace korvena::search {
namespace {

constexpr char kMagic[16] = "KORVENA DIZIN";
constexpr std::uint32_t kFormat = 4;  // 3: the lists of trigrams that start a word; 4: an empty name kept
constexpr std::uint64_t kByteOrder = 0x0102030405060708ull;
constexpr std::uint32_t kEndMark = 0x4E495A44u;  // "DZIN"

struct FileHeader {
  char magic[16];
  std::uint32_t format;
  std::uint32_t headerBytes;
  std::uint64_t byteOrder;
  std::uint64_t foldCheck;  // the search forms of a probe text: other folding rules, other index
  std::int64_t stockVersion;
  std::int64_t maxStockNo;
  std::uint64_t items;
  std::uint64_t haystackBytes;
  std::uint64_t codeEntries;
  std::uint64_t lists;
  std::uint64_t postingBytes;
  std::uint64_t fileBytes;
  std::uint32_t codeEntryBytes;
  std::uint32_t listBytes;
};
static_assert(sizeof(FileHeader) == 112);

struct Trailer {
  std::uint32_t crc;
  std::uint32_t endMark;
};

// Folding or code rules that changed since a snapshot was written would make
// its texts differ from what a build now gives: their forms of one text that
// holds every case they treat are part of the header.
std::uint64_t foldCheck() {
  static const std::uint64_t value = [] {
    std::string probe;
    for (int c = 1; c < 128; ++c) probe += static_cast<char>(c);
    probe += " çÇğĞıIiİöÖşŞüÜ âÂîÎûÛ éß € 0 986-452.041 W 712/75 A.B.C-123\t";
    const std::string forms = foldText(probe) + '\0' + normaliseCode(probe);
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(forms.data()), forms.size());
    return (static_cast<std::uint64_t>(forms.size()) << 32) | crc;
  }();
  return value;
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// (zlib's crc32 answers its initial value for a null buffer: nothing to add is skipped.)
std::uint32_t crcOf(std::uint32_t crc, const void* data, std::size_t size) {
  if (size == 0) return crc;
  return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

// Closes the descriptor and removes the temporary file unless committed.
struct TempFile {
  std::string path;
  int fd = -1;
  bool committed = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!committed && !path.empty()) ::unlink(path.c_str());
  }
};

void writeAll(int fd, const void* data, std::size_t size, std::uint32_t& crc) {
  const char* p = static_cast<const char*>(data);
  crc = crcOf(crc, data, size);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, std::min<std::size_t>(size, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(systemError("yazılamadı"));
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Reads exactly `size` bytes; false at an early end or an error.
bool readAll(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A temporary file beside `file` for the server's user only.
void openTemp(TempFile& temp, const std::string& file) {
  static std::atomic<unsigned> counter{0};
  temp.path = file + ".yaziliyor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (temp.fd < 0) throw std::runtime_error(systemError(temp.path + " açılamadı"));
  if (::fchmod(temp.fd, 0600) != 0) throw std::runtime_error(systemError(temp.path + " izinleri ayarlanamadı"));
}

// Flushes the written temporary file to disk and renames it over `file`.
void commitTemp(TempFile& temp, const std::string& file) {
  if (::fsync(temp.fd) != 0) throw std::runtime_error(systemError(temp.path + " diske yazılamadı"));
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) throw std::runtime_error(systemError(temp.path + " kapatılamadı"));
  if (::rename(temp.path.c_str(), file.c_str()) != 0) throw std::runtime_error(systemError(file + " yazılamadı"));
  temp.committed = true;
  // The rename itself reaches the disk with the folder.
  std::string folder = std::filesystem::path(file).parent_path().string();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

FileHeader headerOf(const SnapshotStamp& stamp) {
  FileHeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.format = kFormat;
  h.headerBytes = sizeof(FileHeader);
  h.byteOrder = kByteOrder;
  h.foldCheck = foldCheck();
  h.stockVersion = stamp.stockVersion;
  h.maxStockNo = stamp.maxStockNo;
  return h;
}

constexpr std::uint64_t aligned(std::uint64_t at) { return (at + 7) & ~std::uint64_t{7}; }

// A read-only mapping of a whole file, given back when the last index using it goes.
struct Mapping {
  void* data = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (data != MAP_FAILED) ::munmap(data, size);
  }
  const char* at(std::uint64_t offset) const { return static_cast<const char*>(data) + offset; }
};

}  // namespace

// Where each array starts in the file: after the header, one after another,
// each at a multiple of 8 bytes (the file is mapped and used in place).
struct SnapshotLayout {
  std::uint64_t stokNo, offset, split, end, haystack, codes, lists, postings, trailer, fileBytes;
};

namespace {
}  // namespace

// Reads and writes TrigramIndex's arrays (a friend of the index).
class IndexSnapshot {
 public:
  static void write(const TrigramIndex& index, const SnapshotStamp& stamp, const std::string& file);
  static SnapshotRead read(const std::string& file, const std::function<std::string(const SnapshotStamp&)>& accept);
  static void writeFolded(const TrigramIndex& base, const std::function<bool(int)>& dropped,
                          const TrigramIndex& overlay, const SnapshotStamp& stamp, const std::string& file);

 private:
  using CodeEntry = TrigramIndex::CodeEntry;
  using PostingList = TrigramIndex::PostingList;
  static_assert(sizeof(CodeEntry) == 12);
  static_assert(sizeof(PostingList) == 24);

  static SnapshotLayout layout(const FileHeader& h) {
    SnapshotLayout l{};
    l.stokNo = aligned(sizeof(FileHeader));
    l.offset = aligned(l.stokNo + h.items * 4);
    l.split = aligned(l.offset + h.items * 4);
    l.end = aligned(l.split + h.items * 4);
    l.haystack = aligned(l.end + h.items * 4);
    l.codes = aligned(l.haystack + h.haystackBytes);
    l.lists = aligned(l.codes + h.codeEntries * sizeof(CodeEntry));
    l.postings = aligned(l.lists + h.lists * sizeof(PostingList));
    l.trailer = aligned(l.postings + h.postingBytes);
    l.fileBytes = l.trailer + sizeof(Trailer);
    return l;
  }
  static std::string checkStructure(const TrigramIndex& index);
};

void IndexSnapshot::write(const TrigramIndex& index, const SnapshotStamp& stamp, const std::string& file) {
  TempFile temp;
  openTemp(temp, file);
  FileHeader h = headerOf(stamp);
  h.items = index.stokNo_.size();
  h.haystackBytes = index.haystack_.size();
  h.codeEntries = index.codes_.size();
  h.lists = index.lists_.size();
  h.postingBytes = index.postingBytes_.size();
  h.codeEntryBytes = sizeof(CodeEntry);
  h.listBytes = sizeof(PostingList);
  const SnapshotLayout l = layout(h);
  h.fileBytes = l.fileBytes;

  std::uint32_t crc = 0;
  std::uint64_t written = 0;
  static const char zeros[8] = {};
  // Pads to `at`, then writes `bytes`.
  auto put = [&](std::uint64_t at, const void* data, std::size_t bytes) {
    writeAll(temp.fd, zeros, static_cast<std::size_t>(at - written), crc);
    writeAll(temp.fd, data, bytes, crc);
    written = at + bytes;
  };
  try {
    put(0, &h, sizeof h);
    put(l.stokNo, index.stokNo_.data(), index.stokNo_.size_bytes());
    put(l.offset, index.offset_.data(), index.offset_.size_bytes());
    put(l.split, index.split_.data(), index.split_.size_bytes());
    put(l.end, index.end_.data(), index.end_.size_bytes());
    put(l.haystack, index.haystack_.data(), index.haystack_.size());
    put(l.codes, index.codes_.data(), index.codes_.size_bytes());
    put(l.lists, index.lists_.data(), index.lists_.size_bytes());
    put(l.postings, index.postingBytes_.data(), index.postingBytes_.size_bytes());
    put(l.trailer, nullptr, 0);
    const Trailer t{crc, kEndMark};
    std::uint32_t unused = 0;
    writeAll(temp.fd, &t, sizeof t, unused);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(temp.path + " " + e.what());
  }
  commitTemp(temp, file);
}

namespace {

// Writes through a buffer, keeping the CRC of everything written and the count.
struct BufferedOut {
  int fd;
  std::uint32_t crc = 0;
  std::uint64_t written = 0;
  std::vector<char> buffer;
  explicit BufferedOut(int f) : fd(f) { buffer.reserve(1 << 20); }
  void put(const void* data, std::size_t bytes) {
    const char* p = static_cast<const char*>(data);
    if (buffer.size() + bytes > buffer.capacity()) flush();
    if (bytes >= buffer.capacity()) {
      writeAll(fd, p, bytes, crc);
    } else {
      buffer.insert(buffer.end(), p, p + bytes);
    }
    written += bytes;
  }
  void padTo(std::uint64_t at) {
    static const char zeros[8] = {};
    put(zeros, static_cast<std::size_t>(at - written));
  }
  void flush() {
    writeAll(fd, buffer.data(), buffer.size(), crc);
    buffer.clear();
  }
};

void appendVarint(std::vector<std::uint8_t>& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

std::uint32_t readVarint(const std::uint8_t*& p) {
  std::uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

}  // namespace

// The fold, streamed: the items of the base that are not dropped and those of
// the overlay, merged in name order (both are in it already), go to the file
// one array after another; the code table and every posting list are merged
// entry by entry with their items renumbered (the renumbering keeps each
// side's order, so a list stays increasing). Beside the two indexes it holds
// only arrays of one number per item and one list at a time.
void IndexSnapshot::writeFolded(const TrigramIndex& base, const std::function<bool(int)>& dropped,
                                const TrigramIndex& overlay, const SnapshotStamp& stamp, const std::string& file) {
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  constexpr std::uint32_t kOverlay = 0x80000000u;
  // 1. The merged name order: base items (kept) and overlay items (flagged).
  std::vector<std::uint32_t> order;
  order.reserve(base.size() + overlay.size());
  std::vector<std::uint32_t> newOfBase(base.size(), kNone), newOfOverlay(overlay.size(), kNone);
  {
    std::uint32_t i = 0, j = 0;
    const auto nb = static_cast<std::uint32_t>(base.size()), no = static_cast<std::uint32_t>(overlay.size());
    auto skip = [&] {
      while (i < nb && dropped(base.stokNo_[i])) ++i;
    };
    skip();
    while (i < nb || j < no) {
      bool fromBase = j >= no;
      if (i < nb && j < no) {
        const std::string_view a = base.nameOf(i), b = overlay.nameOf(j);
        fromBase = a != b ? a < b : base.stokNo_[i] < overlay.stokNo_[j];
      }
      if (fromBase) {
        newOfBase[i] = static_cast<std::uint32_t>(order.size());
        order.push_back(i++);
        skip();
      } else {
        newOfOverlay[j] = static_cast<std::uint32_t>(order.size());
        order.push_back(j++ | kOverlay);
      }
    }
  }
  auto sourceOf = [&](std::uint32_t o) -> const TrigramIndex& { return (o & kOverlay) ? overlay : base; };
  const std::size_t n = order.size();
  // Each item's new start in the texts.
  std::vector<std::uint32_t> newOffset(n);
  std::uint64_t haystackBytes = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const TrigramIndex& x = sourceOf(order[k]);
    const std::uint32_t item = order[k] & ~kOverlay;
    newOffset[k] = static_cast<std::uint32_t>(haystackBytes);
    haystackBytes += x.end_[item] - x.offset_[item];
  }
  if (haystackBytes > 0xFFFFFFFFull / 2) throw std::length_error("stok arama dizini çok büyük");
  auto remapCode = [&](const TrigramIndex& x, const std::vector<std::uint32_t>& newOf, const CodeEntry& e) {
    const std::uint32_t item = newOf[e.item];
    return CodeEntry{newOffset[item] + (e.offset - x.offset_[e.item]), item, e.length, 0};
  };
  std::uint64_t codeEntries = overlay.codes_.size();
  for (const CodeEntry& e : base.codes_) codeEntries += newOfBase[e.item] != kNone;

  // 2. The lists: one per trigram either side has, its items merged; empty
  // ones are left out. Walked twice: once for the sizes, once to write.
  std::vector<PostingList> lists;
  std::vector<std::uint8_t> encoded;
  auto mergeList = [&](const PostingList* a, const PostingList* b, PostingList& out) {
    encoded.clear();
    out.count = 0;
    out.last = 0;
    const std::uint8_t* pa = a ? base.postingBytes_.data() + a->offset : nullptr;
    const std::uint8_t* pb = b ? overlay.postingBytes_.data() + b->offset : nullptr;
    std::uint32_t ia = 0, ib = 0, itemA = 0, itemB = 0;
    // The next item of each side in new numbers (kNone at its end).
    auto nextA = [&]() -> std::uint32_t {
      while (a && ia < a->count) {
        const std::uint32_t d = readVarint(pa);
        itemA = ia++ == 0 ? d : itemA + d;
        if (newOfBase[itemA] != kNone) return newOfBase[itemA];
      }
      return kNone;
    };
    auto nextB = [&]() -> std::uint32_t {
      if (!b || ib >= b->count) return kNone;
      const std::uint32_t d = readVarint(pb);
      itemB = ib++ == 0 ? d : itemB + d;
      return newOfOverlay[itemB];
    };
    std::uint32_t x = nextA(), y = nextB();
    while (x != kNone || y != kNone) {
      std::uint32_t item;
      if (y == kNone || (x != kNone && x < y)) {
        item = x;
        x = nextA();
      } else {
        item = y;
        y = nextB();
      }
      appendVarint(encoded, out.count == 0 ? item : item - out.last);
      out.last = item;
      ++out.count;
    }
    out.bytes = static_cast<std::uint32_t>(encoded.size());
  };
  auto eachList = [&](auto&& f) {
    std::size_t i = 0, j = 0;
    while (i < base.lists_.size() || j < overlay.lists_.size()) {
      const PostingList* a = i < base.lists_.size() ? &base.lists_[i] : nullptr;
      const PostingList* b = j < overlay.lists_.size() ? &overlay.lists_[j] : nullptr;
      if (a && b && a->key != b->key) (a->key < b->key ? b : a) = nullptr;
      const std::uint32_t key = a ? a->key : b->key;
      if (a) ++i;
      if (b) ++j;
      PostingList out;
      out.key = key;
      mergeList(a, b, out);
      if (out.count > 0) f(out);
    }
  };
  std::uint64_t postingBytes = 0;
  eachList([&](PostingList& list) {
    list.offset = postingBytes;
    postingBytes += list.bytes;
    lists.push_back(list);
  });

  // 3. The file, in its order.
  TempFile temp;
  openTemp(temp, file);
  FileHeader h = headerOf(stamp);
  h.items = n;
  h.haystackBytes = haystackBytes;
  h.codeEntries = codeEntries;
  h.lists = lists.size();
  h.postingBytes = postingBytes;
  h.codeEntryBytes = sizeof(CodeEntry);
  h.listBytes = sizeof(PostingList);
  const SnapshotLayout l = layout(h);
  h.fileBytes = l.fileBytes;
  BufferedOut out(temp.fd);
  try {
    out.put(&h, sizeof h);
    out.padTo(l.stokNo);
    for (std::uint32_t o : order) out.put(&sourceOf(o).stokNo_[o & ~kOverlay], 4);
    // offset, split and end: each item's own, moved to its new start.
    for (int field = 0; field < 3; ++field) {
      out.padTo(field == 0 ? l.offset : field == 1 ? l.split : l.end);
      for (std::size_t k = 0; k < n; ++k) {
        const TrigramIndex& x = sourceOf(order[k]);
        const std::uint32_t item = order[k] & ~kOverlay;
        const std::span<const std::uint32_t> from = field == 0 ? x.offset_ : field == 1 ? x.split_ : x.end_;
        const std::uint32_t v = newOffset[k] + (from[item] - x.offset_[item]);
        out.put(&v, 4);
      }
    }
    out.padTo(l.haystack);
    for (std::uint32_t o : order) {
      const TrigramIndex& x = sourceOf(o);
      const std::uint32_t item = o & ~kOverlay;
      out.put(x.haystack_.data() + x.offset_[item], x.end_[item] - x.offset_[item]);
    }
    // The code table by code, then item.
    out.padTo(l.codes);
    {
      auto textOf = [](const TrigramIndex& x, const CodeEntry& e) {
        return std::string_view(x.haystack_.data() + e.offset, e.length);
      };
      std::size_t i = 0, j = 0;
      while (true) {
        while (i < base.codes_.size() && newOfBase[base.codes_[i].item] == kNone) ++i;
        const bool haveA = i < base.codes_.size(), haveB = j < overlay.codes_.size();
        if (!haveA && !haveB) break;
        bool fromBase = !haveB;
        if (haveA && haveB) {
          const int c = textOf(base, base.codes_[i]).compare(textOf(overlay, overlay.codes_[j]));
          fromBase = c != 0 ? c < 0 : newOfBase[base.codes_[i].item] < newOfOverlay[overlay.codes_[j].item];
        }
        const CodeEntry e = fromBase ? remapCode(base, newOfBase, base.codes_[i++])
                                     : remapCode(overlay, newOfOverlay, overlay.codes_[j++]);
        out.put(&e, sizeof e);
      }
    }
    out.padTo(l.lists);
    out.put(lists.data(), lists.size() * sizeof(PostingList));
    out.padTo(l.postings);
    eachList([&](PostingList&) { out.put(encoded.data(), encoded.size()); });
    out.padTo(l.trailer);
    out.flush();
    const Trailer t{out.crc, kEndMark};
    std::uint32_t unused = 0;
    writeAll(temp.fd, &t, sizeof t, unused);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(temp.path + " " + e.what());
  }
  commitTemp(temp, file);
}

// What the searches rely on: every offset inside its array, every list's
// items increasing and below the item count, as its entry says.
std::string IndexSnapshot::checkStructure(const TrigramIndex& x) {
  const std::size_t n = x.stokNo_.size();
  const std::size_t hay = x.haystack_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!(x.offset_[i] < x.split_[i] && x.split_[i] <= x.end_[i] && x.end_[i] <= hay))
      return "kalem " + std::to_string(i) + " metnin dışını gösteriyor";
  }
  for (const CodeEntry& e : x.codes_) {
    if (e.item >= n || std::uint64_t{e.offset} + e.length > hay) return "kod tablosu metnin dışını gösteriyor";
  }
  const std::size_t bytes = x.postingBytes_.size();
  std::uint32_t previousKey = 0;
  for (std::size_t l = 0; l < x.lists_.size(); ++l) {
    const PostingList& list = x.lists_[l];
    if ((l > 0 && list.key <= previousKey) || list.key >= (1u << 25)) return "üçlü listesi sırasız";
    previousKey = list.key;
    if (list.offset > bytes || list.bytes > bytes - list.offset || list.count == 0 || list.last >= n)
      return "üçlü listesi sınır dışında";
    const std::uint8_t* p = x.postingBytes_.data() + list.offset;
    const std::uint8_t* end = p + list.bytes;
    std::uint64_t item = 0;
    std::uint32_t count = 0;
    while (p < end) {
      std::uint64_t delta = 0;
      int shift = 0;
      for (;;) {
        if (p == end || shift > 28) return "üçlü listesi bozuk";
        const std::uint8_t b = *p++;
        delta |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
        shift += 7;
      }
      if (count > 0 && delta == 0) return "üçlü listesi bozuk";
      item = count == 0 ? delta : item + delta;
      if (item >= n) return "üçlü listesi sınır dışında";
      ++count;
    }
    if (count != list.count || item != list.last) return "üçlü listesi bozuk";
  }
  return {};
}

SnapshotRead IndexSnapshot::read(const std::string& file,
                                 const std::function<std::string(const SnapshotStamp&)>& accept) {
  SnapshotRead out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) out.missing = true;
    out.problem = systemError("açılamadı");
    return out;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    out.problem = systemError("okunamadı");
    return out;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  FileHeader h{};
  if (size < sizeof h + sizeof(Trailer) || !readAll(fd, &h, sizeof h)) {
    out.problem = "eksik (" + std::to_string(size) + " bayt)";
    return out;
  }
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) {
    out.problem = "bir dizin dosyası değil";
    return out;
  }
  if (h.format != kFormat || h.headerBytes != sizeof h || h.byteOrder != kByteOrder ||
      h.codeEntryBytes != sizeof(CodeEntry) || h.listBytes != sizeof(PostingList)) {
    out.problem = "başka bir biçimde (biçim " + std::to_string(h.format) + ")";
    return out;
  }
  if (h.foldCheck != foldCheck()) {
    out.problem = "başka arama kurallarıyla yazılmış";
    return out;
  }
  out.stamp.stockVersion = h.stockVersion;
  out.stamp.maxStockNo = h.maxStockNo;
  // Bounds that keep the layout's sums below overflow; a build never exceeds them.
  if (h.items > 0x7FFFFFFFull || h.haystackBytes > 0xFFFFFFFFull || h.codeEntries > 0xFFFFFFFFull ||
      h.lists > (1ull << 25) || h.postingBytes > (1ull << 40)) {
    out.problem = "bozuk (boyutlar)";
    return out;
  }
  const SnapshotLayout l = layout(h);
  if (h.fileBytes != l.fileBytes || size != l.fileBytes) {
    out.problem = (size < l.fileBytes ? "eksik (" : "boyu yanlış (") + std::to_string(size) + " bayt, beklenen " +
                  std::to_string(l.fileBytes) + ")";
    return out;
  }
  if (std::string why = accept(out.stamp); !why.empty()) {
    out.problem = why;
    return out;
  }

  // Mapped whole and used in place: no copy, and pages the kernel may drop
  // and read again. The file is only ever replaced by a rename, never
  // changed in place, so the mapping keeps what was checked.
  auto mapping = std::make_shared<Mapping>();
  mapping->size = static_cast<std::size_t>(size);
  mapping->data = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapping->data == MAP_FAILED) {
    out.problem = systemError("okunamadı");
    return out;
  }
  // The checksum on a thread of its own while the arrays are checked (that
  // check reads nothing outside the mapping whatever the file holds).
  std::future<std::uint32_t> sum =
      std::async(std::launch::async, [&mapping, &l] { return crcOf(0, mapping->data, l.trailer); });
  auto index = std::make_shared<TrigramIndex>();
  const auto n = static_cast<std::size_t>(h.items);
  index->stokNo_ = {reinterpret_cast<const int*>(mapping->at(l.stokNo)), n};
  index->offset_ = {reinterpret_cast<const std::uint32_t*>(mapping->at(l.offset)), n};
  index->split_ = {reinterpret_cast<const std::uint32_t*>(mapping->at(l.split)), n};
  index->end_ = {reinterpret_cast<const std::uint32_t*>(mapping->at(l.end)), n};
  index->haystack_ = {mapping->at(l.haystack), static_cast<std::size_t>(h.haystackBytes)};
  index->codes_ = {reinterpret_cast<const CodeEntry*>(mapping->at(l.codes)), static_cast<std::size_t>(h.codeEntries)};
  index->lists_ = {reinterpret_cast<const PostingList*>(mapping->at(l.lists)), static_cast<std::size_t>(h.lists)};
  index->postingBytes_ = {reinterpret_cast<const std::uint8_t*>(mapping->at(l.postings)),
                          static_cast<std::size_t>(h.postingBytes)};
  const std::string why = checkStructure(*index);
  Trailer t{};
  std::memcpy(&t, mapping->at(l.trailer), sizeof t);
  if (t.endMark != kEndMark || t.crc != sum.get()) {
    out.problem = "bozuk (sağlama toplamı tutmuyor)";
    return out;
  }
  if (!why.empty()) {
    out.problem = "bozuk (" + why + ")";
    return out;
  }
  index->storage_ = std::move(mapping);
  index->makeSkips();
  out.index = std::move(index);
  return out;
}

void writeIndexSnapshot(const TrigramIndex& index, const SnapshotStamp& stamp, const std::string& file) {
  IndexSnapshot::write(index, stamp, file);
}

void writeFoldedSnapshot(const TrigramIndex& base, const std::function<bool(int)>& dropped,
                         const TrigramIndex* overlay, const SnapshotStamp& stamp, const std::string& file) {
  static const TrigramIndex none;
  IndexSnapshot::writeFolded(base, dropped, overlay ? *overlay : none, stamp, file);
}

SnapshotRead readIndexSnapshot(const std::string& file,
                               const std::function<std::string(const SnapshotStamp&)>& accept) {
  try {
    return IndexSnapshot::read(file, accept);
  } catch (const std::bad_alloc&) {
    SnapshotRead out;
    out.problem = "okunacak bellek yok";
    return out;
  } catch (const std::length_error&) {
    SnapshotRead out;
    out.problem = "bozuk (boyutlar)";
    return out;
  }
}

}  // namespace korvena::search
