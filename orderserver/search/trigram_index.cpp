#include "orderserver/search/trigram_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "orderserver/search/text_fold.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace korvena::search {
namespace {

constexpr char kFieldSeparator = '\1';
// The key of a trigram's second list: the items where it starts a field (code
// or text) or a word of a text field.
constexpr std::uint32_t kWordStart = 1u << 24;
// A word's candidates hold its rarest few trigrams; more lists cost a seek
// each per candidate, fewer leave more candidates to verify.
constexpr std::size_t kListsPerWord = 6;
// Candidates verified together, their texts fetched ahead.
constexpr std::size_t kVerifyBatch = 32;
// Prefix ranges up to this many codes are sorted; longer ones use a bitmap.
constexpr std::size_t kSortedPrefixes = 4096;

std::uint32_t trigramKey(const char* p) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2]));
}

bool indexable(char c) { return c != kFieldSeparator && c != ' '; }

// Keys of every trigram inside `segment` that holds no separator or blank,
// and (with kWordStart set) of those that start a field or a word.
void collectTrigrams(std::string_view segment, std::vector<std::uint32_t>& keys) {
  if (segment.size() < 3) return;
  for (std::size_t i = 0; i + 3 <= segment.size(); ++i) {
    if (indexable(segment[i]) && indexable(segment[i + 1]) && indexable(segment[i + 2])) {
      const std::uint32_t key = trigramKey(segment.data() + i);
      keys.push_back(key);
      if (i == 0 || !indexable(segment[i - 1])) keys.push_back(key | kWordStart);
    }
  }
}

// Reads what putVarint wrote at `p` and moves `p` past it (lists already
// checked: no bounds here).
std::uint32_t getVarint(const std::uint8_t*& p) {
  std::uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = *p++;
    v |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return v;
  }
}

void putVarint(std::vector<std::uint8_t>& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// Where `needle` first occurs in `hay`, or null. The haystacks are short (one
// item's fields), so a scan for the needle's first and last byte, sixteen
// places at a time, beats a general search's set-up.
const char* findIn(const char* hay, std::size_t hayLength, std::string_view needle) {
  const std::size_t n = needle.size();
  if (n == 0) return hay;
  if (n > hayLength) return nullptr;
  if (n == 1) return static_cast<const char*>(std::memchr(hay, needle[0], hayLength));
  const std::size_t places = hayLength - n + 1;
  const char first = needle[0], last = needle[n - 1];
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i firsts = _mm_set1_epi8(first), lasts = _mm_set1_epi8(last);
  for (; i + 16 <= places; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + n - 1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(hay + at + 1, needle.data() + 1, n - 2) == 0) return hay + at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i < places; ++i)
    if (hay[i] == first && hay[i + n - 1] == last && std::memcmp(hay + i + 1, needle.data() + 1, n - 2) == 0)
      return hay + i;
  return nullptr;
}

bool contains(std::string_view hay, std::string_view needle) {
  return findIn(hay.data(), hay.size(), needle) != nullptr;
}

// Whether `needle` occurs in `hay` at the start of a field or, when `blanks`
// start words too, right after a blank.
bool containsAtWordStart(std::string_view hay, std::string_view needle, bool blanks) {
  if (needle.empty()) return true;
  const char* begin = hay.data();
  const char* end = begin + hay.size();
  for (const char* p = begin; p + needle.size() <= end; ++p) {
    p = findIn(p, static_cast<std::size_t>(end - p), needle);
    if (!p) return false;
    if (p == begin || p[-1] == kFieldSeparator || (blanks && p[-1] == ' ')) return true;
  }
  return false;
}

