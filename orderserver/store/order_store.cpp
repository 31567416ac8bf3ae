/*
 * Reads and writes the basket, order and choice tables, one prepared statement per call, with
 * every amount kept as whole kuruş. Basket lines are inserted and rewritten through one shared
 * binder, so both statements use the same parameter numbers. selectedBasketLines hands back SEC =
 * 1 lines already shaped as BasketLine, ready to be wrapped in an OrderLine for insertOrderLine,
 * and deleteSelectedBasketLines removes the same SEC = 1 rows. None of these calls opens a
 * transaction of its own, so grouping them is left to the caller. checkOrderChoices confirms that
 * the delivery and cargo numbers an order head names exist.
 */
#include "orderserver/store/order_store.h"

namespace korvena::server::store {

namespace {

// The columns a basket line is written with, in the order of ?2..?20.
void bindBasketLine(Statement& st, const BasketLine& l) {
  // The insert and the update share these numbers. ?1 CARINO and ?2 STOKNO are values in the
  // insert but part of the row key in the update, so the update only matches when the line's
  // account and item are those of row sirano.
  st.bind(1, l.carino).bind(2, l.stokNo).bind(3, l.quantity).bind(4, l.barkod).bind(5, l.stokAdi);
  st.bind(6, l.k).bind(7, l.kdv).bind(8, l.unit);
  // The four discount rates fill ?9 to ?12 in order, so rates[0] goes to IND1.
  for (int i = 0; i < 4; ++i) st.bind(9 + i, l.rates[static_cast<std::size_t>(i)]);
  st.bind(13, l.rateText).bind(14, l.tutar).bind(15, l.indirim).bind(16, l.netBirim).bind(17, l.netTutar);
  st.bind(18, l.vergi);
  // A userId of 0 or below is stored as NULL rather than 0, and readers turn it back into 0 with
  // COALESCE.
  if (l.userId > 0) st.bind(19, l.userId); else st.bindNull(19);
  st.bind(20, l.tarih);
}

// True when the query yields at least one row. The optional second number fills ?2 only when
// given, so one helper serves both one-key and two-key lookups.
bool exists(Database& db, const char* sql, int a, std::optional<int> b = std::nullopt) {
  Statement st = db.prepare(sql);
  st.bind(1, a);
  if (b) st.bind(2, *b);
  return st.step();
}

}  // namespace

void insertBasketLine(Database& db, const BasketLine& line) {
  // SEC is bound as ?21 although it is the fourth column, because ?1 to ?20 follow
  // bindBasketLine's layout, which the update also uses and whose statement leaves SEC alone.
  Statement st = db.prepare(
      "INSERT INTO sepet (CARINO, STOKNO, MIKTAR, SEC, BARKOD, STOKADI, K, KDV, BIRIMFIYAT_KURUS, IND1, IND2,"
      " IND3, IND4, INDIRIMYAZI, TUTAR_KURUS, INDIRIMTUTAR_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS,"
      " VERGITUTARI_KURUS, VERENIDNO, TARIH)"
      " VALUES (?1, ?2, ?3, ?21, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
  bindBasketLine(st, line);
  st.bind(21, line.sec);
  st.run();
}

void updateBasketLine(Database& db, int sirano, const BasketLine& line) {
  // SEC is left out, so a rewrite keeps the line's selection. When sirano is not a line with the
  // given line's carino and stokNo, no row changes and no error is raised.
  Statement st = db.prepare(
      "UPDATE sepet SET MIKTAR = ?3, BARKOD = ?4, STOKADI = ?5, K = ?6, KDV = ?7, BIRIMFIYAT_KURUS = ?8,"
      " IND1 = ?9, IND2 = ?10, IND3 = ?11, IND4 = ?12, INDIRIMYAZI = ?13, TUTAR_KURUS = ?14,"
      " INDIRIMTUTAR_KURUS = ?15, NETBIRIMFIYAT_KURUS = ?16, NETTUTAR_KURUS = ?17, VERGITUTARI_KURUS = ?18,"
      " VERENIDNO = ?19, TARIH = ?20 WHERE SIRANO = ?21 AND CARINO = ?1 AND STOKNO = ?2");
  bindBasketLine(st, line);
  st.bind(21, sirano);
  st.run();
}

std::optional<BasketLineRef> findBasketLine(Database& db, int carino, int sirano, int stokNo) {
  // A zero sirano or stokNo makes its condition true, so that filter drops away; with both zero,
  // any line of the account may come back. With no ORDER BY, the database decides which of several
  // matching rows is returned.
  Statement st = db.prepare(
      "SELECT SIRANO, STOKNO, MIKTAR FROM sepet WHERE CARINO = ?1"
      " AND (?2 = 0 OR SIRANO = ?2) AND (?3 = 0 OR STOKNO = ?3)");
  st.bind(1, carino).bind(2, sirano).bind(3, stokNo);
  if (!st.step()) return std::nullopt;
  return BasketLineRef{static_cast<int>(st.getInt(0)), static_cast<int>(st.getInt(1)), st.getInt(2)};
}

std::optional<int> basketLineAccount(Database& db, int sirano) {
  Statement st = db.prepare("SELECT CARINO FROM sepet WHERE SIRANO = ?");
  st.bind(1, sirano);
  if (!st.step()) return std::nullopt;
  return static_cast<int>(st.getInt(0));
}

void setBasketLineSelected(Database& db, int sirano, int sec) {
  Statement st = db.prepare("UPDATE sepet SET SEC = ? WHERE SIRANO = ?");
  st.bind(1, sec).bind(2, sirano);
  st.run();
}

bool deleteBasketLine(Database& db, int carino, int sirano) {
  // run() gives the number of changed rows. Because of the account check, a line of another
  // account is neither deleted nor reported as deleted.
  Statement st = db.prepare("DELETE FROM sepet WHERE SIRANO = ? AND CARINO = ?");
  st.bind(1, sirano).bind(2, carino);
  return st.run() > 0;
}

void emptyBasket(Database& db, int carino) {
  Statement st = db.prepare("DELETE FROM sepet WHERE CARINO = ?");
  st.bind(1, carino);
  st.run();
}

void writeBasket(Database& db, int carino, bool staff, JsonTableWriter& out) {
  // Kuruş amounts are divided by 100.0 here, so 1250 leaves as 12.5. SAAT is the 8 characters from
  // position 12 of TARIH. VEREN takes a non-empty ADSOYAD, then ADI, then ''. Lines whose item or
  // account row is missing drop out through the inner joins.
  Statement st = db.prepare(
      "SELECT sp.SEC, sp.TARIH AS VERILISTARIHI, sp.SIRANO, 0 AS SIPARISNO, sp.CARINO, date(sp.TARIH) AS TARIH,"
      " 0 AS AKTAR, sp.STOKNO, sp.BARKOD, s.FINISHKOD, s.OEMNO, sp.STOKADI, sp.MIKTAR,"
      " sp.BIRIMFIYAT_KURUS / 100.0 AS BIRIMFIYAT, sp.TUTAR_KURUS / 100.0 AS TUTAR, sp.INDIRIMYAZI,"
      " sp.IND1 AS INDIRIMORANI1, sp.IND2 AS INDIRIMORANI2, sp.IND3 AS INDIRIMORANI3,"
      " sp.INDIRIMTUTAR_KURUS / 100.0 AS INDIRIMTUTAR, sp.NETBIRIMFIYAT_KURUS / 100.0 AS NETBIRIMFIYAT, sp.KDV,"
      " sp.VERGITUTARI_KURUS / 100.0 AS VERGITUTARI, sp.NETTUTAR_KURUS / 100.0 AS NETTUTAR, 'TL' AS KUR,"
      " 1.0 AS KURTL, COALESCE(sp.VERENIDNO, 0) AS VERENIDNO, substr(sp.TARIH, 12, 8) AS SAAT, 0 AS TESLIMID,"
      " 0 AS KARGOID, sp.ACIKLAMA, sp.SIRANO AS IDNO, COALESCE(sp.VERENIDNO, 0) AS VERENSIRANO,"
      " COALESCE(NULLIF(k.ADSOYAD, ''), k.ADI, '') AS VEREN, c.CARIKOD, c.CARIADI, s.OEM1, s.OEM2, s.OEM3,"
      " s.OEM4, s.STOKNO AS STOK_STOKNO, s.URETICIKODU, s.DIGERADI, s.DPKOD, s.MARKA, s.MODEL, s.ANAGRUP,"
      " s.OZELKOD, s.PKOD, s.DURUM, CASE WHEN ?2 <> 0 THEN s.KALAN ELSE 0.0 END AS KALAN, sp.IND4 AS INDIRIMORANI4"
      " FROM sepet sp JOIN stok s ON s.STOKNO = sp.STOKNO JOIN cari c ON c.CARINO = sp.CARINO"
      " LEFT JOIN kullanici k ON k.SIRANO = sp.VERENIDNO WHERE sp.CARINO = ?1 ORDER BY sp.SIRANO");
  // ?2 is 1 only for staff; anyone else gets KALAN as 0.0 instead of the item's stock.
  st.bind(1, carino).bind(2, staff ? 1 : 0);
  // Built on the first call and reused afterwards; it gives the wire type of each listed, mostly
  // computed or renamed, column.
  static const ColumnTypes types{{
      {"SEC", FieldType::Integer},          {"VERILISTARIHI", FieldType::DateTime}, {"SIPARISNO", FieldType::Integer},
      {"TARIH", FieldType::Date},           {"AKTAR", FieldType::Integer},        {"BIRIMFIYAT", FieldType::Double},
      {"TUTAR", FieldType::Double},         {"INDIRIMTUTAR", FieldType::Double},  {"NETBIRIMFIYAT", FieldType::Double},
      {"VERGITUTARI", FieldType::Double},   {"NETTUTAR", FieldType::Double},      {"KUR", FieldType::Text},
      {"KURTL", FieldType::Double},         {"VERENIDNO", FieldType::Integer},    {"SAAT", FieldType::Text},
      {"TESLIMID", FieldType::Integer},     {"KARGOID", FieldType::Integer},      {"IDNO", FieldType::Integer},
      {"VERENSIRANO", FieldType::Integer},  {"VEREN", FieldType::Text},           {"STOK_STOKNO", FieldType::Integer},
      {"KALAN", FieldType::Double},         {"INDIRIMORANI1", FieldType::Double}, {"INDIRIMORANI2", FieldType::Double},
      {"INDIRIMORANI3", FieldType::Double}, {"INDIRIMORANI4", FieldType::Double},
  }};
  db.queryJson(st, types, out);
}

std::vector<BasketLine> selectedBasketLines(Database& db, int carino) {
  // The column order here must match the getter indexes below. A NULL VERENIDNO comes back as 0,
  // matching userId's meaning of 0 = none.
  Statement st = db.prepare(
      "SELECT STOKNO, BARKOD, STOKADI, INDIRIMYAZI, MIKTAR, K, KDV, BIRIMFIYAT_KURUS, TUTAR_KURUS,"
      " INDIRIMTUTAR_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS, VERGITUTARI_KURUS, IND1, IND2, IND3, IND4,"
      " COALESCE(VERENIDNO, 0), TARIH FROM sepet WHERE CARINO = ? AND SEC = 1 ORDER BY SIRANO");
  st.bind(1, carino);
  std::vector<BasketLine> lines;
  while (st.step()) {
    BasketLine l;
    l.carino = carino;
    l.stokNo = static_cast<int>(st.getInt(0));
    l.barkod = st.getText(1);
    l.stokAdi = st.getText(2);
    l.rateText = st.getText(3);
    l.quantity = st.getInt(4);
    // Only SEC = 1 rows are read, so sec is set here rather than read from the row.
    l.sec = 1;
    l.k = static_cast<int>(st.getInt(5));
    l.kdv = static_cast<int>(st.getInt(6));
    l.unit = st.getInt(7);
    l.tutar = st.getInt(8);
    l.indirim = st.getInt(9);
    l.netBirim = st.getInt(10);
    l.netTutar = st.getInt(11);
    l.vergi = st.getInt(12);
    for (int i = 0; i < 4; ++i) l.rates[static_cast<std::size_t>(i)] = st.getDouble(13 + i);
    l.userId = static_cast<int>(st.getInt(17));
    l.tarih = st.getText(18);
    lines.push_back(std::move(l));
  }
  return lines;
}

void deleteSelectedBasketLines(Database& db, int carino) {
  Statement st = db.prepare("DELETE FROM sepet WHERE CARINO = ? AND SEC = 1");
  st.bind(1, carino);
  st.run();
}

std::int64_t insertOrder(Database& db, const OrderHead& h) {
  Statement st = db.prepare(
      "INSERT INTO siparis (CARINO, TARIH, DURUM, VERENIDNO, TESLIMID, KARGOID, KARGOFIRMAID, ACIKLAMA, ALANNOTU,"
      " SATICINOTU, TUTAR_KURUS, INDIRIM_KURUS, NETTUTAR_KURUS, VERGI_KURUS, GENELTOPLAM_KURUS, ISTEKANAHTARI)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  st.bind(1, h.carino).bind(2, h.tarih).bind(3, h.durum);
  if (h.userId > 0) st.bind(4, h.userId); else st.bindNull(4);
  st.bind(5, h.teslim).bind(6, h.kargo).bind(7, h.firma).bind(8, h.aciklama).bind(9, h.alanNotu);
  st.bind(10, h.saticiNotu).bind(11, h.tutar).bind(12, h.indirim).bind(13, h.net).bind(14, h.vergi);
  st.bind(15, h.toplam);
  // An empty key is stored as NULL, not as an empty text.
  if (h.key.empty()) st.bindNull(16); else st.bind(16, h.key);
  st.run();
  // The new order's number, read on the same connection straight after the insert.
  return db.lastInsertId();
}

void setOrderTotals(Database& db, std::int64_t idno, std::int64_t tutar, std::int64_t indirim, std::int64_t net,
                    std::int64_t vergi, std::int64_t toplam) {
  // Rewrites the totals by IDNO alone; an unknown idno changes nothing.
  Statement st = db.prepare(
      "UPDATE siparis SET TUTAR_KURUS = ?2, INDIRIM_KURUS = ?3, NETTUTAR_KURUS = ?4, VERGI_KURUS = ?5,"
      " GENELTOPLAM_KURUS = ?6 WHERE IDNO = ?1");
  st.bind(1, idno).bind(2, tutar).bind(3, indirim).bind(4, net).bind(5, vergi).bind(6, toplam);
  st.run();
}

void insertOrderLine(Database& db, std::int64_t idno, const OrderLine& o) {
  const BasketLine& l = o.line;
  // ?13 fills both ILKFIYAT_KURUS and BIRIMFIYAT_KURUS, so a new order line's first price equals
  // its unit price; from there on, the parameter numbers run one behind the column list.
  Statement st = db.prepare(
      "INSERT INTO siparis_satir (IDNO, SIRA, STOKHAR_NO, CARINO, STOKNO, BARKOD, STOKADI, MIKTAR, TESLIMEDILEN,"
      " KALAN, K, KDV, ILKFIYAT_KURUS, BIRIMFIYAT_KURUS, INDIRIMORANI1, INDIRIMORANI2, INDIRIMORANI3,"
      " INDIRIMORANI4, INDIRIMYAZI, TUTAR_KURUS, INDIRIMTUTAR_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS,"
      " VERGITUTARI_KURUS, VERENIDNO, TARIH)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,"
      " ?21, ?22, ?23, ?24, ?25)");
  st.bind(1, idno).bind(2, o.sira).bind(3, o.stokHarNo).bind(4, l.carino).bind(5, l.stokNo).bind(6, l.barkod);
  // KALAN is the undelivered remainder: a quantity of 5 with 2 delivered stores 3.
  st.bind(7, l.stokAdi).bind(8, l.quantity).bind(9, o.delivered).bind(10, l.quantity - o.delivered);
  st.bind(11, l.k).bind(12, l.kdv).bind(13, l.unit);
  for (int i = 0; i < 4; ++i) st.bind(14 + i, l.rates[static_cast<std::size_t>(i)]);
  st.bind(18, l.rateText).bind(19, l.tutar).bind(20, l.indirim).bind(21, l.netBirim).bind(22, l.netTutar);
  st.bind(23, l.vergi);
  if (l.userId > 0) st.bind(24, l.userId); else st.bindNull(24);
  st.bind(25, l.tarih);
  st.run();
}

std::int64_t lastStockMovementNo(Database& db) {
  // MAX over no rows is NULL and becomes 0. The aggregate always yields one row, so the step's
  // result is not checked.
  Statement st = db.prepare("SELECT COALESCE(MAX(STOKHAR_NO), 0) FROM siparis_satir");
  st.step();
  return st.getInt(0);
}

// The checks run in this order and return the first failure. The company must also belong to the
// chosen cargo type, so a company of another type fails as CargoCompany.
ChoiceFault checkOrderChoices(Database& db, int teslim, int kargo, int firma) {
  if (!exists(db, "SELECT 1 FROM teslim WHERE TESLIMID = ?", teslim)) return ChoiceFault::Delivery;
  if (!exists(db, "SELECT 1 FROM kargo_turu WHERE KARGOID = ?", kargo)) return ChoiceFault::CargoType;
  if (!exists(db, "SELECT 1 FROM kargo_firma WHERE SIRANO = ? AND KARGOID = ?", firma, kargo)) {
    return ChoiceFault::CargoCompany;
  }
  return ChoiceFault::None;
}

Table deliveryChoices(Database& db) {
  // Sorted by SIRA, then by id, so rows with equal SIRA keep a fixed order.
  Statement st = db.prepare("SELECT TESLIMID, ADI FROM teslim ORDER BY SIRA, TESLIMID");
  return db.query(st);
}

Table cargoTypes(Database& db) {
  Statement st = db.prepare("SELECT KARGOID, ADI FROM kargo_turu ORDER BY SIRA, KARGOID");
  return db.query(st);
}

// Lists only the companies of cargo type kargo.
Table cargoCompanies(Database& db, int kargo) {
  Statement st =
      db.prepare("SELECT SIRANO, ADI, UYARI, KARGOID FROM kargo_firma WHERE KARGOID = ? ORDER BY SIRA, SIRANO");
  st.bind(1, kargo);
  return db.query(st);
}

// The ids are supplied by the caller rather than generated by the table.
void insertDeliveryChoice(Database& db, int teslim, const std::string& adi, int sira) {
  Statement st = db.prepare("INSERT INTO teslim (TESLIMID, ADI, SIRA) VALUES (?, ?, ?)");
  st.bind(1, teslim).bind(2, adi).bind(3, sira);
  st.run();
}

void insertCargoType(Database& db, int kargo, const std::string& adi, int sira) {
  Statement st = db.prepare("INSERT INTO kargo_turu (KARGOID, ADI, SIRA) VALUES (?, ?, ?)");
  st.bind(1, kargo).bind(2, adi).bind(3, sira);
  st.run();
}

void insertCargoCompany(Database& db, int sirano, int kargo, const std::string& adi, const std::string& uyari,
                        int sira) {
  Statement st = db.prepare("INSERT INTO kargo_firma (SIRANO, KARGOID, ADI, UYARI, SIRA) VALUES (?, ?, ?, ?, ?)");
  st.bind(1, sirano).bind(2, kargo).bind(3, adi).bind(4, uyari).bind(5, sira);
  st.run();
}

}  // namespace korvena::server::store
