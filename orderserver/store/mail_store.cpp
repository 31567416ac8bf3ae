/*
 * Reads and writes the mail_kutusu outbox. A sender takes rows still 'bekliyor' whose
 * SONRAKI_DENEME has come (dueMail) and claims each one by moving SONRAKI_DENEME ahead
 * (claimMail). It then records the result with markMailSent or markMailFailed. Web-form rows (TUR
 * 'istek') also carry a KARAR that staff set with markRequestAccepted. Staff can also mark any
 * unsent row as delivered by hand.
 */
#include "orderserver/store/mail_store.h"

#include "orderserver/storage/database.h"

namespace korvena::server::store {

// All 23 listed columns are bound by position. DURUM, DENEME and SONRAKI_DENEME are not listed, so
// they take the table's defaults.
void addMessage(Database& db, const NewMessage& m) {
  Statement st = db.prepare(
      "INSERT INTO mail_kutusu (TUR, TARIH, KULLANICI, CARINO, ADRES, BILGISAYARID, BASLIK, FIRMAADI, ADRES1,"
      " ADRES2, ILCE, SEHIR, TELEFON, FAX, VERGIDAIRESI, VERGINO, YETKILI, KULLANICIADI, SIFRE_HASH, MAIL,"
      " KARGOAMBAR, KONU, GOVDE) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
      " ?17, ?18, ?19, ?20, ?21, ?22, ?23)");
  st.bind(1, m.tur).bind(2, m.tarih).bind(3, m.kullanici).bind(4, m.carino).bind(5, m.adres);
  st.bind(6, m.bilgisayarId).bind(7, m.baslik).bind(8, m.firmaAdi).bind(9, m.adres1).bind(10, m.adres2);
  st.bind(11, m.ilce).bind(12, m.sehir).bind(13, m.telefon).bind(14, m.fax).bind(15, m.vergiDairesi);
  st.bind(16, m.vergiNo).bind(17, m.yetkili).bind(18, m.kullaniciAdi).bind(19, m.sifreHash).bind(20, m.mail);
  st.bind(21, m.kargoAmbar).bind(22, m.konu).bind(23, m.govde);
  st.run();
}

std::int64_t waitingMessages(Database& db) {
  Statement count = db.prepare("SELECT COUNT(*) FROM mail_kutusu WHERE DURUM = 'bekliyor'");
  // COUNT always yields one row; the 0 is only a fallback when stepping finds none.
  return count.step() ? count.getInt(0) : 0;
}

std::int64_t addWebFormMessage(Database& db, const WebFormMessage& m) {
  Statement st = db.prepare(
      "INSERT INTO mail_kutusu (TUR, TARIH, CARINO, ADRES, BILGISAYARID, BASLIK, FIRMAADI, SEHIR, TELEFON,"
      " YETKILI, KULLANICIADI, MAIL, KONU, GOVDE)"
      " VALUES ('istek', strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
      " ?9, ?10, ?11, ?12)");
  // A missing account number is stored as NULL rather than 0.
  if (m.carino) st.bind(1, *m.carino);
  else st.bindNull(1);
  st.bind(2, m.adres).bind(3, m.bilgisayarId).bind(4, m.baslik).bind(5, m.firmaAdi).bind(6, m.sehir);
  st.bind(7, m.telefon).bind(8, m.yetkili).bind(9, m.kullaniciAdi).bind(10, m.mail).bind(11, m.konu);
  st.bind(12, m.govde);
  st.run();
  return db.lastInsertId();
}

std::int64_t pendingWebFormMessages(Database& db) {
  Statement st = db.prepare(
      "SELECT COUNT(*) FROM mail_kutusu WHERE TUR = 'istek' AND DURUM = 'bekliyor' AND KULLANICI IS NULL");
  // The step result is not checked, since COUNT returns one row even for an empty table.
  st.step();
  return st.getInt(0);
}

std::vector<OutboxEntry> outboxEntries(Database& db, bool onlyOpen) {
  Statement st = db.prepare(
      "SELECT SIRANO, TUR, TARIH, DURUM, KARAR, BASLIK, KULLANICIADI, FIRMAADI, MAIL, DENEME, SON_HATA"
      " FROM mail_kutusu WHERE ?1 = 0 OR DURUM <> 'gonderildi' OR (TUR = 'istek' AND KARAR = '')"
      " ORDER BY SIRANO");
  st.bind(1, onlyOpen ? 1 : 0);
  std::vector<OutboxEntry> out;
  while (st.step()) {
    OutboxEntry e;
    e.sirano = static_cast<int>(st.getInt(0));
    e.tur = st.getText(1);
    e.tarih = st.getText(2);
    e.durum = st.getText(3);
    e.karar = st.getText(4);
    e.baslik = st.getText(5);
    e.kullaniciadi = st.getText(6);
    e.firmaadi = st.getText(7);
    e.mail = st.getText(8);
    e.deneme = static_cast<int>(st.getInt(9));
    e.sonHata = st.getText(10);
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::string> outboxText(Database& db, int sirano) {
  Statement st = db.prepare("SELECT GOVDE FROM mail_kutusu WHERE SIRANO = ?");
  st.bind(1, sirano);
  if (!st.step()) return std::nullopt;
  return st.getText(0);
}

bool markDeliveredByHand(Database& db, int sirano, const std::string& when) {
  Statement st = db.prepare(
      "UPDATE mail_kutusu SET DURUM = 'gonderildi', GONDERIM = ?, SON_HATA = 'personel tarafından okundu'"
      " WHERE SIRANO = ? AND DURUM <> 'gonderildi'");
  st.bind(1, when).bind(2, sirano);
  return st.run() != 0;
}

// `now` must use the same unit as SONRAKI_DENEME. The oldest rows come first, at most `limit` of
// them.
std::vector<DueMail> dueMail(Database& db, std::int64_t now, int limit) {
  Statement st = db.prepare(
      "SELECT SIRANO, TUR, BASLIK, FIRMAADI, MAIL, GOVDE, DENEME FROM mail_kutusu"
      " WHERE DURUM = 'bekliyor' AND SONRAKI_DENEME <= ? ORDER BY SIRANO LIMIT ?");
  st.bind(1, now).bind(2, limit);
  std::vector<DueMail> due;
  while (st.step()) {
    DueMail d;
    d.sirano = static_cast<int>(st.getInt(0));
    d.tur = st.getText(1);
    d.baslik = st.getText(2);
    d.firmaAdi = st.getText(3);
    d.mail = st.getText(4);
    d.govde = st.getText(5);
    d.deneme = static_cast<int>(st.getInt(6));
    due.push_back(std::move(d));
  }
  return due;
}

// The WHERE repeats the due condition, so the claim fails when another worker has already claimed
// or sent the row. For example, with now=100 and until=400 the first claim sets 400; a second
// claim at now=100 then finds 400 > 100 and returns false.
bool claimMail(Database& db, int sirano, std::int64_t now, std::int64_t until) {
  Statement claim = db.prepare(
      "UPDATE mail_kutusu SET SONRAKI_DENEME = ? WHERE SIRANO = ? AND DURUM = 'bekliyor' AND SONRAKI_DENEME <= ?");
  claim.bind(1, until).bind(2, sirano).bind(3, now);
  return claim.run() == 1;
}

void markMailSent(Database& db, int sirano, const std::string& when) {
  Statement ok = db.prepare(
      "UPDATE mail_kutusu SET DURUM = 'gonderildi', GONDERIM = ?,"
      " DENEME = DENEME + 1, SON_HATA = '' WHERE SIRANO = ?");
  ok.bind(1, when).bind(2, sirano);
  ok.run();
}

// `attempts` is written as given, not incremented here. A given-up row becomes 'hata', which
// dueMail never selects again.
void markMailFailed(Database& db, int sirano, int attempts, const std::string& error, std::int64_t nextTry,
                    bool givenUp) {
  Statement bad = db.prepare(
      "UPDATE mail_kutusu SET DENEME = ?, SON_HATA = ?, SONRAKI_DENEME = ?, DURUM = ? WHERE SIRANO = ?");
  bad.bind(1, attempts).bind(2, error).bind(3, nextTry).bind(4, givenUp ? "hata" : "bekliyor").bind(5, sirano);
  bad.run();
}

std::optional<OutboxRequest> outboxRequest(Database& db, int sirano) {
  Statement st = db.prepare(
      "SELECT TUR, KULLANICI, BILGISAYARID, KULLANICIADI, SIFRE_HASH, MAIL, YETKILI, KARAR"
      " FROM mail_kutusu WHERE SIRANO = ?");
  st.bind(1, sirano);
  if (!st.step()) return std::nullopt;
  OutboxRequest r;
  r.tur = st.getText(0);
  // `sender` stays empty when KULLANICI is NULL, as in rows added by addWebFormMessage.
  if (!st.isNull(1)) r.sender = st.getInt(1);
  r.bilgisayarId = st.getText(2);
  r.kullaniciAdi = st.getText(3);
  r.sifreHash = st.getText(4);
  r.mail = st.getText(5);
  r.yetkili = st.getText(6);
  r.karar = st.getText(7);
  return r;
}

void markRequestAccepted(Database& db, int sirano, const std::string& when) {
  // This overwrites KARAR whatever it held before. Once KARAR is no longer '' and the row is sent,
  // the onlyOpen list stops showing it.
  Statement mark = db.prepare("UPDATE mail_kutusu SET KARAR = 'kabul', KARARTARIHI = ? WHERE SIRANO = ?");
  mark.bind(1, when).bind(2, sirano);
  mark.run();
}

}  // namespace korvena::server::store