std::vector<std::string_view> splitWords(std::string_view q) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < q.size()) {
    while (i < q.size() && (q[i] == ' ' || q[i] == '\t' || q[i] == '\r' || q[i] == '\n')) ++i;
    std::size_t start = i;
    while (i < q.size() && !(q[i] == ' ' || q[i] == '\t' || q[i] == '\r' || q[i] == '\n')) ++i;
    if (i > start) words.push_back(q.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Items in increasing order, walked once.
class TrigramIndex::ItemStream {
 public:
  virtual ~ItemStream() = default;
  virtual bool done() const = 0;
  virtual std::uint32_t item() const = 0;
  virtual void advance() = 0;
  // Moves to the first item not below `target`.
  virtual void seek(std::uint32_t target) {
    while (!done() && item() < target) advance();
  }
  // About how many items the stream holds at most (the rarest part leads).
  virtual std::size_t estimate() const = 0;
};

// Walks one posting list in increasing item order; seeks jump over whole
// blocks of the list by its skip entries.
class TrigramIndex::Cursor : public ItemStream {
 public:
  Cursor(const std::uint8_t* bytes, const PostingList& list, std::span<const Skip> skips)
      : base_(bytes + list.offset), p_(base_), end_(base_ + list.bytes), count_(list.count), skips_(skips) {
    advance();
  }
  bool done() const override { return done_; }
  std::uint32_t item() const override { return current_; }
  std::size_t estimate() const override { return count_; }
  void advance() override {
    if (p_ >= end_) {
      done_ = true;
      return;
    }
    const std::uint32_t delta = getVarint(p_);
    current_ = first_ ? delta : current_ + delta;
    first_ = false;
  }
  void seek(std::uint32_t target) override {
    if (done_ || current_ >= target) return;
    if (next_ < skips_.size() && skips_[next_].item < target) {
      // The last block start below the target; decoding goes on from there.
      const auto it = std::partition_point(skips_.begin() + static_cast<std::ptrdiff_t>(next_), skips_.end(),
                                           [target](const Skip& s) { return s.item < target; });
      next_ = static_cast<std::size_t>(it - skips_.begin());
      const Skip& s = it[-1];
      if (base_ + s.after > p_) {
        p_ = base_ + s.after;
        current_ = s.item;
        first_ = false;
      }
    }
    while (!done_ && current_ < target) advance();
  }

 private:
  const std::uint8_t* base_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t count_;
  std::span<const Skip> skips_;
  std::size_t next_ = 0;  // the first skip entry not yet passed by a jump
  std::uint32_t current_ = 0;
  bool first_ = true;
  bool done_ = false;
};

// The items every part holds; the first part (the rarest) leads.
class TrigramIndex::AllStream : public ItemStream {
 public:
  explicit AllStream(std::vector<std::unique_ptr<ItemStream>> parts) : parts_(std::move(parts)) {
    std::stable_sort(parts_.begin(), parts_.end(),
                     [](const auto& a, const auto& b) { return a->estimate() < b->estimate(); });
    settle();
  }
  bool done() const override { return done_; }
  std::uint32_t item() const override { return item_; }
  std::size_t estimate() const override { return parts_.front()->estimate(); }
  void advance() override {
    parts_.front()->advance();
    settle();
  }
  void seek(std::uint32_t target) override {
    if (done_ || item_ >= target) return;
    parts_.front()->seek(target);
    settle();
  }

 private:
  void settle() {
    for (;;) {
      ItemStream& lead = *parts_.front();
      if (lead.done()) {
        done_ = true;
        return;
      }
      const std::uint32_t target = lead.item();
      bool same = true;
      for (std::size_t i = 1; i < parts_.size(); ++i) {
        parts_[i]->seek(target);
        if (parts_[i]->done()) {
          done_ = true;
          return;
        }
        if (parts_[i]->item() > target) {
          lead.seek(parts_[i]->item());
          same = false;
          break;
        }
      }
      if (same) {
        item_ = target;
        return;
      }
    }
  }
  std::vector<std::unique_ptr<ItemStream>> parts_;
  std::uint32_t item_ = 0;
  bool done_ = false;
};

// The items either part holds.
class TrigramIndex::AnyStream : public ItemStream {
 public:
  AnyStream(std::unique_ptr<ItemStream> a, std::unique_ptr<ItemStream> b) : a_(std::move(a)), b_(std::move(b)) {}
  bool done() const override { return a_->done() && b_->done(); }
  std::uint32_t item() const override {
    if (a_->done()) return b_->item();
    if (b_->done()) return a_->item();
    return std::min(a_->item(), b_->item());
  }
  std::size_t estimate() const override { return a_->estimate() + b_->estimate(); }
  void advance() override {
    const std::uint32_t at = item();
    if (!a_->done() && a_->item() == at) a_->advance();
    if (!b_->done() && b_->item() == at) b_->advance();
  }
  void seek(std::uint32_t target) override {
    a_->seek(target);
    b_->seek(target);
  }

 private:
  std::unique_ptr<ItemStream> a_, b_;
};

// What one build thread reads: the haystack of its items in the order read.
struct TrigramIndex::Part {
  std::string haystack;
  std::vector<int> stokNo;
  std::vector<std::uint32_t> offset, split, end;
  std::vector<std::uint32_t> nameOffset;  // into haystack (or names when the flag bit is set)
  std::vector<std::uint16_t> nameLength;
  std::string names;                      // folded names that are not the first text field
  std::vector<CodeEntry> codes;           // item = row in this part
  std::string scratch;

  static constexpr std::uint32_t kInNames = 0x80000000u;

  std::string_view name(std::size_t row) const {
    const std::uint32_t at = nameOffset[row];
    if (at & kInNames) return std::string_view(names.data() + (at & ~kInNames), nameLength[row]);
    return std::string_view(haystack.data() + at, nameLength[row]);
  }

  void read(const StockSource& source) {
    StockTextViews v;
    while (source(v)) add(v);
  }

  void add(const StockTextViews& v) {
    const auto row = static_cast<std::uint32_t>(stokNo.size());
    stokNo.push_back(v.stokNo);
    offset.push_back(static_cast<std::uint32_t>(haystack.size()));
    bool first = true;
    for (std::string_view raw : v.codes) {
      const std::size_t at = haystack.size() + (first ? 0 : 1);
      if (!first) haystack += kFieldSeparator;
      appendNormalisedCode(haystack, raw);
      const std::size_t length = haystack.size() - at;
      if (length == 0) {
        haystack.resize(at - (first ? 0 : 1));  // an empty field leaves nothing
        continue;
      }
      first = false;
      if (length <= std::numeric_limits<std::uint16_t>::max())
        codes.push_back({static_cast<std::uint32_t>(at), row, static_cast<std::uint16_t>(length)});
    }
    haystack += kFieldSeparator;
    split.push_back(static_cast<std::uint32_t>(haystack.size()));
    // The name stays the first text field even when it is empty (the text
    // part then starts with the separator): nameOf reads it there.
    first = true;
    std::size_t firstLength = 0;  // of the first text field, which starts at split
    for (std::string_view raw : v.texts) {
      const std::size_t at = haystack.size() + (first ? 0 : 1);
      if (!first) haystack += kFieldSeparator;
      appendFoldedText(haystack, raw);
      if (haystack.size() == at && !first) {
        haystack.resize(at - 1);
        continue;
      }
      if (first) firstLength = haystack.size() - at;
      first = false;
    }
    end.push_back(static_cast<std::uint32_t>(haystack.size()));
    // The name order's key: usually the first text field itself.
    scratch.clear();
    appendFoldedText(scratch, v.name);
    if (scratch.size() > std::numeric_limits<std::uint16_t>::max()) scratch.resize(std::numeric_limits<std::uint16_t>::max());
    if (!scratch.empty() && scratch.size() == firstLength &&
        std::string_view(haystack.data() + split.back(), firstLength) == scratch) {
      nameOffset.push_back(split.back());
    } else {
      nameOffset.push_back(static_cast<std::uint32_t>(names.size()) | kInNames);
      names += scratch;
    }
    nameLength.push_back(static_cast<std::uint16_t>(scratch.size()));
  }
};

TrigramIndex::TrigramIndex(const std::vector<StockTexts>& items) {
  std::size_t next = 0;
  std::vector<StockSource> sources;
  sources.push_back([&items, &next](StockTextViews& v) {
    if (next >= items.size()) return false;
    const StockTexts& s = items[next++];
    v.stokNo = s.stokNo;
    v.codes.assign(s.codes.begin(), s.codes.end());
    v.texts.assign(s.texts.begin(), s.texts.end());
    v.name = s.name;
    return true;
  });
  build(sources);
}

TrigramIndex::TrigramIndex(std::vector<StockSource> sources) { build(sources); }

namespace {

// The first eight bytes of a text as a number that sorts as the text does
// (texts hold no zero bytes: control characters are folded away).
std::uint64_t prefixOf(std::string_view s) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i)
    v = (v << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
  return v;
}

// Sorts [first, last) on two threads: two halves, then one merge.
template <class It, class Less>
void sortOnTwo(It first, It last, Less less) {
  const auto n = last - first;
  if (n < 20000) {
    std::sort(first, last, less);
    return;
  }
  It middle = first + n / 2;
  std::thread other([&] { std::sort(first, middle, less); });
  std::sort(middle, last, less);
  other.join();
  std::inplace_merge(first, middle, last, less);
}

// Appends list `b` (items all after `aLast`, the last item of what `out`
// holds of this list; `aCount` items so far) to `out`, re-coding b's first
// entry (absolute) as a delta.
void appendPosting(std::vector<std::uint8_t>& out, std::uint32_t aCount, std::uint32_t aLast,
                   const std::vector<std::uint8_t>& b) {
  const std::uint8_t* rest = b.data();
  const std::uint32_t firstItem = getVarint(rest);
  putVarint(out, aCount == 0 ? firstItem : firstItem - aLast);
  out.insert(out.end(), rest, b.data() + b.size());
}

}  // namespace

void TrigramIndex::build(std::vector<StockSource>& sources) {
  auto owned = std::make_shared<Arrays>();
  Arrays& out = *owned;
  // 1. Read: each source on its own thread into a part of its own.
  std::vector<Part> parts(std::max<std::size_t>(1, sources.size()));
  {
    std::vector<std::thread> readers;
    for (std::size_t i = 1; i < sources.size(); ++i) readers.emplace_back([&, i] { parts[i].read(sources[i]); });
    if (!sources.empty()) parts[0].read(sources[0]);
    for (std::thread& t : readers) t.join();
  }

  // 2. One haystack: the parts one after another; rows numbered across parts.
  std::size_t rows = 0, bytes = 0;
  for (const Part& p : parts) {
    rows += p.stokNo.size();
    bytes += p.haystack.size();
  }
  if (bytes > std::numeric_limits<std::uint32_t>::max() / 2 || rows > std::numeric_limits<std::int32_t>::max())
    throw std::length_error("stok arama dizini çok büyük");
  std::vector<std::uint32_t> partOf(rows), rowIn(rows);
  {
    std::size_t r = 0;
    for (std::uint32_t k = 0; k < parts.size(); ++k)
      for (std::uint32_t i = 0; i < parts[k].stokNo.size(); ++i, ++r) {
        partOf[r] = k;
        rowIn[r] = i;
      }
  }

  // 3. Name order: folded name, then stock number. Catalogues repeat names a
  // lot: the distinct names are sorted once and each row sorts by its name's
  // rank and its stock number, two numbers.
  std::vector<std::uint32_t> order(rows);
  {
    std::unordered_map<std::string_view, std::uint32_t> nameIds;
    std::vector<std::string_view> names;
    std::vector<std::uint32_t> nameOf(rows);
    nameIds.reserve(rows / 8 + 16);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::string_view name = parts[partOf[r]].name(rowIn[r]);
      auto [it, fresh] = nameIds.try_emplace(name, static_cast<std::uint32_t>(names.size()));
      if (fresh) names.push_back(name);
      nameOf[r] = it->second;
    }
    nameIds = {};
    std::vector<std::uint32_t> byName(names.size());
    std::iota(byName.begin(), byName.end(), 0u);
    sortOnTwo(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    std::vector<std::uint32_t> rankOf(names.size());
    for (std::uint32_t i = 0; i < byName.size(); ++i) rankOf[byName[i]] = i;
    struct Key {
      std::uint64_t rankAndStock;
      std::uint32_t row;
    };
    std::vector<Key> keys(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const auto stok = static_cast<std::uint32_t>(parts[partOf[r]].stokNo[rowIn[r]]) ^ 0x80000000u;
      keys[r] = {(static_cast<std::uint64_t>(rankOf[nameOf[r]]) << 32) | stok, r};
    }
    // Equal keys (the same stock number twice) keep the order they were read in.
    sortOnTwo(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return a.rankAndStock != b.rankAndStock ? a.rankAndStock < b.rankAndStock : a.row < b.row;
    });
    for (std::uint32_t i = 0; i < rows; ++i) order[i] = keys[i].row;
  }
  std::vector<std::uint32_t> itemOf(rows);
  for (std::uint32_t i = 0; i < rows; ++i) itemOf[order[i]] = i;

  std::vector<std::uint32_t> base(parts.size());  // each part's start in the haystack
  {
    std::size_t at = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      base[k] = static_cast<std::uint32_t>(at);
      at += parts[k].haystack.size();
    }
  }
  out.stokNo.resize(rows);
  out.offset.resize(rows);
  out.split.resize(rows);
  out.end.resize(rows);
  for (std::uint32_t i = 0; i < rows; ++i) {
    const std::uint32_t r = order[i];
    const Part& p = parts[partOf[r]];
    const std::uint32_t k = rowIn[r], b = base[partOf[r]];
    out.stokNo[i] = p.stokNo[k];
    out.offset[i] = p.offset[k] + b;
    out.split[i] = p.split[k] + b;
    out.end[i] = p.end[k] + b;
  }
  std::size_t codeCount = 0;
  for (const Part& p : parts) codeCount += p.codes.size();
  out.codes.reserve(codeCount);
  {
    std::size_t first = 0;
    for (std::uint32_t k = 0; k < parts.size(); ++k) {
      for (const CodeEntry& e : parts[k].codes)
        out.codes.push_back({e.offset + base[k], itemOf[first + e.item], e.length});
      first += parts[k].stokNo.size();
      parts[k].codes = {};
      parts[k].names = {};
      parts[k].nameOffset = {};
      parts[k].nameLength = {};
      parts[k].offset = {};
      parts[k].split = {};
      parts[k].end = {};
      parts[k].stokNo = {};
    }
  }
  order = {};
  itemOf = {};
  partOf = {};
  rowIn = {};
  out.haystack.reserve(bytes);
  for (Part& p : parts) {
    out.haystack += p.haystack;
    p.haystack = {};
  }

  // 4. Postings over two halves of the items, one thread each, then joined;
  // the code table sorted meanwhile.
  // The code table by code, then item: each entry sorted with its code's
  // first bytes beside it.
  std::thread sorter([&out] {
    struct Keyed {
      std::uint64_t prefix;
      CodeEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(out.codes.size());
    for (const CodeEntry& e : out.codes) keyed.push_back({prefixOf(std::string_view(out.haystack.data() + e.offset, e.length)), e});
    out.codes = {};
    std::sort(keyed.begin(), keyed.end(), [&out](const Keyed& a, const Keyed& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      const int c = std::string_view(out.haystack.data() + a.entry.offset, a.entry.length)
                        .compare(std::string_view(out.haystack.data() + b.entry.offset, b.entry.length));
      return c != 0 ? c < 0 : a.entry.item < b.entry.item;
    });
    out.codes.reserve(keyed.size());
    for (const Keyed& k : keyed) out.codes.push_back(k.entry);
  });
  struct Posting {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    std::uint32_t last = 0;
  };
  struct Half {
    std::unordered_map<std::uint32_t, Posting> postings;
  };
  Half halves[2];
  const std::uint32_t middle = static_cast<std::uint32_t>(rows / 2);
  auto post = [&out](Half& h, std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t item = from; item < to; ++item) {
      keys.clear();
      collectTrigrams(std::string_view(out.haystack.data() + out.offset[item], out.end[item] - out.offset[item]), keys);
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      for (std::uint32_t key : keys) {
        Posting& p = h.postings[key];
        putVarint(p.bytes, p.count == 0 ? item : item - p.last);
        p.last = item;
        ++p.count;
      }
    }
  };
  std::thread second([&] { post(halves[1], middle, static_cast<std::uint32_t>(rows)); });
  post(halves[0], 0, middle);
  second.join();

  // One byte array of every list in key order: each list its first half's
  // items, then the second's.
  std::vector<std::uint32_t> keys;
  std::size_t total = 0;
  for (const Half& h : halves)
    for (const auto& [key, p] : h.postings) {
      total += p.bytes.size();
      if (&h == &halves[0] || !halves[0].postings.count(key)) keys.push_back(key);
    }
  std::sort(keys.begin(), keys.end());
  out.postingBytes.reserve(total + 5 * keys.size());
  out.lists.reserve(keys.size());
  for (std::uint32_t key : keys) {
    PostingList list;
    list.key = key;
    list.offset = out.postingBytes.size();
    auto a = halves[0].postings.find(key);
    auto b = halves[1].postings.find(key);
    if (a != halves[0].postings.end()) {
      out.postingBytes.insert(out.postingBytes.end(), a->second.bytes.begin(), a->second.bytes.end());
      list.count = a->second.count;
      list.last = a->second.last;
      a->second = {};
    }
    if (b != halves[1].postings.end()) {
      appendPosting(out.postingBytes, list.count, list.last, b->second.bytes);
      list.count += b->second.count;
      list.last = b->second.last;
      b->second = {};
    }
    list.bytes = static_cast<std::uint32_t>(out.postingBytes.size() - list.offset);
    out.lists.push_back(list);
  }
  halves[0].postings.clear();
  halves[1].postings.clear();
  out.postingBytes.shrink_to_fit();
  sorter.join();
  adopt(std::move(owned));
  makeSkips();
}

