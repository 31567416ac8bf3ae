#include "orderserver/http/webform.h"

#include <string>
#include <utility>

#include "orderserver/printable.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/mail_store.h"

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
  store::WebFormMessage m;
  if (r.carino > 0) m.carino = r.carino;
  m.adres = r.ipAdresi;
  m.bilgisayarId = r.bilgisayarId;
  m.baslik = "Web İstek Formu";
  m.firmaAdi = r.firmaAdi;
  m.sehir = r.sehir;
  m.telefon = r.telefon;
  m.yetkili = r.yetkili;
  m.kullaniciAdi = r.kullanici;
  m.mail = r.eposta;
  m.konu = r.mesaj;
  m.govde = webFormText(r);
  return store::addWebFormMessage(db, m);
}

std::int64_t storeWebFormRequest(Database& db, const WebFormRequest& r, std::int64_t pendingLimit) {
  std::int64_t id = 0;
  db.transaction([&] {
    if (pendingWebFormRequests(db) >= pendingLimit) return;
    id = storeWebFormRequest(db, r);
  });
  return id;
}

std::int64_t pendingWebFormRequests(Database& db) { return store::pendingWebFormMessages(db); }

}  // namespace korvena::server
