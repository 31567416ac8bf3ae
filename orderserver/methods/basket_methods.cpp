// The basket of a customer account: one line per stock, priced by the server.
//
// Price rule for basket lines: the fiyat, kdv, ind1..ind4 and k values the
// client sends are ignored. Every add and change prices the line again from the
// server's catalogue and the customer's own conditions (pricing.h), so a line
// always holds what the customer may be charged. verenid is ignored too: the
// giver of a line is the signed-in user of the session.
#include <cmath>

#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/methods/registry.h"

namespace korvena::server {

namespace {

constexpr std::int64_t kMinQuantity = 1;
constexpr std::int64_t kMaxQuantity = 10000;
constexpr const char* kMissingLine = "Sepet satırı bulunamadı.";

// A whole quantity within the allowed range, or 0.
std::int64_t validQuantity(double miktar) {
  if (!std::isfinite(miktar) || miktar != std::floor(miktar)) return 0;
  if (miktar < static_cast<double>(kMinQuantity) || miktar > static_cast<double>(kMaxQuantity)) return 0;
  return static_cast<std::int64_t>(miktar);
}

// Writes the line of `stock` with `quantity`: a new line when sirano is 0,
// otherwise line `sirano` priced again.
void writeLine(Database& db, int carino, const PricedStock& stock, std::int64_t quantity, int userId, int sirano) {
  const StockPrice& p = stock.price;
  const LineAmounts a = lineAmounts(p, quantity);
  Statement st = db.prepare(
      sirano == 0
          ? "INSERT INTO sepet (CARINO, STOKNO, MIKTAR, SEC, BARKOD, STOKADI, K, KDV, BIRIMFIYAT_KURUS, IND1, IND2,"
            " IND3, IND4, INDIRIMYAZI, TUTAR_KURUS, INDIRIMTUTAR_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS,"
            " VERGITUTARI_KURUS, VERENIDNO, TARIH)"
            " VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)"
          : "UPDATE sepet SET MIKTAR = ?3, BARKOD = ?4, STOKADI = ?5, K = ?6, KDV = ?7, BIRIMFIYAT_KURUS = ?8,"
            " IND1 = ?9, IND2 = ?10, IND3 = ?11, IND4 = ?12, INDIRIMYAZI = ?13, TUTAR_KURUS = ?14,"
            " INDIRIMTUTAR_KURUS = ?15, NETBIRIMFIYAT_KURUS = ?16, NETTUTAR_KURUS = ?17, VERGITUTARI_KURUS = ?18,"
            " VERENIDNO = ?19, TARIH = ?20 WHERE SIRANO = ?21 AND CARINO = ?1 AND STOKNO = ?2");
  st.bind(1, carino).bind(2, stock.stokNo).bind(3, quantity).bind(4, stock.barkod).bind(5, stock.adi);
  st.bind(6, stock.onCampaign ? 1 : 0).bind(7, p.kdv).bind(8, p.unitKurus);
  for (int i = 0; i < 4; ++i) st.bind(9 + i, p.rates[i]);
  st.bind(13, p.rateText).bind(14, a.tutar).bind(15, a.indirim).bind(16, a.netBirim).bind(17, a.netTutar);
  st.bind(18, a.vergi).bind(19, userId).bind(20, nowIso());
  if (sirano != 0) st.bind(21, sirano);
  st.run();
}

struct Line {
  int sirano = 0;
  int stokNo = 0;
  std::int64_t quantity = 0;
};

std::optional<Line> lineOf(Database& db, int carino, int sirano, int stokNo) {
  Statement st = db.prepare(
      "SELECT SIRANO, STOKNO, MIKTAR FROM sepet WHERE CARINO = ?1"
      " AND (?2 = 0 OR SIRANO = ?2) AND (?3 = 0 OR STOKNO = ?3)");
  st.bind(1, carino).bind(2, sirano).bind(3, stokNo);
  if (!st.step()) return std::nullopt;
  return Line{static_cast<int>(st.getInt(0)), static_cast<int>(st.getInt(1)), st.getInt(2)};
}

}  // namespace

bool addToBasket(Database& db, int carino, int stokNo, std::int64_t quantity, int userId) {
  const std::optional<PricedStock> stock = priceStock(db, carino, stokNo);
  if (!stock) return false;
  const std::optional<Line> existing = lineOf(db, carino, 0, stokNo);
  const std::int64_t total = quantity + (existing ? existing->quantity : 0);
  if (total > kMaxQuantity) return false;
  writeLine(db, carino, *stock, total, userId, existing ? existing->sirano : 0);
  return true;
}

namespace {

CallResult sepetVer2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireExistingAccount(ctx, carino);
  Statement st = ctx.db.prepare(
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
  st.bind(1, carino).bind(2, sessionOf(ctx).isStaff() ? 1 : 0);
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
  std::string json;
  JsonTableWriter w(json);
  ctx.db.queryJson(st, types, w);
  return textResult(std::move(json));
}

// SepetEkle2: adds a stock to the basket; a stock already there gets the new
// quantity added to its line. 1 = done, 0 = refused (nothing written).
CallResult sepetEkle2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const int carino = argInt(in, 1);
  requireExistingAccount(ctx, carino);
  const int stokNo = argInt(in, 2);
  const std::int64_t quantity = validQuantity(argDouble(in, 5));
  if (quantity == 0) return valueResult(0);
  int result = 0;
  ctx.db.transaction([&] { result = addToBasket(ctx.db, carino, stokNo, quantity, sessionOf(ctx).userId) ? 1 : 0; });
  return valueResult(result);
}

// SepetGuncelle2: sets the quantity of a line, found by its stock (stokno > 0)
// or by its number _sepetsirano (stokno 0), and prices it again. 1 = done,
// 0 = refused (a quantity out of range, an item no longer sold). A line that
// is no longer in the basket (deleted in another session) is never skipped in
// silence: given its stock, the line is added with the quantity; given only
// its number, the call is refused with 404 "Sepet satırı bulunamadı." so that
// the caller adds the stock itself and fetches the basket again.
CallResult sepetGuncelle2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const int carino = argInt(in, 1);
  requireExistingAccount(ctx, carino);
  const int stokNo = argInt(in, 2);
  const int sirano = argInt(in, 10);
  const std::int64_t quantity = validQuantity(argDouble(in, 5));
  if (quantity == 0 || (stokNo <= 0 && sirano <= 0)) return valueResult(0);
  int result = 0;
  ctx.db.transaction([&] {
    std::optional<Line> line = lineOf(ctx.db, carino, std::max(sirano, 0), std::max(stokNo, 0));
    // Gone under its number, but the stock may still have a line of its own.
    if (!line && stokNo > 0) line = lineOf(ctx.db, carino, 0, stokNo);
    if (!line && stokNo <= 0) throw MethodError(kMissingLine, 404);
    const std::optional<PricedStock> stock = priceStock(ctx.db, carino, line ? line->stokNo : stokNo);
    if (!stock) return;
    writeLine(ctx.db, carino, *stock, quantity, sessionOf(ctx).userId, line ? line->sirano : 0);
    result = 1;
  });
  return valueResult(result);
}

