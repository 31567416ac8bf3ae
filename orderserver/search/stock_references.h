// An item's other numbers (cross-references: OEM, competitor, old code,
// barcode) and its successor (the item that replaces it, stok.YERINEKOD), as
// the search answer, the quick order and the stock detail show them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvena::server {
class Database;
}

namespace korvena::search {

class StockRows;

// The kinds of cross-reference numbers (stok_capraz.TUR), in the order they are listed.
inline constexpr const char* kCrossReferenceKinds[] = {"OEM", "RAKIP", "ESKI", "BARKOD"};

// The caption of a kind for the dealers ("OEM No", "Muadil No", ...); the kind itself when unknown.
std::string crossReferenceKindTitle(std::string_view kind);

// A kind as written by the back office ("eski", "Rakip", "ESKİ") in its stored
// form; empty when it is none of kCrossReferenceKinds.
std::string crossReferenceKind(std::string_view text);

struct CrossReference {
  std::string kind;    // one of kCrossReferenceKinds
  std::string number;  // as written by the back office
};

// The cross-references of item `stokNo`, by kind (in kCrossReferenceKinds'
// order), then number.
std::vector<CrossReference> crossReferencesOf(server::Database& db, int stokNo);

// The end of the successor chain of an item: the last active item reached by
// following YERINEKOD from code to code. None when the item names no successor
// or no active item is reached; a loop (made outside the import) ends where it
// closes.
struct Successor {
  int stokNo = 0;
  std::string kod;
  std::vector<std::string> chain;  // the codes walked, the item's own first, the successor's last
};
std::optional<Successor> finalSuccessor(server::Database& db, int stokNo);

// The old items out of sale that name a successor and hold `code` as one of
// their own codes (KOD or a code field, both normalised), by stock number. The
// index holds active items only: the search and the quick order find these
// here.
std::vector<int> replacedOutOfSale(server::Database& db, std::string_view code);
// Puts before `ids` those of replacedOutOfSale(code) whose successor chain ends
// in an active item and that `ids` lacks, in stock number order: so their
// successors lead the answer.
void placeReplacedOutOfSale(server::Database& db, std::string_view code, std::vector<int>& ids);

// The final successors of those of `ids` that are replaced, by stock number.
std::unordered_map<int, Successor> successorsOf(server::Database& db, const std::vector<int>& ids);

// What a search answer row says beside its columns.
struct SearchNote {
  std::string matched;     // the cross-reference the search matched through: "Muadil No: GDB 1550"
  std::string replacedBy;  // a replaced item: "Yerine: KRV100010"
};

// A search's items with the successors of the replaced ones placed before them
// (each once, at most `limit` items in all) and the notes of the rows.
struct SearchAnswer {
  std::vector<int> ids;
  std::unordered_map<int, SearchNote> notes;
};
// `rows`: the rows kept in memory (current), whose own fields spare reading
// the cross-references of items that matched through those; null: none.
SearchAnswer annotateSearch(server::Database& db, std::string_view text, std::vector<int> ids, std::size_t limit,
                            const StockRows* rows = nullptr);

}  // namespace korvena::search
