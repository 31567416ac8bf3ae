/*
 * Runs the account, user, sign-in and session queries, each function preparing one statement on
 * the given Database, binding it and stepping or querying it. Account listings share
 * kAccountSelect: bound NULL, its ?1 leaves every active account, and bound to a number it keeps
 * only that account. searchAccounts and accountsWith append conditions and an ORDER BY before
 * binding, and accountTypes supplies the types of the computed columns. Sign-in attempts are
 * stored as failures and flipped by id on success. Sessions are numbered per user and computer so
 * the oldest can be trimmed.
 */
#include "orderserver/store/account_store.h"

#include "orderserver/storage/turkish_order_sql.h"

namespace korvena::server::store {

namespace {

// ?1: NULL for staff (every account), otherwise the only account a dealer sees.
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

// Types for kAccountSelect's computed columns (COALESCE, CASE, arithmetic), which have no declared
// table type for the driver to report; the list is built once, on first use.
const ColumnTypes& accountTypes() {
  static const ColumnTypes types{{
      {"SATICISI", FieldType::Text},        {"TLBAKIYE", FieldType::Double},   {"DURUM", FieldType::Text},
      {"SEPET", FieldType::Integer},        {"ALINDI", FieldType::Integer},    {"ONAYLANDI", FieldType::Integer},
      {"GORULDU", FieldType::Integer},      {"HAZIRLANDI", FieldType::Integer},
      {"PARCALIHAZIRLANDI", FieldType::Integer}, {"SEVKEDILDI", FieldType::Integer},
  }};
  return types;
}

// The SQL tests the visible account as CAST(?N AS INTEGER) IS NULL, which
// gives the parameter a type.
void bindVisible(Statement& st, int index, std::optional<int> visible) {
  // An empty optional binds NULL, so the IS NULL test holds for every row; a value keeps only that
  // CARINO.
  if (visible) st.bind(index, *visible);
  else st.bindNull(index);
}

int intOf(const Statement& st, int i) { return static_cast<int>(st.getInt(i)); }

}  // namespace

// True for any cari row with that number, active or not; the listings keep only AKTIF = 1.
bool accountExists(Database& db, int carino) {
  Statement st = db.prepare("SELECT 1 FROM cari WHERE CARINO = ?");
  st.bind(1, carino);
  return st.step();
}

std::int64_t accountCount(Database& db) {
  Statement st = db.prepare("SELECT COUNT(*) FROM cari");
  st.step();
  return st.getInt(0);
}

// nullopt for an unknown number; a NULL SATICINO comes back as 0.
std::optional<AccountHead> accountHead(Database& db, int carino) {
  Statement st = db.prepare(
      "SELECT c.CARINO, c.CARIKOD, c.CARIADI, COALESCE(c.SATICINO, 0) FROM cari c WHERE c.CARINO = ?");
  st.bind(1, carino);
  if (!st.step()) return std::nullopt;
  return AccountHead{intOf(st, 0), st.getText(1), st.getText(2), intOf(st, 3)};
}

std::optional<Representative> representative(Database& db, int saticino) {
  Statement st = db.prepare("SELECT SATICINO, ADI, TELEFON, MAIL FROM satici WHERE SATICINO = ?");
  st.bind(1, saticino);
  if (!st.step()) return std::nullopt;
  return Representative{intOf(st, 0), st.getText(1), st.getText(2), st.getText(3)};
}

void insertRepresentative(Database& db, const Representative& r) {
  Statement st = db.prepare("INSERT INTO satici (SATICINO, ADI, TELEFON, MAIL) VALUES (?, ?, ?, ?)");
  st.bind(1, r.saticino).bind(2, r.adi).bind(3, r.telefon).bind(4, r.mail);
  st.run();
}

// Placeholders ?1 to ?26 follow the bind indexes below. borc and alacak go into the _KURUS
// columns, which the listing turns into a balance: borc 12550 and alacak 2550 list as TLBAKIYE
// 100.0 with DURUM '(B)'.
void insertAccount(Database& db, const Account& a) {
  Statement st = db.prepare(
      "INSERT INTO cari (CARINO, CARIKOD, CARIADI, YETKILI, ADRES1, ADRES2, ILCE, IL, TEL1, TEL2, GSM, FAX1, EMAIL,"
      " VERGIDAIRESI, VERGINO, OZELKOD, KOD1, KOD2, ANAGRUP, ALTGRUP, SATICINO, INDIRIM, VADE, VADEKONTROLGUN,"
      " TLBORC_KURUS, TLALACAK_KURUS)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21,"
      " ?22, ?23, ?24, ?25, ?26)");
  st.bind(1, a.carino).bind(2, a.carikod).bind(3, a.cariadi).bind(4, a.yetkili).bind(5, a.adres1);
  st.bind(6, a.adres2).bind(7, a.ilce).bind(8, a.il).bind(9, a.tel1).bind(10, a.tel2).bind(11, a.gsm);
  st.bind(12, a.fax1).bind(13, a.email).bind(14, a.vergiDairesi).bind(15, a.vergiNo).bind(16, a.ozelKod);
  st.bind(17, a.kod1).bind(18, a.kod2).bind(19, a.anaGrup).bind(20, a.altGrup).bind(21, a.saticino);
  st.bind(22, a.indirim).bind(23, a.vade).bind(24, a.vadeKontrolGun).bind(25, a.borc).bind(26, a.alacak);
  st.run();
}

// Every word must occur in ARA_METIN, tested by instr as a plain substring match. Word i is bound
// as ?(i+2) because ?1 is the visibility test. With no words, rows sort by name alone.
Table searchAccounts(Database& db, std::optional<int> visible, const std::vector<std::string>& words) {
  std::string sql = kAccountSelect;
  std::string startsWords;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string w = "?" + std::to_string(i + 2);
    sql += " AND instr(c.ARA_METIN, " + w + ") > 0";
    startsWords += (i ? " AND " : "") + ("instr(' ' || c.ARA_METIN, ' ' || " + w + ") > 0");
  }
  sql += " ORDER BY ";
  // Rank 0 when the first word begins the name: for ARA_METIN 'ab12 acme ltd' with a 4-character
  // CARIKOD, ' acme' is found at 5 = 4 + 1. Rank 1 when every word starts a word of the text,
  // tested against ARA_METIN with a blank in front. Rank 2 otherwise.
  if (!words.empty())
    // ARA_METIN starts with the folded code and a blank, then the folded name.
    sql += "CASE WHEN instr(c.ARA_METIN, ' ' || ?2) = length(c.CARIKOD) + 1 THEN 0 WHEN " + startsWords +
           " THEN 1 ELSE 2 END, ";
  // Turkish name order within a rank, then CARINO so equal names keep a fixed order.
  sql += turkishOrder(db, "c.CARIADI") + ", c.CARINO";
  Statement st = db.prepare(sql);
  bindVisible(st, 1, visible);
  for (std::size_t i = 0; i < words.size(); ++i) st.bind(static_cast<int>(i + 2), words[i]);
  return db.query(st, accountTypes());
}

