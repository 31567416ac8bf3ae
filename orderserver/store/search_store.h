// The stock search's SQL: the searchable texts of the items, the stock's search
// version and change log, the stored search forms, cross-references and
// successors, and the plain SQL scan kept as the index's reference. Reads hand
// back a prepared statement (bound where the parameters are known) whose
// columns are listed beside it; the caller steps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orderserver/storage/database.h"

namespace korvena::server::store {

// --- The searchable texts of active items --------------------------------

// Columns: STOKNO, the eight code fields (FINISHKOD, OEM1..OEM4, OEMNO,
// BARKOD, URETICIKODU), the five text fields (ADI, DIGERADI, MARKA, MODEL,
// ANAGRUP), then the item's cross-reference numbers joined by the byte 1
// (NULL without any).
struct StockTextColumns {
  static constexpr int kStokNo = 0;
  static constexpr int kFirstCode = 1;
  static constexpr int kCodes = 8;
  static constexpr int kFirstText = 9;
  static constexpr int kTexts = 5;
  static constexpr int kCrossRefs = 14;
};

enum class StockTextsOf {
  All,      // every active item
  Between,  // stock numbers ?1 to ?2
  One,      // stock number ?1
  Chunk,    // the stock numbers ?1..?kStockTextsChunk (-1 for an unused place)
};
inline constexpr std::size_t kStockTextsChunk = 200;
Statement stockTexts(Database& db, StockTextsOf which);

// stok_arama_surum.SURUM: bumped by every change of a searchable field.
std::int64_t stockSearchVersion(Database& db);
// SURUM and SATIR (bumped by every change of what a search row shows besides).
std::pair<std::int64_t, std::int64_t> stockRowVersions(Database& db);
// MAX(STOKNO) of the stock table (0 when empty); and MIN with MAX.
std::int64_t maxStockNo(Database& db);
std::pair<std::int64_t, std::int64_t> stockNoRange(Database& db);
std::int64_t activeStockCount(Database& db);
bool anyActiveStock(Database& db);

// --- The change log (stok_degisim) ---------------------------------------

// The log's last number, or the trim's when higher (numbers are never used again).
std::int64_t changeLogLastNumber(Database& db);
// PostgreSQL: the same and the statement's snapshot ("xmin:xmax:xip,...").
std::pair<std::int64_t, std::string> changeLogLastNumberAndSnapshot(Database& db);
// The number up to which the log was trimmed (stok_degisim_sinir).
std::int64_t changeLogTrimmedTo(Database& db);
// SQLite: the rows after `seq`. Columns: SIRA, STOKNO, SATIR (1: only what a
// search row shows besides the searched fields changed).
Statement changeLogAfter(Database& db, std::int64_t seq);
// PostgreSQL: the rows after `seq`, of the transactions `running` lists
// ("{id,...}") and from `horizon` on, with this statement's snapshot. Columns:
// SIRA, STOKNO (both NULL on the one row of an empty answer), the snapshot, SATIR.
Statement changeLogAfterOnPostgres(Database& db, std::int64_t seq, const std::string& running,
                                   std::int64_t horizon);
// Removes the rows up to `seq` and marks the log trimmed there, in one transaction.
void trimChangeLog(Database& db, std::int64_t seq);

// --- The stored search forms (stok.ARA_KOD, ARA_METIN, ARA_ADI; cari.ARA_METIN) ---

bool anySearchFormStale(Database& db);
// Up to ?1 stale stock rows. Columns: STOKNO, the eight code fields, the five text fields.
Statement staleStockRows(Database& db);
// Binds ?1 ARA_KOD, ?2 ARA_METIN, ?3 ARA_ADI, ?4 STOKNO.
Statement writeStockSearchForms(Database& db);
// Up to ?1 stale account rows. Columns: CARINO, its searched fields joined by blanks.
Statement staleAccountRows(Database& db);
// Binds ?1 ARA_METIN, ?2 CARINO.
Statement writeAccountSearchForm(Database& db);

// --- Cross-references and successors ------------------------------------

// The cross-reference numbers of item ?1 in the order the search forms keep
// them (kind, then number). Columns: NO.
Statement crossReferenceNumbers(Database& db);
// The cross-references of item ?1, ordered by kind and number. Columns: TUR, NO.
Statement crossReferencesOfItem(Database& db);
// Every item's cross-references, by item, then as crossReferencesOfItem
// orders them. Columns: STOKNO, TUR, NO.
Statement allCrossReferences(Database& db);
// Item ?1's code and successor. Columns: KOD, YERINEKOD.
Statement stockCodeAndSuccessor(Database& db);
// The item with the stock code ?1 (KOD is unique where not empty). Columns:
// STOKNO, YERINEKOD, AKTIF.
Statement stockByCode(Database& db);
// The items that name a successor. Columns: STOKNO, AKTIF, KOD, the eight code fields.
Statement replacedStock(Database& db);
// Item ?1's own searched fields. Columns: the eight code fields, the five text fields.
Statement ownSearchFields(Database& db);

// --- The plain SQL scan over the search forms ----------------------------

// One word of a search in its two forms.
struct ScanWord {
  std::string code;  // normaliseCode
  std::string text;  // foldText
};
// The active items where every word occurs in a code field (its code form) or
// a text field (its text form), or `whole` (the text without blanks) in a code
// field; ranked as the index ranks, at most `limit`. Bound. Columns: STOKNO.
Statement stockScan(Database& db, const std::vector<ScanWord>& words, const std::string& whole, std::int64_t limit);
// The active items one of whose code fields is ?1 exactly, in name order, at
// most ?2. Columns: STOKNO.
Statement stockCodeScan(Database& db);

}  // namespace korvena::server::store
