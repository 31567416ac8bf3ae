/*
 * Backs the SQL-scan search and picks the search a connection uses, which is the indexed one. Both
 * scans call refreshSearchColumns on the database before reading it, and a search word is passed
 * on in two forms: its normalised code form and its folded text form.
 */
#include "orderserver/search/stock_search.h"

#include <string>

#include "orderserver/search/indexed_search.h"
#include "orderserver/search/search_columns.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/search_store.h"

namespace korvena::search {

namespace {

// Splits on spaces and tabs only, and runs of them give no empty words, so "  ab \t cd " gives
// {"ab", "cd"}.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::vector<int> SqlStockSearch::find(std::string_view text, std::size_t limit) {
  std::vector<int> out;
  const std::vector<std::string> words = splitWords(text);
  const std::string whole = normaliseCode(text);
  // A text made only of blanks, '-', '.', '/' or control characters normalises to empty, so it
  // finds nothing without touching the database.
  if (words.empty() || whole.empty() || limit == 0) return out;
  refreshSearchColumns(db_);
  std::vector<server::store::ScanWord> forms;
  // Each word keeps both forms because code fields are matched by the code form and text fields by
  // the folded form.
  for (const std::string& w : words) forms.push_back({normaliseCode(w), foldText(w)});
  server::Statement st = server::store::stockScan(db_, forms, whole, static_cast<std::int64_t>(limit));
  while (st.step()) out.push_back(static_cast<int>(st.getInt(0)));
  return out;
}

std::vector<std::vector<int>> SqlStockSearch::findCodes(const std::vector<std::string>& codes, std::size_t limit) {
  std::vector<std::vector<int>> out(codes.size());
  refreshSearchColumns(db_);
  server::Statement st = server::store::stockCodeScan(db_);
  // The result keeps one slot per input code, in input order, so an empty or skipped code leaves
  // its slot empty rather than shifting later ones.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string code = normaliseCode(codes[i]);
    if (code.empty() || limit == 0) continue;
    // The one prepared statement is reset and rebound for each code instead of being prepared
    // again.
    st.reset();
    st.bind(1, code).bind(2, static_cast<std::int64_t>(limit));
    while (st.step()) out[i].push_back(static_cast<int>(st.getInt(0)));
  }
  return out;
}

std::unique_ptr<StockSearch> openStockSearch(server::Database& db) {
  return std::make_unique<IndexedStockSearch>(db);
}

}  // namespace korvena::search
