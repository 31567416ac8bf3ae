// Customer accounts: the staff's account selection (search, lists by basket and
// order state, counts), an account's card and the main window's tab badges.
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/registry.h"
#include "orderserver/search/search_columns.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/storage/turkish_order_sql.h"
#include "protocol/limits.h"
#include "protocol/mobilstokunit.h"
#include "protocol/objects_json.h"

namespace korvena::server {

namespace {

// Order states (siparis_durum) by the list kinds 2..7 of CariSepetVer.
constexpr int kStateOfList[] = {0, 0, 1, 3, 2, 4, 5, 6};

// ?1: 0 for staff (every account), otherwise the only account a dealer sees.
constexpr const char* kAccountSelect =
    "SELECT c.CARINO, c.CARIKOD, c.CARIADI, COALESCE(sa.ADI, '') AS SATICISI,"
    " (c.TLBORC_KURUS - c.TLALACAK_KURUS) / 100.0 AS TLBAKIYE,"
    " CASE WHEN c.TLBORC_KURUS > c.TLALACAK_KURUS THEN '(B)' WHEN c.TLBORC_KURUS < c.TLALACAK_KURUS THEN '(A)'"
    " ELSE '' END AS DURUM,"
    " c.OZELKOD, c.KOD1, c.KOD2, c.KOD3, c.KOD4, c.KOD5, c.TEL1, c.TEL2, c.ILCE, c.IL, c.GSM,"
    " COALESCE(b.N, 0) AS SEPET, c.YETKILI, c.INDIRIM, c.VADE, c.VADEKONTROLGUN, c.VADEKONTROLAY,"
    " c.VERGIDAIRESI, c.VERGINO, c.ADRES1, c.ADRES2, c.ANAGRUP, c.ALTGRUP, c.FAX1, c.FAX2, c.EMAIL,"
    " COALESCE(o.ALINDI, 0) AS ALINDI, COALESCE(o.ONAYLANDI, 0) AS ONAYLANDI, COALESCE(o.GORULDU, 0) AS GORULDU,"
    " COALESCE(o.HAZIRLANDI, 0) AS HAZIRLANDI, COALESCE(o.PARCALIHAZIRLANDI, 0) AS PARCALIHAZIRLANDI,"
    " COALESCE(o.SEVKEDILDI, 0) AS SEVKEDILDI"
    " FROM cari c LEFT JOIN satici sa ON sa.SATICINO = c.SATICINO"
    " LEFT JOIN (SELECT CARINO, COUNT(*) AS N FROM sepet GROUP BY CARINO) b ON b.CARINO = c.CARINO"
    " LEFT JOIN (SELECT CARINO, SUM(CASE WHEN DURUM = 1 THEN 1 ELSE 0 END) AS ALINDI, SUM(CASE WHEN DURUM = 3 THEN 1 ELSE 0 END) AS ONAYLANDI, SUM(CASE WHEN DURUM = 2 THEN 1 ELSE 0 END) AS GORULDU,"
    " SUM(CASE WHEN DURUM = 5 THEN 1 ELSE 0 END) AS HAZIRLANDI, SUM(CASE WHEN DURUM = 4 THEN 1 ELSE 0 END) AS PARCALIHAZIRLANDI, SUM(CASE WHEN DURUM = 6 THEN 1 ELSE 0 END) AS SEVKEDILDI"
    " FROM siparis GROUP BY CARINO) o ON o.CARINO = c.CARINO"
    " WHERE c.AKTIF = 1 AND (CAST(?1 AS INTEGER) IS NULL OR c.CARINO = ?1)";

const ColumnTypes& accountTypes() {
  static const ColumnTypes types{{
      {"SATICISI", FieldType::Text},        {"TLBAKIYE", FieldType::Double},   {"DURUM", FieldType::Text},
      {"SEPET", FieldType::Integer},        {"ALINDI", FieldType::Integer},    {"ONAYLANDI", FieldType::Integer},
      {"GORULDU", FieldType::Integer},      {"HAZIRLANDI", FieldType::Integer},
      {"PARCALIHAZIRLANDI", FieldType::Integer}, {"SEVKEDILDI", FieldType::Integer},
  }};
  return types;
}

// Binds the accounts the caller may see: NULL (every account) for staff, else
// the dealer's own; an account number of 0 is no account, never "all". The SQL
// tests it as CAST(?N AS INTEGER) IS NULL, which gives the parameter a type.
void bindVisibleAccount(Statement& st, int index, const CallContext& ctx) {
  const Session& s = sessionOf(ctx);
  if (s.isStaff()) st.bindNull(index);
  else st.bind(index, s.carino);
}

std::vector<std::string> words(const std::string& folded) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && folded[i] == ' ') ++i;
    std::size_t b = i;
    while (i < folded.size() && folded[i] != ' ') ++i;
    if (i > b) out.push_back(folded.substr(b, i - b));
  }
  return out;
}

