/*
 * Shows what the search puts beside its items: the cross-reference a code-like query matched
 * through, and the successor an out-of-sale item points to. replacedItems keeps, per database path
 * and for one stock search version, the items that name a successor, with the inactive ones
 * indexed by their normalised codes. replacedOutOfSale, placeReplacedOutOfSale and successorsOf
 * read that cache, and finalSuccessor walks successor codes through itemByCode. annotateSearch
 * calls these in order: it puts found old items first, places each final successor before the item
 * it replaces and cuts to the limit. It then asks matchedNote about each remaining item, using the
 * kept rows when given and otherwise statements it reuses across items.
 */
#include "orderserver/search/stock_references.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

#include "orderserver/search/indexed_search.h"
#include "orderserver/search/stock_rows.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/search_store.h"

namespace korvena::search {

namespace {

// One item reached by its code: its stock number, the code it names as successor (empty: none),
// and whether it is active (the third column equal to 1).
struct Link {
  int stokNo = 0;
  std::string successor;
  bool active = false;
};

// The item with stock code `kod` (KOD is unique where not empty).
std::optional<Link> itemByCode(server::Statement& st, std::string_view kod) {
  // An empty code never names an item, so the statement is not run for it.
  if (kod.empty()) return std::nullopt;
  // Reset before binding and after reading, so the same statement serves each code of a chain.
  st.reset();
  st.bind(1, kod);
  std::optional<Link> out;
  if (st.step()) out = Link{static_cast<int>(st.getInt(0)), st.getText(1), st.getInt(2) == 1};
  st.reset();
  return out;
}

// The items that name a successor, per database, kept while the stock's
// search version stays (a change of YERINEKOD or AKTIF bumps it): all of
// them, and those out of sale by each of their own codes (normalised), which
// the index does not hold.
struct ReplacedItems {
  std::unordered_set<int> items;
  // Keyed by each normalised code of an inactive item; several items may share a code, hence a
  // multimap.
  std::unordered_multimap<std::string, int> inactiveByCode;
};

struct ReplacedCache {
  // While items is still null, an entry made by the lookup below is never taken as current.
  std::int64_t version = -1;
  std::shared_ptr<const ReplacedItems> items;
};

std::shared_ptr<const ReplacedItems> replacedItems(server::Database& db) {
  static std::mutex mutex;
  static std::map<std::string, ReplacedCache> byDatabase;
  // Read before the stock is read: a change during the read bumps the version past this one, so
  // the next call rebuilds the cache.
  const std::int64_t version = stockSearchVersion(db);
  {
    std::lock_guard lock(mutex);
    const ReplacedCache& r = byDatabase[db.path()];
    if (r.items && r.version == version) return r.items;
  }
  // Built off the lock; callers that miss together may each build a set, and the last one stored
  // is kept.
  auto items = std::make_shared<ReplacedItems>();
  server::Statement st = server::store::replacedStock(db);
  while (st.step()) {
    const int stokNo = static_cast<int>(st.getInt(0));
    items->items.insert(stokNo);
    // Active items are in the index already, so only inactive ones are listed by code.
    if (st.getInt(1) == 1) continue;
    // A set, so an item whose columns 2 to 10 repeat a code is listed once under that code.
    std::set<std::string> codes;
    for (int i = 2; i <= 10; ++i)
      if (std::string code = normaliseCode(st.getTextView(i)); !code.empty()) codes.insert(std::move(code));
    for (const std::string& code : codes) items->inactiveByCode.emplace(code, stokNo);
  }
  std::lock_guard lock(mutex);
  byDatabase[db.path()] = {version, items};
  return items;
}

bool hasDigit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits on spaces and tabs only; runs of them give no empty words, e.g. " GDB  1550\t" gives GDB
// and 1550.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// The item's own searched fields, each behind the byte 1: its code fields
// normalised, its text fields folded.
struct OwnFields {
  std::string codes, texts;
  // A substring test: a form counts when it appears anywhere inside a field, not only when it
  // equals one.
  bool holds(const std::string& form) const {
    return codes.find(form) != std::string::npos || texts.find(form) != std::string::npos;
  }
};

bool holdsAll(const std::string& fields, const std::vector<std::string>& forms) {
  return std::all_of(forms.begin(), forms.end(),
                     [&](const std::string& f) { return fields.find(f) != std::string::npos; });
}

// The cross-reference of `stokNo` a code-like search matched through, as a
// note; empty when its own fields hold what matched (or nothing matched).
// With the item's row in `rows` its own fields come from there, and when they
// hold every form its cross-references are not read at all.
std::string matchedNote(server::Statement& refs, server::Statement& own, int stokNo,
                        const std::vector<std::string>& forms, const StockRows* rows) {
  // Built only as far as needed: from the kept row when there is one, else from the database once
  // a cross-reference has matched.
  std::optional<OwnFields> mine;
  std::optional<std::string_view> keptRefs;  // the item's cross-references in memory
  if (rows) {
    if (const std::optional<server::store::StockRow> r = rows->find(stokNo)) {
      mine.emplace();
      for (std::string_view c : {r->finish, r->oem1, r->oem2, r->oem3, r->oem4, r->oemNo, r->barkod, r->uretici})
        mine->codes += '\1' + normaliseCode(c);
      if (holdsAll(mine->codes, forms)) return {};  // mostly so: the texts are not folded then
      for (std::string_view t : {r->adi, r->digerAdi, r->marka, r->model, r->anaGrup})
        mine->texts += '\1' + foldText(t);
      if (std::all_of(forms.begin(), forms.end(), [&](const std::string& f) { return mine->holds(f); })) return {};
      // Reached only when some form is not in the own fields; with no kept references the loop
      // below reads them through refs.
      keptRefs = rows->crossRefsOf(stokNo);
    }
  }
  std::vector<CrossReference> found;
  std::vector<std::size_t> formOf;
  // Records a reference under the first form its normalised number contains, keeping the number as
  // written for the note.
  auto consider = [&](std::string_view kind, std::string_view raw) {
    const std::string number = normaliseCode(raw);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      if (number.find(forms[f]) == std::string::npos) continue;
      found.push_back({std::string(kind), std::string(raw)});
      formOf.push_back(f);
      break;
    }
  };
  if (keptRefs) {
    forEachCrossReference(*keptRefs, consider);
  } else {
    // Reset before and after, so the caller's statement is ready for the next item.
    refs.reset();
    refs.bind(1, stokNo);
    while (refs.step()) consider(refs.getTextView(0), refs.getTextView(1));
    refs.reset();
  }
  // No reference matched: the own fields explain the match, or nothing matched, and the own fields
  // need not be read.
  if (found.empty()) return {};
  if (!mine) {
    mine.emplace();
    own.reset();
    own.bind(1, stokNo);
    // When the item has no row, mine stays empty and the first matched reference becomes the note.
    if (own.step()) {
      for (int i = 0; i < 8; ++i) mine->codes += '\1' + normaliseCode(own.getTextView(i));
      for (int i = 8; i < 13; ++i) mine->texts += '\1' + foldText(own.getTextView(i));
    }
    own.reset();
  }
  // The first number whose match the item's own fields do not explain.
  for (std::size_t k = 0; k < found.size(); ++k) {
    const std::string& form = forms[formOf[k]];
    if (mine->holds(form)) continue;
    // E.g. a RAKIP reference gives "Muadil No: " followed by the number as written.
    return crossReferenceKindTitle(found[k].kind) + ": " + found[k].number;
  }
  return {};
}

}  // namespace