// orderState 0 lists accounts with basket rows: b.N comes from the sepet count join and is NULL
// for an account without one, failing the test. Any other value lists accounts with at least one
// siparis in that DURUM.
Table accountsWith(Database& db, std::optional<int> visible, int orderState) {
  std::string sql = kAccountSelect;
  sql += orderState == 0 ? " AND b.N > 0"
                         : " AND EXISTS (SELECT 1 FROM siparis x WHERE x.CARINO = c.CARINO AND x.DURUM = ?2)";
  sql += " ORDER BY " + turkishOrder(db, "c.CARIADI") + ", c.CARINO";
  Statement st = db.prepare(sql);
  bindVisible(st, 1, visible);
  // ?2 appears in the SQL only when orderState is not 0, so it is bound only then.
  if (orderState != 0) st.bind(2, orderState);
  return db.query(st, accountTypes());
}

// Counts distinct accounts straight from sepet without joining cari, so unlike the listings it
// does not require AKTIF = 1.
int accountsWithBasket(Database& db, std::optional<int> visible) {
  Statement st =
      db.prepare("SELECT COUNT(DISTINCT CARINO) FROM sepet WHERE CAST(?1 AS INTEGER) IS NULL OR CARINO = ?1");
  bindVisible(st, 1, visible);
  st.step();
  return intOf(st, 0);
}

