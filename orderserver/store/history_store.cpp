/*
 * Reads and writes the account history held in the database: account movements with their running
 * balances, invoices with their lines and totals, collections, virtual POS payments and their
 * receipts, orders and order lines, and the sums that statements and sales reports are built from.
 * Money is stored in integer kurus columns. The functions that return a Table divide by 100.0 in
 * SQL and type each output column through a ColumnTypes list. The functions that return structs
 * hand back the kurus unchanged. Each function prepares, binds and steps its own Statement, except
 * StatementRowWriter, which prepares its five INSERTs once and resets each one before every new
 * row.
 */
#include "orderserver/store/history_store.h"

#include <string_view>

#include "orderserver/storage/database.h"
#include "orderserver/storage/turkish_order_sql.h"
#include "protocol/money.h"

namespace korvena::server::store {

namespace {

// Owner account of a record found by `sql` (one bound integer, one column), or
// none when there is no such record. `sql` is a constant of this file.
std::optional<int> ownerOf(Database& db, std::string_view sql, std::int64_t key) {
  // Shared by the three owner lookups below; each one passes a query that selects only CARINO by a
  // single key.
  Statement st = db.prepare(sql);
  st.bind(1, key);
  // No matching row means the record does not exist, which is told apart from an owner by the
  // empty optional.
  if (!st.step()) return std::nullopt;
  // The column is read as 64-bit and narrowed to int, the type this file uses for account numbers.
  return static_cast<int>(st.getInt(0));
}

// The result shape of accountStatement: names and types in the same order as that query's aliases.
// D is the one-letter balance side and BAKIYE the running balance, both computed in the query
// rather than stored.
const ColumnTypes kStatementTypes{{
    {"CARINO", FieldType::Integer}, {"TARIH", FieldType::Date}, {"TURADI", FieldType::Text},
    {"EVRAK", FieldType::Text}, {"BORC", FieldType::Double}, {"ALACAK", FieldType::Double},
    {"KUR", FieldType::Text}, {"BAKIYE", FieldType::Double}, {"D", FieldType::Text},
    {"IDNO", FieldType::Integer}, {"ACIKLAMA", FieldType::Text}, {"VADETARIHI", FieldType::Date},
}};

// The result shape of invoiceLines. Most STOKHAR_ names are aliases the query puts over plain
// fatura_satir columns (MIKTAR becomes STOKHAR_MIKTAR). SATIRACIKLMASI must stay spelled exactly
// as the alias in the SQL.
const ColumnTypes kInvoiceLineTypes{{
    {"OEMNO", FieldType::Text}, {"STOKADI", FieldType::Text}, {"FINISHKOD", FieldType::Text},
    {"MARKA", FieldType::Text}, {"MODEL", FieldType::Text}, {"ANAGRUP", FieldType::Text},
    {"BIRIM", FieldType::Text}, {"STOKHAR_MIKTAR", FieldType::Double},
    {"STOKHAR_TLBIRIMFIYATI", FieldType::Double}, {"STOKHAR_TLTUTAR", FieldType::Double},
    {"STOKHAR_INDIRIM1", FieldType::Double}, {"STOKHAR_INDIRIM2", FieldType::Double}, {"KDV", FieldType::Double},
    {"STOKHAR_TOPLAMINDIRIM", FieldType::Double}, {"STOKHAR_TOPLAMMASRAF", FieldType::Double},
    {"STOKHAR_NETTLBIRIMFIYATI", FieldType::Double}, {"STOKHAR_NETTLTUTAR", FieldType::Double},
    {"OZELKOD", FieldType::Text}, {"BARKOD", FieldType::Text}, {"STOKHAR_HAREKETTARIHI", FieldType::Date},
    {"STOKHAR_HAREKETTIPI2", FieldType::Text}, {"EVRAKNO", FieldType::Text}, {"STOKHAR_TLVERGI", FieldType::Double},
    {"IRSALIYEEVRAKNO", FieldType::Text}, {"STOKHAR_IRSTARIHI", FieldType::Date},
    {"SATIRACIKLMASI", FieldType::Text}, {"STOKHAR_SAAT", FieldType::Text}, {"STOKHAR_VADE", FieldType::Integer},
    {"SIPARISEVRAKNO", FieldType::Text}, {"SIPARISTARIHI", FieldType::Date}, {"IRSALIYETIP2", FieldType::Text},
    {"STOKHAR_INDIRIM3", FieldType::Double}, {"STOKHAR_INDIRIM4", FieldType::Double},
    {"STOKHAR_INDIRIM5", FieldType::Double}, {"STOKHAR_INDIRIM6", FieldType::Double},
    {"STOKHAR_INDIRIM7", FieldType::Double}, {"STOKHAR_INDIRIM8", FieldType::Double},
    {"STOKHAR_DOVIZBIRIMFIYATI", FieldType::Double}, {"STOKHAR_DOVIZVERGI", FieldType::Double},
    {"STOKHAR_DOVIZTUTAR", FieldType::Double}, {"STOKHAR_PARTI", FieldType::Text},
    {"STOKHAR_BEDEN", FieldType::Text}, {"STOKHAR_RENK", FieldType::Text}, {"STOKHAR_MASRAF1", FieldType::Double},
    {"STOKHAR_MASRAF2", FieldType::Double}, {"STOKHAR_DOVIZTOPLAMINDIRIM", FieldType::Double},
    {"STOKHAR_DOVIZTOPLAMMASRAF", FieldType::Double}, {"STOKHAR_NETDOVIZBIRIMFIYATI", FieldType::Double},
    {"STOKHAR_NETDOVIZTUTAR", FieldType::Double}, {"STOKHAR_KURTL", FieldType::Double},
    {"SIPARISTIPI", FieldType::Text}, {"IRSALIYETIPINO", FieldType::Integer}, {"STOKCARIKOD", FieldType::Text},
    {"SUBE_NO", FieldType::Integer}, {"STOKHAR_CARINO", FieldType::Integer}, {"KUR_KURSIMGE", FieldType::Text},
    {"SATICIADI", FieldType::Text}, {"URETICIKODU", FieldType::Text}, {"DPKOD", FieldType::Text},
    {"ENADI", FieldType::Text}, {"PKOD", FieldType::Text}, {"BELGENO", FieldType::Text}, {"IDNO", FieldType::Integer},
}};

// Name of the user who placed an order or line.
constexpr const char* kVerenName =
    "COALESCE(NULLIF(k.ADSOYAD, ''), k.ADI, '')";

// The result shape of accountOrders. DURUM is Text here because it is a status name joined from
// siparis_durum, while in kLineTypes DURUM is the Integer taken from stok.
const ColumnTypes kOrderTypes{{
    {"CARINO", FieldType::Integer}, {"IDNO", FieldType::Integer}, {"TARIH", FieldType::DateTime},
    {"KUR", FieldType::Text}, {"KURTL", FieldType::Double}, {"VERENIDNO", FieldType::Integer},
    {"KARGO", FieldType::Text}, {"TESLIM", FieldType::Text}, {"VEREN", FieldType::Text},
    {"CARIKOD", FieldType::Text}, {"CARIADI", FieldType::Text}, {"VERGI", FieldType::Double},
    {"NETTUTAR", FieldType::Double}, {"TUTAR", FieldType::Double}, {"DURUM", FieldType::Text},
    {"KARGOADI", FieldType::Text}, {"VERENINNOTU", FieldType::Text}, {"ALANNOTU", FieldType::Text},
    {"KARGOTAKIPNO", FieldType::Text},
}};

// One column list serves all three OrderLineFilter cases, because orderLinesSql changes only the
// WHERE and ORDER BY tail of a shared SELECT.
const ColumnTypes kLineTypes{{
    {"VERILISTARIHI", FieldType::Date}, {"BARKOD", FieldType::Text}, {"FINISHKOD", FieldType::Text},
    {"OEMNO", FieldType::Text}, {"STOKADI", FieldType::Text}, {"MIKTAR", FieldType::Double},
    {"BIRIMFIYAT", FieldType::Double}, {"ILKFIYAT", FieldType::Double}, {"TUTAR", FieldType::Double},
    {"INDIRIMYAZI", FieldType::Text}, {"NETBIRIMFIYAT", FieldType::Double}, {"KDV", FieldType::Double},
    {"VERGITUTARI", FieldType::Double}, {"NETTUTAR", FieldType::Double}, {"VEREN", FieldType::Text},
    {"TESLIMEDILEN", FieldType::Double}, {"KALAN", FieldType::Double}, {"DURUM", FieldType::Integer},
    {"ELDEKI", FieldType::Double}, {"ALINANSIPARIS", FieldType::Double}, {"VERILENSIPARIS", FieldType::Double},
    {"SIPARISNO", FieldType::Integer}, {"TARIH", FieldType::DateTime},
    {"INDIRIMORANI1", FieldType::Double}, {"INDIRIMORANI2", FieldType::Double},
    {"INDIRIMORANI3", FieldType::Double}, {"INDIRIMORANI4", FieldType::Double},
    {"OEM1", FieldType::Text}, {"OEM2", FieldType::Text}, {"OEM3", FieldType::Text}, {"OEM4", FieldType::Text},
    {"DIGERADI", FieldType::Text}, {"DPKOD", FieldType::Text}, {"PKOD", FieldType::Text},
    {"KUR", FieldType::Text}, {"SAAT", FieldType::Text}, {"ACIKLAMA", FieldType::Text},
    {"MARKA", FieldType::Text}, {"MODEL", FieldType::Text}, {"ANAGRUP", FieldType::Text},
    {"OZELKOD", FieldType::Text}, {"SIRANO", FieldType::Integer}, {"STOK_STOKNO", FieldType::Integer},
    {"STOKHAR_NO", FieldType::Integer}, {"IDNO", FieldType::Integer}, {"AKTAR", FieldType::Integer},
    {"STOKNO", FieldType::Integer}, {"INDIRIMTUTAR", FieldType::Double}, {"KURTL", FieldType::Double},
    {"VERENIDNO", FieldType::Integer}, {"TESLIMID", FieldType::Integer}, {"KARGOID", FieldType::Integer},
    {"VERENSIRANO", FieldType::Integer}, {"CARINO", FieldType::Integer}, {"CARIKOD", FieldType::Text},
    {"CARIADI", FieldType::Text}, {"URETICIKODU", FieldType::Text}, {"TESLIM", FieldType::Text},
    {"KARGO", FieldType::Text},
}};

// Placeholders are numbered: ?1 is the account, ?2 the key (an order IDNO or a stock number), ?3
// the staff flag. ELDEKI, ALINANSIPARIS and VERILENSIPARIS carry stok's figures only when ?3 is
// nonzero and 0.0 otherwise, so non-staff callers get the columns without the stock figures.
std::string orderLinesSql(OrderLineFilter filter) {
  // kVerenName is spliced in as the VEREN column: the user's ADSOYAD, or ADI when ADSOYAD is
  // empty, or '' when no user matches. The inner joins to siparis, cari and stok drop any line
  // that lacks one of those rows. The LEFT JOINs keep lines whose user, delivery or cargo row is
  // absent, and TESLIM and KARGO then read ''.
  std::string sql = std::string(R"SQL(
SELECT s.TARIH AS VERILISTARIHI, l.BARKOD, st.FINISHKOD, st.OEMNO, l.STOKADI,
  l.MIKTAR AS MIKTAR, l.BIRIMFIYAT_KURUS / 100.0 AS BIRIMFIYAT, l.ILKFIYAT_KURUS / 100.0 AS ILKFIYAT,
  l.TUTAR_KURUS / 100.0 AS TUTAR, l.INDIRIMYAZI, l.NETBIRIMFIYAT_KURUS / 100.0 AS NETBIRIMFIYAT,
  l.KDV AS KDV, l.VERGITUTARI_KURUS / 100.0 AS VERGITUTARI, l.NETTUTAR_KURUS / 100.0 AS NETTUTAR,
  )SQL") + kVerenName + R"SQL( AS VEREN, l.TESLIMEDILEN AS TESLIMEDILEN, l.KALAN AS KALAN,
  st.DURUM AS DURUM, CASE WHEN ?3 <> 0 THEN st.KALAN ELSE 0.0 END AS ELDEKI,
  CASE WHEN ?3 <> 0 THEN st.ALINANSIPARIS ELSE 0.0 END AS ALINANSIPARIS,
  CASE WHEN ?3 <> 0 THEN st.VERILENSIPARIS ELSE 0.0 END AS VERILENSIPARIS,
  l.IDNO AS SIPARISNO, l.TARIH AS TARIH,
  l.INDIRIMORANI1, l.INDIRIMORANI2, l.INDIRIMORANI3, l.INDIRIMORANI4,
  st.OEM1, st.OEM2, st.OEM3, st.OEM4, st.DIGERADI, st.DPKOD, st.PKOD,
  s.KUR, strftime('%H:%M', l.TARIH) AS SAAT, l.ACIKLAMA,
  st.MARKA, st.MODEL, st.ANAGRUP, st.OZELKOD,
  l.SIRANO, l.STOKNO AS STOK_STOKNO, l.STOKHAR_NO, l.IDNO, 0 AS AKTAR, l.STOKNO,
  l.INDIRIMTUTAR_KURUS / 100.0 AS INDIRIMTUTAR, s.KURTL, l.VERENIDNO, s.TESLIMID, s.KARGOID,
  l.VERENIDNO AS VERENSIRANO, l.CARINO, c.CARIKOD, c.CARIADI, st.URETICIKODU,
  COALESCE(t.ADI, '') AS TESLIM, COALESCE(kt.ADI, '') AS KARGO
FROM siparis_satir l
JOIN siparis s ON s.IDNO = l.IDNO
JOIN cari c ON c.CARINO = l.CARINO
JOIN stok st ON st.STOKNO = l.STOKNO
LEFT JOIN kullanici k ON k.SIRANO = l.VERENIDNO
LEFT JOIN teslim t ON t.TESLIMID = s.TESLIMID
LEFT JOIN kargo_turu kt ON kt.KARGOID = s.KARGOID
)SQL";
  switch (filter) {
    case OrderLineFilter::Order:
      // Lines of one order of the account, in their SIRA order, with SIRANO breaking ties.
      // Requiring the CARINO as well returns nothing for another account's order.
      sql += "WHERE l.CARINO = ?1 AND l.IDNO = ?2 ORDER BY l.SIRA, l.SIRANO";
      break;
    case OrderLineFilter::OpenBalances:
      // Every still-open line (KALAN > 0) across all of the account's orders, oldest order first.
      // This tail has no ?2.
      sql += "WHERE l.CARINO = ?1 AND l.KALAN > 0 ORDER BY s.TARIH, l.IDNO, l.SIRA, l.SIRANO";
      break;
    case OrderLineFilter::AllLines:
      // A key of 0 lists every line of the account; any other key keeps only that stock number.
      // For example, key 57 returns only lines with STOKNO 57. Newest orders come first.
      sql += "WHERE l.CARINO = ?1 AND (?2 = 0 OR l.STOKNO = ?2) ORDER BY s.TARIH DESC, l.IDNO DESC, l.SIRA, l.SIRANO";
      break;
  }
  return sql;
}

}  // namespace

// Each of these three lookups returns the account (CARINO) a record belongs to, found by that
// table's own key: IDNO for orders and account movements, SIRANO for virtual POS payments.
std::optional<int> orderOwner(Database& db, std::int64_t idno) {
  return ownerOf(db, "SELECT CARINO FROM siparis WHERE IDNO = ?", idno);
}
std::optional<int> movementOwner(Database& db, std::int64_t idno) {
  return ownerOf(db, "SELECT CARINO FROM cari_hareket WHERE IDNO = ?", idno);
}
std::optional<int> virtualPosOwner(Database& db, std::int64_t sirano) {
  return ownerOf(db, "SELECT CARINO FROM sanalpos_odeme WHERE SIRANO = ?", sirano);
}

// The window SUM adds debit less credit over the account's rows ordered by TARIH then IDNO, so
// each BAKIYE includes its own row and all earlier ones. Movements on the same day are taken one
// at a time in IDNO order. Example: a debit of 1000 kurus, then credits of 400 and 800, give
// BAKIYE 10.00 B, 6.00 B, -2.00 A. A zero balance gets ' '.
Table accountStatement(Database& db, int carino) {
  Statement st = db.prepare(R"SQL(
SELECT CARINO, TARIH, TURADI, EVRAK, BORC_KURUS / 100.0 AS BORC, ALACAK_KURUS / 100.0 AS ALACAK, KUR,
  BAKIYE_KURUS / 100.0 AS BAKIYE,
  CASE WHEN BAKIYE_KURUS > 0 THEN 'B' WHEN BAKIYE_KURUS < 0 THEN 'A' ELSE ' ' END AS D,
  IDNO, ACIKLAMA, VADETARIHI
FROM (SELECT h.*, SUM(BORC_KURUS - ALACAK_KURUS) OVER (ORDER BY TARIH, IDNO ROWS UNBOUNDED PRECEDING) AS BAKIYE_KURUS
      FROM cari_hareket h WHERE CARINO = ?) AS hareket
ORDER BY TARIH, IDNO)SQL");
  st.bind(1, carino);
  // The outer ORDER BY repeats the window's order, so the rows come out in the same sequence their
  // balances were built in.
  return db.query(st, kStatementTypes);
}

// Joins each line to its invoice (fatura) and its account movement through the shared IDNO.
// Filtering on h.CARINO means a movement of another account returns no rows. Foreign-currency
// columns divide the TL kurus amount by KURTL unless KUR is 'TL', where they are 0.0. Example:
// BIRIMFIYAT_KURUS 3500 with KURTL 35.0 gives a currency unit price of 1.0. SIPARISEVRAKNO and
// SIPARISTIPI are '' for lines without SIPARISSATIRNO; otherwise they hold the order IDNO and
// 'B2B'.
Table invoiceLines(Database& db, int carino, std::int64_t idno) {
  Statement st = db.prepare(R"SQL(
SELECT l.OEMNO, l.STOKADI, l.FINISHKOD, l.MARKA, l.MODEL, l.ANAGRUP, l.BIRIM,
  l.MIKTAR AS STOKHAR_MIKTAR, l.BIRIMFIYAT_KURUS / 100.0 AS STOKHAR_TLBIRIMFIYATI,
  l.TUTAR_KURUS / 100.0 AS STOKHAR_TLTUTAR, l.INDIRIM1 AS STOKHAR_INDIRIM1, l.INDIRIM2 AS STOKHAR_INDIRIM2,
  l.KDV AS KDV, l.TOPLAMINDIRIM_KURUS / 100.0 AS STOKHAR_TOPLAMINDIRIM,
  l.TOPLAMMASRAF_KURUS / 100.0 AS STOKHAR_TOPLAMMASRAF, l.NETBIRIMFIYAT_KURUS / 100.0 AS STOKHAR_NETTLBIRIMFIYATI,
  l.NETTUTAR_KURUS / 100.0 AS STOKHAR_NETTLTUTAR,
  l.OZELKOD, l.BARKOD, h.TARIH AS STOKHAR_HAREKETTARIHI, f.HAREKETTIPI AS STOKHAR_HAREKETTIPI2,
  h.EVRAK AS EVRAKNO, l.VERGI_KURUS / 100.0 AS STOKHAR_TLVERGI, f.IRSALIYEEVRAKNO,
  f.IRSALIYETARIHI AS STOKHAR_IRSTARIHI, l.SATIRACIKLAMASI AS SATIRACIKLMASI, l.SAAT AS STOKHAR_SAAT,
  f.VADEGUN AS STOKHAR_VADE,
  CASE WHEN l.SIPARISSATIRNO IS NULL THEN '' ELSE CAST(ss.IDNO AS TEXT) END AS SIPARISEVRAKNO,
  s.TARIH AS SIPARISTARIHI, f.IRSALIYETIPI AS IRSALIYETIP2,
  l.INDIRIM3 AS STOKHAR_INDIRIM3, l.INDIRIM4 AS STOKHAR_INDIRIM4, 0.0 AS STOKHAR_INDIRIM5,
  0.0 AS STOKHAR_INDIRIM6, 0.0 AS STOKHAR_INDIRIM7, 0.0 AS STOKHAR_INDIRIM8,
  CASE WHEN h.KUR = 'TL' THEN 0.0 ELSE l.BIRIMFIYAT_KURUS / 100.0 / h.KURTL END AS STOKHAR_DOVIZBIRIMFIYATI,
  CASE WHEN h.KUR = 'TL' THEN 0.0 ELSE l.VERGI_KURUS / 100.0 / h.KURTL END AS STOKHAR_DOVIZVERGI,
  CASE WHEN h.KUR = 'TL' THEN 0.0 ELSE l.TUTAR_KURUS / 100.0 / h.KURTL END AS STOKHAR_DOVIZTUTAR,
  '' AS STOKHAR_PARTI, '' AS STOKHAR_BEDEN, '' AS STOKHAR_RENK,
  l.MASRAF1 AS STOKHAR_MASRAF1, l.MASRAF2 AS STOKHAR_MASRAF2,
  CASE WHEN h.KUR = 'TL' THEN 0.0 ELSE l.TOPLAMINDIRIM_KURUS / 100.0 / h.KURTL END AS STOKHAR_DOVIZTOPLAMINDIRIM,
  CASE WHEN h.KUR = 'TL' THEN 0.0 ELSE l.TOPLAMMASRAF_KURUS / 100.0 / h.KURTL END AS STOKHAR_DOVIZTOPLAMMASRAF,
  CASE WHEN h.KUR = 'TL' THEN 0.0 ELSE l.NETBIRIMFIYAT_KURUS / 100.0 / h.KURTL END AS STOKHAR_NETDOVIZBIRIMFIYATI,
  CASE WHEN h.KUR = 'TL' THEN 0.0 ELSE l.NETTUTAR_KURUS / 100.0 / h.KURTL END AS STOKHAR_NETDOVIZTUTAR,
  h.KURTL AS STOKHAR_KURTL, CASE WHEN l.SIPARISSATIRNO IS NULL THEN '' ELSE 'B2B' END AS SIPARISTIPI,
  CASE WHEN f.IRSALIYEEVRAKNO = '' THEN 0 ELSE 1 END AS IRSALIYETIPINO, c.CARIKOD AS STOKCARIKOD,
  f.SUBE_NO, h.CARINO AS STOKHAR_CARINO, h.KUR AS KUR_KURSIMGE, COALESCE(sa.ADI, '') AS SATICIADI,
  COALESCE(st.URETICIKODU, '') AS URETICIKODU, COALESCE(st.DPKOD, '') AS DPKOD,
  COALESCE(st.DIGERADI, '') AS ENADI, COALESCE(st.PKOD, '') AS PKOD, h.EVRAK AS BELGENO, l.IDNO
FROM fatura_satir l
JOIN fatura f ON f.IDNO = l.IDNO
JOIN cari_hareket h ON h.IDNO = l.IDNO
JOIN cari c ON c.CARINO = h.CARINO
LEFT JOIN satici sa ON sa.SATICINO = h.SATICINO
LEFT JOIN stok st ON st.STOKNO = l.STOKNO
LEFT JOIN siparis_satir ss ON ss.SIRANO = l.SIPARISSATIRNO
LEFT JOIN siparis s ON s.IDNO = ss.IDNO
WHERE h.CARINO = ? AND l.IDNO = ?
ORDER BY l.SIRA, l.SIRANO)SQL");
  // Positional binding: carino fills the first ? (h.CARINO) and idno the second (l.IDNO), in the
  // order they appear in the WHERE clause.
  st.bind(1, carino).bind(2, idno);
  return db.query(st, kInvoiceLineTypes);
}

// When readable is false, ?2 = 1 makes the WHERE false. The caller then still gets a table with
// these five columns, just with no rows.
Table invoiceTotals(Database& db, std::int64_t idno, bool readable) {
  Statement st = db.prepare(R"SQL(
SELECT TOPLAM_KURUS / 100.0 AS TOPLAM, TOPLAMINDIRIM_KURUS / 100.0 AS TOPLAMINDIRIM,
  MATRAH_KURUS / 100.0 AS MATRAH, KDVTUTAR_KURUS / 100.0 AS KDVTUTAR, KDVDAHIL_KURUS / 100.0 AS KDVDAHIL
FROM fatura WHERE IDNO = ?1 AND ?2 = 1)SQL");
  st.bind(1, idno).bind(2, readable ? 1 : 0);
  return db.query(st, ColumnTypes{{{"TOPLAM", FieldType::Double},
                                   {"TOPLAMINDIRIM", FieldType::Double},
                                   {"MATRAH", FieldType::Double},
                                   {"KDVTUTAR", FieldType::Double},
                                   {"KDVDAHIL", FieldType::Double}}});
}

// The column names are the captions the detail grid shows.
Table collectionRows(Database& db, std::int64_t idno, bool readable) {
  // Uses the same readable gate as invoiceTotals. The quoted aliases contain Turkish letters and a
  // space, and the ColumnTypes names below must be spelled exactly the same, for example "Döviz
  // Tutar".
  Statement st = db.prepare(R"SQL(
SELECT TARIH AS "Tarih", TURU AS "Türü", CINS AS "Cins", VADE AS "Vade", TUTAR_KURUS / 100.0 AS "Tutar",
  ACIKLAMA AS "Açıklama", EVRAKNO AS "EvrakNo", REF AS "Ref", SAAT AS "Saat", KUR AS "Kur", KURTL AS "KurTL",
  DOVIZTUTAR_KURUS / 100.0 AS "Döviz Tutar"
FROM tahsilat WHERE IDNO = ?1 AND ?2 = 1 ORDER BY SIRANO)SQL");
  st.bind(1, idno).bind(2, readable ? 1 : 0);
  return db.query(
      st, ColumnTypes{{{"Tarih", FieldType::Date}, {"Türü", FieldType::Text}, {"Cins", FieldType::Text},
                       {"Vade", FieldType::Date}, {"Tutar", FieldType::Double}, {"Açıklama", FieldType::Text},
                       {"EvrakNo", FieldType::Text}, {"Ref", FieldType::Text}, {"Saat", FieldType::Text},
                       {"Kur", FieldType::Text}, {"KurTL", FieldType::Double}, {"Döviz Tutar", FieldType::Double}}});
}

std::optional<std::int64_t> virtualPosOfMovement(Database& db, std::int64_t idno) {
  // Has no ORDER BY, so if several payments share one movement IDNO, only the first row SQLite
  // yields is returned.
  Statement st = db.prepare("SELECT SIRANO FROM sanalpos_odeme WHERE IDNO = ?");
  st.bind(1, idno);
  if (!st.step()) return std::nullopt;
  return st.getInt(0);
}

bool receiptKept(Database& db, std::int64_t sirano) {
  Statement has = db.prepare("SELECT MAKBUZ IS NOT NULL FROM sanalpos_odeme WHERE SIRANO = ?");
  has.bind(1, sirano);
  // Is false both when the payment does not exist (step finds no row) and when its MAKBUZ is still
  // NULL.
  return has.step() && has.getInt(0) != 0;
}

void keepReceipt(Database& db, std::int64_t sirano, const Bytes& pdf) {
  // The MAKBUZ IS NULL condition stores only the first receipt. A later call, or an unknown
  // SIRANO, changes no row, and run's result is not examined.
  Statement keep = db.prepare("UPDATE sanalpos_odeme SET MAKBUZ = ? WHERE SIRANO = ? AND MAKBUZ IS NULL");
  keep.bind(1, pdf).bind(2, sirano);
  keep.run();
}

// The result is in kurus, debit less credit. SUM over no rows is NULL, so COALESCE makes an
// account without movements 0. An aggregate always yields one row, so step's result is not
// checked. Example: debits of 5000 and credits of 1200 give 3800.
std::int64_t accountBalance(Database& db, int carino) {
  Statement st = db.prepare(
      "SELECT COALESCE(SUM(BORC_KURUS), 0) - COALESCE(SUM(ALACAK_KURUS), 0) FROM cari_hareket WHERE CARINO = ?");
  st.bind(1, carino);
  st.step();
  return st.getInt(0);
}

// The inner joins mean a payment whose account or movement row is missing also returns none, just
// like an unknown SIRANO.
std::optional<VirtualPosPayment> virtualPosPayment(Database& db, std::int64_t sirano) {
  Statement st = db.prepare(R"SQL(
SELECT p.TARIH, c.CARIKOD, c.CARIADI, p.KARTSAHIBI, p.KARTNO, p.BANKA, p.TAKSIT, p.TUTAR_KURUS,
  p.ONAYKODU, p.REFNO, h.EVRAK, h.ACIKLAMA
FROM sanalpos_odeme p
JOIN cari c ON c.CARINO = p.CARINO
JOIN cari_hareket h ON h.IDNO = p.IDNO
WHERE p.SIRANO = ?)SQL");
  st.bind(1, sirano);
  if (!st.step()) return std::nullopt;
  VirtualPosPayment p;
  p.tarih = st.getText(0);
  p.cariKod = st.getText(1);
  p.cariAdi = st.getText(2);
  p.kartSahibi = st.getText(3);
  p.kartNo = st.getText(4);
  p.banka = st.getText(5);
  p.taksit = static_cast<int>(st.getInt(6));
  // The amount stays in kurus here, unlike the Table queries, which divide by 100.0.
  p.tutarKurus = st.getInt(7);
  p.onayKodu = st.getText(8);
  p.refNo = st.getText(9);
  p.evrak = st.getText(10);
  p.aciklama = st.getText(11);
  return p;
}

// Newest orders come first. TUTAR is the order's grand total (GENELTOPLAM_KURUS). DURUM is the
// status name, or '' when the status code has no siparis_durum row.
Table accountOrders(Database& db, int carino) {
  Statement st = db.prepare(std::string(R"SQL(
SELECT s.CARINO, s.IDNO, s.TARIH, s.KUR, s.KURTL, s.VERENIDNO,
  COALESCE(kt.ADI, '') AS KARGO, COALESCE(t.ADI, '') AS TESLIM, )SQL") + kVerenName + R"SQL( AS VEREN,
  c.CARIKOD, c.CARIADI, s.VERGI_KURUS / 100.0 AS VERGI, s.NETTUTAR_KURUS / 100.0 AS NETTUTAR,
  s.GENELTOPLAM_KURUS / 100.0 AS TUTAR, COALESCE(d.ADI, '') AS DURUM, COALESCE(kf.ADI, '') AS KARGOADI,
  s.ACIKLAMA AS VERENINNOTU, s.ALANNOTU, s.KARGOTAKIPNO
FROM siparis s
JOIN cari c ON c.CARINO = s.CARINO
LEFT JOIN kullanici k ON k.SIRANO = s.VERENIDNO
LEFT JOIN teslim t ON t.TESLIMID = s.TESLIMID
LEFT JOIN kargo_turu kt ON kt.KARGOID = s.KARGOID
LEFT JOIN kargo_firma kf ON kf.SIRANO = s.KARGOFIRMAID
LEFT JOIN siparis_durum d ON d.KOD = s.DURUM
WHERE s.CARINO = ?
ORDER BY s.TARIH DESC, s.IDNO DESC)SQL");
  st.bind(1, carino);
  return db.query(st, kOrderTypes);
}

// ?1 and ?3 are always bound. ?2 occurs only in the Order and AllLines tails, so key has no effect
// under OpenBalances. With staff false, the three stock-figure columns come back as 0.0.
Table orderLines(Database& db, OrderLineFilter filter, int carino, std::int64_t key, bool staff) {
  Statement st = db.prepare(orderLinesSql(filter));
  st.bind(1, carino).bind(3, staff ? 1 : 0);
  if (filter != OrderLineFilter::OpenBalances) st.bind(2, key);
  return db.query(st, kLineTypes);
}

// The footer texts of one order, with no account filter; orderOwner gives the account. Each joined
// name that is missing becomes ''. The result is none only when the order itself does not exist.
std::optional<OrderFooter> orderFooter(Database& db, std::int64_t idno) {
  Statement st = db.prepare(std::string(R"SQL(
SELECT s.ACIKLAMA, COALESCE(d.ADI, ''), )SQL") + kVerenName + R"SQL(, COALESCE(kf.ADI, ''),
  s.ALANNOTU, COALESCE(t.ADI, ''), COALESCE(kt.ADI, ''), s.SATICINOTU, s.KARGOTAKIPNO
FROM siparis s
LEFT JOIN kullanici k ON k.SIRANO = s.VERENIDNO
LEFT JOIN teslim t ON t.TESLIMID = s.TESLIMID
LEFT JOIN kargo_turu kt ON kt.KARGOID = s.KARGOID
LEFT JOIN kargo_firma kf ON kf.SIRANO = s.KARGOFIRMAID
LEFT JOIN siparis_durum d ON d.KOD = s.DURUM
WHERE s.IDNO = ?)SQL");
  st.bind(1, idno);
  if (!st.step()) return std::nullopt;
  OrderFooter f;
  f.aciklama = st.getText(0);
  f.durum = st.getText(1);
  f.veren = st.getText(2);
  f.kargoFirma = st.getText(3);
  f.alanNotu = st.getText(4);
  f.teslim = st.getText(5);
  f.kargoTuru = st.getText(6);
  f.saticiNotu = st.getText(7);
  f.kargoTakipNo = st.getText(8);
  return f;
}

// Reads one order line by its SIRANO, with quantities read as integers. The result is none for an
// unknown line.
std::optional<BalanceLine> orderLine(Database& db, std::int64_t sirano) {
  Statement st = db.prepare(
      "SELECT SIRANO, IDNO, STOKHAR_NO, CARINO, STOKNO, KDV, MIKTAR, TESLIMEDILEN, KALAN"
      " FROM siparis_satir WHERE SIRANO = ?");
  st.bind(1, sirano);
  if (!st.step()) return std::nullopt;
  BalanceLine l;
  l.sirano = st.getInt(0);
  l.idno = st.getInt(1);
  l.stokHarNo = st.getInt(2);
  l.carino = static_cast<int>(st.getInt(3));
  l.stokNo = static_cast<int>(st.getInt(4));
  l.kdv = static_cast<int>(st.getInt(5));
  l.miktar = st.getInt(6);
  l.teslimEdilen = st.getInt(7);
  l.kalan = st.getInt(8);
  return l;
}

bool clearOpenBalance(Database& db, std::int64_t sirano) {
  // The KALAN > 0 guard means only a line that is still open changes. A second call, or a line
  // already fully delivered, matches no row and returns false. BAKIYESILINDI marks that the
  // balance was cleared by hand.
  Statement st = db.prepare("UPDATE siparis_satir SET KALAN = 0, BAKIYESILINDI = 1 WHERE SIRANO = ? AND KALAN > 0");
  st.bind(1, sirano);
  return st.run() == 1;
}

bool setOpenBalance(Database& db, std::int64_t sirano, std::int64_t kalan) {
  // This uses the same open-line guard as clearOpenBalance but does not set BAKIYESILINDI.
  // Example: KALAN 5, set to 2, returns true; once KALAN is 0, setting it to 3 returns false.
  Statement st = db.prepare("UPDATE siparis_satir SET KALAN = ? WHERE SIRANO = ? AND KALAN > 0");
  st.bind(1, kalan).bind(2, sirano);
  return st.run() == 1;
}

// Rewrites a line's price with a single discount rate: INDIRIMORANI1 takes l.indirimOrani and
// rates 2 to 4 are zeroed. Every amount comes from l as given and none is recomputed here. The
// siparis totals are left alone; recomputeOrderTotals updates them.
bool repriceLine(Database& db, std::int64_t sirano, const RepricedLine& l) {
  Statement st = db.prepare(
      "UPDATE siparis_satir SET BIRIMFIYAT_KURUS = ?, INDIRIMORANI1 = ?, INDIRIMORANI2 = 0,"
      " INDIRIMORANI3 = 0, INDIRIMORANI4 = 0, INDIRIMYAZI = ?, TUTAR_KURUS = ?, INDIRIMTUTAR_KURUS = ?,"
      " NETBIRIMFIYAT_KURUS = ?, NETTUTAR_KURUS = ?, VERGITUTARI_KURUS = ? WHERE SIRANO = ?");
  st.bind(1, l.birimFiyatKurus).bind(2, l.indirimOrani).bind(3, l.indirimYazi).bind(4, l.tutar).bind(5, l.indirim);
  st.bind(6, l.netBirim).bind(7, l.netTutar).bind(8, l.vergi).bind(9, sirano);
  return st.run() == 1;
}

// VAT per rate, the rounded VAT-inclusive net less the net (protocol/money.h).
void recomputeOrderTotals(Database& db, std::int64_t idno) {
  // Collects every line of the order into the builder. An order without lines writes whatever
  // totals() gives when nothing was added.
  OrderTotalsBuilder sums;
  {
    Statement st = db.prepare("SELECT KDV, TUTAR_KURUS, INDIRIMTUTAR_KURUS FROM siparis_satir WHERE IDNO = ?");
    st.bind(1, idno);
    while (st.step()) sums.add(st.getInt(1), st.getInt(2), static_cast<int>(st.getInt(0)));
  }
  const OrderTotals t = sums.totals();
  Statement up = db.prepare(
      "UPDATE siparis SET TUTAR_KURUS = ?, INDIRIM_KURUS = ?, NETTUTAR_KURUS = ?, VERGI_KURUS = ?,"
      " GENELTOPLAM_KURUS = ? WHERE IDNO = ?");
  // All five order totals are overwritten at once in kurus, from the builder's totals.
  up.bind(1, t.gross).bind(2, t.discount).bind(3, t.net).bind(4, t.vat).bind(5, t.total).bind(6, idno);
  up.run();
}

std::string userFullName(Database& db, int userId) {
  // The name is trimmed in SQL. An unknown user yields an empty string.
  Statement st = db.prepare("SELECT TRIM(ADSOYAD) FROM kullanici WHERE SIRANO = ?");
  st.bind(1, userId);
  return st.step() ? st.getText(0) : std::string();
}

Table ordersReceived(Database& db, const std::string& fromDay, const std::string& toDay) {
  // ?2 is the last day included: TARIH must be before the start of the following day, so an order
  // time on toDay still counts, though a text compare TARIH <= toDay would sort it after the bare
  // day. Rows are grouped by the account's representative (c.SATICINO, not the order's), sorted
  // with turkishOrder, then by time and IDNO.
  Statement st = db.prepare(std::string(R"SQL(
SELECT COALESCE(sa.ADI, '') AS SATICIADI, s.IDNO AS IDNO, s.CARINO, s.TARIH, s.KUR, s.KURTL, s.VERENIDNO,
  COALESCE(kt.ADI, '') AS KARGO, COALESCE(t.ADI, '') AS TESLIM,
  COALESCE(NULLIF(k.ADSOYAD, ''), k.ADI, '') AS VEREN, c.CARIKOD, c.CARIADI, COALESCE(d.ADI, '') AS DURUM,
  COALESCE(kf.ADI, '') AS KARGOADI, s.VERGI_KURUS / 100.0 AS VERGI, s.NETTUTAR_KURUS / 100.0 AS NETTUTAR,
  s.GENELTOPLAM_KURUS / 100.0 AS TUTAR
FROM siparis s
JOIN cari c ON c.CARINO = s.CARINO
LEFT JOIN satici sa ON sa.SATICINO = c.SATICINO
LEFT JOIN kullanici k ON k.SIRANO = s.VERENIDNO
LEFT JOIN teslim t ON t.TESLIMID = s.TESLIMID
LEFT JOIN kargo_turu kt ON kt.KARGOID = s.KARGOID
LEFT JOIN kargo_firma kf ON kf.SIRANO = s.KARGOFIRMAID
LEFT JOIN siparis_durum d ON d.KOD = s.DURUM
WHERE s.TARIH >= ?1 AND s.TARIH < date(?2, '+1 day')
ORDER BY )SQL") + turkishOrder(db, "COALESCE(sa.ADI, '')") + ", s.TARIH, s.IDNO");
  st.bind(1, fromDay).bind(2, toDay);
  return db.query(
      st, ColumnTypes{{{"SATICIADI", FieldType::Text}, {"IDNO", FieldType::Double}, {"CARINO", FieldType::Integer},
                       {"TARIH", FieldType::Date}, {"KUR", FieldType::Text}, {"KURTL", FieldType::Double},
                       {"VERENIDNO", FieldType::Integer}, {"KARGO", FieldType::Text}, {"TESLIM", FieldType::Text},
                       {"VEREN", FieldType::Text}, {"CARIKOD", FieldType::Text}, {"CARIADI", FieldType::Text},
                       {"DURUM", FieldType::Text}, {"KARGOADI", FieldType::Text}, {"VERGI", FieldType::Double},
                       {"NETTUTAR", FieldType::Double}, {"TUTAR", FieldType::Double}}});
}

std::vector<SoldLine> soldLines(Database& db, const std::string& fromDay, const std::string& toDay) {
  // Uses the same inclusive day window as ordersReceived. Ordering by IDNO then KDV keeps each
  // order's lines of one VAT rate next to each other. Quantity is read as a double and the net
  // amount stays in kurus.
  Statement st = db.prepare(R"SQL(
SELECT l.IDNO, l.KDV, l.STOKNO, l.MIKTAR, l.NETTUTAR_KURUS, st.BARKOD, st.KOD, st.ADI, st.DEPARTMAN
FROM siparis_satir l
JOIN siparis s ON s.IDNO = l.IDNO
JOIN stok st ON st.STOKNO = l.STOKNO
WHERE s.TARIH >= ?1 AND s.TARIH < date(?2, '+1 day')
ORDER BY l.IDNO, l.KDV, l.SIRA, l.SIRANO)SQL");
  st.bind(1, fromDay).bind(2, toDay);
  std::vector<SoldLine> out;
  while (st.step()) {
    SoldLine l;
    l.idno = st.getInt(0);
    l.kdv = static_cast<int>(st.getInt(1));
    l.stokNo = st.getInt(2);
    l.miktar = st.getDouble(3);
    l.netKurus = st.getInt(4);
    l.barkod = st.getText(5);
    l.kod = st.getText(6);
    l.adi = st.getText(7);
    l.departman = st.getText(8);
    out.push_back(std::move(l));
  }
  return out;
}

std::optional<StatementAccountCard> statementAccountCard(Database& db, int carino) {
  // The account card for a statement header. satici is '' when the account has no representative,
  // and the result is none for an unknown account.
  Statement card = db.prepare(R"SQL(
SELECT c.CARIKOD, c.CARIADI, c.YETKILI, c.ADRES1, c.ADRES2, c.ILCE, c.IL, c.TEL1, c.GSM, c.VERGIDAIRESI,
  c.VERGINO, COALESCE(s.ADI, ''), c.VADE
FROM cari c LEFT JOIN satici s ON s.SATICINO = c.SATICINO WHERE c.CARINO = ?)SQL");
  card.bind(1, carino);
  if (!card.step()) return std::nullopt;
  StatementAccountCard c;
  c.cariKod = card.getText(0);
  c.cariAdi = card.getText(1);
  c.yetkili = card.getText(2);
  c.adres1 = card.getText(3);
  c.adres2 = card.getText(4);
  c.ilce = card.getText(5);
  c.il = card.getText(6);
  c.tel1 = card.getText(7);
  c.gsm = card.getText(8);
  c.vergiDairesi = card.getText(9);
  c.vergiNo = card.getText(10);
  c.satici = card.getText(11);
  c.vade = card.getInt(12);
  return c;
}

std::vector<AccountSums> accountSumsUpTo(Database& db, const std::string& isoDay, int carino) {
  // A carino of 0 selects every account; any other value selects that one only. Columns are the
  // credit sum and debit less credit, both in kurus. Accounts with no movement up to isoDay
  // produce no row.
  Statement c = db.prepare(
      "SELECT CARINO, SUM(ALACAK_KURUS), SUM(BORC_KURUS) - SUM(ALACAK_KURUS)"
      " FROM cari_hareket WHERE TARIH <= ?1 AND (?2 = 0 OR CARINO = ?2) GROUP BY CARINO");
  c.bind(1, isoDay).bind(2, carino);
  std::vector<AccountSums> out;
  while (c.step()) out.push_back(AccountSums{static_cast<int>(c.getInt(0)), c.getInt(1), c.getInt(2)});
  return out;
}

std::vector<Debit> debitsUpTo(Database& db, const std::string& isoDay, int carino) {
  // The third column is days from isoDay to the due date, using VADETARIHI or TARIH when there is
  // none. julianday subtraction is truncated by the cast, so a debit due ten days before isoDay
  // gives -10. Debits come oldest first within each account.
  Statement d = db.prepare(
      "SELECT CARINO, BORC_KURUS, CAST(julianday(COALESCE(VADETARIHI, TARIH)) - julianday(?1) AS INTEGER)"
      " FROM cari_hareket WHERE TARIH <= ?1 AND BORC_KURUS > 0 AND (?2 = 0 OR CARINO = ?2)"
      " ORDER BY CARINO, TARIH, IDNO");
  d.bind(1, isoDay).bind(2, carino);
  std::vector<Debit> out;
  while (d.step()) out.push_back(Debit{static_cast<int>(d.getInt(0)), d.getInt(1), d.getInt(2)});
  return out;
}

MovementTotals movementTotalsUpTo(Database& db, int carino, const std::string& isoDay) {
  // Includes movements dated on isoDay. COALESCE and COUNT(*) give 0, 0, 0 for an account without
  // movements.
  Statement totals = db.prepare(
      "SELECT COALESCE(SUM(BORC_KURUS), 0), COALESCE(SUM(ALACAK_KURUS), 0), COUNT(*) FROM cari_hareket"
      " WHERE CARINO = ? AND TARIH <= ?");
  totals.bind(1, carino).bind(2, isoDay);
  totals.step();
  return MovementTotals{totals.getInt(0), totals.getInt(1), totals.getInt(2)};
}

MovementTotals movementTotalsBefore(Database& db, int carino, const std::string& isoDay) {
  // Strictly before isoDay, so these are the opening figures of a period that starts on that day.
  // COUNT comes first in this SELECT, unlike in movementTotalsUpTo, and alacak is left at its
  // default.
  Statement opening = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(BORC_KURUS - ALACAK_KURUS), 0) FROM cari_hareket"
      " WHERE CARINO = ? AND TARIH < ?");
  opening.bind(1, carino).bind(2, isoDay);
  opening.step();
  MovementTotals t;
  t.count = opening.getInt(0);
  t.borc = opening.getInt(1);  // the balance: debit less credit
  return t;
}

OpenOrderBalance openOrderBalance(Database& db, int carino) {
  // Values what is still undelivered at the net unit price, in kurus. Example: KALAN 3 at 1250
  // adds 3750. The count is of open lines.
  Statement open = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(NETBIRIMFIYAT_KURUS * KALAN), 0) FROM siparis_satir"
      " WHERE CARINO = ? AND KALAN > 0");
  open.bind(1, carino);
  open.step();
  return OpenOrderBalance{open.getInt(0), open.getInt(1)};
}