// SepetSatirSil(bilgi, satirno, aciklamam): 1 when the line was deleted.
CallResult sepetSatirSil(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = accountOf(ctx, recordArg(in, 0));
  Statement st = ctx.db.prepare("DELETE FROM sepet WHERE SIRANO = ? AND CARINO = ?");
  st.bind(1, argInt(in, 1)).bind(2, carino);
  return valueResult(st.run() > 0 ? 1 : 0);
}

// SepetHepsiniSil(bilgi): empties the basket of the record's account.
CallResult sepetHepsiniSil(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = accountOf(ctx, recordArg(in, 0));
  Statement st = ctx.db.prepare("DELETE FROM sepet WHERE CARINO = ?");
  st.bind(1, carino);
  st.run();
  return valueResult(1);
}

// SepetSecimGuncelle(sirano, secim): stores the selection mark of a line. A line
// the caller may not see is reported exactly like a missing one.
CallResult sepetSecimGuncelle(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const Session& s = sessionOf(ctx);
  const int sirano = argInt(in, 0);
  const int secim = argInt(in, 1);
  if (secim != 0 && secim != 1) throw MethodError("Seçim değeri 0 ya da 1 olmalıdır.");
  ctx.db.transaction([&] {
    {
      Statement find = ctx.db.prepare("SELECT CARINO FROM sepet WHERE SIRANO = ?");
      find.bind(1, sirano);
      if (!find.step() || (!s.isStaff() && find.getInt(0) != s.carino)) {
        throw MethodError(kMissingLine, 404);
      }
    }
    Statement st = ctx.db.prepare("UPDATE sepet SET SEC = ? WHERE SIRANO = ?");
    st.bind(1, secim).bind(2, sirano);
    st.run();
  });
  return CallResult{};
}

}  // namespace

KORVENA_METHOD(SepetVer2, sepetVer2);
KORVENA_METHOD(SepetEkle2, sepetEkle2);
KORVENA_METHOD(SepetGuncelle2, sepetGuncelle2);
KORVENA_METHOD(SepetSatirSil, sepetSatirSil);
KORVENA_METHOD(SepetHepsiniSil, sepetHepsiniSil);
KORVENA_METHOD(SepetSecimGuncelle, sepetSecimGuncelle);

}  // namespace korvena::server