std::string crossReferenceKindTitle(std::string_view kind) {
  if (kind == "OEM") return "OEM No";
  if (kind == "RAKIP") return "Muadil No";
  if (kind == "ESKI") return "Eski Kod";
  if (kind == "BARKOD") return "Barkod";
  return std::string(kind);
}

std::string crossReferenceKind(std::string_view text) {
  const std::string folded = foldText(text);
  // Leading and trailing spaces are trimmed; an empty or all-space text gives no kind.
  std::size_t b = folded.find_first_not_of(' '), e = folded.find_last_not_of(' ');
  if (b == std::string::npos) return {};
  const std::string key = folded.substr(b, e - b + 1);
  // Returns the list's own entry, so a match is always spelled as stored.
  for (const char* k : kCrossReferenceKinds)
    if (key == k) return k;
  return {};
}

std::vector<CrossReference> crossReferencesOf(server::Database& db, int stokNo) {
  server::Statement st = server::store::crossReferencesOfItem(db);
  st.bind(1, stokNo);
  std::vector<CrossReference> out;
  while (st.step()) out.push_back({st.getText(0), st.getText(1)});
  // A kind's place in kCrossReferenceKinds; an unknown kind gets the list's length and sorts after
  // every known one.
  auto rank = [](const std::string& kind) {
    return std::find_if(std::begin(kCrossReferenceKinds), std::end(kCrossReferenceKinds),
                        [&](const char* k) { return kind == k; }) -
           std::begin(kCrossReferenceKinds);
  };
  std::sort(out.begin(), out.end(), [&](const CrossReference& a, const CrossReference& b) {
    return rank(a.kind) != rank(b.kind) ? rank(a.kind) < rank(b.kind) : a.number < b.number;
  });
  return out;
}