std::vector<StatementRow> lastMovements(Database& db, int carino, const std::string& isoDay, int count) {
  // The window runs before LIMIT, so each BAKIYE includes every movement up to isoDay, not just
  // the ones kept. Example: with 50 movements and count 10, the newest ten are kept, and the first
  // of them carries the balance of movements 1 to 41. The outer query then puts them back oldest
  // first.
  Statement moves = db.prepare(R"SQL(
SELECT TARIH, TURADI, EVRAK, VADETARIHI, BORC_KURUS, ALACAK_KURUS, BAKIYE FROM (
  SELECT TARIH, TURADI, EVRAK, VADETARIHI, BORC_KURUS, ALACAK_KURUS, IDNO,
    SUM(BORC_KURUS - ALACAK_KURUS) OVER (ORDER BY TARIH, IDNO ROWS UNBOUNDED PRECEDING) AS BAKIYE
  FROM cari_hareket WHERE CARINO = ? AND TARIH <= ?
  ORDER BY TARIH DESC, IDNO DESC LIMIT ?) AS son
ORDER BY TARIH, IDNO)SQL");
  moves.bind(1, carino).bind(2, isoDay).bind(3, count);
  std::vector<StatementRow> out;
  while (moves.step()) {
    StatementRow r;
    r.tarih = moves.getText(0);
    r.turAdi = moves.getText(1);
    r.evrak = moves.getText(2);
    // A NULL due date leaves vadeTarihi unset instead of holding an empty string.
    if (!moves.isNull(3)) r.vadeTarihi = moves.getText(3);
    r.borc = moves.getInt(4);
    r.alacak = moves.getInt(5);
    r.bakiye = moves.getInt(6);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// Accounts of one representative (by name, or by a staff user's name whose
// representative it is); every account for "" and ".". Binds ?1.
constexpr const char* kRepresentativeFilter =
    "(?1 IN ('', '.') OR c.SATICINO IN (SELECT SATICINO FROM satici WHERE ADI = ?1"
    " UNION SELECT SATICINO FROM kullanici WHERE ADI = ?1 AND SATICINO IS NOT NULL))";

// Invoices are sales (debit) or returns (credit); collections are credits, payments debits.
constexpr const char* kSums =
    "SUM(CASE WHEN UPPER(h.TURADI) LIKE '%FATURA%' THEN h.BORC_KURUS ELSE 0 END),"
    " SUM(CASE WHEN UPPER(h.TURADI) LIKE '%FATURA%' THEN h.ALACAK_KURUS ELSE 0 END),"
    " SUM(CASE WHEN h.TURADI = 'Tahsilat' THEN h.ALACAK_KURUS ELSE 0 END),"
    " SUM(CASE WHEN h.TURADI = 'Tediye' THEN h.BORC_KURUS ELSE 0 END)";

// Reads the four kSums columns starting at index `first`, in kSums order: invoice debits, invoice
// credits, Tahsilat credits, Tediye debits.
SalesSums sumsFrom(const Statement& st, int first) {
  return SalesSums{st.getInt(first), st.getInt(first + 1), st.getInt(first + 2), st.getInt(first + 3)};
}

}  // namespace

// A representative of "" or "." lists every account. Otherwise it lists accounts whose SATICINO
// belongs to a representative with that name, or to a user with that name. Rows sort by
// representative name with turkishOrder, then by account code.
std::vector<AccountOfRepresentative> accountsOf(Database& db, const std::string& representative) {
  Statement accounts = db.prepare(std::string(
      "SELECT c.CARINO, c.CARIKOD, c.CARIADI, COALESCE(s.ADI, '') FROM cari c"
      " LEFT JOIN satici s ON s.SATICINO = c.SATICINO WHERE ") + kRepresentativeFilter +
      " ORDER BY " + turkishOrder(db, "COALESCE(s.ADI, '')") + ", c.CARIKOD");
  accounts.bind(1, representative);
  std::vector<AccountOfRepresentative> out;
  while (accounts.step()) {
    out.push_back(AccountOfRepresentative{static_cast<int>(accounts.getInt(0)), accounts.getText(1),
                                          accounts.getText(2), accounts.getText(3)});
  }
  return out;
}

std::vector<MonthSales> monthlySales(Database& db, int carino, const std::string& fromDay, const std::string& toDay) {
  // Grouping uses '%Y-%m' so that ORDER BY runs in calendar order, while the label is '%m.%Y'.
  // Sorting by the label would put months before years and mix years together. BETWEEN includes
  // both ends. Column 5 is the month's net, debit less credit.
  Statement st = db.prepare(std::string("SELECT strftime('%m.%Y', h.TARIH) AS AY, ") + kSums +
                            ", SUM(h.BORC_KURUS - h.ALACAK_KURUS)"
                            " FROM cari_hareket h WHERE h.CARINO = ?1 AND h.TARIH BETWEEN ?2 AND ?3"
                            " GROUP BY strftime('%Y-%m', h.TARIH), strftime('%m.%Y', h.TARIH)"
                            " ORDER BY strftime('%Y-%m', h.TARIH)");
  st.bind(1, carino).bind(2, fromDay).bind(3, toDay);
  std::vector<MonthSales> out;
  while (st.step()) out.push_back(MonthSales{st.getText(0), sumsFrom(st, 1), st.getInt(5)});
  return out;
}

std::vector<AccountSales> salesByAccount(Database& db, const std::string& representative, const std::string& fromDay,
                                         const std::string& toDay) {
  // kRepresentativeFilter uses ?1 and the range uses ?2 and ?3, so the bind order does not follow
  // where they appear in the text. Each account with movements in the range gives one row;
  // accounts without any are absent.
  Statement st = db.prepare(std::string("SELECT c.CARIKOD, c.CARIADI, COALESCE(s.ADI, ''), ") + kSums +
                            " FROM cari_hareket h JOIN cari c ON c.CARINO = h.CARINO"
                            " LEFT JOIN satici s ON s.SATICINO = c.SATICINO"
                            " WHERE h.TARIH BETWEEN ?2 AND ?3 AND " + kRepresentativeFilter +
                            " GROUP BY c.CARINO, s.ADI ORDER BY " + turkishOrder(db, "COALESCE(s.ADI, '')") +
                            ", c.CARIKOD");
  st.bind(1, representative).bind(2, fromDay).bind(3, toDay);
  std::vector<AccountSales> out;
  while (st.step()) out.push_back(AccountSales{st.getText(0), st.getText(1), st.getText(2), sumsFrom(st, 3)});
  return out;
}

std::vector<BoughtItem> topBoughtItems(Database& db, int carino, const std::string& fromDay,
                                       const std::string& toDay, int count) {
  // Only invoices whose movement has a debit count, so returns (credits) are left out. Items are
  // grouped by barcode, name and brand, and the top `count` by net amount are returned.
  Statement items = db.prepare(R"SQL(
SELECT l.BARKOD, l.STOKADI, l.MARKA, SUM(l.MIKTAR), SUM(l.NETTUTAR_KURUS)
FROM fatura_satir l JOIN cari_hareket h ON h.IDNO = l.IDNO
WHERE h.CARINO = ?1 AND h.TARIH BETWEEN ?2 AND ?3 AND h.BORC_KURUS > 0
GROUP BY l.BARKOD, l.STOKADI, l.MARKA ORDER BY SUM(l.NETTUTAR_KURUS) DESC LIMIT ?4)SQL");
  items.bind(1, carino).bind(2, fromDay).bind(3, toDay).bind(4, count);
  std::vector<BoughtItem> out;
  while (items.step()) {
    out.push_back(BoughtItem{items.getText(0), items.getText(1), items.getText(2), items.getDouble(3),
                             items.getInt(4)});
  }
  return out;
}

std::vector<StatementAccount> statementAccounts(Database& db) {
  // Covers every account in CARINO order. A NULL SATICINO is read as 0.
  Statement st = db.prepare("SELECT CARINO, COALESCE(SATICINO, 0), VADE, INDIRIM, YETKILI FROM cari ORDER BY CARINO");
  std::vector<StatementAccount> out;
  while (st.step()) {
    StatementAccount a;
    a.carino = static_cast<int>(st.getInt(0));
    a.satici = static_cast<int>(st.getInt(1));
    a.vade = static_cast<int>(st.getInt(2));
    a.indirim = st.getDouble(3);
    a.yetkili = st.getText(4);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<InvoiceItem> invoiceItems(Database& db, int limit) {
  // Returns the first `limit` active stock rows that have a positive list price, by STOKNO.
  Statement st = db.prepare(
      "SELECT STOKNO, BARKOD, OEMNO, ADI, FINISHKOD, MARKA, MODEL, ANAGRUP, OZELKOD, BIRIM, KDV, LISTEFIYAT_KURUS"
      " FROM stok WHERE AKTIF = 1 AND LISTEFIYAT_KURUS > 0 ORDER BY STOKNO LIMIT ?");
  st.bind(1, limit);
  std::vector<InvoiceItem> out;
  while (st.step()) {
    InvoiceItem i;
    i.stokNo = static_cast<int>(st.getInt(0));
    i.barkod = st.getText(1);
    i.oemno = st.getText(2);
    i.adi = st.getText(3);
    i.finish = st.getText(4);
    i.marka = st.getText(5);
    i.model = st.getText(6);
    i.anagrup = st.getText(7);
    i.ozelkod = st.getText(8);
    i.birim = st.getText(9);
    i.kdv = static_cast<int>(st.getInt(10));
    i.listKurus = st.getInt(11);
    out.push_back(std::move(i));
  }
  return out;
}

std::vector<DeliveredLine> deliveredLines(Database& db) {
  // Returns every order line with some delivered quantity, grouped by account, order and position,
  // with its four discount rates.
  Statement st = db.prepare(
      "SELECT l.CARINO, l.IDNO, s.TARIH, l.SIRANO, l.STOKNO, l.TESLIMEDILEN, l.BIRIMFIYAT_KURUS, l.INDIRIMORANI1,"
      " l.INDIRIMORANI2, l.INDIRIMORANI3, l.INDIRIMORANI4"
      " FROM siparis_satir l JOIN siparis s ON s.IDNO = l.IDNO"
      " WHERE l.TESLIMEDILEN > 0 ORDER BY l.CARINO, l.IDNO, l.SIRA");
  std::vector<DeliveredLine> out;
  while (st.step()) {
    DeliveredLine l;
    l.carino = static_cast<int>(st.getInt(0));
    l.idno = st.getInt(1);
    l.tarih = st.getText(2);
    l.sirano = st.getInt(3);
    l.stokNo = static_cast<int>(st.getInt(4));
    l.teslimEdilen = st.getInt(5);
    l.birimFiyatKurus = st.getInt(6);
    l.rates = {st.getDouble(7), st.getDouble(8), st.getDouble(9), st.getDouble(10)};
    out.push_back(std::move(l));
  }
  return out;
}

// Holds the five INSERT statements prepared once per writer. The Database reference must outlive
// the writer.
struct StatementRowWriter::Impl {
  explicit Impl(Database& d)
      : db(d),
        movement(d.prepare(
            "INSERT INTO cari_hareket (CARINO, TARIH, SAAT, TURADI, EVRAK, BORC_KURUS, ALACAK_KURUS, VADETARIHI,"
            " SATICINO, ACIKLAMA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        invoice(d.prepare(
            "INSERT INTO fatura (IDNO, HAREKETTIPI, VADEGUN, IRSALIYEEVRAKNO, IRSALIYETARIHI, IRSALIYETIPI,"
            " TOPLAM_KURUS, TOPLAMINDIRIM_KURUS, MATRAH_KURUS, KDVTUTAR_KURUS, KDVDAHIL_KURUS)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        line(d.prepare(
            "INSERT INTO fatura_satir (IDNO, SIRA, STOKNO, SIPARISSATIRNO, BARKOD, OEMNO, STOKADI, FINISHKOD, MARKA,"
            " MODEL, ANAGRUP, OZELKOD, BIRIM, MIKTAR, BIRIMFIYAT_KURUS, INDIRIM1, INDIRIM2, INDIRIM3, INDIRIM4, KDV,"
            " TUTAR_KURUS, TOPLAMINDIRIM_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS, VERGI_KURUS, SAAT)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,"
            " ?21, ?22, ?23, ?24, ?25, ?26)")),
        collection(d.prepare(
            "INSERT INTO tahsilat (IDNO, TARIH, SAAT, TURU, CINS, VADE, TUTAR_KURUS, ACIKLAMA, EVRAKNO, REF)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        pos(d.prepare(
            "INSERT INTO sanalpos_odeme (SIRANO, IDNO, CARINO, TARIH, KARTSAHIBI, KARTNO, BANKA, TAKSIT, TUTAR_KURUS,"
            " ONAYKODU, REFNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

  Database& db;
  Statement movement, invoice, line, collection, pos;
};

// The destructor is defaulted here, where Impl is complete, because unique_ptr cannot destroy an
// incomplete type.
StatementRowWriter::StatementRowWriter(Database& db) : impl_(std::make_unique<Impl>(db)) {}
StatementRowWriter::~StatementRowWriter() = default;

std::int64_t StatementRowWriter::movement(const NewMovement& m) {
  Statement& st = impl_->movement;
  // Resets the statement so the same prepared statement can run again with fresh bindings.
  // Optional due date and representative are bound as NULL when absent.
  st.reset();
  st.bind(1, m.carino).bind(2, m.tarih).bind(3, m.saat).bind(4, m.turAdi).bind(5, m.evrak);
  st.bind(6, m.borc).bind(7, m.alacak);
  if (m.vadeTarihi) st.bind(8, *m.vadeTarihi); else st.bindNull(8);
  if (m.satici) st.bind(9, *m.satici); else st.bindNull(9);
  st.bind(10, m.aciklama);
  st.run();
  // Read right after run, this is the id of the movement row just inserted.
  return impl_->db.lastInsertId();
}

// A missing delivery-note date is stored as NULL; the other fields are always bound.
void StatementRowWriter::invoice(const NewInvoice& f) {
  Statement& st = impl_->invoice;
  st.reset();
  st.bind(1, f.idno).bind(2, f.hareketTipi).bind(3, f.vadeGun).bind(4, f.irsaliyeEvrakNo);
  if (f.irsaliyeTarihi) st.bind(5, *f.irsaliyeTarihi); else st.bindNull(5);
  st.bind(6, f.irsaliyeTipi);
  st.bind(7, f.toplam).bind(8, f.toplamIndirim).bind(9, f.matrah).bind(10, f.kdvTutar).bind(11, f.kdvDahil);
  st.run();
}

void StatementRowWriter::invoiceLine(const NewInvoiceLine& l) {
  Statement& st = impl_->line;
  st.reset();
  st.bind(1, l.idno).bind(2, l.sira).bind(3, l.stokNo);
  // A line with no order line gets NULL, which invoiceLines shows as '' in SIPARISEVRAKNO and
  // SIPARISTIPI.
  if (l.siparisSatirNo) st.bind(4, *l.siparisSatirNo); else st.bindNull(4);
  st.bind(5, l.barkod).bind(6, l.oemno).bind(7, l.stokAdi).bind(8, l.finishKod).bind(9, l.marka);
  st.bind(10, l.model).bind(11, l.anagrup).bind(12, l.ozelkod).bind(13, l.birim);
  st.bind(14, l.miktar).bind(15, l.birimFiyat);
  // The four discount rates fill placeholders 16 to 19 in order.
  for (int r = 0; r < 4; ++r) st.bind(16 + r, l.indirim[static_cast<std::size_t>(r)]);
  st.bind(20, l.kdv).bind(21, l.tutar).bind(22, l.toplamIndirim).bind(23, l.netBirimFiyat).bind(24, l.netTutar);
  st.bind(25, l.vergi).bind(26, l.saat);
  st.run();
}

void StatementRowWriter::collection(const NewCollection& c) {
  Statement& st = impl_->collection;
  st.reset();
  st.bind(1, c.idno).bind(2, c.tarih).bind(3, c.saat).bind(4, c.turu).bind(5, c.cins);
  // A missing due date is stored as NULL.
  if (c.vade) st.bind(6, *c.vade); else st.bindNull(6);
  st.bind(7, c.tutar).bind(8, c.aciklama).bind(9, c.evrakNo).bind(10, c.ref);
  st.run();
}

// SIRANO is supplied by the caller, not generated by the insert.
void StatementRowWriter::virtualPosPayment(const NewVirtualPosPayment& p) {
  Statement& st = impl_->pos;
  st.reset();
  st.bind(1, p.sirano).bind(2, p.idno).bind(3, p.carino).bind(4, p.tarih);
  st.bind(5, p.kartSahibi).bind(6, p.kartNo).bind(7, p.banka).bind(8, p.taksit).bind(9, p.tutar);
  st.bind(10, p.onayKodu).bind(11, p.refNo);
  st.run();
}

// Recomputes TLBORC_KURUS and TLALACAK_KURUS for every account from all of its movements in one
// statement. Accounts with no movements get 0.
void refreshAccountTotals(Database& db) {
  db.exec(
      "UPDATE cari SET"
      " TLBORC_KURUS = (SELECT COALESCE(SUM(BORC_KURUS), 0) FROM cari_hareket h WHERE h.CARINO = cari.CARINO),"
      " TLALACAK_KURUS = (SELECT COALESCE(SUM(ALACAK_KURUS), 0) FROM cari_hareket h WHERE h.CARINO = cari.CARINO)");
}

}  // namespace korvena::server::store