// The six sums come in DURUM order 1, 3, 4, 6, 5, 2 and fill OrderStateCounts by position;
// COALESCE turns the NULL that SUM gives over no rows into 0.
OrderStateCounts orderStateCounts(Database& db, std::optional<int> visible) {
  Statement st = db.prepare(
      "SELECT COALESCE(SUM(CASE WHEN DURUM = 1 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 3 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 4 THEN 1 ELSE 0 END), 0),"
      " COALESCE(SUM(CASE WHEN DURUM = 6 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 5 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN DURUM = 2 THEN 1 ELSE 0 END), 0)"
      " FROM siparis WHERE CAST(?1 AS INTEGER) IS NULL OR CARINO = ?1");
  bindVisible(st, 1, visible);
  st.step();
  return OrderStateCounts{intOf(st, 0), intOf(st, 1), intOf(st, 2), intOf(st, 3), intOf(st, 4), intOf(st, 5)};
}

// One row: SEPET and BAKIYE belong to carino, while YENI, KAMPANYALI and DUYURU count across all
// stock and screens. KAMPANYALI is 0 unless campaigns is set. BAKIYE counts lines with KALAN > 0
// and BAKIYESILINDI = 0, cast to REAL, so a whole count is typed Double.
Table tabBadges(Database& db, int carino, bool campaigns) {
  Statement st = db.prepare(
      "SELECT (SELECT COUNT(*) FROM sepet WHERE CARINO = ?1) AS SEPET,"
      " (SELECT COUNT(*) FROM stok WHERE Y = 1 AND AKTIF = 1) AS YENI,"
      " CASE WHEN ?2 <> 0 THEN (SELECT COUNT(*) FROM stok WHERE K = 1 AND AKTIF = 1) ELSE 0 END AS KAMPANYALI,"
      " (SELECT COUNT(*) FROM acilis_ekran WHERE AKTIF = 1 AND DUYURUDA = 1) AS DUYURU, CAST((SELECT COUNT(*) FROM siparis_satir WHERE CARINO = ?1 AND KALAN > 0"
      " AND BAKIYESILINDI = 0) AS REAL) AS BAKIYE");
  st.bind(1, carino).bind(2, campaigns ? 1 : 0);
  static const ColumnTypes types{{{"SEPET", FieldType::Integer}, {"YENI", FieldType::Integer},
                                  {"KAMPANYALI", FieldType::Integer}, {"DUYURU", FieldType::Integer},
                                  {"BAKIYE", FieldType::Double}}};
  return db.query(st, types);
}

