/*
 * Carries out staff actions on the outbox. Listing, reading and marking a message delivered pass
 * straight through to the store, turning a missing record into a Turkish std::runtime_error.
 * Accepting a request runs inside one database transaction and decides whether the named user gets
 * the stored password hash, is created as a dealer, or only has a computer registered. Each
 * refusal throws from inside that transaction.
 */
#include "orderserver/methods/requests.h"

#include <cctype>
#include <stdexcept>

#include "orderserver/methods/auth.h"
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/account_store.h"
#include "orderserver/store/mail_store.h"

namespace korvena::server {

namespace {

// Sign-in names are kept in capitals; letters outside ASCII stay as typed.
std::string signInName(const std::string& typed) {
  // Only spaces and tabs are trimmed, and a name of nothing but those gives an empty string, which
  // acceptRequest refuses. For example, "  ayse " becomes "AYSE".
  const auto first = typed.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = typed.find_last_not_of(" \t");
  std::string name = typed.substr(first, last - first + 1);
  // The cast to unsigned char keeps toupper defined for bytes above 0x7F.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::vector<OutboxEntry> outboxEntries(Database& db, bool onlyOpen) { return store::outboxEntries(db, onlyOpen); }

std::string outboxText(Database& db, int sirano) {
  auto text = store::outboxText(db, sirano);
  if (!text) throw std::runtime_error("Kayıt bulunamadı: " + std::to_string(sirano));
  return *text;
}

void markOutboxDelivered(Database& db, int sirano) {
  // The store answers false both for a missing record and for one already delivered, and both
  // throw the same message.
  if (!store::markDeliveredByHand(db, sirano, nowIso()))
    throw std::runtime_error("Bekleyen kayıt bulunamadı: " + std::to_string(sirano));
}

AcceptedRequest acceptRequest(Database& db, int sirano, std::optional<int> carino, std::optional<std::string> user) {
  AcceptedRequest done;
  db.transaction([&] {
    const auto request = store::outboxRequest(db, sirano);
    if (!request) throw std::runtime_error("İstek bulunamadı: " + std::to_string(sirano));
    if (request->tur != "istek") throw std::runtime_error(std::to_string(sirano) + " numaralı kayıt bir istek değil.");
    // A non-empty karar means the request was already decided, so a second acceptance is refused.
    if (!request->karar.empty()) throw std::runtime_error("İstek zaten sonuçlandı (" + request->karar + ").");
    const std::optional<std::int64_t> sender = request->sender;
    const std::string& machineId = request->bilgisayarId;
    const std::string& hash = request->sifreHash;
    std::string name = signInName(request->kullaniciAdi);
    // A request of the web form has no sender: anyone may send one.
    const bool webForm = !sender;
    // A user name given by staff replaces the request's one only for web-form requests.
    if (user) {
      if (!webForm) throw std::runtime_error("Kullanıcı adı yalnızca web formundan gelen isteklerde verilebilir.");
      name = signInName(*user);
    }
    if (name.empty()) {
      throw std::runtime_error(webForm ? "İstekte kullanıcı adı yok; --user ile verilmelidir."
                                       : "İstekte kullanıcı adı yok.");
    }
    // A request from the program must carry a password hash, and a web-form request must name a
    // computer.
    if (!webForm && hash.empty()) throw std::runtime_error("İstekte şifre yok.");
    if (webForm && machineId.empty()) throw std::runtime_error("İstekte bilgisayar kimliği yok.");
    done.user = name;

    int userId = store::userIdByName(db, name);
    // An existing user named in a program request gets the new hash only when the sending session
    // belongs to that same user. Their sessions then end, so none keeps running on the old
    // password.
    if (userId != 0 && !webForm) {
      // Only the user may ask for their own password to change.
      if (*sender != userId) {
        throw std::runtime_error("İstek " + name +
                                 " kullanıcısının kendi oturumundan gönderilmemiş; şifre değiştirilmedi.");
      }
      store::setPasswordHash(db, userId, hash);
      endSessionsOf(db, userId);
      done.passwordChanged = true;
    } else if (userId == 0) {
      if (!carino) throw std::runtime_error(name + " adlı kullanıcı yok; yeni kullanıcı için --carino gerekli.");
      if (!store::accountExists(db, *carino)) throw std::runtime_error("Cari bulunamadı: " + std::to_string(*carino));
      userId = store::addDealerUser(db, name, request->yetkili, hash, *carino, request->mail);
      done.created = true;
      done.passwordChanged = !hash.empty();
    }
    // For an existing user named in a web-form request, registering the computer is the only
    // change made.
    if (!machineId.empty()) {
      store::registerComputer(db, machineId, userId);
      done.machineRegistered = true;
    }
    // The request is marked accepted last, so every refusal above leaves it open.
    store::markRequestAccepted(db, sirano, nowIso());
  });
  return done;
}

}  // namespace korvena::server