void TrigramIndex::makeSkips() {
  skipStart_.assign(lists_.size() + 1, 0);
  for (std::size_t l = 0; l < lists_.size(); ++l) skipStart_[l + 1] = skipStart_[l] + lists_[l].count / kSkipEvery;
  skips_.assign(skipStart_.back(), Skip{});
  // Two threads over halves of the lists' bytes.
  auto fill = [this](std::size_t from, std::size_t to) {
    for (std::size_t l = from; l < to; ++l) {
      const PostingList& list = lists_[l];
      const std::uint8_t* const base = postingBytes_.data() + list.offset;
      const std::uint8_t* p = base;
      Skip* out = skips_.data() + skipStart_[l];
      std::uint32_t item = 0;
      for (std::uint32_t i = 0; i < list.count; ++i) {
        const std::uint32_t delta = getVarint(p);
        item = i == 0 ? delta : item + delta;
        if ((i + 1) % kSkipEvery == 0) *out++ = {item, static_cast<std::uint32_t>(p - base)};
      }
    }
  };
  std::size_t middle = 0;
  for (std::size_t half = postingBytes_.size() / 2; middle < lists_.size() && lists_[middle].offset < half;) ++middle;
  std::thread other(fill, middle, lists_.size());
  fill(0, middle);
  other.join();
}

