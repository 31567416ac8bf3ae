/*
 * Reads one named stream out of an OLE2 compound file, and writes a new compound file from a list
 * of streams, both entirely in memory. Reading runs through a Reader in a fixed order: the header,
 * then the FAT gathered through the header and DIFAT, then the directory chain, then a search of
 * the root's children. The stream's bytes then come from either the regular or the mini stream,
 * depending on its size. Each step checks offsets, counts and chains against the file and gives up
 * with nullopt. Writing first counts the sectors of every region and sizes the FAT, then lays the
 * regions out at consecutive sector numbers and fills the directory and header.
 */
#include "client/controls/compound_file.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace korvena {

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Values a FAT entry can hold instead of a next-sector number; anything above kMaxRegularSector is
// never a sector.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
// Marks an absent left sibling, right sibling or child in a directory entry.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The header itself lists at most this many FAT sector numbers; any more live in DIFAT sectors.
constexpr std::size_t kHeaderDifatEntries = 109;
// Streams smaller than this are kept in 64-byte mini sectors inside the mini stream; the reader
// and writer share this split.
constexpr std::size_t kMiniStreamCutoff = 4096;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kDirectoryEntrySize = 128;
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

// Little-endian reads; the caller must make sure the bytes exist.
std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t get32(const std::uint8_t* p) { return std::uint32_t(get16(p)) | std::uint32_t(get16(p + 2)) << 16; }
std::uint64_t get64(const std::uint8_t* p) { return std::uint64_t(get32(p)) | std::uint64_t(get32(p + 4)) << 32; }

// Folds only a-z. Callers pass values below 0x80 or single bytes, so the narrowing to char keeps
// them whole.
char asciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char(c - u'a' + 'A') : char(c); }

