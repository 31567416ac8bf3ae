// Previous orders, order lines (detail, open balances, all orders) and the order
// footer. Orders and their lines live in the core tables siparis/siparis_satir.
#include <string>

#include "orderserver/methods/history_common.h"
#include "orderserver/methods/registry.h"
#include "protocol/baglantiu.h"
#include "protocol/objects_json.h"

namespace korvena::server {

namespace {

// Name of the user who placed an order or line.
constexpr const char* kVerenName =
    "COALESCE(NULLIF(k.ADSOYAD, ''), k.ADI, '')";

const ColumnTypes kOrderTypes{{
    {"CARINO", FieldType::Integer}, {"IDNO", FieldType::Integer}, {"TARIH", FieldType::DateTime},
    {"KUR", FieldType::Text}, {"KURTL", FieldType::Double}, {"VERENIDNO", FieldType::Integer},
    {"KARGO", FieldType::Text}, {"TESLIM", FieldType::Text}, {"VEREN", FieldType::Text},
    {"CARIKOD", FieldType::Text}, {"CARIADI", FieldType::Text}, {"VERGI", FieldType::Double},
    {"NETTUTAR", FieldType::Double}, {"TUTAR", FieldType::Double}, {"DURUM", FieldType::Text},
    {"KARGOADI", FieldType::Text}, {"VERENINNOTU", FieldType::Text}, {"ALANNOTU", FieldType::Text},
    {"KARGOTAKIPNO", FieldType::Text},
}};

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

std::string orderLinesSql(OrderLineFilter filter) {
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
      sql += "WHERE l.CARINO = ?1 AND l.IDNO = ?2 ORDER BY l.SIRA, l.SIRANO";
      break;
    case OrderLineFilter::OpenBalances:
      sql += "WHERE l.CARINO = ?1 AND l.KALAN > 0 ORDER BY s.TARIH, l.IDNO, l.SIRA, l.SIRANO";
      break;
    case OrderLineFilter::AllLines:
      sql += "WHERE l.CARINO = ?1 AND (?2 = 0 OR l.STOKNO = ?2) ORDER BY s.TARIH DESC, l.IDNO DESC, l.SIRA, l.SIRANO";
      break;
  }
  return sql;
}

}  // namespace

Table orderLines(Database& db, OrderLineFilter filter, int carino, std::int64_t key, bool staff) {
  Statement st = db.prepare(orderLinesSql(filter));
  st.bind(1, carino).bind(3, staff ? 1 : 0);
  if (filter != OrderLineFilter::OpenBalances) st.bind(2, key);
  return db.query(st, kLineTypes);
}

namespace {

CallResult oncekiSiparisler(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  Statement st = ctx.db.prepare(std::string(R"SQL(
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
  return tableResult(ctx.db.query(st, kOrderTypes));
}

CallResult siparisAyrintisi2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int idnosu = argInt(in, 1);
  requireAccount(ctx, carino);
  // Only lines of `carino` are read: another account's order answers empty, as a missing one.
  return tableResult(orderLines(ctx.db, OrderLineFilter::Order, carino, idnosu, sessionOf(ctx).isStaff()));
}

// The footer of an order; null when there is no such order. The client sends
// carino 0; any other value must be the order's account.
CallResult siparisAytintisiDip(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int siranosu = argInt(in, 1);
  if (carino != 0) requireAccount(ctx, carino);
  const auto owner = readableOwner(ctx, orderOwner(ctx.db, siranosu));
  if (!owner || (carino != 0 && *owner != carino)) return valueResult(nullptr);

  Statement st = ctx.db.prepare(std::string(R"SQL(
SELECT s.ACIKLAMA, COALESCE(d.ADI, ''), )SQL") + kVerenName + R"SQL(, COALESCE(kf.ADI, ''),
  s.ALANNOTU, COALESCE(t.ADI, ''), COALESCE(kt.ADI, ''), s.SATICINOTU, s.KARGOTAKIPNO
FROM siparis s
LEFT JOIN kullanici k ON k.SIRANO = s.VERENIDNO
LEFT JOIN teslim t ON t.TESLIMID = s.TESLIMID
LEFT JOIN kargo_turu kt ON kt.KARGOID = s.KARGOID
LEFT JOIN kargo_firma kf ON kf.SIRANO = s.KARGOFIRMAID
LEFT JOIN siparis_durum d ON d.KOD = s.DURUM
WHERE s.IDNO = ?)SQL");
  st.bind(1, siranosu);
  if (!st.step()) return valueResult(nullptr);
  baglantiu::TSiparisDipAyrinti dip;
  dip.SetSizinMesaj(st.getText(0));
  dip.SetDurumu(st.getText(1));
  dip.SetVeren(st.getText(2));
  dip.SetKargo(st.getText(3));
  dip.SetBizimMesaj(st.getText(4));
  dip.SetTeslimCinsi(st.getText(5));
  dip.SetKargoCinsi(st.getText(6));
  dip.SetSaticiNotu(st.getText(7));
  dip.SetKargoTakipNo(st.getText(8));
  return valueResult(objectToJson(dip));
}

CallResult tumSiparislerVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int stokno = argInt(in, 1);
  requireAccount(ctx, carino);
  return tableResult(orderLines(ctx.db, OrderLineFilter::AllLines, carino, stokno, sessionOf(ctx).isStaff()));
}

}  // namespace

KORVENA_METHOD(OncekiSiparisler, oncekiSiparisler);
KORVENA_METHOD(SiparisAyrintisi2, siparisAyrintisi2);
KORVENA_METHOD(SiparisAytintisiDip, siparisAytintisiDip);
KORVENA_METHOD(TumSiparislerVer, tumSiparislerVer);

}  // namespace korvena::server
