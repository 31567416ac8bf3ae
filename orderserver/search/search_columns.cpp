#include "orderserver/search/search_columns.h"

#include <cstdint>
#include <string>
#include <vector>

#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"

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

bool anyStale(server::Database& db) {
  server::Statement st = db.prepare(
      "SELECT EXISTS (SELECT 1 FROM stok WHERE ARA_KOD IS NULL) OR"
      " EXISTS (SELECT 1 FROM cari WHERE ARA_METIN IS NULL)");
  return st.step() && st.getInt(0) != 0;
}

}  // namespace

// Rows are read in batches and written after each batch: a row changed under a
// running SELECT of the same connection may be seen twice or skipped.
void refreshSearchColumns(server::Database& db) {
  if (!anyStale(db)) return;
  constexpr int kBatch = 2000;
  struct Row {
    std::int64_t key;
    std::vector<std::string> forms;  // bound as ?1.., the key after them
  };
  std::vector<Row> rows;
  auto fill = [&](const char* select, const char* update, auto form) {
    server::Statement read = db.prepare(select);
    server::Statement write = db.prepare(update);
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
    server::Statement crossRefs = db.prepare(kCrossReferenceNumbersSql);
    fill("SELECT STOKNO, FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,"
         " ADI, DIGERADI, MARKA, MODEL, ANAGRUP FROM stok WHERE ARA_KOD IS NULL LIMIT ?1",
         "UPDATE stok SET ARA_KOD = ?1, ARA_METIN = ?2, ARA_ADI = ?3 WHERE STOKNO = ?4",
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
    fill("SELECT CARINO, CARIKOD || ' ' || CARIADI || ' ' || YETKILI || ' ' || IL || ' ' || ILCE || ' ' || OZELKOD"
         " FROM cari WHERE ARA_METIN IS NULL LIMIT ?1",
         "UPDATE cari SET ARA_METIN = ?1 WHERE CARINO = ?2",
         [](const server::Statement& st) { return Row{st.getInt(0), {foldText(st.getText(1))}}; });
  });
}

}  // namespace korvena::search
