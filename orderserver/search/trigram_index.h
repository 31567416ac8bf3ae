// In-memory substring index over the stock catalogue's search forms.
//
// Every item keeps one compact haystack: its normalised code fields and its
// folded text fields. Trigram posting lists (delta + varint coded) give the
// candidates of a word; each candidate is verified by a substring check on its
// haystack. Items are numbered in name order, so walking a posting list in
// order yields the "rest by name" ranking directly and can stop at the limit.
// Exact and prefix code matches come from a sorted array of code positions.
//
// Immutable once built: readers share it without locks; a change of the
// catalogue builds a new index and swaps it in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvena::search {

// One stock item as the index sees it (raw texts; the index normalises them).
struct StockTexts {
  int stokNo = 0;
  std::vector<std::string> codes;  // FINISHKOD, OEM1..OEM4, OEMNO, BARKOD, URETICIKODU
  std::vector<std::string> texts;  // ADI, DIGERADI, MARKA, MODEL, ANAGRUP
  std::string name;                // ADI: the order of the "by name" results
};

struct IndexStats {
  std::size_t items = 0;
  std::size_t trigrams = 0;
  std::size_t postingBytes = 0;
  std::size_t haystackBytes = 0;
  std::size_t codeEntries = 0;
  std::size_t totalBytes = 0;  // approximate resident size of the index
};

class TrigramIndex {
 public:
  TrigramIndex() = default;
  explicit TrigramIndex(std::vector<StockTexts> items);
  // Builds from items handed out one at a time, already in name order (folded
  // name, then stock number); `next` fills its argument and returns false at
  // the end. Holds no more than one raw item at a time.
  explicit TrigramIndex(const std::function<bool(StockTexts&)>& next);

  // Stock numbers matching `query`, best first, at most `limit`:
  // every blank-separated word must occur in a normalised code field (its code
  // form) or in a folded text field (its text form). Ranking: a code equal to
  // the whole query with blanks removed, then codes starting with it, then the
  // rest by name: first the items where every word starts a code field or a
  // word of a text field, then those where a word only occurs inside another.
  std::vector<int> find(std::string_view query, std::size_t limit) const;

  // Stock numbers of the items one of whose code fields, normalised, equals
  // normaliseCode(code) exactly; in name order, at most `limit`. Nothing for a
  // code that normalises to nothing.
  std::vector<int> findCode(std::string_view code, std::size_t limit) const;

  std::size_t size() const { return stokNo_.size(); }
  IndexStats stats() const;

 private:
  struct Word {
    std::string code;  // normalised code form
    std::string text;  // folded text form
  };
  struct Posting {
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 0;
    std::uint32_t last = 0;
  };
  class Cursor;

  void add(StockTexts& s);
  void finish();

  bool matchesAll(std::uint32_t item, const std::vector<Word>& words) const;
  bool matchesWord(std::uint32_t item, const Word& w) const;
  // Every word at the start of a code field or of a word of a text field.
  bool startsWords(std::uint32_t item, const std::vector<Word>& words) const;
  const Posting* rarest(std::string_view form) const;
  std::string_view codePart(std::uint32_t item) const;
  std::string_view textPart(std::uint32_t item) const;
  std::string_view codeAt(std::uint32_t entry) const;

  std::vector<int> stokNo_;                 // by item (name order)
  std::vector<std::uint32_t> offset_;       // item -> haystack start; size()+1 entries
  std::vector<std::uint32_t> split_;        // item -> start of its text part
  std::string haystack_;                    // codes '\1'-joined, then texts '\1'-joined
  std::unordered_map<std::uint32_t, Posting> postings_;
  // Code fields sorted by their normalised text: (haystack offset, length, item).
  struct CodeEntry {
    std::uint32_t offset;
    std::uint32_t item;
    std::uint16_t length;
  };
  std::vector<CodeEntry> codes_;
  std::vector<std::uint32_t> keys_;  // scratch of add()
};

}  // namespace korvena::search