std::span<const TrigramIndex::Skip> TrigramIndex::skipsOf(const PostingList& list) const {
  const auto l = static_cast<std::size_t>(&list - lists_.data());
  return std::span<const Skip>(skips_).subspan(skipStart_[l], skipStart_[l + 1] - skipStart_[l]);
}

void TrigramIndex::adopt(std::shared_ptr<const Arrays> arrays) {
  stokNo_ = arrays->stokNo;
  offset_ = arrays->offset;
  split_ = arrays->split;
  end_ = arrays->end;
  haystack_ = arrays->haystack;
  codes_ = arrays->codes;
  lists_ = arrays->lists;
  postingBytes_ = arrays->postingBytes;
  storage_ = std::move(arrays);
}

std::string_view TrigramIndex::codePart(std::uint32_t item) const {
  return std::string_view(haystack_.data() + offset_[item], split_[item] - 1 - offset_[item]);
}

std::string_view TrigramIndex::textPart(std::uint32_t item) const {
  return std::string_view(haystack_.data() + split_[item], end_[item] - split_[item]);
}

const TrigramIndex::PostingList* TrigramIndex::postingList(std::uint32_t key) const {
  auto it = std::lower_bound(lists_.begin(), lists_.end(), key,
                             [](const PostingList& l, std::uint32_t k) { return l.key < k; });
  return it != lists_.end() && it->key == key ? &*it : nullptr;
}