// ---- reading

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> file) : file_(file) {}

  // The three read steps must run in this order, since each uses fields the one before sets. The
  // size is checked against maxSize before any stream data is read.
  std::optional<std::vector<std::uint8_t>> stream(std::string_view name, std::size_t maxSize) {
    if (!readHeader() || !readFat() || !readDirectory()) return std::nullopt;
    const std::optional<std::uint32_t> entry = findInRoot(name);
    if (!entry) return std::nullopt;
    const std::uint8_t* e = directory_.data() + std::size_t(*entry) * kDirectoryEntrySize;
    std::uint64_t size = get64(e + 120);
    if (sectorSize_ == 512) size &= 0xFFFFFFFFu;  // version 3 keeps only the low half
    if (size > maxSize) return std::nullopt;
    const std::uint32_t start = get32(e + 116);
    // Below 4096 bytes the data sits in the mini stream; 4096 or more, in regular sectors.
    if (size < miniCutoff_) return miniStream(start, std::size_t(size));
    return regularStream(start, std::size_t(size));
  }

 private:
  bool readHeader() {
    // The header always takes the first 512 bytes, whatever the sector size.
    if (file_.size() < 512 || std::memcmp(file_.data(), kSignature, 8) != 0) return false;
    const std::uint8_t* h = file_.data();
    if (get16(h + 28) != 0xFFFE) return false;
    const std::uint16_t major = get16(h + 26);
    const std::uint16_t shift = get16(h + 30);
    // Only version 3 with 512-byte sectors (shift 9) or version 4 with 4096-byte sectors (shift
    // 12) is accepted.
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
    if (get16(h + 32) != 6) return false;
    sectorSize_ = std::size_t(1) << shift;
    // With 4096-byte sectors the header occupies a whole first sector, so the file must hold at
    // least that much.
    if (file_.size() < sectorSize_) return false;
    // Sectors after the header's; a last one cut short still counts, its
    // missing bytes are refused when something reaches them.
    sectorCount_ = (file_.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    fatSectors_ = get32(h + 44);
    firstDirectory_ = get32(h + 48);
    miniCutoff_ = get32(h + 56);
    // Anything but exactly 4096 is refused, because this code splits mini and regular streams at
    // that fixed size.
    if (miniCutoff_ != kMiniStreamCutoff) return false;
    firstMiniFat_ = get32(h + 60);
    miniFatSectors_ = get32(h + 64);
    firstDifat_ = get32(h + 68);
    difatSectors_ = get32(h + 72);
    // Every counted sector must exist in the file.
    if (fatSectors_ > sectorCount_ || difatSectors_ > sectorCount_ || miniFatSectors_ > sectorCount_) return false;
    return true;
  }

  // The bytes of sector `n`, possibly fewer at the end of the file; empty
  // when the sector lies outside it.
  std::span<const std::uint8_t> sector(std::uint32_t n) const {
    // Special values above kMaxRegularSector and numbers past the end of the file both give an
    // empty span. Sector n starts at byte (n + 1) * sectorSize_, after the header.
    if (n > kMaxRegularSector || n >= sectorCount_) return {};
    const std::size_t offset = (std::size_t(n) + 1) * sectorSize_;
    if (offset >= file_.size()) return {};
    return file_.subspan(offset, std::min(sectorSize_, file_.size() - offset));
  }

  // A whole sector; empty when it is missing or cut short.
  std::span<const std::uint8_t> wholeSector(std::uint32_t n) const {
    auto s = sector(n);
    return s.size() == sectorSize_ ? s : std::span<const std::uint8_t>{};
  }

  // Collects fatSectors_ sector numbers, first from the header's 109 slots, then from DIFAT
  // sectors. Each DIFAT sector holds sectorSize/4 - 1 numbers and, in its last slot, the next
  // DIFAT sector. Those FAT sectors are then joined into fat_. Example: with 512-byte sectors a
  // DIFAT sector carries 127 numbers, so 300 FAT sectors take the header's 109, then 127 and 64
  // from two DIFAT sectors.
  bool readFat() {
    // The FAT's sectors: 109 listed in the header, the rest in the DIFAT chain.
    std::vector<std::uint32_t> fatSectorList;
    fatSectorList.reserve(std::min<std::size_t>(fatSectors_, sectorCount_));
    const std::uint8_t* h = file_.data();
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectorList.size() < fatSectors_; ++i)
      fatSectorList.push_back(get32(h + 76 + 4 * i));
    std::uint32_t difat = firstDifat_;
    const std::size_t perDifat = sectorSize_ / 4 - 1;
    // The loop is bounded by difatSectors_, which readHeader capped at the sector count, so a
    // looping DIFAT chain still ends.
    for (std::uint32_t d = 0; d < difatSectors_ && fatSectorList.size() < fatSectors_; ++d) {
      const auto s = wholeSector(difat);
      if (s.empty()) return false;
      for (std::size_t i = 0; i < perDifat && fatSectorList.size() < fatSectors_; ++i)
        fatSectorList.push_back(get32(s.data() + 4 * i));
      difat = get32(s.data() + 4 * perDifat);
    }
    // Fewer numbers than fatSectors_ means the header and DIFAT ran out early.
    if (fatSectorList.size() != fatSectors_) return false;
    fat_.reserve(fatSectorList.size() * (sectorSize_ / 4));
    for (std::uint32_t n : fatSectorList) {
      const auto s = wholeSector(n);
      if (s.empty()) return false;
      // Each FAT sector adds sectorSize/4 entries; fat_ is indexed by sector number.
      for (std::size_t i = 0; i < sectorSize_; i += 4) fat_.push_back(get32(s.data() + i));
    }
    return true;
  }

  // The sectors of the chain starting at `start` in `table`, at most `limit`
  // of them (a chain longer than needed is cut, a shorter one is fine here);
  // none when the chain leaves the table, loops or names a special sector.
  static std::optional<std::vector<std::uint32_t>> chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                                         std::size_t limit) {
    // seen marks each table index once, so a cycle ends in nullopt instead of running forever. The
    // limit stops the walk once enough sectors are found, so the tail of a longer chain is never
    // checked.
    std::vector<std::uint32_t> sectors;
    std::vector<bool> seen(table.size(), false);
    // `n = table[n]` runs only after the body has checked that n is inside the table.
    for (std::uint32_t n = start; n != kEndOfChain && sectors.size() < limit; n = table[n]) {
      if (n >= table.size() || seen[n]) return std::nullopt;
      seen[n] = true;
      sectors.push_back(n);
    }
    return sectors;
  }

  bool readDirectory() {
    // The chain is bounded by the sector count. A directory with no sectors is refused.
    const auto sectors = chain(fat_, firstDirectory_, sectorCount_);
    if (!sectors || sectors->empty()) return false;
    directory_.reserve(sectors->size() * sectorSize_);
    for (std::uint32_t n : *sectors) {
      const auto s = wholeSector(n);
      if (s.empty()) return false;
      directory_.insert(directory_.end(), s.begin(), s.end());
    }
    entries_ = directory_.size() / kDirectoryEntrySize;
    // Byte 66 of the first entry is its type; the first entry must be the root.
    return entries_ > 0 && directory_[66] == kTypeRoot;
  }

  // The entry's name, when well formed: its stored length counts the closing NUL.
  std::optional<std::u16string> entryName(std::uint32_t entry) const {
    const std::uint8_t* e = directory_.data() + std::size_t(entry) * kDirectoryEntrySize;
    // The length is in bytes and includes the two-byte NUL, so 2..64 gives 0..31 characters.
    // Example: a 5-character name stores 12, and the loop reads i = 0..8, five code units.
    const std::uint16_t bytes = get16(e + 64);
    if (bytes < 2 || bytes > 64 || bytes % 2 != 0) return std::nullopt;
    std::u16string name;
    for (std::size_t i = 0; i + 2 < bytes; i += 2) name.push_back(char16_t(get16(e + i)));
    return name;
  }

  // The root storage's child named `name`, a stream: its children form a
  // tree by left and right siblings, walked with a bound and a visited mark.
  std::optional<std::uint32_t> findInRoot(std::string_view name) const {
    // Each entry may be visited once. An index outside the directory, or a repeat, fails the whole
    // search rather than skipping the entry.
    std::vector<bool> seen(entries_, false);
    // The walk starts from the root's child at offset 76.
    std::vector<std::uint32_t> pending{get32(directory_.data() + 76)};
    while (!pending.empty()) {
      const std::uint32_t entry = pending.back();
      pending.pop_back();
      if (entry == kNoStream) continue;
      if (entry >= entries_ || seen[entry]) return std::nullopt;
      seen[entry] = true;
      const std::uint8_t* e = directory_.data() + std::size_t(entry) * kDirectoryEntrySize;
      const std::uint8_t type = e[66];
      // Any other entry type among the root's children makes the file invalid for this search.
      // Storages are passed through but never match.
      if (type != kTypeStream && type != kTypeStorage) return std::nullopt;
      const auto entryText = entryName(entry);
      if (!entryText) return std::nullopt;
      if (type == kTypeStream && entryText->size() == name.size() &&
          std::equal(entryText->begin(), entryText->end(), name.begin(),
                     [](char16_t a, char b) {
                       // Non-ASCII name units never match. ASCII compares without case, so "BOOK"
                       // finds "Book".
                       return a < 0x80 && asciiUpper(a) == asciiUpper(char16_t(static_cast<unsigned char>(b)));
                     }))
        return entry;
      // Only the left (68) and right (72) siblings are followed, never a storage's own child. Only
      // streams directly in the root are found.
      pending.push_back(get32(e + 68));
      pending.push_back(get32(e + 72));
    }
    return std::nullopt;
  }

  // Takes exactly ceil(size / sectorSize) sectors, and from the last only the bytes still needed.
  // Example: 1300 bytes with 512-byte sectors take 3 sectors, 512 + 512 + 276 bytes.
  std::optional<std::vector<std::uint8_t>> regularStream(std::uint32_t start, std::size_t size) const {
    std::vector<std::uint8_t> data;
    if (size == 0) return data;
    const std::size_t needed = (size + sectorSize_ - 1) / sectorSize_;
    const auto sectors = chain(fat_, start, needed);
    if (!sectors || sectors->size() != needed) return std::nullopt;
    data.reserve(size);
    for (std::uint32_t n : *sectors) {
      const auto s = sector(n);
      const std::size_t take = std::min(sectorSize_, size - data.size());
      // A cut-short sector at the end of the file fails only when it lacks bytes this stream
      // needs.
      if (s.size() < take) return std::nullopt;
      data.insert(data.end(), s.begin(), s.begin() + std::ptrdiff_t(take));
    }
    return data;
  }

  // Loads the whole mini stream container, then the mini FAT, then follows the stream's mini chain
  // in 64-byte steps. Mini sector n starts at byte n * 64 of the container. Example: 150 bytes
  // need 3 mini sectors, and mini sector 5 starts at byte 320.
  std::optional<std::vector<std::uint8_t>> miniStream(std::uint32_t start, std::size_t size) const {
    std::vector<std::uint8_t> data;
    if (size == 0) return data;
    // The mini stream is the root entry's regular stream; the mini FAT a regular chain.
    const std::uint8_t* root = directory_.data();
    std::uint64_t containerSize = get64(root + 120);
    if (sectorSize_ == 512) containerSize &= 0xFFFFFFFFu;
    // The container size comes from the file, so it is checked against the file's length before
    // any read.
    if (containerSize > file_.size()) return std::nullopt;
    const auto container = regularStream(get32(root + 116), std::size_t(containerSize));
    if (!container) return std::nullopt;
    // The mini FAT's chain is bounded by the header's count of mini FAT sectors.
    const auto miniFatChain = chain(fat_, firstMiniFat_, miniFatSectors_);
    if (!miniFatChain) return std::nullopt;
    std::vector<std::uint32_t> miniFat;
    for (std::uint32_t n : *miniFatChain) {
      const auto s = wholeSector(n);
      if (s.empty()) return std::nullopt;
      for (std::size_t i = 0; i < sectorSize_; i += 4) miniFat.push_back(get32(s.data() + i));
    }
    const std::size_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
    const auto sectors = chain(miniFat, start, needed);
    if (!sectors || sectors->size() != needed) return std::nullopt;
    data.reserve(size);
    for (std::uint32_t n : *sectors) {
      const std::size_t offset = std::size_t(n) * kMiniSectorSize;
      const std::size_t take = std::min(kMiniSectorSize, size - data.size());
      // Each mini sector must lie wholly inside the container, at least for the bytes taken from
      // it.
      if (offset >= container->size() || container->size() - offset < take) return std::nullopt;
      data.insert(data.end(), container->begin() + std::ptrdiff_t(offset),
                  container->begin() + std::ptrdiff_t(offset + take));
    }
    return data;
  }

  std::span<const std::uint8_t> file_;
  std::size_t sectorSize_ = 512;
  std::size_t sectorCount_ = 0;
  std::uint32_t fatSectors_ = 0, firstDirectory_ = 0, miniCutoff_ = 0, firstMiniFat_ = 0, miniFatSectors_ = 0;
  std::uint32_t firstDifat_ = 0, difatSectors_ = 0;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint8_t> directory_;
  std::size_t entries_ = 0;
};

