#include "orderserver/http/webform.h"

#include <string>
#include <utility>

#include "orderserver/printable.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

// The text staff read (the mail the relay sends, `outbox --id N`): every field
// of the form on a line of its own, a line break typed into a field written
// as \n; the message last, with its own lines.
std::string webFormText(const WebFormRequest& r) {
  std::string text = "Konu: Web İstek Formu\n";
  const std::pair<const char*, const std::string*> fields[] = {
      {"Bilgisayar ID", &r.bilgisayarId}, {"Firma Adı", &r.firmaAdi}, {"Yetkili", &r.yetkili},
      {"Telefon", &r.telefon},            {"Şehir", &r.sehir},       {"Mail", &r.eposta},
      {"Kullanıcı Adı", &r.kullanici},
  };
  for (const auto& [caption, value] : fields) text += std::string(caption) + ": " + printableText(*value) + "\n";
  text += "Cari No: " + (r.carino > 0 ? std::to_string(r.carino) : std::string()) + "\n";
  text += "Gönderen adres: " + printableText(r.ipAdresi) + "\n";
  if (!r.mesaj.empty()) text += "\n" + r.mesaj + "\n";
  return text;
}

// Every field in its own column as well, for the listing and for accepting
// the request; the message as the request's subject text (KONU).
std::int64_t storeWebFormRequest(Database& db, const WebFormRequest& r) {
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
      .bind(12, webFormText(r));
  st.run();
  return db.lastInsertId();
}

std::int64_t storeWebFormRequest(Database& db, const WebFormRequest& r, std::int64_t pendingLimit) {
  std::int64_t id = 0;
  db.transaction([&] {
    if (pendingWebFormRequests(db) >= pendingLimit) return;
    id = storeWebFormRequest(db, r);
  });
  return id;
}

std::int64_t pendingWebFormRequests(Database& db) {
  auto st = db.prepare(
      "SELECT COUNT(*) FROM mail_kutusu WHERE TUR = 'istek' AND DURUM = 'bekliyor' AND KULLANICI IS NULL");
  st.step();
  return st.getInt(0);
}

}  // namespace korvena::server
