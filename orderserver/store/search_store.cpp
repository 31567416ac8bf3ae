/*
 * Builds the SQL behind stock search: the texts an index is built from, the version counters, a
 * numbered change log of stock rows, and the scans that match search words. Most calls return a
 * prepared Statement for the caller to bind and step, so the parameter numbers in the SQL are part
 * of each call's contract. The change log's end is the larger of its highest number and the trim
 * mark. trimChangeLog raises that mark before deleting, so the end never moves back. The Postgres
 * and SQLite forms differ only where a function belongs to one dialect.
 */
#include "orderserver/store/search_store.h"

namespace korvena::server::store {

namespace {

bool postgres(const Database& db) { return db.dialect() == Dialect::Postgres; }

// Returns 0 both when the query yields no row and when its value is NULL.
std::int64_t scalar(Database& db, const std::string& sql) {
  Statement st = db.prepare(sql);
  return st.step() && !st.isNull(0) ? st.getInt(0) : 0;
}

// The searchable texts of the active items, the cross-reference numbers
// joined by the byte 1 last.
std::string stockTextsSql(const Database& db) {
  // On Postgres the cross numbers are joined with string_agg in TUR, NO order under the C
  // collation; on SQLite group_concat is used. Either yields NULL for an item without cross
  // references.
  const char* crossRefs = postgres(db)
                              ? "(SELECT string_agg(c.NO, chr(1) ORDER BY c.TUR, c.NO COLLATE \"C\") FROM stok_capraz c"
                                " WHERE c.STOKNO = stok.STOKNO)"
                              : "(SELECT group_concat(c.NO, char(1)) FROM stok_capraz c WHERE c.STOKNO = stok.STOKNO)";
  return std::string("SELECT STOKNO, FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,"
                     " ADI, DIGERADI, MARKA, MODEL, ANAGRUP, ") +
         crossRefs + " FROM stok WHERE AKTIF = 1";
}

// Numbers are never used again: after a trim the end is at least the trim's.
constexpr const char* kLastNumberPostgres =
    "SELECT GREATEST(COALESCE((SELECT MAX(SIRA) FROM stok_degisim), 0),"
    " (SELECT SIRA FROM stok_degisim_sinir WHERE ID = 1))";
// The same end as the Postgres form, using SQLite's two-argument MAX in place of GREATEST: a log
// trimmed to 40 and then emptied still gives 40.
constexpr const char* kLastNumberSqlite =
    "SELECT MAX(COALESCE((SELECT MAX(SIRA) FROM stok_degisim), 0),"
    " (SELECT SIRA FROM stok_degisim_sinir WHERE ID = 1))";

}  // namespace

Statement stockTexts(Database& db, StockTextsOf which) {
  std::string sql = stockTextsSql(db);
  switch (which) {
    case StockTextsOf::All:
      break;
    case StockTextsOf::Between:
      sql += " AND STOKNO BETWEEN ?1 AND ?2";
      break;
    case StockTextsOf::One:
      sql += " AND STOKNO = ?1";
      break;
    case StockTextsOf::Chunk: {
      std::string list;
      // Writes the placeholders ?1 to ?N for N = kStockTextsChunk; were N 3, the clause would read
      // IN (?1, ?2, ?3). The caller binds each place.
      for (std::size_t i = 1; i <= kStockTextsChunk; ++i) list += (i > 1 ? ", ?" : "?") + std::to_string(i);
      sql += " AND STOKNO IN (" + list + ")";
      break;
    }
  }
  return db.prepare(sql);
}

std::int64_t stockSearchVersion(Database& db) { return scalar(db, "SELECT SURUM FROM stok_arama_surum WHERE ID = 1"); }

std::pair<std::int64_t, std::int64_t> stockRowVersions(Database& db) {
  Statement st = db.prepare("SELECT SURUM, SATIR FROM stok_arama_surum WHERE ID = 1");
  // Returns {0, 0} when row ID = 1 is missing.
  if (!st.step()) return {0, 0};
  return {st.getInt(0), st.getInt(1)};
}

std::int64_t maxStockNo(Database& db) { return scalar(db, "SELECT COALESCE(MAX(STOKNO), 0) FROM stok"); }

std::pair<std::int64_t, std::int64_t> stockNoRange(Database& db) {
  Statement st = db.prepare("SELECT COALESCE(MIN(STOKNO), 0), COALESCE(MAX(STOKNO), 0) FROM stok");
  if (!st.step()) return {0, 0};
  return {st.getInt(0), st.getInt(1)};
}

std::int64_t activeStockCount(Database& db) { return scalar(db, "SELECT count(*) FROM stok WHERE AKTIF = 1"); }

bool anyActiveStock(Database& db) {
  return scalar(db, "SELECT EXISTS (SELECT 1 FROM stok WHERE AKTIF = 1)") != 0;
}

std::int64_t changeLogLastNumber(Database& db) {
  return scalar(db, postgres(db) ? kLastNumberPostgres : kLastNumberSqlite);
}

std::pair<std::int64_t, std::string> changeLogLastNumberAndSnapshot(Database& db) {
  // The end and what its snapshot does not see, in one statement.
  Statement st = db.prepare(std::string(kLastNumberPostgres) + ", pg_current_snapshot()::text");
  if (!st.step()) return {0, {}};
  return {st.getInt(0), st.getText(1)};
}

std::int64_t changeLogTrimmedTo(Database& db) {
  return scalar(db, "SELECT SIRA FROM stok_degisim_sinir WHERE ID = 1");
}

Statement changeLogAfter(Database& db, std::int64_t seq) {
  Statement st = db.prepare("SELECT SIRA, STOKNO, SATIR FROM stok_degisim WHERE SIRA > ?1");
  st.bind(1, seq);
  return st;
}

Statement changeLogAfterOnPostgres(Database& db, std::int64_t seq, const std::string& running,
                                   std::int64_t horizon) {
  // The LEFT JOIN from a one-row snapshot returns a row even when nothing changed; that row
  // carries the current snapshot and NULL change columns. A change is picked when its number is
  // past seq, when its XID is in the running list given as xid8 array text, or when its XID is at
  // or past horizon.
  Statement st = db.prepare(
      "WITH s AS (SELECT pg_current_snapshot()::text AS snap) SELECT d.SIRA, d.STOKNO, s.snap, d.SATIR FROM s"
      " LEFT JOIN stok_degisim d ON d.SIRA > ?1 OR d.XID = ANY(?2::xid8[]) OR d.XID >= ?3::xid8");
  // horizon is bound as text so the SQL can cast it to xid8.
  st.bind(1, seq).bind(2, running).bind(3, std::to_string(horizon));
  return st;
}

void trimChangeLog(Database& db, std::int64_t seq) {
  db.transaction([&] {
    // Only ever raises the mark: with the mark at 50, a trim to 30 keeps 50 but still deletes up
    // to 30. The mark update and the delete share one transaction.
    Statement mark = db.prepare("UPDATE stok_degisim_sinir SET SIRA = ?1 WHERE ID = 1 AND SIRA < ?1");
    mark.bind(1, seq);
    mark.run();
    Statement st = db.prepare("DELETE FROM stok_degisim WHERE SIRA <= ?1");
    st.bind(1, seq);
    st.run();
  });
}

bool anySearchFormStale(Database& db) {
  // A NULL search column marks a row whose search form has not yet been written.
  return scalar(db,
                "SELECT EXISTS (SELECT 1 FROM stok WHERE ARA_KOD IS NULL) OR"
                " EXISTS (SELECT 1 FROM cari WHERE ARA_METIN IS NULL)") != 0;
}

// ?1 is the batch size; a row stops appearing once its written form replaces the NULL.
Statement staleStockRows(Database& db) {
  return db.prepare(
      "SELECT STOKNO, FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,"
      " ADI, DIGERADI, MARKA, MODEL, ANAGRUP FROM stok WHERE ARA_KOD IS NULL LIMIT ?1");
}

Statement writeStockSearchForms(Database& db) {
  return db.prepare("UPDATE stok SET ARA_KOD = ?1, ARA_METIN = ?2, ARA_ADI = ?3 WHERE STOKNO = ?4");
}

Statement staleAccountRows(Database& db) {
  return db.prepare(
      "SELECT CARINO, CARIKOD || ' ' || CARIADI || ' ' || YETKILI || ' ' || IL || ' ' || ILCE || ' ' || OZELKOD"
      " FROM cari WHERE ARA_METIN IS NULL LIMIT ?1");
}

Statement writeAccountSearchForm(Database& db) {
  return db.prepare("UPDATE cari SET ARA_METIN = ?1 WHERE CARINO = ?2");
}

Statement crossReferenceNumbers(Database& db) {
  return db.prepare("SELECT NO FROM stok_capraz WHERE STOKNO = ?1 ORDER BY TUR, NO");
}

Statement crossReferencesOfItem(Database& db) {
  return db.prepare("SELECT TUR, NO FROM stok_capraz WHERE STOKNO = ?1 ORDER BY TUR, NO");
}

Statement allCrossReferences(Database& db) {
  return db.prepare("SELECT STOKNO, TUR, NO FROM stok_capraz ORDER BY STOKNO, TUR, NO");
}

Statement stockCodeAndSuccessor(Database& db) {
  return db.prepare("SELECT KOD, YERINEKOD FROM stok WHERE STOKNO = ?1");
}

Statement stockByCode(Database& db) {
  // The KOD <> '' condition stops a blank code from matching every item that has no code.
  return db.prepare("SELECT STOKNO, YERINEKOD, AKTIF FROM stok WHERE KOD = ?1 AND KOD <> ''");
}

Statement replacedStock(Database& db) {
  return db.prepare(
      "SELECT STOKNO, AKTIF, KOD, FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU"
      " FROM stok WHERE YERINEKOD <> ''");
}

Statement ownSearchFields(Database& db) {
  return db.prepare(
      "SELECT FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU, ADI, DIGERADI, MARKA, MODEL, ANAGRUP"
      " FROM stok WHERE STOKNO = ?1");
}

// The search columns hold every field enclosed in the byte 1 (a literal of the
// SQL text, which both dialects take), so instr() never matches across two
// fields and "\1" + code + "\1" finds an exact code.
Statement stockScan(Database& db, const std::vector<ScanWord>& words, const std::string& whole, std::int64_t limit) {
  // Every word must match, each one in the code column or the text column, unless the whole input
  // appears in the code column.
  std::string sql = "SELECT STOKNO FROM stok WHERE AKTIF = 1 AND ((";
  std::string startsWords;  // every word at the start of a code field or of a word
  int p = 1;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w) {
      sql += " AND ";
      startsWords += " AND ";
    }
    // Each word takes two places, its code form and then its text form: with two words these are
    // ?1 to ?4, the whole input is ?5 and the limit is ?6.
    const std::string code = "?" + std::to_string(p), text = "?" + std::to_string(p + 1);
    sql += "(instr(ARA_KOD, " + code + ") > 0 OR instr(ARA_METIN, " + text + ") > 0)";
    // Spaces in ARA_METIN become the byte 1 here, so a word counts as at a start when it follows a
    // space or the edge of a field.
    startsWords += "(instr(ARA_KOD, '\x01' || " + code + ") > 0 OR instr(replace(ARA_METIN, ' ', '\x01'), '\x01' || " +
                   text + ") > 0)";
    p += 2;
  }
  const std::string wp = "?" + std::to_string(p);
  sql += ") OR instr(ARA_KOD, " + wp + ") > 0)";
  // Rank 0: the whole input is an entire code field; 1: a code field starts with it; 2: every word
  // starts a code field or a word; 3: everything else. Ties are broken by ARA_ADI, then STOKNO.
  sql += " ORDER BY CASE WHEN instr(ARA_KOD, '\x01' || " + wp + " || '\x01') > 0 THEN 0"
         " WHEN instr(ARA_KOD, '\x01' || " + wp + ") > 0 THEN 1 WHEN " + startsWords +
         " THEN 2 ELSE 3 END, ARA_ADI, STOKNO LIMIT ?" + std::to_string(p + 1);

  Statement st = db.prepare(sql);
  int i = 0;
  for (const ScanWord& w : words) {
    st.bind(++i, w.code);
    st.bind(++i, w.text);
  }
  st.bind(p, whole);
  st.bind(p + 1, limit);
  return st;
}

Statement stockCodeScan(Database& db) {
  // ?1 must equal an entire code field; ?2 is the limit.
  return db.prepare(
      "SELECT STOKNO FROM stok WHERE AKTIF = 1 AND instr(ARA_KOD, '\x01' || ?1 || '\x01') > 0"
      " ORDER BY ARA_ADI, STOKNO LIMIT ?2");
}

}  // namespace korvena::server::store