// CariAra(bil, aranan): accounts whose code, name, contact, city, district or
// special code contain every word of the text, names beginning with the typed
// word first; an empty text lists all, by name.
CallResult cariAra(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const std::string text = argText(in, 1);
  if (searchTextTooLong(text)) throw MethodError(std::string(kSearchTextTooLong));
  const std::vector<std::string> ws = words(search::foldText(text));
  search::refreshSearchColumns(ctx.db);
  std::string sql = kAccountSelect;
  std::string startsWords;
  for (std::size_t i = 0; i < ws.size(); ++i) {
    const std::string w = "?" + std::to_string(i + 2);
    sql += " AND instr(c.ARA_METIN, " + w + ") > 0";
    startsWords += (i ? " AND " : "") + ("instr(' ' || c.ARA_METIN, ' ' || " + w + ") > 0");
  }
  // Names beginning with the first word, then accounts where every word starts
  // a word, then the rest; each by name.
  sql += " ORDER BY ";
  if (!ws.empty())
    // ARA_METIN starts with the folded code and a blank, then the folded name.
    sql += "CASE WHEN instr(c.ARA_METIN, ' ' || ?2) = length(c.CARIKOD) + 1 THEN 0 WHEN " + startsWords +
           " THEN 1 ELSE 2 END, ";
  sql += turkishOrder(ctx.db, "c.CARIADI") + ", c.CARINO";
  Statement st = ctx.db.prepare(sql);
  bindVisibleAccount(st, 1, ctx);
  for (std::size_t i = 0; i < ws.size(); ++i) st.bind(static_cast<int>(i + 2), ws[i]);
  return tableResult(ctx.db.query(st, accountTypes()));
}

// CariSepetVer(bil, n): 1 = accounts with a basket; 2..7 = accounts with orders
// received, approved, seen, partly prepared, prepared, shipped.
CallResult cariSepetVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const int n = argInt(in, 1);
  if (n < 1 || n > 7) throw MethodError("Geçersiz liste türü.");
  std::string sql = kAccountSelect;
  sql += n == 1 ? " AND b.N > 0" : " AND EXISTS (SELECT 1 FROM siparis x WHERE x.CARINO = c.CARINO AND x.DURUM = ?2)";
  sql += " ORDER BY " + turkishOrder(ctx.db, "c.CARIADI") + ", c.CARINO";
  Statement st = ctx.db.prepare(sql);
  bindVisibleAccount(st, 1, ctx);
  if (n != 1) st.bind(2, kStateOfList[n]);
  return tableResult(ctx.db.query(st, accountTypes()));
}

// SepetSayisi(bil): how many accounts have lines in their basket.
CallResult sepetSayisi(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  Statement st = ctx.db.prepare("SELECT COUNT(DISTINCT CARINO) FROM sepet WHERE CAST(?1 AS INTEGER) IS NULL OR CARINO = ?1");
  bindVisibleAccount(st, 1, ctx);
  st.step();
  return valueResult(static_cast<int>(st.getInt(0)));
}

// TusSonuclariVer(bil): the number of orders in each state.
CallResult tusSonuclariVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  Statement st = ctx.db.prepare(
      "SELECT COALESCE(SUM(CASE WHEN DURUM = 1 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 3 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 4 THEN 1 ELSE 0 END), 0),"
      " COALESCE(SUM(CASE WHEN DURUM = 6 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 5 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 2 THEN 1 ELSE 0 END), 0)"
      " FROM siparis WHERE CAST(?1 AS INTEGER) IS NULL OR CARINO = ?1");
  bindVisibleAccount(st, 1, ctx);
  st.step();
  baglantiu::TTusSonuclari t;
  t.SetAlindi(static_cast<int>(st.getInt(0)));
  t.SetOnaylandi(static_cast<int>(st.getInt(1)));
  t.SetParcaliHazirlandi(static_cast<int>(st.getInt(2)));
  t.SetSevkEdildi(static_cast<int>(st.getInt(3)));
  t.SetHazirlandi(static_cast<int>(st.getInt(4)));
  t.SetGoruldu(static_cast<int>(st.getInt(5)));
  return valueResult(objectToJson(t));
}

constexpr const char* kNoSuchUser = "Kullanıcı bulunamadı.";