std::string_view TrigramIndex::codeAt(std::uint32_t entry) const {
  const CodeEntry& e = codes_[entry];
  return std::string_view(haystack_.data() + e.offset, e.length);
}

std::string_view TrigramIndex::wholeItem(std::uint32_t item) const {
  return std::string_view(haystack_.data() + offset_[item], end_[item] - offset_[item]);
}

// A word whose two forms are equal is looked for in the item's whole text at
// once: no match spans the separator between the code and the text part, and
// code forms hold no blanks.
bool TrigramIndex::matchesWord(std::uint32_t item, const Word& w) const {
  if (w.code.empty()) return true;  // a word of separators only
  if (w.code == w.text) return contains(wholeItem(item), w.code);
  return contains(codePart(item), w.code) || contains(textPart(item), w.text);
}

bool TrigramIndex::matchesAll(std::uint32_t item, const std::vector<Word>& words) const {
  for (const Word& w : words)
    if (!matchesWord(item, w)) return false;
  return true;
}

bool TrigramIndex::startsWords(std::uint32_t item, const std::vector<Word>& words) const {
  for (const Word& w : words) {
    if (w.code == w.text ? !containsAtWordStart(wholeItem(item), w.text, true)
                         : !containsAtWordStart(codePart(item), w.code, false) &&
                               !containsAtWordStart(textPart(item), w.text, true))
      return false;
  }
  return true;
}