// ---- writing

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, std::uint16_t(v));
  put16(p + 2, std::uint16_t(v >> 16));
}

// divideUp(0, b) is 0, so an empty region takes no sectors.
std::size_t divideUp(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// Directory order: shorter names first, then by the upper-case name.
bool nameBefore(const std::string& a, const std::string& b) {
  // Example: "B" sorts before "AA" because it is shorter.
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = asciiUpper(char16_t(static_cast<unsigned char>(a[i])));
    const char y = asciiUpper(char16_t(static_cast<unsigned char>(b[i])));
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readCompoundStream(std::span<const std::uint8_t> file, std::string_view name,
                                                            std::size_t maxSize) {
  // Each call builds a fresh Reader, so no parsed state carries over between files.
  return Reader(file).stream(name, maxSize);
}

// Counts the sectors of every region, sizes the FAT to cover them, then lays them out in a fixed
// order: regular streams, mini stream, mini FAT, directory, FAT, DIFAT. Sector numbers run
// consecutively across these regions, and every chain is a straight run of neighbours. The
// directory and header are filled last, once all starts are known.
std::vector<std::uint8_t> writeCompoundFile(const std::vector<CompoundStream>& streams) {
  constexpr std::size_t kSector = 512;
  constexpr std::size_t kPerFatSector = kSector / 4;
  constexpr std::size_t kPerDifatSector = kPerFatSector - 1;

  // Where each stream goes: its first (mini) sector.
  std::vector<std::uint32_t> start(streams.size(), kEndOfChain);
  std::size_t regularSectors = 0, miniSectors = 0;
  for (const CompoundStream& s : streams) {
    if (s.data.size() >= kMiniStreamCutoff)
      regularSectors += divideUp(s.data.size(), kSector);
    else
      miniSectors += divideUp(s.data.size(), kMiniSectorSize);
  }
  const std::size_t miniStreamBytes = miniSectors * kMiniSectorSize;
  const std::size_t miniStreamSectors = divideUp(miniStreamBytes, kSector);
  // Each mini sector needs a 4-byte mini FAT entry, 128 to a sector.
  const std::size_t miniFatSectors = divideUp(miniSectors * 4, kSector);
  // The +1 is the root entry. Example: 5 streams need 6 entries of 128 bytes, 768 bytes, which is
  // 2 sectors.
  const std::size_t directorySectors = divideUp((streams.size() + 1) * kDirectoryEntrySize, kSector);
  const std::size_t contentSectors = regularSectors + miniStreamSectors + miniFatSectors + directorySectors;
  // The FAT covers every sector, its own and the DIFAT's included.
  std::size_t fatSectors = 1, difatSectors = 0;
  for (;;) {
    difatSectors = fatSectors > kHeaderDifatEntries ? divideUp(fatSectors - kHeaderDifatEntries, kPerDifatSector) : 0;
    const std::size_t total = contentSectors + fatSectors + difatSectors;
    if (fatSectors * kPerFatSector >= total) break;
    ++fatSectors;
  }
  const std::size_t totalSectors = contentSectors + fatSectors + difatSectors;

  std::vector<std::uint32_t> fat(fatSectors * kPerFatSector, kFree);
  std::vector<std::uint32_t> miniFat(miniFatSectors * kPerFatSector, kFree);
  // The +1 sector is the header. The zero fill leaves unused bytes and unset entry fields at 0.
  std::vector<std::uint8_t> out((totalSectors + 1) * kSector, 0);
  auto sectorAt = [&](std::size_t n) { return out.data() + (n + 1) * kSector; };
  // Chains `count` consecutive entries from `first`, the last ending the chain; a count of 0
  // writes nothing.
  auto link = [](std::vector<std::uint32_t>& table, std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      table[first + i] = i + 1 < count ? std::uint32_t(first + i + 1) : kEndOfChain;
  };

  // Regular streams, then the mini stream, the mini FAT, the directory, the FAT, the DIFAT.
  std::size_t next = 0, nextMini = 0;
  const std::size_t miniStreamStart = regularSectors;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const auto& data = streams[i].data;
    // An empty stream takes no sectors and keeps kEndOfChain as its start.
    if (data.empty()) continue;
    if (data.size() >= kMiniStreamCutoff) {
      const std::size_t count = divideUp(data.size(), kSector);
      start[i] = std::uint32_t(next);
      link(fat, next, count);
      std::memcpy(sectorAt(next), data.data(), data.size());
      next += count;
    } else {
      const std::size_t count = divideUp(data.size(), kMiniSectorSize);
      start[i] = std::uint32_t(nextMini);
      link(miniFat, nextMini, count);
      // The mini stream's regular sectors are consecutive in `out`, so mini sectors are written as
      // one run from its first sector, spilling into the next ones.
      std::memcpy(sectorAt(miniStreamStart) + nextMini * kMiniSectorSize, data.data(), data.size());
      nextMini += count;
    }
  }
  next = miniStreamStart;
  link(fat, next, miniStreamSectors);
  next += miniStreamSectors;
  const std::size_t miniFatStart = next;
  link(fat, next, miniFatSectors);
  // The mini FAT sectors are consecutive too, so its entries go out as one run.
  for (std::size_t i = 0; i < miniFat.size(); ++i) put32(sectorAt(miniFatStart) + 4 * i, miniFat[i]);
  next += miniFatSectors;
  const std::size_t directoryStart = next;
  link(fat, next, directorySectors);
  next += directorySectors;
  const std::size_t fatStart = next;
  // FAT and DIFAT sectors are marked with their special values instead of being chained.
  for (std::size_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSector;
  next += fatSectors;
  const std::size_t difatStart = next;
  for (std::size_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifatSector;

  // The directory: the root, then the streams as a balanced tree in name order.
  std::vector<std::size_t> order(streams.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return nameBefore(streams[a].name, streams[b].name); });
  std::uint8_t* directory = sectorAt(directoryStart);
  auto entry = [&](std::size_t n) { return directory + n * kDirectoryEntrySize; };
  // Every entry slot of the directory sectors, used or not, starts with no siblings and no child;
  // unused slots keep type 0.
  for (std::size_t n = 0; n < directorySectors * kSector / kDirectoryEntrySize; ++n) {
    put32(entry(n) + 68, kNoStream);
    put32(entry(n) + 72, kNoStream);
    put32(entry(n) + 76, kNoStream);
  }
  auto name = [&](std::size_t n, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) put16(entry(n) + 2 * i, std::uint16_t(text[i]));
    put16(entry(n) + 64, std::uint16_t(2 * (text.size() + 1)));
  };
  name(0, u"Root Entry");
  entry(0)[66] = kTypeRoot;
  entry(0)[67] = 1;  // black
  // The root's start and size locate the mini stream; without mini data it starts at kEndOfChain.
  put32(entry(0) + 116, miniStreamSectors ? std::uint32_t(miniStreamStart) : kEndOfChain);
  put32(entry(0) + 120, std::uint32_t(miniStreamBytes));
  // Entry n + 1 is order[n]; the middle of each range is the subtree's root.
  std::function<std::uint32_t(std::size_t, std::size_t)> tree = [&](std::size_t from, std::size_t to) -> std::uint32_t {
    if (from >= to) return kNoStream;
    const std::size_t middle = from + (to - from) / 2;
    std::uint8_t* e = entry(middle + 1);
    put32(e + 68, tree(from, middle));
    put32(e + 72, tree(middle + 1, to));
    return std::uint32_t(middle + 1);
  };
  for (std::size_t n = 0; n < order.size(); ++n) {
    const CompoundStream& s = streams[order[n]];
    // Each byte becomes one UTF-16 unit. Names are cut to 31 units, the most the 64-byte field
    // holds with its NUL.
    std::u16string text(s.name.begin(), s.name.end());
    name(n + 1, text.substr(0, 31));
    entry(n + 1)[66] = kTypeStream;
    entry(n + 1)[67] = 1;
    put32(entry(n + 1) + 116, start[order[n]]);
    put32(entry(n + 1) + 120, std::uint32_t(s.data.size()));
  }
  // The root's child is the top of the balanced tree, or kNoStream when there are no streams.
  put32(entry(0) + 76, tree(0, order.size()));

  // The FAT, and where its sectors are: 109 in the header, the rest in the DIFAT.
  for (std::size_t i = 0; i < fat.size(); ++i) put32(sectorAt(fatStart) + 4 * i, fat[i]);
  std::uint8_t* header = out.data();
  std::memcpy(header, kSignature, 8);
  put16(header + 24, 0x003E);
  // Version 3 with sector shift 9, one of the two pairs the reader accepts.
  put16(header + 26, 3);
  put16(header + 28, 0xFFFE);
  put16(header + 30, 9);
  put16(header + 32, 6);
  put32(header + 44, std::uint32_t(fatSectors));
  put32(header + 48, std::uint32_t(directoryStart));
  put32(header + 56, std::uint32_t(kMiniStreamCutoff));
  put32(header + 60, miniFatSectors ? std::uint32_t(miniFatStart) : kEndOfChain);
  put32(header + 64, std::uint32_t(miniFatSectors));
  put32(header + 68, difatSectors ? std::uint32_t(difatStart) : kEndOfChain);
  put32(header + 72, std::uint32_t(difatSectors));
  // Header slots past the last FAT sector are marked free.
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    put32(header + 76 + 4 * i, i < fatSectors ? std::uint32_t(fatStart + i) : kFree);
  for (std::size_t d = 0; d < difatSectors; ++d) {
    std::uint8_t* s = sectorAt(difatStart + d);
    for (std::size_t i = 0; i < kPerDifatSector; ++i) {
      // DIFAT numbering carries on after the header's 109. Example: DIFAT sector 1, slot 0 holds
      // FAT sector 109 + 127 = 236.
      const std::size_t fatIndex = kHeaderDifatEntries + d * kPerDifatSector + i;
      put32(s + 4 * i, fatIndex < fatSectors ? std::uint32_t(fatStart + fatIndex) : kFree);
    }
    // The last slot links to the next DIFAT sector; the last DIFAT sector ends the chain.
    put32(s + 4 * kPerDifatSector, d + 1 < difatSectors ? std::uint32_t(difatStart + d + 1) : kEndOfChain);
  }
  return out;
}

}  // namespace korvena
