// The outbox of request and mail messages (table mail_kutusu): what dealers and
// the web form send, its delivery through the relay, the staff's listing, and
// what accepting a request writes (the user, its password hash, its computer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvena::server {
class Database;
}

namespace korvena::server::store {

// ---- messages coming in ----

// One message of the program (kind "istek" or "mail"), every field in its own column.
struct NewMessage {
  std::string tur;
  std::string tarih;
  int kullanici = 0;  // the sending user
  int carino = 0;
  std::string adres;  // the sender's network address
  std::string bilgisayarId, baslik, firmaAdi, adres1, adres2, ilce, sehir, telefon, fax, vergiDairesi, vergiNo,
      yetkili, kullaniciAdi;
  std::string sifreHash;  // "" when the request names no password
  std::string mail, kargoAmbar;
  std::string konu;  // the mail's own text ("" for a request)
  std::string govde;  // the composed text staff read
};
void addMessage(Database& db, const NewMessage& m);

// Messages still waiting for delivery.
std::int64_t waitingMessages(Database& db);

// A request of the web form: no sending user; stamped with the local time.
struct WebFormMessage {
  std::optional<int> carino;
  std::string adres, bilgisayarId, baslik, firmaAdi, sehir, telefon, yetkili, kullaniciAdi, mail;
  std::string konu, govde;
};
// Returns the new record's number.
std::int64_t addWebFormMessage(Database& db, const WebFormMessage& m);
// Requests of the web form still waiting.
std::int64_t pendingWebFormMessages(Database& db);

// ---- the staff's listing ----

struct OutboxEntry {
  int sirano = 0;
  std::string tur;         // "istek" or "mail"
  std::string tarih;
  std::string durum;       // bekliyor, gonderildi, hata
  std::string karar;       // requests: "" pending, "kabul" accepted
  std::string baslik;
  std::string kullaniciadi;
  std::string firmaadi;
  std::string mail;
  int deneme = 0;          // delivery attempts so far
  std::string sonHata;     // the last delivery error
};

// Messages in number order; `onlyOpen`: those not yet delivered and the
// requests not yet decided.
std::vector<OutboxEntry> outboxEntries(Database& db, bool onlyOpen);
// The composed text of message `sirano`; none when there is no such message.
std::optional<std::string> outboxText(Database& db, int sirano);
// Marks a waiting message delivered by hand at `when`; false when there is no
// such message or it was delivered already.
bool markDeliveredByHand(Database& db, int sirano, const std::string& when);

// ---- delivery through the relay ----

struct DueMail {
  int sirano = 0;
  std::string tur, baslik, firmaAdi, mail, govde;
  int deneme = 0;
};
// Up to `limit` waiting messages whose next attempt is due at `now`, in number order.
std::vector<DueMail> dueMail(Database& db, std::int64_t now, int limit);
// Claims a due message until `until`; false when another instance claimed or
// sent it meanwhile.
bool claimMail(Database& db, int sirano, std::int64_t now, std::int64_t until);
void markMailSent(Database& db, int sirano, const std::string& when);
// After a failed attempt: the attempts so far, the error, when to try again,
// and whether the message is given up ("hata") or still waits.
void markMailFailed(Database& db, int sirano, int attempts, const std::string& error, std::int64_t nextTry,
                    bool givenUp);

// ---- accepting a request ----

struct OutboxRequest {
  std::string tur;
  std::optional<std::int64_t> sender;  // the sending user; none for the web form
  std::string bilgisayarId, kullaniciAdi, sifreHash, mail, yetkili, karar;
};
std::optional<OutboxRequest> outboxRequest(Database& db, int sirano);

void markRequestAccepted(Database& db, int sirano, const std::string& when);

}  // namespace korvena::server::store
