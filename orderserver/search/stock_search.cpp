#include "orderserver/search/stock_search.h"

#include <string>

#include "orderserver/search/indexed_search.h"
#include "orderserver/search/search_columns.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"

namespace korvena::search {

namespace {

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

// The search columns hold every field enclosed in the byte 1 (a literal of the
// SQL text, which both dialects take), so instr() never matches across two
// fields and "\1" + code + "\1" finds an exact code.
std::vector<int> SqlStockSearch::find(std::string_view text, std::size_t limit) {
  std::vector<int> out;
  const std::vector<std::string> words = splitWords(text);
  const std::string whole = normaliseCode(text);
  if (words.empty() || whole.empty() || limit == 0) return out;
  refreshSearchColumns(db_);

  std::string sql = "SELECT STOKNO FROM stok WHERE AKTIF = 1 AND ((";
  std::string startsWords;  // every word at the start of a code field or of a word
  int p = 1;
  std::vector<std::string> binds;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w) {
      sql += " AND ";
      startsWords += " AND ";
    }
    const std::string code = "?" + std::to_string(p), text = "?" + std::to_string(p + 1);
    sql += "(instr(ARA_KOD, " + code + ") > 0 OR instr(ARA_METIN, " + text + ") > 0)";
    startsWords += "(instr(ARA_KOD, '\x01' || " + code + ") > 0 OR instr(replace(ARA_METIN, ' ', '\x01'), '\x01' || " +
                   text + ") > 0)";
    binds.push_back(normaliseCode(words[w]));
    binds.push_back(foldText(words[w]));
    p += 2;
  }
  const std::string wp = "?" + std::to_string(p);
  sql += ") OR instr(ARA_KOD, " + wp + ") > 0)";
  sql += " ORDER BY CASE WHEN instr(ARA_KOD, '\x01' || " + wp + " || '\x01') > 0 THEN 0"
         " WHEN instr(ARA_KOD, '\x01' || " + wp + ") > 0 THEN 1 WHEN " + startsWords +
         " THEN 2 ELSE 3 END, ARA_ADI, STOKNO LIMIT ?" + std::to_string(p + 1);
  binds.push_back(whole);

  server::Statement st = db_.prepare(sql);
  for (std::size_t i = 0; i < binds.size(); ++i) st.bind(static_cast<int>(i + 1), binds[i]);
  st.bind(p + 1, static_cast<std::int64_t>(limit));
  while (st.step()) out.push_back(static_cast<int>(st.getInt(0)));
  return out;
}

std::vector<std::vector<int>> SqlStockSearch::findCodes(const std::vector<std::string>& codes, std::size_t limit) {
  std::vector<std::vector<int>> out(codes.size());
  refreshSearchColumns(db_);
  server::Statement st = db_.prepare(
      "SELECT STOKNO FROM stok WHERE AKTIF = 1 AND instr(ARA_KOD, '\x01' || ?1 || '\x01') > 0"
      " ORDER BY ARA_ADI, STOKNO LIMIT ?2");
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string code = normaliseCode(codes[i]);
    if (code.empty() || limit == 0) continue;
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
