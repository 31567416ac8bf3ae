#include "orderserver/http/webform.h"

#include "orderserver/storage/database.h"

namespace korvena::server {

// Every field in its own column, once; the sender composes the mail from them.
std::int64_t storeWebFormRequest(Database& db, const WebFormRequest& r) {
  auto st = db.prepare(
      "INSERT INTO mail_kutusu (TUR, TARIH, CARINO, ADRES, BILGISAYARID, BASLIK, FIRMAADI, SEHIR, TELEFON,"
      " YETKILI, KULLANICIADI, MAIL, KONU, GOVDE)"
      " VALUES ('istek', strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
      " ?9, ?10, ?11, '')");
  if (r.carino > 0) st.bind(1, r.carino);
  else st.bindNull(1);
  st.bind(2, r.ipAdresi)
      .bind(3, r.bilgisayarId)
      .bind(4, "Web İstek Formu")
      .bind(5, r.firmaAdi)
      .bind(6, r.sehir)
      .bind(7, r.telefon)
      .bind(8, r.yetkili)
      .bind(9, r.kullanici)
      .bind(10, r.eposta)
      .bind(11, r.mesaj);
  st.run();
  return db.lastInsertId();
}

std::int64_t pendingWebFormRequests(Database& db) {
  auto st = db.prepare(
      "SELECT COUNT(*) FROM mail_kutusu WHERE TUR = 'istek' AND DURUM = 'bekliyor' AND KULLANICI IS NULL");
  st.step();
  return st.getInt(0);
}

}  // namespace korvena::server
