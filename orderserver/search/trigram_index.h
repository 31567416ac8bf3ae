// In-memory substring index over the stock catalogue's search forms.
//
// Every item keeps one compact haystack: its normalised code fields and its
// folded text fields. Trigram posting lists (delta + varint coded, with skip
// entries kept in memory) give the candidates: the items holding the rarest
// trigrams of every word, met by walking those lists side by side; each
// candidate is verified by a substring check on its haystack. A trigram's
// second list holds the items where it starts a field or a word: once enough
// "inside" matches are held, only those can still change the answer. Items
// are numbered in name order, so the walk yields the "rest by name" ranking
// directly and can stop at the limit.
// Exact and prefix code matches come from a sorted array of code positions.
//
// Immutable once built: readers share it without locks; a change of the
// catalogue builds a new index and swaps it in. Its arrays are the build's
// own vectors or a mapped snapshot file (index_snapshot.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvena::search {

// One stock item as the index sees it (raw texts; the index normalises them).
struct StockTexts {
  int stokNo = 0;
  std::vector<std::string> codes;  // FINISHKOD, OEM1..OEM4, OEMNO, BARKOD, URETICIKODU
  std::vector<std::string> texts;  // ADI, DIGERADI, MARKA, MODEL, ANAGRUP
  std::string name;                // ADI: the order of the "by name" results
};

// The same texts as views, valid until the source is asked for the next item.
struct StockTextViews {
  int stokNo = 0;
  std::vector<std::string_view> codes;
  std::vector<std::string_view> texts;
  std::string_view name;
};
// Hands out items one at a time (in any order); false at the end.
using StockSource = std::function<bool(StockTextViews&)>;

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
  explicit TrigramIndex(const std::vector<StockTexts>& items);
  // Builds from sources of items in any order, each source read on a thread of
  // its own; the items are then numbered in name order (folded name, then
  // stock number) and the postings and code table built on two threads.
  // Holds no raw item beyond the one a source hands out.
  explicit TrigramIndex(std::vector<StockSource> sources);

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

  // The same answers for an index that is one of several over the catalogue
  // (a base and an overlay of changed items): items `skip` names (stock
  // numbers) are left out, and each has its rank group (0 a code equal to the
  // whole query, 1 a code starting with it, 2 every word at the start of a
  // code or a word, 3 the rest; always 0 for a code) and the folded name it is
  // ordered by within its group (then by stock number). The name views live
  // as long as the index.
  struct Hit {
    int stokNo = 0;
    int group = 0;
    std::string_view name;
  };
  using Exclude = std::function<bool(int stokNo)>;
  std::vector<Hit> findRanked(std::string_view query, std::size_t limit, const Exclude& skip) const;
  std::vector<Hit> findCodeRanked(std::string_view code, std::size_t limit, const Exclude& skip) const;

  std::size_t size() const { return stokNo_.size(); }
  IndexStats stats() const;

  // The stock number of item `item` (name order).
  int stokNoAt(std::size_t item) const { return stokNo_[item]; }
  // Whether item `item` holds exactly the searchable texts `v` would give it
  // (a snapshot checked against the database it claims to describe).
  bool holds(std::size_t item, const StockTextViews& v) const;

 private:
  struct Word {
    std::string code;  // normalised code form
    std::string text;  // folded text form
  };
  // One trigram's items, delta + varint coded in postingBytes_ (the first
  // item absolute).
  struct PostingList {
    std::uint64_t offset = 0;  // into postingBytes_
    std::uint32_t key = 0;
    std::uint32_t bytes = 0;
    std::uint32_t count = 0;
    std::uint32_t last = 0;  // the largest item
  };
  // Every kSkipEvery-th item of a list and the byte offset (in the list)
  // just after it: seeks jump to the last one below their target.
  struct Skip {
    std::uint32_t item;
    std::uint32_t after;
  };
  static constexpr std::uint32_t kSkipEvery = 64;
  class ItemStream;
  class Cursor;
  class AllStream;
  class AnyStream;

  struct Part;
  void build(std::vector<StockSource>& sources);

  std::vector<std::uint32_t> findItems(std::string_view query, std::size_t limit, const Exclude& skip) const;
  std::vector<std::uint32_t> findCodeItems(std::string_view code, std::size_t limit, const Exclude& skip) const;
  // The folded name of an item (its first text field).
  std::string_view nameOf(std::uint32_t item) const;
  bool matchesAll(std::uint32_t item, const std::vector<Word>& words) const;
  bool matchesWord(std::uint32_t item, const Word& w) const;
  // Every word at the start of a code field or of a word of a text field.
  bool startsWords(std::uint32_t item, const std::vector<Word>& words) const;
  std::unique_ptr<ItemStream> allTrigrams(std::string_view form) const;
  std::unique_ptr<ItemStream> startTrigram(std::string_view form) const;
  std::string_view codePart(std::uint32_t item) const;
  std::string_view textPart(std::uint32_t item) const;
  std::string_view wholeItem(std::uint32_t item) const;
  std::string_view codeAt(std::uint32_t entry) const;
  const PostingList* postingList(std::uint32_t key) const;

  friend class IndexSnapshot;

  // Code fields sorted by their normalised text: (haystack offset, length, item).
  struct CodeEntry {
    std::uint32_t offset;
    std::uint32_t item;
    std::uint16_t length;
    std::uint16_t spare = 0;  // written to snapshots: no undefined padding
  };
  // What a build makes; the arrays below show it (or a snapshot file's mapping).
  struct Arrays {
    std::vector<int> stokNo;
    std::vector<std::uint32_t> offset, split, end;
    std::string haystack;
    std::vector<CodeEntry> codes;
    std::vector<PostingList> lists;
    std::vector<std::uint8_t> postingBytes;
  };
  void adopt(std::shared_ptr<const Arrays> arrays);
  // Fills skips_ from the posting lists (after a build or a snapshot's check).
  void makeSkips();
  std::span<const Skip> skipsOf(const PostingList& list) const;

  std::span<const int> stokNo_;             // by item (name order)
  std::span<const std::uint32_t> offset_;   // item -> haystack start
  std::span<const std::uint32_t> split_;    // item -> start of its text part
  std::span<const std::uint32_t> end_;      // item -> end of its text part
  // Per item (in the order read, not by name): codes '\1'-joined, then
  // '\1' and the texts '\1'-joined.
  std::string_view haystack_;
  std::span<const PostingList> lists_;      // sorted by key
  std::span<const std::uint8_t> postingBytes_;
  std::span<const CodeEntry> codes_;
  std::shared_ptr<const void> storage_;     // holds what the arrays show
  std::vector<Skip> skips_;                 // every list's in turn, in memory only
  std::vector<std::size_t> skipStart_;      // list -> its first skip (one more at the end)
};

}  // namespace korvena::search
