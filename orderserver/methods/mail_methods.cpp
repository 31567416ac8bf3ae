// Request and mail messages from the dealers. Every message is kept in the
// outbox table mail_kutusu and answered with 1; a mail sender (when one is
// configured) sends what waits there. A password typed into a request is kept
// only as an Argon2id hash and never written into the message text.
#include <string>
#include <vector>

#include "orderserver/methods/auth.h"
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/history_common.h"
#include "orderserver/methods/registry.h"
#include "orderserver/printable.h"
#include "orderserver/storage/settings.h"
#include "orderserver/store/mail_store.h"

namespace korvena::server {

namespace {

constexpr std::size_t kMaxField = 500;
constexpr std::size_t kMaxBody = 20000;

// Captions of the 16 common parameters, in parameter order.
const char* const kCaptions[] = {
    "Bilgisayar ID", "Başlık",      "Firma Adı", "Adres",         "Adres2",      "İlçe",
    "Şehir",         "Telefon",     "Fax",       "Vergi Dairesi", "Vergi No",    "Yetkili",
    "Kullanıcı Adı", "Şifre",       "Mail",      "Kargo Ambar",
};
constexpr std::size_t kSifre = 13;

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Stores one message; `body` is empty for a request.
int storeMessage(CallContext& ctx, const std::vector<nlohmann::json>& in, const char* kind,
                 const std::string& body) {
  const Session& s = sessionOf(ctx);
  std::vector<std::string> f;
  for (std::size_t i = 0; i < 16; ++i) {
    f.push_back(argText(in, i));
    if (f.back().size() > kMaxField) {
      throw MethodError(std::string(kCaptions[i]) + " en fazla " + std::to_string(kMaxField) + " karakter olabilir.");
    }
  }
  if (blank(f[1])) throw MethodError("Lütfen Başlık Giriniz !");
  if (body.size() > kMaxBody) throw MethodError("Mail en fazla 20000 karakter olabilir.");

  // One line per field: a line break typed into a field is written as \n and
  // cannot make a line of its own; the message itself keeps its lines.
  std::string text = "Konu: " + printableText(f[1]) + "\n";
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 1) continue;
    std::string value = printableText(f[i]);
    if (i == kSifre && !value.empty()) value = "(güvenlik nedeniyle yazılmadı; özeti kayıtta saklanır)";
    text += std::string(kCaptions[i]) + ": " + value + "\n";
  }
  text += "Gönderen kullanıcı: " + printableText(s.userName) + " (cari no " + std::to_string(s.carino) + ")\n";
  if (!body.empty()) text += "\n" + body + "\n";

  // The hash first: it takes a while, and no read or write of the database may
  // wait on it. Then the bound and the insert in one write transaction, so
  // that parallel messages neither pass the bound nor meet a stale read.
  const std::string passwordHash = f[kSifre].empty() ? std::string() : hashPassword(f[kSifre]);
  store::NewMessage m;
  m.tur = kind;
  m.tarih = nowIso();
  m.kullanici = s.userId;
  m.carino = s.carino;
  m.adres = ctx.peerAddress;
  std::string* const fields[] = {&m.bilgisayarId, &m.baslik,       &m.firmaAdi, &m.adres1,    &m.adres2,
                                 &m.ilce,         &m.sehir,        &m.telefon,  &m.fax,       &m.vergiDairesi,
                                 &m.vergiNo,      &m.yetkili,      &m.kullaniciAdi};
  for (std::size_t i = 0; i < 13; ++i) *fields[i] = f[i];
  m.sifreHash = passwordHash;
  m.mail = f[14];
  m.kargoAmbar = f[15];
  m.konu = body;
  m.govde = text;
  ctx.db.transaction([&] {
    // The outbox is bounded: what the relay cannot deliver must not fill the disk.
    if (store::waitingMessages(ctx.db) >= settingInt(ctx.db, settings::kOutboxLimit, 2000)) {
      throw MethodError("Mail kutusu dolu; lütfen daha sonra tekrar deneyiniz.", 503);
    }
    store::addMessage(ctx.db, m);
  });
  return 1;
}

// MailGonserCari(idsi, baslik, firmaadi, adres1, adres2, ilce, sehir, telefon,
// fax, vd, vn, yetkili, kullaniciadi, sifre, mail, kargoambar): a new-user or
// password change request.
CallResult mailGonserCari(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  return valueResult(storeMessage(ctx, in, "istek", std::string()));
}

// MailGonserCariNormal(the same 16 texts, konu): a mail with the account's details.
CallResult mailGonserCariNormal(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const std::string konu = argText(in, 16);
  if (blank(konu)) throw MethodError("Lütfen Konu Giriniz !");
  return valueResult(storeMessage(ctx, in, "mail", konu));
}

}  // namespace

KORVENA_METHOD(MailGonserCari, mailGonserCari);
KORVENA_METHOD(MailGonserCariNormal, mailGonserCariNormal);

}  // namespace korvena::server