// The LEFT JOINs keep a user without an account; its cari columns are then NULL and account stays
// empty, hence the test on column 2. The representative is the user's own SATICINO when set, else
// the account's. nullopt only when no user has that SIRANO.
std::optional<UserCard> userCard(Database& db, int userId, const std::string& machineId) {
  Statement st = db.prepare(
      "SELECT k.ADI, k.EMAIL, c.CARINO, c.CARIKOD, c.CARIADI, c.IL, c.ILCE, c.ULKE, c.ADRES1, c.ADRES2, c.TEL1,"
      " c.TEL2, c.GSM, c.FAX1, c.FAX2, c.EMAIL, c.VERGIDAIRESI, c.VERGINO, c.YETKILI, c.ANAGRUP, c.ALTGRUP,"
      " c.OZELKOD, c.TLBORC_KURUS, c.TLALACAK_KURUS, sa.ADI, sa.TELEFON, sa.MAIL,"
      " EXISTS (SELECT 1 FROM kullanici_makine m WHERE m.SIRANO = k.SIRANO AND m.BILGISAYARID = ?2)"
      " FROM kullanici k LEFT JOIN cari c ON c.CARINO = k.CARINO"
      " LEFT JOIN satici sa ON sa.SATICINO = COALESCE(k.SATICINO, c.SATICINO) WHERE k.SIRANO = ?1");
  st.bind(1, userId).bind(2, machineId);
  if (!st.step()) return std::nullopt;
  UserCard u;
  u.kullaniciAdi = st.getText(0);
  u.mail = st.getText(1);
  if (!st.isNull(2)) {
    AccountCard& a = u.account.emplace();
    a.carino = intOf(st, 2);
    a.carikod = st.getText(3);
    a.cariadi = st.getText(4);
    a.il = st.getText(5);
    a.ilce = st.getText(6);
    a.ulke = st.getText(7);
    a.adres1 = st.getText(8);
    a.adres2 = st.getText(9);
    a.tel1 = st.getText(10);
    a.tel2 = st.getText(11);
    a.gsm = st.getText(12);
    a.fax1 = st.getText(13);
    a.fax2 = st.getText(14);
    a.email = st.getText(15);
    a.vergiDairesi = st.getText(16);
    a.vergiNo = st.getText(17);
    a.yetkili = st.getText(18);
    a.anaGrup = st.getText(19);
    a.altGrup = st.getText(20);
    a.ozelKod = st.getText(21);
    a.borc = st.getInt(22);
    a.alacak = st.getInt(23);
  }
  u.saticiAdi = st.getText(24);
  u.saticiTelefon = st.getText(25);
  u.saticiMail = st.getText(26);
  u.onMachine = st.getInt(27) != 0;
  return u;
}

// Every user linked to the computer, inactive ones too (aktif is returned for the caller to
// judge), in SIRANO order; NULL CARINO and SATICINO read as 0.
std::vector<MachineUser> usersOfMachine(Database& db, const std::string& machineId) {
  Statement st = db.prepare(
      "SELECT k.SIRANO, k.ADI, k.SIFRE_HASH, k.AKTIF, k.MUSTERITIPI, COALESCE(k.CARINO, 0), k.EMAIL,"
      " COALESCE(k.SATICINO, 0)"
      " FROM kullanici_makine m JOIN kullanici k ON k.SIRANO = m.SIRANO WHERE m.BILGISAYARID = ?1"
      " ORDER BY k.SIRANO");
  st.bind(1, machineId);
  std::vector<MachineUser> users;
  while (st.step()) {
    MachineUser u;
    u.sirano = intOf(st, 0);
    u.adi = st.getText(1);
    u.hash = st.getText(2);
    u.aktif = intOf(st, 3);
    u.tip = intOf(st, 4);
    u.carino = intOf(st, 5);
    u.email = st.getText(6);
    u.userSatici = intOf(st, 7);
    users.push_back(std::move(u));
  }
  return users;
}