std::optional<Successor> finalSuccessor(server::Database& db, int stokNo) {
  server::Statement self = server::store::stockCodeAndSuccessor(db);
  self.bind(1, stokNo);
  if (!self.step()) return std::nullopt;
  // The item's own code leads the chain and is marked visited, so a loop back to it ends the walk.
  std::vector<std::string> chain{self.getText(0)};
  std::string next = self.getText(1);
  self.reset();
  std::set<std::string> visited{chain.front()};
  server::Statement byCode = server::store::stockByCode(db);
  std::optional<Successor> last;
  // Stops at an empty successor code, at a code seen before, or at a code no item has.
  while (!next.empty() && visited.insert(next).second) {
    const std::optional<Link> link = itemByCode(byCode, next);
    if (!link) break;
    chain.push_back(next);
    // Only active items other than the start are kept, so the walk goes on past inactive ones: for
    // A, then B (inactive), C (active), D (inactive), the result is C with chain A, B, C.
    if (link->active && link->stokNo != stokNo) last = Successor{link->stokNo, next, chain};
    next = link->successor;
  }
  return last;
}

std::vector<int> replacedOutOfSale(server::Database& db, std::string_view code) {
  std::vector<int> out;
  const std::string whole = normaliseCode(code);
  // An empty normalised code matches nothing.
  if (whole.empty()) return out;
  const auto replaced = replacedItems(db);
  auto [from, to] = replaced->inactiveByCode.equal_range(whole);
  for (auto it = from; it != to; ++it) out.push_back(it->second);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void placeReplacedOutOfSale(server::Database& db, std::string_view code, std::vector<int>& ids) {
  const std::vector<int> old = replacedOutOfSale(db, code);
  // Walked from the highest number while inserting at the front, so the inserted items end up
  // ascending: for 5 and 9, 9 goes in first, then 5 before it. Items already in ids or with no
  // active final successor are left out.
  for (auto it = old.rbegin(); it != old.rend(); ++it)
    if (std::find(ids.begin(), ids.end(), *it) == ids.end() && finalSuccessor(db, *it)) ids.insert(ids.begin(), *it);
}

std::unordered_map<int, Successor> successorsOf(server::Database& db, const std::vector<int>& ids) {
  std::unordered_map<int, Successor> out;
  const auto replaced = replacedItems(db);
  // No item names a successor, so no chain is walked.
  if (replaced->items.empty()) return out;
  for (int id : ids) {
    // Only items in the replaced set are walked, and a repeated id only once.
    if (!replaced->items.count(id) || out.count(id)) continue;
    if (std::optional<Successor> s = finalSuccessor(db, id)) out.emplace(id, std::move(*s));
  }
  return out;
}

SearchAnswer annotateSearch(server::Database& db, std::string_view text, std::vector<int> ids, std::size_t limit,
                            const StockRows* rows) {
  SearchAnswer out;
  // Old items out of sale that have a successor are found by their own codes
  // (the index holds active items only): first, so their successors lead.
  if (limit > 0) placeReplacedOutOfSale(db, text, ids);
  const std::unordered_map<int, Successor> successors = successorsOf(db, ids);
  // With no successor among the items, they are returned as given.
  if (successors.empty()) {
    out.ids = std::move(ids);
  } else {
    // Each stock number is placed once: a successor reached from several replaced items, or also
    // found itself, keeps its first place.
    std::unordered_set<int> placed;
    for (int id : ids) {
      if (auto s = successors.find(id); s != successors.end()) {
        if (placed.insert(s->second.stokNo).second) out.ids.push_back(s->second.stokNo);
        // E.g. ids 7, 3 with 7 replaced by 12 give 12, 7, 3; the note goes on 7, which stays right
        // after its successor.
        out.notes[id].replacedBy = "Yerine: " + s->second.kod;
      }
      if (placed.insert(id).second) out.ids.push_back(id);
    }
    // The limit is applied after placing, so added successors can push the last items out.
    if (out.ids.size() > limit) out.ids.resize(limit);
  }

  // Part numbers hold digits: only such words are looked for among the
  // cross-references (a name search costs nothing more).
  std::vector<std::string> forms;
  // The whole text's form and each word's form are kept only when they contain a digit, each once;
  // a query with no such form gets no match notes.
  if (const std::string whole = normaliseCode(text); hasDigit(whole)) forms.push_back(whole);
  for (const std::string& w : wordsOf(text)) {
    const std::string form = normaliseCode(w);
    if (hasDigit(form) && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }
  if (forms.empty()) return out;
  // Prepared once and reused by matchedNote for every item.
  server::Statement refs = server::store::crossReferencesOfItem(db);
  server::Statement own = server::store::ownSearchFields(db);
  // Brings the answer's kept rows into the cache before matchedNote reads them one by one.
  if (rows) rows->prefetch(out.ids);
  for (int id : out.ids) {
    std::string note = matchedNote(refs, own, id, forms, rows);
    if (!note.empty()) out.notes[id].matched = std::move(note);
  }
  return out;
}

}  // namespace korvena::search
