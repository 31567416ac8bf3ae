#include "orderserver/search/trigram_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "orderserver/search/text_fold.h"

namespace korvena::search {
namespace {

constexpr char kFieldSeparator = '\1';

std::uint32_t trigramKey(const char* p) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2]));
}

bool indexable(char c) { return c != kFieldSeparator && c != ' '; }

// Keys of every trigram inside `segment` that holds no separator or blank.
void collectTrigrams(std::string_view segment, std::vector<std::uint32_t>& keys) {
  if (segment.size() < 3) return;
  for (std::size_t i = 0; i + 3 <= segment.size(); ++i) {
    if (indexable(segment[i]) && indexable(segment[i + 1]) && indexable(segment[i + 2]))
      keys.push_back(trigramKey(segment.data() + i));
  }
}

void putVarint(std::vector<std::uint8_t>& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

bool contains(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  return memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

// Whether `needle` occurs in `hay` at the start of a field or, when `blanks`
// start words too, right after a blank.
bool containsAtWordStart(std::string_view hay, std::string_view needle, bool blanks) {
  if (needle.empty()) return true;
  const char* begin = hay.data();
  const char* end = begin + hay.size();
  for (const char* p = begin; p + needle.size() <= end; ++p) {
    p = static_cast<const char*>(memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size()));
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

// Walks one posting list in increasing item order.
class TrigramIndex::Cursor {
 public:
  explicit Cursor(const Posting* p) : p_(p) { advance(); }
  bool done() const { return done_; }
  std::uint32_t item() const { return current_; }
  void advance() {
    if (!p_ || pos_ >= p_->bytes.size()) {
      done_ = true;
      return;
    }
    std::uint32_t delta = 0;
    int shift = 0;
    while (true) {
      std::uint8_t b = p_->bytes[pos_++];
      delta |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
      shift += 7;
    }
    current_ = first_ ? delta : current_ + delta;
    first_ = false;
  }

 private:
  const Posting* p_;
  std::size_t pos_ = 0;
  std::uint32_t current_ = 0;
  bool first_ = true;
  bool done_ = false;
};

TrigramIndex::TrigramIndex(std::vector<StockTexts> items) {
  const std::size_t n = items.size();
  std::vector<std::string> names(n);
  for (std::size_t i = 0; i < n; ++i) names[i] = foldText(items[i].name);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    int c = names[a].compare(names[b]);
    return c != 0 ? c < 0 : items[a].stokNo < items[b].stokNo;
  });
  names.clear();
  names.shrink_to_fit();
  stokNo_.reserve(n);
  offset_.reserve(n + 1);
  split_.reserve(n);
  haystack_.reserve(n * 96);
  for (std::uint32_t i : order) {
    add(items[i]);
    items[i] = StockTexts{};  // release the raw texts as we go
  }
  finish();
}

TrigramIndex::TrigramIndex(const std::function<bool(StockTexts&)>& next) {
  StockTexts s;
  while (next(s)) add(s);
  finish();
}

// Appends the next item in name order.
void TrigramIndex::add(StockTexts& s) {
  const auto item = static_cast<std::uint32_t>(stokNo_.size());
  stokNo_.push_back(s.stokNo);
  offset_.push_back(static_cast<std::uint32_t>(haystack_.size()));
  keys_.clear();

  bool firstField = true;
  for (const std::string& raw : s.codes) {
    std::string code = normaliseCode(raw);
    if (code.empty()) continue;
    if (!firstField) haystack_ += kFieldSeparator;
    firstField = false;
    if (code.size() <= std::numeric_limits<std::uint16_t>::max())
      codes_.push_back({static_cast<std::uint32_t>(haystack_.size()), item, static_cast<std::uint16_t>(code.size())});
    collectTrigrams(code, keys_);
    haystack_ += code;
  }
  haystack_ += kFieldSeparator;
  split_.push_back(static_cast<std::uint32_t>(haystack_.size()));
  firstField = true;
  for (const std::string& raw : s.texts) {
    std::string text = foldText(raw);
    if (text.empty()) continue;
    if (!firstField) haystack_ += kFieldSeparator;
    firstField = false;
    collectTrigrams(text, keys_);
    haystack_ += text;
  }
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  for (std::uint32_t key : keys_) {
    Posting& p = postings_[key];
    putVarint(p.bytes, p.count == 0 ? item : item - p.last);
    p.last = item;
    ++p.count;
  }
}

void TrigramIndex::finish() {
  offset_.push_back(static_cast<std::uint32_t>(haystack_.size()));
  haystack_.shrink_to_fit();
  stokNo_.shrink_to_fit();
  offset_.shrink_to_fit();
  split_.shrink_to_fit();
  keys_ = {};
  for (auto& [key, p] : postings_) p.bytes.shrink_to_fit();
  std::sort(codes_.begin(), codes_.end(), [this](const CodeEntry& a, const CodeEntry& b) {
    int c = std::string_view(haystack_.data() + a.offset, a.length)
                .compare(std::string_view(haystack_.data() + b.offset, b.length));
    return c != 0 ? c < 0 : a.item < b.item;
  });
  codes_.shrink_to_fit();
}

std::string_view TrigramIndex::codePart(std::uint32_t item) const {
  return std::string_view(haystack_.data() + offset_[item], split_[item] - 1 - offset_[item]);
}

std::string_view TrigramIndex::textPart(std::uint32_t item) const {
  return std::string_view(haystack_.data() + split_[item], offset_[item + 1] - split_[item]);
}

std::string_view TrigramIndex::codeAt(std::uint32_t entry) const {
  const CodeEntry& e = codes_[entry];
  return std::string_view(haystack_.data() + e.offset, e.length);
}

bool TrigramIndex::matchesWord(std::uint32_t item, const Word& w) const {
  if (w.code.empty()) return true;  // a word of separators only
  return contains(codePart(item), w.code) || contains(textPart(item), w.text);
}

bool TrigramIndex::matchesAll(std::uint32_t item, const std::vector<Word>& words) const {
  for (const Word& w : words)
    if (!matchesWord(item, w)) return false;
  return true;
}

bool TrigramIndex::startsWords(std::uint32_t item, const std::vector<Word>& words) const {
  for (const Word& w : words)
    if (!containsAtWordStart(codePart(item), w.code, false) && !containsAtWordStart(textPart(item), w.text, true))
      return false;
  return true;
}

// The posting list of the least frequent trigram of `form` (nullptr when one of
// its trigrams occurs nowhere: then nothing can contain it).
const TrigramIndex::Posting* TrigramIndex::rarest(std::string_view form) const {
  const Posting* best = nullptr;
  for (std::size_t i = 0; i + 3 <= form.size(); ++i) {
    auto it = postings_.find(trigramKey(form.data() + i));
    if (it == postings_.end()) return nullptr;
    if (!best || it->second.count < best->count) best = &it->second;
  }
  return best;
}

std::vector<int> TrigramIndex::findCode(std::string_view code, std::size_t limit) const {
  std::vector<int> result;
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
    result.push_back(stokNo_[item]);
  }
  return result;
}

