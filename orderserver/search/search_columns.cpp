#include "orderserver/search/search_columns.h"

#include <cstdint>
#include <string>
#include <vector>

#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/search_store.h"

namespace korvena::search {

namespace {

// Every field enclosed in char(1), so instr() never matches across two fields
// and "\1" + code + "\1" finds an exact code.
template <std::string (*Form)(std::string_view)>
std::string joined(const server::Statement& st, int first, int count) {
  std::string out(1, '\1');
  for (int i = first; i < first + count; ++i) {
    out += Form(st.getText(i));
    out += '\1';
  }
  return out;
}

}  // namespace

// Rows are read in batches and written after each batch: a row changed under a
// running SELECT of the same connection may be seen twice or skipped.
void refreshSearchColumns(server::Database& db) {
  if (!server::store::anySearchFormStale(db)) return;
  constexpr int kBatch = 2000;
  struct Row {
    std::int64_t key;
    std::vector<std::string> forms;  // bound as ?1.., the key after them
  };
  std::vector<Row> rows;
  auto fill = [&](server::Statement read, server::Statement write, auto form) {
    for (;;) {
      rows.clear();
      read.reset();
      read.bind(1, kBatch);
      while (read.step()) rows.push_back(form(read));
      read.reset();
      for (const Row& r : rows) {
        write.reset();
        int i = 0;
        for (const std::string& f : r.forms) write.bind(++i, f);
        write.bind(++i, r.key);
        write.run();
      }
      if (rows.size() < kBatch) break;
    }
  };
  db.transaction([&] {
    // The item's cross-reference numbers are code fields after its own eight.
    server::Statement crossRefs = server::store::crossReferenceNumbers(db);
    fill(server::store::staleStockRows(db), server::store::writeStockSearchForms(db),
         [&crossRefs](const server::Statement& st) {
           std::string codes = joined<&normaliseCode>(st, 1, 8);
           crossRefs.reset();
           crossRefs.bind(1, st.getInt(0));
           while (crossRefs.step()) {
             const std::string code = normaliseCode(crossRefs.getTextView(0));
             if (code.empty()) continue;
             codes += code;
             codes += '\1';
           }
           crossRefs.reset();
           return Row{st.getInt(0), {std::move(codes), joined<&foldText>(st, 9, 5), foldText(st.getText(9))}};
         });
    fill(server::store::staleAccountRows(db), server::store::writeAccountSearchForm(db),
         [](const server::Statement& st) { return Row{st.getInt(0), {foldText(st.getText(1))}}; });
  });
}

}  // namespace korvena::search