std::vector<int> TrigramIndex::findCode(std::string_view code, std::size_t limit) const {
  std::vector<int> result;
  for (std::uint32_t item : findCodeItems(code, limit, {})) result.push_back(stokNo_[item]);
  return result;
}

std::vector<TrigramIndex::Hit> TrigramIndex::findCodeRanked(std::string_view code, std::size_t limit,
                                                           const Exclude& skip) const {
  std::vector<Hit> out;
  for (std::uint32_t item : findCodeItems(code, limit, skip)) out.push_back({stokNo_[item], 0, nameOf(item)});
  return out;
}

std::vector<std::uint32_t> TrigramIndex::findCodeItems(std::string_view code, std::size_t limit,
                                                      const Exclude& skip) const {
  std::vector<std::uint32_t> result;
  const std::string key = normaliseCode(code);
  if (key.empty() || limit == 0) return result;
  auto lower = std::lower_bound(codes_.begin(), codes_.end(), key, [this](const CodeEntry& e, const std::string& k) {
    return std::string_view(haystack_.data() + e.offset, e.length) < k;
  });
  std::vector<std::uint32_t> items;
  for (auto it = lower; it != codes_.end(); ++it) {
    if (std::string_view(haystack_.data() + it->offset, it->length) != key) break;
    items.push_back(it->item);
  }
  // Equal codes are sorted by item, but one item may hold the code twice.
  items.erase(std::unique(items.begin(), items.end()), items.end());
  for (std::uint32_t item : items) {
    if (result.size() >= limit) break;
    if (!skip || !skip(stokNo_[item])) result.push_back(item);
  }
  return result;
}

std::string_view TrigramIndex::nameOf(std::uint32_t item) const {
  const std::string_view text = textPart(item);
  return text.substr(0, text.find(kFieldSeparator));
}

std::vector<int> TrigramIndex::find(std::string_view query, std::size_t limit) const {
  std::vector<int> result;
  for (std::uint32_t item : findItems(query, limit, {})) result.push_back(stokNo_[item]);
  return result;
}

std::vector<TrigramIndex::Hit> TrigramIndex::findRanked(std::string_view query, std::size_t limit,
                                                       const Exclude& skip) const {
  std::vector<Hit> out;
  const std::vector<std::uint32_t> items = findItems(query, limit, skip);
  if (items.empty()) return out;
  std::vector<Word> words;
  for (std::string_view raw : splitWords(query)) words.push_back({normaliseCode(raw), foldText(raw)});
  std::erase_if(words, [](const Word& w) { return w.code.empty(); });
  const std::string joined = normaliseCode(query);
  for (std::uint32_t item : items) {
    int group = 3;
    if (joined.size() >= 3) {
      std::string_view codes = codePart(item);
      while (group > 1) {
        const std::size_t end = codes.find(kFieldSeparator);
        const std::string_view field = codes.substr(0, end);
        if (field == joined) group = 0;
        else if (field.size() > joined.size() && field.substr(0, joined.size()) == joined) group = 1;
        if (end == std::string_view::npos) break;
        codes.remove_prefix(end + 1);
      }
    }
    if (group == 3 && startsWords(item, words)) group = 2;
    out.push_back({stokNo_[item], group, nameOf(item)});
  }
  return out;
}

