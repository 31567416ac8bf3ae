// The OLE2 compound file (the container of Excel 97-2003 workbooks: a small
// file system of 512- or 4096-byte sectors, a sector allocation table, a
// directory and a mini stream for small streams), read and written in memory.
// No Qt and no other library: the reader is fed untrusted files (the quick
// order's .xls) and checks every offset, index and chain against the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvena {

// The stream called `name` (compared without regard to ASCII case) directly
// in the root storage of the compound file `file`. None when `file` is not a
// well-formed compound file, holds no such stream, or the stream is larger
// than `maxSize` bytes.
std::optional<std::vector<std::uint8_t>> readCompoundStream(std::span<const std::uint8_t> file,
                                                            std::string_view name, std::size_t maxSize);

// One stream of a compound file to write: an ASCII name of 1-31 characters.
struct CompoundStream {
  std::string name;
  std::span<const std::uint8_t> data;
};

// A compound file (version 3, 512-byte sectors) holding `streams` in its root
// storage; streams under 4096 bytes go to the mini stream, as readers expect.
// Streams of up to 2 GiB - 1 byte each. Names must be distinct.
std::vector<std::uint8_t> writeCompoundFile(const std::vector<CompoundStream>& streams);

}  // namespace korvena
