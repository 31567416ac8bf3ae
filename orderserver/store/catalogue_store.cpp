/*
 * Reads active stock rows for the stock lists, and writes new catalogue items, price conditions
 * and change-log resets. Every stock reader builds on the one column list kStockSelect and hands
 * each row to a callback through stockRowOf. forEachActiveStock chooses its query by set and
 * dialect: on SQLite, found items are looked up one key at a time; on PostgreSQL, they are read in
 * chunks of 100 joined to a VALUES list. StockWriter prepares its three statements once in Impl
 * and rebinds them on each call, so a bulk load does not prepare a statement per item.
 */
#include "orderserver/store/catalogue_store.h"

#include <algorithm>

#include "orderserver/storage/turkish_order_sql.h"

namespace korvena::server::store {

namespace {

// The column order is the index order stockRowOf reads, so the two must change together. The found
// and shown queries search this string for its WHERE text and replace it.
constexpr const char* kStockSelect =
    "SELECT s.STOKNO, s.FINISHKOD, s.OEM1, s.OEM2, s.OEM3, s.OEM4, s.OEMNO, s.BARKOD, s.BARKODNO,"
    " s.URETICIKODU, s.ADI, s.DIGERADI, s.MARKA, s.MODEL, s.ANAGRUP, s.OZELKOD, s.PKOD, s.DPKOD, s.BIRIM,"
    " s.KDV, s.LISTEFIYAT_KURUS, s.KAMPFIYAT_KURUS, s.KALAN, s.ALINANSIPARIS, s.VERILENSIPARIS,"
    " s.DURUM, s.Y, s.K, s.RESIMVAR FROM stok s WHERE s.AKTIF = 1";

// The string_views point into the statement's current row and stay valid only until the statement
// steps again or is reset.
StockRow stockRowOf(const Statement& st) {
  StockRow r;
  r.stokNo = st.getInt(0);
  r.finish = st.getTextView(1);
  r.oem1 = st.getTextView(2);
  r.oem2 = st.getTextView(3);
  r.oem3 = st.getTextView(4);
  r.oem4 = st.getTextView(5);
  r.oemNo = st.getTextView(6);
  r.barkod = st.getTextView(7);
  r.barkodNo = st.getInt(8);
  r.uretici = st.getTextView(9);
  r.adi = st.getTextView(10);
  r.digerAdi = st.getTextView(11);
  r.marka = st.getTextView(12);
  r.model = st.getTextView(13);
  r.anaGrup = st.getTextView(14);
  r.ozelKod = st.getTextView(15);
  r.pKod = st.getTextView(16);
  r.dpKod = st.getTextView(17);
  r.birim = st.getTextView(18);
  r.kdv = st.getInt(19);
  r.listKurus = st.getInt(20);
  r.campaignKurus = st.getInt(21);
  r.kalan = st.getDouble(22);
  r.alinan = st.getDouble(23);
  r.verilen = st.getDouble(24);
  r.durum = st.getInt(25);
  r.y = st.getInt(26);
  r.k = st.getInt(27);
  r.resimVar = st.getInt(28);
  return r;
}

// A search's rows: the active items, and the old items out of sale it found
// by their own codes to show them replaced (those that name a successor).
constexpr const char* kFoundRow = "(s.AKTIF = 1 OR s.YERINEKOD <> '')";

// The found items on PostgreSQL, a chunk at a time: their numbers and places
// joined to the stock in one statement (one round trip a chunk), in the found
// order.
constexpr std::size_t kFoundChunk = 100;

// Built once on first use. With a chunk of 2 the head would read "WITH bulunan(NO, SIRA) AS
// (VALUES (?1, 1), (?2, 2)) ". The stock select follows with its FROM replaced by a cross join on
// b.NO, filtered by kFoundRow and ordered by b.SIRA, so rows come back in the ids' order.
const std::string& foundChunkSql() {
  static const std::string sql = [] {
    std::string s = "WITH bulunan(NO, SIRA) AS (VALUES ";
    for (std::size_t i = 1; i <= kFoundChunk; ++i) {
      s += (i > 1 ? ", (?" : "(?") + std::to_string(i) + ", " + std::to_string(i) + ")";
    }
    std::string select = kStockSelect;
    const std::string from = " FROM stok s WHERE s.AKTIF = 1";
    // The find must succeed, because this text is the tail of kStockSelect.
    select.replace(select.find(from), from.size(),
                   " FROM bulunan b CROSS JOIN stok s WHERE s.STOKNO = b.NO AND " + std::string(kFoundRow) +
                       " ORDER BY b.SIRA");
    return s + ") " + select;
  }();
  return sql;
}

}  // namespace

void forEachActiveStock(Database& db, StockSet set, const std::vector<int>& ids,
                        const std::function<void(const StockRow&)>& f) {
  if (set == StockSet::Found && db.dialect() == Dialect::Sqlite) {
    // In process, a key look-up per found item is cheapest: the chunk's
    // ORDER BY would sort every row through a temporary b-tree.
    std::string select = kStockSelect;
    // Replaces 11 characters, the length of "s.AKTIF = 1", whose first occurrence in kStockSelect
    // is its WHERE clause. An id that is repeated is looked up and handed over again.
    select.replace(select.find("s.AKTIF = 1"), 11, kFoundRow);
    Statement st = db.prepare(select + " AND s.STOKNO = ?1");
    for (int id : ids) {
      // The reset before each bind lets one prepared statement serve every id.
      st.reset();
      st.bind(1, id);
      if (st.step()) f(stockRowOf(st));
    }
    return;
  }
  // Reads the whole shown set, so `ids` is not read here.
  if (set == StockSet::Shown) {
    std::string select = kStockSelect;
    select.replace(select.find("s.AKTIF = 1"), 11, kFoundRow);
    Statement st = db.prepare(select + " ORDER BY s.STOKNO");
    while (st.step()) f(stockRowOf(st));
    return;
  }
  if (set == StockSet::Found) {
    Statement st = db.prepare(foundChunkSql());
    // For example, 250 ids give chunks starting at 0, 100 and 200, with n = 100, 100 and 50; empty
    // ids run no query at all.
    for (std::size_t at = 0; at < ids.size(); at += kFoundChunk) {
      st.reset();
      const std::size_t n = std::min(kFoundChunk, ids.size() - at);
      // Places past the found items hold a number no item has.
      for (std::size_t i = 0; i < kFoundChunk; ++i) {
        st.bind(static_cast<int>(i + 1), static_cast<std::int64_t>(i < n ? ids[at + i] : -1));
      }
      while (st.step()) f(stockRowOf(st));
    }
    return;
  }
  // Reached by New and by Campaign; any set other than New filters on K = 1. Names sort by
  // turkishOrder's ordering of s.ADI, and STOKNO breaks ties.
  Statement st = db.prepare(std::string(kStockSelect) + (set == StockSet::New ? " AND s.Y = 1" : " AND s.K = 1") +
                            " ORDER BY " + turkishOrder(db, "s.ADI") + ", s.STOKNO");
  while (st.step()) f(stockRowOf(st));
}

// f runs while the statement is still on its row, so the views in the StockRow are valid during
// the call.
bool withActiveStock(Database& db, int stokNo, const std::function<void(const StockRow&)>& f) {
  Statement st = db.prepare(std::string(kStockSelect) + " AND s.STOKNO = ?1");
  st.bind(1, stokNo);
  if (!st.step()) return false;
  f(stockRowOf(st));
  st.reset();
  return true;
}

bool activeStockExists(Database& db, int stokNo) {
  Statement st = db.prepare("SELECT 1 FROM stok WHERE STOKNO = ?1 AND AKTIF = 1");
  st.bind(1, stokNo);
  const bool found = st.step();
  st.reset();
  return found;
}

// Only rows flagged RESIMVAR = 1 are read; a flagged row whose RESIM is null also gives none.
std::optional<Bytes> stockPicture(Database& db, int stokNo) {
  Statement st = db.prepare("SELECT RESIM FROM stok WHERE STOKNO = ? AND AKTIF = 1 AND RESIMVAR = 1");
  st.bind(1, stokNo);
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.getBlob(0);
}

// Conditions come in the table's own order, with IND1 to IND4 filling rates[0] to rates[3].
std::vector<PriceCondition> priceConditions(Database& db, int carino) {
  Statement st = db.prepare("SELECT MARKA, ANAGRUP, IND1, IND2, IND3, IND4 FROM cari_kosul WHERE CARINO = ?1");
  st.bind(1, carino);
  std::vector<PriceCondition> out;
  while (st.step()) {
    PriceCondition c{st.getText(0), st.getText(1), {}};
    for (int i = 0; i < 4; ++i) c.rates[static_cast<std::size_t>(i)] = st.getDouble(2 + i);
    out.push_back(std::move(c));
  }
  return out;
}

void insertPriceCondition(Database& db, int carino, const PriceCondition& c) {
  Statement st = db.prepare(
      "INSERT INTO cari_kosul (CARINO, MARKA, ANAGRUP, IND1, IND2, IND3, IND4) VALUES (?, ?, ?, ?, ?, ?, ?)");
  st.bind(1, carino).bind(2, c.marka).bind(3, c.anagrup);
  for (int i = 0; i < 4; ++i) st.bind(4 + i, c.rates[static_cast<std::size_t>(i)]);
  st.run();
}

// Holds a reference to the connection, so the Database must outlive the writer. DEPARTMAN is the
// literal 'YEDEK PARÇA', so 34 columns take 33 placeholders, and from PKOD on each placeholder's
// number is one less than its column's position.
struct StockWriter::Impl {
  Database& db;
  Statement item, crossRef, successor;
  explicit Impl(Database& d)
      : db(d),
        item(d.prepare(
            "INSERT INTO stok (STOKNO, KOD, FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, BARKODNO, URETICIKODU,"
            " ADI, DIGERADI, MARKA, MODEL, ANAGRUP, ALTGRUP, OZELKOD, DEPARTMAN, PKOD, DPKOD, BIRIM, KDV,"
            " LISTEFIYAT_KURUS, KAMPFIYAT_KURUS, KALAN, ALINANSIPARIS, VERILENSIPARIS, DURUM, Y, K, AKTIF, RESIMVAR,"
            " RESIM)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, 'YEDEK PARÇA',"
            " ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33)")),
        crossRef(d.prepare("INSERT INTO stok_capraz (STOKNO, TUR, NO) VALUES (?1, ?2, ?3)")),
        successor(d.prepare("UPDATE stok SET YERINEKOD = ?1 WHERE STOKNO = ?2")) {}
};

StockWriter::StockWriter(Database& db) : impl_(std::make_unique<Impl>(db)) {}
StockWriter::~StockWriter() = default;

// RESIMVAR is 1 exactly when a picture is given, and RESIM is null otherwise.
void StockWriter::add(int stokNo, const StockItem& it, const Bytes* picture) {
  Statement& st = impl_->item;
  st.reset();
  st.bind(1, stokNo).bind(2, it.kod).bind(3, it.finish).bind(4, it.oem1).bind(5, it.oem2).bind(6, it.oem3);
  st.bind(7, it.oem4).bind(8, it.oemNo).bind(9, it.barkod).bind(10, it.barkodNo).bind(11, it.uretici);
  st.bind(12, it.adi).bind(13, it.digerAdi).bind(14, it.marka).bind(15, it.model).bind(16, it.anaGrup);
  st.bind(17, it.altGrup).bind(18, it.ozelKod).bind(19, it.pkod).bind(20, it.dpkod).bind(21, it.birim);
  st.bind(22, it.kdv).bind(23, it.listKurus).bind(24, it.kampKurus).bind(25, it.kalan).bind(26, it.alinan);
  st.bind(27, it.verilen).bind(28, it.durum).bind(29, it.y).bind(30, it.k).bind(31, it.aktif);
  st.bind(32, picture ? 1 : 0);
  if (picture) st.bind(33, *picture); else st.bindNull(33);
  st.run();
}

void StockWriter::addCrossReference(int stokNo, std::string_view kind, std::string_view number) {
  Statement& st = impl_->crossRef;
  st.reset();
  st.bind(1, stokNo).bind(2, kind).bind(3, number);
  st.run();
}

// An UPDATE, so it changes nothing unless the item was added first.
void StockWriter::setSuccessor(int stokNo, std::string_view code) {
  Statement& st = impl_->successor;
  st.reset();
  st.bind(1, code).bind(2, stokNo);
  st.run();
}

// The limit row ID 1 takes the log's highest SIRA, or 0 for an empty log, before the log is
// emptied, so the last sequence number is kept after the rows are deleted.
void StockWriter::forgetChanges() {
  impl_->db.exec(
      "UPDATE stok_degisim_sinir SET SIRA = (SELECT COALESCE(MAX(SIRA), 0) FROM stok_degisim) WHERE ID = 1");
  impl_->db.exec("DELETE FROM stok_degisim");
}

// A negative cache_size means KiB in SQLite; for example, 65536 asks for a 64 MiB cache.
void setBulkLoadCache(Database& db, long kib) {
  if (db.dialect() == Dialect::Sqlite) db.exec("PRAGMA cache_size=-" + std::to_string(kib));
}

}  // namespace korvena::server::store