std::vector<std::uint32_t> TrigramIndex::findItems(std::string_view query, std::size_t limit, const Exclude& skip) const {
  std::vector<std::uint32_t> result;
  if (limit == 0) return result;
  auto keep = [&](std::uint32_t item) { return !skip || !skip(stokNo_[item]); };

  std::vector<Word> words;
  for (std::string_view raw : splitWords(query)) words.push_back({normaliseCode(raw), foldText(raw)});
  std::erase_if(words, [](const Word& w) { return w.code.empty(); });
  if (words.empty()) return result;

  std::vector<std::uint32_t> ranked;  // exact, then prefix code matches
  const std::string joined = normaliseCode(query);
  if (joined.size() >= 3) {
    auto codeOf = [this](const CodeEntry& e) { return std::string_view(haystack_.data() + e.offset, e.length); };
    // Codes sort as texts: the ones starting with `joined` follow each other,
    // the one equal to it (if any) first.
    const auto lower = std::lower_bound(codes_.begin(), codes_.end(), joined,
                                        [&](const CodeEntry& e, const std::string& key) { return codeOf(e) < key; });
    constexpr std::size_t kPrefixScan = 200000;
    const auto cap = lower + static_cast<std::ptrdiff_t>(
                                 std::min<std::size_t>(kPrefixScan, static_cast<std::size_t>(codes_.end() - lower)));
    const auto upper = std::partition_point(
        lower, cap, [&](const CodeEntry& e) { return codeOf(e).substr(0, joined.size()) == joined; });
    const auto exactEnd =
        std::partition_point(lower, upper, [&](const CodeEntry& e) { return e.length == joined.size(); });
    std::vector<std::uint32_t> exact;
    for (auto it = lower; it != exactEnd; ++it) exact.push_back(it->item);
    std::sort(exact.begin(), exact.end());
    exact.erase(std::unique(exact.begin(), exact.end()), exact.end());
    // Each word's code form is part of `joined`, so every item found here
    // holds all words; the check stays as a guard.
    for (std::uint32_t item : exact) {
      if (ranked.size() >= limit) break;
      if (matchesAll(item, words) && keep(item)) ranked.push_back(item);
    }
    // Prefix matches in name order. A long range (a short prefix) is marked
    // in a bitmap of the items, read in order up to the limit; one item may
    // hold several such codes.
    const auto rangeSize = static_cast<std::size_t>(upper - exactEnd);
    auto takePrefix = [&](std::uint32_t item) {
      if (!std::binary_search(exact.begin(), exact.end(), item) && matchesAll(item, words) && keep(item))
        ranked.push_back(item);
      return ranked.size() < limit;
    };
    if (ranked.size() < limit && rangeSize > kSortedPrefixes) {
      thread_local std::vector<std::uint64_t> bits;
      bits.resize((stokNo_.size() + 63) / 64);
      for (auto it = exactEnd; it != upper; ++it) bits[it->item / 64] |= std::uint64_t{1} << (it->item % 64);
      bool more = true;
      for (std::size_t w = 0; w < bits.size() && more; ++w) {
        for (std::uint64_t word = bits[w]; word != 0 && more; word &= word - 1)
          more = takePrefix(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
      }
      for (auto it = exactEnd; it != upper; ++it) bits[it->item / 64] = 0;
    } else if (ranked.size() < limit) {
      std::vector<std::uint32_t> prefix;
      for (auto it = exactEnd; it != upper; ++it) prefix.push_back(it->item);
      std::sort(prefix.begin(), prefix.end());
      prefix.erase(std::unique(prefix.begin(), prefix.end()), prefix.end());
      for (std::uint32_t item : prefix)
        if (!takePrefix(item)) break;
    }
  }
  result = ranked;
  if (result.size() >= limit) return result;
  std::vector<std::uint32_t> rankedSorted = ranked;
  std::sort(rankedSorted.begin(), rankedSorted.end());
  auto alreadyRanked = [&](std::uint32_t item) {
    return std::binary_search(rankedSorted.begin(), rankedSorted.end(), item);
  };
  // Items whose words all start a word (or a code) come first; those where a
  // word only occurs inside another wait in `inside`, both in name order.
  std::vector<std::uint32_t> inside;
  auto take = [&](std::uint32_t item) {
    // A left-out item is looked up only once it matches (few do).
    if (alreadyRanked(item) || !matchesAll(item, words) || !keep(item)) return;
    if (startsWords(item, words))
      result.push_back(item);
    else if (result.size() + inside.size() < limit)
      inside.push_back(item);
  };
  auto finishWith = [&] {
    for (std::uint32_t item : inside) {
      if (result.size() >= limit) break;
      result.push_back(item);
    }
    return result;
  };

  // Candidates: the items holding every (rarest few) trigram of each long
  // word in its code form or in its text form, met in increasing item (name)
  // order: the rarest list leads, the others seek to its items.
  bool noneStart = false;  // a long word starts no field or word of any item
  auto wordStreams = [&](bool starting) {
    std::vector<std::unique_ptr<ItemStream>> streams;
    for (const Word& w : words) {
      if (w.code.size() < 3 || w.text.size() < 3) continue;  // verified only
      std::unique_ptr<ItemStream> code = allTrigrams(w.code);
      std::unique_ptr<ItemStream> text = w.text == w.code ? nullptr : allTrigrams(w.text);
      if (!code && !text) return std::vector<std::unique_ptr<ItemStream>>{};  // this word occurs nowhere
      if (!code) streams.push_back(std::move(text));
      else if (!text) streams.push_back(std::move(code));
      else streams.push_back(std::make_unique<AnyStream>(std::move(code), std::move(text)));
      // The items where the word's first trigram starts a field or a word.
      std::unique_ptr<ItemStream> codeStart = startTrigram(w.code);
      std::unique_ptr<ItemStream> textStart = w.text == w.code ? nullptr : startTrigram(w.text);
      if (!codeStart && !textStart) noneStart = true;
      if (!starting || noneStart) continue;
      if (codeStart && textStart)
        streams.push_back(std::make_unique<AnyStream>(std::move(codeStart), std::move(textStart)));
      else
        streams.push_back(codeStart ? std::move(codeStart) : std::move(textStart));
    }
    return streams;
  };
  const bool shortOnly = std::none_of(words.begin(), words.end(),
                                      [](const Word& w) { return w.code.size() >= 3 && w.text.size() >= 3; });
  std::unique_ptr<ItemStream> stream;
  if (!shortOnly) {
    auto streams = wordStreams(false);
    if (streams.empty()) return finishWith();  // a word occurs nowhere
    stream = std::make_unique<AllStream>(std::move(streams));
  }
  // Each candidate is verified, a batch at a time, their texts fetched from
  // memory ahead (they lie anywhere in the haystack). Once `inside` holds
  // enough, only items where every word starts a field or a word can still
  // change the answer: the walk goes on over those (usually few).
  const bool sameForms = std::all_of(words.begin(), words.end(), [](const Word& w) { return w.code == w.text; });
  std::uint32_t batch[kVerifyBatch];
  std::uint32_t next = 0;  // only short words: every item in name order
  const auto items = static_cast<std::uint32_t>(stokNo_.size());
  bool startingOnly = false;
  while (result.size() < limit) {
    std::size_t count = 0;
    if (stream) {
      for (; count < kVerifyBatch && !stream->done(); stream->advance()) batch[count++] = stream->item();
    } else {
      for (; count < kVerifyBatch && next < items; ++next) batch[count++] = next;
    }
    if (count == 0) break;
    for (std::size_t i = 0; i < count; ++i) {
      __builtin_prefetch(&offset_[batch[i]]);
      if (!sameForms) __builtin_prefetch(&split_[batch[i]]);
      __builtin_prefetch(&end_[batch[i]]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const char* text = haystack_.data() + offset_[batch[i]];
      __builtin_prefetch(text);
      __builtin_prefetch(text + 64);
    }
    for (std::size_t i = 0; i < count && result.size() < limit; ++i) take(batch[i]);
    if (!startingOnly && !shortOnly && result.size() + inside.size() >= limit) {
      if (noneStart) break;  // no starting item anywhere: what is held is the answer
      auto streams = wordStreams(true);
      stream = std::make_unique<AllStream>(std::move(streams));
      stream->seek(batch[count - 1] + 1);
      startingOnly = true;
    }
  }
  return finishWith();
}

// The items where `form`'s first trigram starts a field or a word; null when
// there is none (or `form` is shorter than a trigram).
std::unique_ptr<TrigramIndex::ItemStream> TrigramIndex::startTrigram(std::string_view form) const {
  if (form.size() < 3) return nullptr;
  const PostingList* list = postingList(trigramKey(form.data()) | kWordStart);
  if (!list) return nullptr;
  return std::make_unique<Cursor>(postingBytes_.data(), *list, skipsOf(*list));
}

// Items holding every trigram of `form` (its rarest few lists); null when one
// of its trigrams occurs nowhere.
std::unique_ptr<TrigramIndex::ItemStream> TrigramIndex::allTrigrams(std::string_view form) const {
  std::vector<const PostingList*> lists;
  for (std::size_t i = 0; i + 3 <= form.size(); ++i) {
    const PostingList* list = postingList(trigramKey(form.data() + i));
    if (!list) return nullptr;
    if (std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(list);
  }
  std::sort(lists.begin(), lists.end(), [](const PostingList* a, const PostingList* b) { return a->count < b->count; });
  if (lists.size() > kListsPerWord) lists.resize(kListsPerWord);
  std::vector<std::unique_ptr<ItemStream>> parts;
  for (const PostingList* p : lists) parts.push_back(std::make_unique<Cursor>(postingBytes_.data(), *p, skipsOf(*p)));
  if (parts.size() == 1) return std::move(parts.front());
  return std::make_unique<AllStream>(std::move(parts));
}

IndexStats TrigramIndex::stats() const {
  IndexStats s;
  s.items = stokNo_.size();
  s.trigrams = lists_.size();
  s.postingBytes = postingBytes_.size() + lists_.size() * sizeof(PostingList);
  s.haystackBytes = haystack_.size();
  s.codeEntries = codes_.size();
  s.totalBytes = s.postingBytes + s.haystackBytes + codes_.size() * sizeof(CodeEntry) +
                 (stokNo_.size() + offset_.size() + split_.size() + end_.size()) * 4;
  return s;
}

bool TrigramIndex::holds(std::size_t item, const StockTextViews& v) const {
  if (item >= stokNo_.size() || stokNo_[item] != v.stokNo) return false;
  // The item's haystack as Part::add lays it out: the non-empty code forms
  // '\1'-joined, '\1', the name's text form (empty or not) and the non-empty
  // other text forms '\1'-joined.
  std::string expected;
  auto join = [&expected](const std::vector<std::string_view>& fields, void (*append)(std::string&, std::string_view),
                          bool keepFirst) {
    bool first = true;
    for (std::string_view raw : fields) {
      const std::size_t at = expected.size();
      if (!first) expected += kFieldSeparator;
      const std::size_t from = expected.size();
      append(expected, raw);
      if (expected.size() == from && !(first && keepFirst)) {
        expected.resize(at);
        continue;
      }
      first = false;
    }
  };
  join(v.codes, appendNormalisedCode, false);
  expected += kFieldSeparator;
  join(v.texts, appendFoldedText, true);
  return wholeItem(static_cast<std::uint32_t>(item)) == expected;
}

}  // namespace korvena::search