// ON CONFLICT DO NOTHING with no target skips, without error, a row that would break any
// uniqueness constraint, leaving the existing row as it is. carino and saticino of 0 or less are
// stored as NULL.
void insertUserUnlessNamed(Database& db, const User& u) {
  Statement st = db.prepare(
      "INSERT INTO kullanici (ADI, ADSOYAD, SIFRE_HASH, AKTIF, MUSTERITIPI, CARINO, SATICINO, EMAIL)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
  st.bind(1, u.adi).bind(2, u.adSoyad).bind(3, u.hash).bind(4, u.aktif).bind(5, u.tip);
  if (u.carino > 0) st.bind(6, u.carino); else st.bindNull(6);
  if (u.saticino > 0) st.bind(7, u.saticino); else st.bindNull(7);
  st.bind(8, u.email);
  st.run();
}

// 0 for an empty name, answered without a query, and for an unknown one.
int userIdByName(Database& db, const std::string& adi) {
  if (adi.empty()) return 0;
  Statement st = db.prepare("SELECT SIRANO FROM kullanici WHERE ADI = ?");
  st.bind(1, adi);
  return st.step() ? intOf(st, 0) : 0;
}

void registerComputer(Database& db, const std::string& machineId, int userId) {
  Statement st = db.prepare(
      "INSERT INTO kullanici_makine (BILGISAYARID, SIRANO) VALUES (?, ?)"
      " ON CONFLICT (BILGISAYARID, SIRANO) DO NOTHING");
  st.bind(1, machineId).bind(2, userId);
  st.run();
}

// The row changes only while its stored hash still equals oldHash, so a hash changed meanwhile is
// kept; whether it changed is not reported.
void replacePasswordHash(Database& db, int sirano, const std::string& newHash, const std::string& oldHash) {
  Statement st = db.prepare("UPDATE kullanici SET SIFRE_HASH = ? WHERE SIRANO = ? AND SIFRE_HASH = ?");
  st.bind(1, newHash).bind(2, sirano).bind(3, oldHash);
  st.run();
}

bool setPasswordHash(Database& db, const std::string& adi, const std::string& hash) {
  Statement st = db.prepare("UPDATE kullanici SET SIFRE_HASH = ? WHERE ADI = ?");
  st.bind(1, hash).bind(2, adi);
  return st.run() > 0;
}

void setPasswordHash(Database& db, int userId, const std::string& hash) {
  Statement st = db.prepare("UPDATE kullanici SET SIFRE_HASH = ? WHERE SIRANO = ?");
  st.bind(1, hash).bind(2, userId);
  st.run();
}

// Adds an active user (AKTIF 1, MUSTERITIPI 3) of the account, then reads its SIRANO back by name;
// the inner scope releases the insert statement before the lookup prepares its own.
int addDealerUser(Database& db, const std::string& name, const std::string& fullName, const std::string& hash,
                  int carino, const std::string& mail) {
  {
    Statement add = db.prepare(
        "INSERT INTO kullanici (ADI, ADSOYAD, SIFRE_HASH, AKTIF, MUSTERITIPI, CARINO, EMAIL)"
        " VALUES (?, ?, ?, 1, 3, ?, ?)");
    add.bind(1, name).bind(2, fullName).bind(3, hash).bind(4, carino).bind(5, mail);
    add.run();
  }
  return userIdByName(db, name);
}

void pruneSignInAttempts(Database& db, std::int64_t upTo) {
  Statement st = db.prepare("DELETE FROM giris_denemesi WHERE ZAMAN <= ?");
  st.bind(1, upTo);
  st.run();
}

// Failures after since for the same computer, user and address, counting only those with a higher
// ID than that triple's latest success: IDs 10 fail, 11 success, 12 fail, 13 fail give 2. With no
// success the subquery is NULL and COALESCE lets every failure count.
std::int64_t failedSignIns(Database& db, std::int64_t since, const std::string& machineId, const std::string& user,
                           const std::string& peer) {
  Statement st = db.prepare(
      "SELECT COUNT(*) FROM giris_denemesi WHERE BASARILI = 0 AND ZAMAN > ?1 AND BILGISAYARID = ?2"
      " AND KULLANICI = ?3 AND ADRES = ?4 AND ID > COALESCE((SELECT MAX(ID) FROM giris_denemesi"
      " WHERE BASARILI = 1 AND BILGISAYARID = ?2 AND KULLANICI = ?3 AND ADRES = ?4), 0)");
  st.bind(1, since).bind(2, machineId).bind(3, user).bind(4, peer);
  return st.step() ? st.getInt(0) : 0;
}

// Both counts cover every attempt from peer after since, failed or not; the second is the part
// under user.
AddressSignIns signInsFromAddress(Database& db, const std::string& peer, std::int64_t since,
                                  const std::string& user) {
  Statement st = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(CASE WHEN KULLANICI = ?3 THEN 1 ELSE 0 END), 0) FROM giris_denemesi"
      " WHERE ADRES = ?1 AND ZAMAN > ?2");
  st.bind(1, peer).bind(2, since).bind(3, user);
  if (!st.step()) return {};
  return AddressSignIns{st.getInt(0), st.getInt(1)};
}

