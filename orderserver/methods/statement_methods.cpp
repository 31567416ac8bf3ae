// The account statement and the documents behind its rows: invoice lines and
// totals, collection rows, virtual-POS sequence numbers and receipts, and the
// account's state text.
#include <memory>
#include <string>

#include "orderserver/methods/history_common.h"
#include "orderserver/reports/history_reports.h"
#include "orderserver/methods/blob_stream.h"
#include "orderserver/methods/registry.h"

namespace korvena::server {

namespace {

const ColumnTypes kStatementTypes{{
    {"CARINO", FieldType::Integer}, {"TARIH", FieldType::Date}, {"TURADI", FieldType::Text},
    {"EVRAK", FieldType::Text}, {"BORC", FieldType::Double}, {"ALACAK", FieldType::Double},
    {"KUR", FieldType::Text}, {"BAKIYE", FieldType::Double}, {"D", FieldType::Text},
    {"IDNO", FieldType::Integer}, {"ACIKLAMA", FieldType::Text}, {"VADETARIHI", FieldType::Date},
}};

// Rows in date order with the running balance; BAKIYE and D are recomputed by
// the client as well, the same way.
CallResult cariEkstreVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  Statement st = ctx.db.prepare(R"SQL(
SELECT CARINO, TARIH, TURADI, EVRAK, BORC_KURUS / 100.0 AS BORC, ALACAK_KURUS / 100.0 AS ALACAK, KUR,
  BAKIYE_KURUS / 100.0 AS BAKIYE,
  CASE WHEN BAKIYE_KURUS > 0 THEN 'B' WHEN BAKIYE_KURUS < 0 THEN 'A' ELSE ' ' END AS D,
  IDNO, ACIKLAMA, VADETARIHI
FROM (SELECT h.*, SUM(BORC_KURUS - ALACAK_KURUS) OVER (ORDER BY TARIH, IDNO ROWS UNBOUNDED PRECEDING) AS BAKIYE_KURUS
      FROM cari_hareket h WHERE CARINO = ?) AS hareket
ORDER BY TARIH, IDNO)SQL");
  st.bind(1, carino);
  return tableResult(ctx.db.query(st, kStatementTypes));
}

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

// Foreign-currency amounts are filled only for invoices in another currency.
CallResult faturaGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int idnosu = argInt(in, 1);
  requireAccount(ctx, carino);
  // Only lines of `carino` are read: another account's invoice answers empty, as a missing one.
  Statement st = ctx.db.prepare(R"SQL(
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
  st.bind(1, carino).bind(2, idnosu);
  return tableResult(ctx.db.query(st, kInvoiceLineTypes));
}

CallResult faturaAltGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int idnosu = argInt(in, 0);
  const bool readable = readableOwner(ctx, movementOwner(ctx.db, idnosu)).has_value();
  Statement st = ctx.db.prepare(R"SQL(
SELECT TOPLAM_KURUS / 100.0 AS TOPLAM, TOPLAMINDIRIM_KURUS / 100.0 AS TOPLAMINDIRIM,
  MATRAH_KURUS / 100.0 AS MATRAH, KDVTUTAR_KURUS / 100.0 AS KDVTUTAR, KDVDAHIL_KURUS / 100.0 AS KDVDAHIL
FROM fatura WHERE IDNO = ?1 AND ?2 = 1)SQL");
  st.bind(1, idnosu).bind(2, readable ? 1 : 0);
  return tableResult(ctx.db.query(st, ColumnTypes{{{"TOPLAM", FieldType::Double},
                                                   {"TOPLAMINDIRIM", FieldType::Double},
                                                   {"MATRAH", FieldType::Double},
                                                   {"KDVTUTAR", FieldType::Double},
                                                   {"KDVDAHIL", FieldType::Double}}}));
}

