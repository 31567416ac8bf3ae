#include "orderserver/http/webform.h"

#include "orderserver/storage/database.h"

namespace korvena::server {

std::int64_t storeWebFormRequest(Database& db, const WebFormRequest& r) {
  const std::string body = "Web istek formu\nFirma Adı: " + r.firmaAdi + "\nYetkili: " + r.yetkili +
                           "\nTelefon: " + r.telefon + "\nE-posta: " + r.eposta + "\nŞehir: " + r.sehir +
                           "\nBilgisayar No: " + r.bilgisayarId + "\nMesaj:\n" + r.mesaj;
  auto st = db.prepare(
      "INSERT INTO mail_kutusu (TUR, TARIH, CARINO, ADRES, BILGISAYARID, BASLIK, FIRMAADI, SEHIR, TELEFON,"
      " YETKILI, KULLANICIADI, MAIL, KONU, GOVDE)"
      " VALUES ('istek', strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'), ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
      " ?9, ?10, ?11, ?12)");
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
      .bind(11, r.mesaj)
      .bind(12, body);
  st.run();
  return db.lastInsertId();
}

}  // namespace korvena::server