// Stored as a failure; the returned id, read on the same connection right after the insert, is
// what markSignInSucceeded later flips.
std::int64_t addSignInAttempt(Database& db, const std::string& machineId, const std::string& user,
                              const std::string& peer, std::int64_t now) {
  Statement st = db.prepare(
      "INSERT INTO giris_denemesi (BILGISAYARID, KULLANICI, ADRES, ZAMAN, BASARILI) VALUES (?, ?, ?, ?, 0)");
  st.bind(1, machineId).bind(2, user).bind(3, peer).bind(4, now);
  st.run();
  return db.lastInsertId();
}

void markSignInSucceeded(Database& db, std::int64_t id) {
  Statement st = db.prepare("UPDATE giris_denemesi SET BASARILI = 1 WHERE ID = ?");
  st.bind(1, id);
  st.run();
}

// Expired means BITIS <= now, while sessionUser accepts only BITIS > now, so a session ending
// exactly at now is both rejected and deleted.
void deleteExpiredSessions(Database& db, std::int64_t now) {
  Statement st = db.prepare("DELETE FROM oturum WHERE BITIS <= ?");
  st.bind(1, now);
  st.run();
}

// SIRA is one more than the highest of this user on this computer, 1 for the first: with 1 and 2
// present the new row gets 3.
void insertSession(Database& db, const Bytes& tokenHash, int userId, const std::string& machineId,
                   const std::string& peer, std::int64_t now, std::int64_t ends) {
  Statement st = db.prepare(
      "INSERT INTO oturum (TOKEN_HASH, SIRANO, BILGISAYARID, ADRES, OLUSTURMA, BITIS, SIRA)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
      " (SELECT COALESCE(MAX(SIRA), 0) + 1 FROM oturum WHERE SIRANO = ?2 AND BILGISAYARID = ?3))");
  st.bind(1, tokenHash).bind(2, userId).bind(3, machineId).bind(4, peer).bind(5, now).bind(6, ends);
  st.run();
}

// Keeps the keep sessions with the highest SIRA, OLUSTURMA breaking ties, for this user and
// computer and deletes the rest: SIRA 1 to 7 with keep 5 deletes 1 and 2.
void keepNewestSessions(Database& db, int userId, const std::string& machineId, std::int64_t keep) {
  Statement st = db.prepare(
      "DELETE FROM oturum WHERE SIRANO = ?1 AND BILGISAYARID = ?2 AND TOKEN_HASH NOT IN (SELECT TOKEN_HASH FROM"
      " oturum WHERE SIRANO = ?1 AND BILGISAYARID = ?2 ORDER BY SIRA DESC, OLUSTURMA DESC LIMIT ?3)");
  st.bind(1, userId).bind(2, machineId).bind(3, keep);
  st.run();
}

// Needs a matching token hash, BITIS after now and an active user, so deactivating a user stops
// its sessions while their rows remain; a NULL CARINO reads as 0.
std::optional<SessionUser> sessionUser(Database& db, const Bytes& tokenHash, std::int64_t now) {
  Statement st = db.prepare(
      "SELECT k.SIRANO, k.ADI, COALESCE(k.CARINO, 0), k.MUSTERITIPI FROM oturum o"
      " JOIN kullanici k ON k.SIRANO = o.SIRANO WHERE o.TOKEN_HASH = ? AND o.BITIS > ? AND k.AKTIF = 1");
  st.bind(1, tokenHash).bind(2, now);
  if (!st.step()) return std::nullopt;
  return SessionUser{intOf(st, 0), st.getText(1), intOf(st, 2), intOf(st, 3)};
}

void deleteSessionsOf(Database& db, int userId) {
  Statement st = db.prepare("DELETE FROM oturum WHERE SIRANO = ?");
  st.bind(1, userId);
  st.run();
}

}  // namespace korvena::server::store