// Collection rows; the column names are the captions the detail grid shows.
CallResult tahsilat(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int idnosu = argInt(in, 0);
  const bool readable = readableOwner(ctx, movementOwner(ctx.db, idnosu)).has_value();
  Statement st = ctx.db.prepare(R"SQL(
SELECT TARIH AS "Tarih", TURU AS "Türü", CINS AS "Cins", VADE AS "Vade", TUTAR_KURUS / 100.0 AS "Tutar",
  ACIKLAMA AS "Açıklama", EVRAKNO AS "EvrakNo", REF AS "Ref", SAAT AS "Saat", KUR AS "Kur", KURTL AS "KurTL",
  DOVIZTUTAR_KURUS / 100.0 AS "Döviz Tutar"
FROM tahsilat WHERE IDNO = ?1 AND ?2 = 1 ORDER BY SIRANO)SQL");
  st.bind(1, idnosu).bind(2, readable ? 1 : 0);
  return tableResult(ctx.db.query(
      st, ColumnTypes{{{"Tarih", FieldType::Date}, {"Türü", FieldType::Text}, {"Cins", FieldType::Text},
                       {"Vade", FieldType::Date}, {"Tutar", FieldType::Double}, {"Açıklama", FieldType::Text},
                       {"EvrakNo", FieldType::Text}, {"Ref", FieldType::Text}, {"Saat", FieldType::Text},
                       {"Kur", FieldType::Text}, {"KurTL", FieldType::Double}, {"Döviz Tutar", FieldType::Double}}}));
}

// The virtual-POS sequence number of a collection; 0 when it has no card payment
// (or is missing, or of an account the session may not read).
CallResult sanalposSiranoVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int idnosu = argInt(in, 0);
  if (!readableOwner(ctx, movementOwner(ctx.db, idnosu))) return valueResult(0);
  Statement st = ctx.db.prepare("SELECT SIRANO FROM sanalpos_odeme WHERE IDNO = ?");
  st.bind(1, idnosu);
  return valueResult(st.step() ? static_cast<int>(st.getInt(0)) : 0);
}

// The receipt PDF of a virtual-POS payment, made and kept on first request.
CallResult sanalPosPdfVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int sirano = argInt(in, 0);
  const auto owner = readableOwner(ctx, ownerOf(ctx.db, "SELECT CARINO FROM sanalpos_odeme WHERE SIRANO = ?", sirano));
  if (!owner) throw MethodError("Sanal POS ödemesi bulunamadı.", 404);

  CallResult r;
  bool kept = false;
  {
    Statement has = ctx.db.prepare("SELECT MAKBUZ IS NOT NULL FROM sanalpos_odeme WHERE SIRANO = ?");
    has.bind(1, sirano);
    kept = has.step() && has.getInt(0) != 0;
  }  // no read left open while the receipt is written
  if (kept) {
    r.stream = blobStream(ctx.db, BlobColumn::Receipt, sirano);
  } else {
    auto pdf = std::make_shared<const std::string>(reports::virtualPosReceipt(ctx.db, sirano));
    Statement keep = ctx.db.prepare("UPDATE sanalpos_odeme SET MAKBUZ = ? WHERE SIRANO = ? AND MAKBUZ IS NULL");
    keep.bind(1, Bytes(pdf->begin(), pdf->end())).bind(2, sirano);
    keep.run();
    r.stream = bytesStream(pdf);
  }
  r.outs.push_back(r.stream->size);
  return r;
}

// The account's balance state as one line of text, e.g. "1.234,56 TL Borçlu".
CallResult cariDurumVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  Statement st = ctx.db.prepare(
      "SELECT COALESCE(SUM(BORC_KURUS), 0) - COALESCE(SUM(ALACAK_KURUS), 0) FROM cari_hareket WHERE CARINO = ?");
  st.bind(1, carino);
  st.step();
  return valueResult(balanceStateText(st.getInt(0)));
}

}  // namespace

std::string balanceStateText(std::int64_t balanceKurus) {
  if (balanceKurus == 0) return "0,00 TL";
  if (balanceKurus > 0) return kurusText(balanceKurus) + " TL Borçlu";
  return kurusText(-balanceKurus) + " TL Alacaklı";
}

KORVENA_METHOD(CariEkstreVer, cariEkstreVer);
KORVENA_METHOD(FaturaGetir, faturaGetir);
KORVENA_METHOD(FaturaAltGetir, faturaAltGetir);
KORVENA_METHOD(Tahsilat, tahsilat);
KORVENA_METHOD(SanalposSiranoVer, sanalposSiranoVer);
KORVENA_METHOD(SAnalPosPdfVer, sanalPosPdfVer);
KORVENA_METHOD(CariDurumVer, cariDurumVer);

}  // namespace korvena::server