std::vector<int> TrigramIndex::find(std::string_view query, std::size_t limit) const {
  std::vector<int> result;
  if (limit == 0) return result;

  std::vector<Word> words;
  for (std::string_view raw : splitWords(query)) words.push_back({normaliseCode(raw), foldText(raw)});
  std::erase_if(words, [](const Word& w) { return w.code.empty(); });
  if (words.empty()) return result;

  std::vector<std::uint32_t> ranked;  // exact, then prefix code matches
  const std::string joined = normaliseCode(query);
  if (joined.size() >= 3) {
    auto lower = std::lower_bound(codes_.begin(), codes_.end(), joined,
                                  [this](const CodeEntry& e, const std::string& key) {
                                    return std::string_view(haystack_.data() + e.offset, e.length) < key;
                                  });
    std::vector<std::uint32_t> exact, prefix;
    constexpr std::size_t kPrefixScan = 200000;
    std::size_t scanned = 0;
    for (auto it = lower; it != codes_.end() && scanned < kPrefixScan; ++it, ++scanned) {
      std::string_view code(haystack_.data() + it->offset, it->length);
      if (code.substr(0, joined.size()) != joined) break;
      (code.size() == joined.size() ? exact : prefix).push_back(it->item);
    }
    for (auto* group : {&exact, &prefix}) {
      std::sort(group->begin(), group->end());
      group->erase(std::unique(group->begin(), group->end()), group->end());
      for (std::uint32_t item : *group) {
        if (ranked.size() >= limit) break;
        if (std::find(ranked.begin(), ranked.end(), item) == ranked.end() && matchesAll(item, words))
          ranked.push_back(item);
      }
    }
  }
  for (std::uint32_t item : ranked) result.push_back(stokNo_[item]);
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
    if (alreadyRanked(item) || !matchesAll(item, words)) return true;
    if (startsWords(item, words))
      result.push_back(stokNo_[item]);
    else if (result.size() + inside.size() < limit)
      inside.push_back(item);
    return result.size() < limit;
  };
  auto finishWith = [&] {
    for (std::uint32_t item : inside) {
      if (result.size() >= limit) break;
      result.push_back(stokNo_[item]);
    }
    return result;
  };

  // Drive by the word with the fewest candidates; a word's candidates are the
  // union of its code form's and its text form's rarest trigram lists.
  const Word* driver = nullptr;
  std::size_t driverCost = std::numeric_limits<std::size_t>::max();
  const Posting* driverLists[2] = {nullptr, nullptr};
  for (const Word& w : words) {
    if (w.code.size() < 3 || w.text.size() < 3) continue;
    const Posting* a = rarest(w.code);
    const Posting* b = w.text == w.code ? nullptr : rarest(w.text);
    std::size_t cost = (a ? a->count : 0) + (b ? b->count : 0);
    if (cost < driverCost) {
      driver = &w;
      driverCost = cost;
      driverLists[0] = a;
      driverLists[1] = b;
    }
  }

  if (!driver) {  // only short words: walk every item in name order
    for (std::uint32_t item = 0; item < stokNo_.size(); ++item)
      if (!take(item)) break;
    return finishWith();
  }
  Cursor a(driverLists[0]), b(driverLists[1]);
  while (!a.done() || !b.done()) {
    std::uint32_t item;
    if (b.done() || (!a.done() && a.item() < b.item())) {
      item = a.item();
      a.advance();
    } else if (a.done() || b.item() < a.item()) {
      item = b.item();
      b.advance();
    } else {
      item = a.item();
      a.advance();
      b.advance();
    }
    if (!take(item)) break;
  }
  return finishWith();
}

IndexStats TrigramIndex::stats() const {
  IndexStats s;
  s.items = stokNo_.size();
  s.trigrams = postings_.size();
  for (const auto& [key, p] : postings_) s.postingBytes += p.bytes.capacity() + sizeof(Posting) + 16;
  s.haystackBytes = haystack_.capacity();
  s.codeEntries = codes_.size();
  s.totalBytes = s.postingBytes + s.haystackBytes + codes_.capacity() * sizeof(CodeEntry) +
                 (stokNo_.capacity() + offset_.capacity() + split_.capacity()) * 4;
  return s;
}

}  // namespace korvena::search