// MobilCariBilgisiGetir(sirano, _idsi): the card of a user's account, for the
// request forms. sirano 0 means the signed-in user; another user only for
// staff. The machine identifier is echoed only when it belongs to that user.
// The password is never returned.
CallResult mobilCariBilgisiGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const Session& s = sessionOf(ctx);
  int userId = argInt(in, 0);
  const std::string machineId = argText(in, 1);
  if (userId == 0) userId = s.userId;
  // Another user's card is answered to a dealer exactly as a missing one.
  if (userId != s.userId && !s.isStaff()) throw MethodError(kNoSuchUser, 404);

  Statement st = ctx.db.prepare(
      "SELECT k.ADI, k.EMAIL, c.CARINO, c.CARIKOD, c.CARIADI, c.IL, c.ILCE, c.ULKE, c.ADRES1, c.ADRES2, c.TEL1,"
      " c.TEL2, c.GSM, c.FAX1, c.FAX2, c.EMAIL, c.VERGIDAIRESI, c.VERGINO, c.YETKILI, c.ANAGRUP, c.ALTGRUP,"
      " c.OZELKOD, c.TLBORC_KURUS, c.TLALACAK_KURUS, sa.ADI, sa.TELEFON, sa.MAIL,"
      " EXISTS (SELECT 1 FROM kullanici_makine m WHERE m.SIRANO = k.SIRANO AND m.BILGISAYARID = ?2)"
      " FROM kullanici k LEFT JOIN cari c ON c.CARINO = k.CARINO"
      " LEFT JOIN satici sa ON sa.SATICINO = COALESCE(k.SATICINO, c.SATICINO) WHERE k.SIRANO = ?1");
  st.bind(1, userId).bind(2, machineId);
  if (!st.step()) throw MethodError(kNoSuchUser, 404);
  mobilstokunit::TMobilCariBilgisi m;
  m.SetKULLANICIADI(st.getText(0));
  m.SetMAIL(st.getText(1));
  if (!st.isNull(2)) {
    m.SetCARINO(static_cast<int>(st.getInt(2)));
    m.SetCARIKOD(st.getText(3));
    m.SetCARIADI(st.getText(4));
    m.SetSEHIR(st.getText(5));
    m.SetILCE(st.getText(6));
    m.SetULKE(st.getText(7));
    m.SetADRES1(st.getText(8));
    m.SetADRES2(st.getText(9));
    m.SetTEL1(st.getText(10));
    m.SetTEL2(st.getText(11));
    m.SetGSM(st.getText(12));
    m.SetFAX1(st.getText(13));
    m.SetFAX2(st.getText(14));
    m.SetEMAIL(st.getText(15));
    m.SetVERGIDAIRESI(st.getText(16));
    m.SetVERGINO(st.getText(17));
    m.SetYETKILI(st.getText(18));
    m.SetAnaGrup(st.getText(19));
    m.SetAltGrup(st.getText(20));
    m.SetOzelKod(st.getText(21));
    m.SetTLBORC(st.getInt(22) / 100.0);
    m.SetTLALACAK(st.getInt(23) / 100.0);
    m.SetTLBAKIYE((st.getInt(22) - st.getInt(23)) / 100.0);
  }
  m.SetSATICIADI(st.getText(24));
  m.SetSATICITELEFON(st.getText(25));
  m.SetSATICIMAIL(st.getText(26));
  if (st.getInt(27) != 0) m.SetBILGISAYARID(machineId);
  return valueResult(objectToJson(m));
}

// BalonGetir(bil): one row of tab badges for the record's account: basket
// lines, new stock, campaign stock (0 for customer type 4), announcements and
// open order balances.
CallResult balonGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = accountOf(ctx, recordArg(in, 0));
  const bool campaigns = sessionOf(ctx).musteriTipi != 4;
  std::string sql =
      "SELECT (SELECT COUNT(*) FROM sepet WHERE CARINO = ?1) AS SEPET,"
      " (SELECT COUNT(*) FROM stok WHERE Y = 1 AND AKTIF = 1) AS YENI,"
      " CASE WHEN ?2 <> 0 THEN (SELECT COUNT(*) FROM stok WHERE K = 1 AND AKTIF = 1) ELSE 0 END AS KAMPANYALI,"
      " (SELECT COUNT(*) FROM acilis_ekran WHERE AKTIF = 1 AND DUYURUDA = 1) AS DUYURU, CAST((SELECT COUNT(*) FROM siparis_satir WHERE CARINO = ?1 AND KALAN > 0"
         " AND BAKIYESILINDI = 0) AS REAL) AS BAKIYE";
  Statement st = ctx.db.prepare(sql);
  st.bind(1, carino).bind(2, campaigns ? 1 : 0);
  static const ColumnTypes types{{{"SEPET", FieldType::Integer}, {"YENI", FieldType::Integer},
                                  {"KAMPANYALI", FieldType::Integer}, {"DUYURU", FieldType::Integer},
                                  {"BAKIYE", FieldType::Double}}};
  return tableResult(ctx.db.query(st, types));
}

}  // namespace

KORVENA_METHOD(CariAra, cariAra);
KORVENA_METHOD(CariSepetVer, cariSepetVer);
KORVENA_METHOD(SepetSayisi, sepetSayisi);
KORVENA_METHOD(TusSonuclariVer, tusSonuclariVer);
KORVENA_METHOD(MobilCariBilgisiGetir, mobilCariBilgisiGetir);
KORVENA_METHOD(BalonGetir, balonGetir);

}  // namespace korvena::server
