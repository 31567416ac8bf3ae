#include "orderserver/methods/auth.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <stdexcept>

#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/registry.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "orderserver/store/account_store.h"
#include "protocol/objects_json.h"

namespace korvena::server {

namespace {

// Argon2id at 19 MiB and two passes (the widely recommended minimum): about a
// third of libsodium's interactive cost, so a core checks a sign-in burst at a
// usable pace. Hashes stored at another cost still verify and are redone at
// this one on the next successful sign-in.
std::atomic<unsigned long long> hashOpsLimit{2};
std::atomic<std::size_t> hashMemLimit{19u * 1024 * 1024};

void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium başlatılamadı.");
}

constexpr std::size_t kTokenBytes = 32;

// The stored form of a session token: its BLAKE2b-256 hash.
Bytes tokenHash(const std::string& token) {
  Bytes out(crypto_generichash_BYTES);
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     nullptr, 0);
  return out;
}

std::string newToken() {
  unsigned char raw[kTokenBytes];
  randombytes_buf(raw, sizeof raw);
  char hex[kTokenBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  sodium_memzero(raw, sizeof raw);
  return std::string(hex, kTokenBytes * 2);
}

bool isTokenForm(const std::string& token) {
  if (token.size() != kTokenBytes * 2) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A hash that no password matches, verified when the user name is wrong so a
// wrong name costs as much time as a wrong password.
const std::string& decoyHash() {
  static const std::string hash = hashPassword("\x01 kullanılmayan parola \x01");
  return hash;
}

using store::MachineUser;

// The user registered to the machine under the typed name; when the typed name
// is not among the machine's users, one of them (the machine is still known).
std::optional<MachineUser> userOfMachine(Database& db, const std::string& machineId, const std::string& typed) {
  const std::string wanted = search::foldText(typed);
  std::optional<MachineUser> chosen;
  for (MachineUser& u : store::usersOfMachine(db, machineId)) {
    const bool named = search::foldText(u.adi) == wanted;
    if (!chosen || named) chosen = std::move(u);
    if (named) break;
  }
  return chosen;
}

// Reserves one sign-in attempt of (computer, user) before its password is
// checked, recorded as failed until it succeeds, so that parallel guesses
// cannot pass the limit. Failures are counted per computer, user and address:
// what happens on other computers never locks a user out of their own, and
// someone who knows a computer's identifier cannot keep its user locked out
// from elsewhere (guesses from one address are also bounded by the rates).
// Attempts older than the counting windows are deleted here. Throws
// MethodError 429 when the limit or a rate is reached; returns the attempt's id.
std::int64_t reserveAttempt(Database& db, const std::string& machineId, const std::string& user,
                            const std::string& peer) {
  const std::int64_t now = nowSeconds();
  const std::int64_t limit = settingInt(db, settings::kSignInFailLimit, 5);
  const std::int64_t window = settingInt(db, settings::kSignInLockSeconds, 60);
  const std::int64_t perAddress = settingInt(db, settings::kSignInPerAddressMinute, 300);
  const std::int64_t perUserAddress = settingInt(db, settings::kSignInPerUserAddressMinute, 60);
  std::int64_t id = 0;
  db.transaction([&] {
    store::pruneSignInAttempts(db, now - std::max<std::int64_t>(window, 60));
    if (store::failedSignIns(db, now - window, machineId, user, peer) >= limit) {
      throw MethodError(kTooManyAttempts, 429);
    }
    const store::AddressSignIns recent = store::signInsFromAddress(db, peer, now - 60, user);
    if (recent.all >= perAddress || recent.ofUser >= perUserAddress) throw MethodError(kTooManySignIns, 429);
    id = store::addSignInAttempt(db, machineId, user, peer, now);
  });
  return id;
}

void attemptSucceeded(Database& db, std::int64_t id) { store::markSignInSucceeded(db, id); }

std::string createSession(Database& db, int userId, const std::string& machineId, const std::string& peer) {
  const std::int64_t now = nowSeconds();
  const std::int64_t hours = settingInt(db, settings::kSessionHours, 12);
  std::string token = newToken();
  db.transaction([&] {
    store::deleteExpiredSessions(db, now);
    store::insertSession(db, tokenHash(token), userId, machineId, peer, now, now + hours * 3600);
    // A user keeps a few sessions per computer; the oldest give way.
    store::keepNewestSessions(db, userId, machineId, settingInt(db, settings::kSessionsPerComputer, 5));
  });
  return token;
}

// The account and representative fields of the record of a signed-in user.
void fillAccount(Database& db, const MachineUser& u, baglantiu::TSonucBilgisi& rec) {
  int satici = u.userSatici;
  if (const std::optional<store::AccountHead> a = store::accountHead(db, u.carino)) {
    rec.SetCARINO(a->carino);
    rec.Setcarikod(a->carikod);
    rec.SetCariAdi(a->cariadi);
    if (satici == 0) satici = a->saticino;
  }
  if (satici != 0) {
    if (const std::optional<store::Representative> r = store::representative(db, satici)) {
      rec.SetSaticiNo(r->saticino);
      rec.SetSaticiAdi(r->adi);
      rec.SetSaticiTelefon(r->telefon);
      rec.SetSaticiMail(r->mail);
    }
  }
}

// BuyukGetir(idsi): the sign-in record for this machine. Varmi and Version
// always; the user's fields only when the typed credentials match the user
// registered for the machine; a session only when that user is also active.
// The password is never returned (SIFRE stays empty).
CallResult buyukGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  Database& db = ctx.db;
  const std::string machineId = argText(in, 0);
  baglantiu::TSonucBilgisi rec;
  rec.SetBILGISAYARID(machineId);
  rec.SetVersion(static_cast<int>(settingInt(db, settings::kProgramVersion, 1)));
  rec.SetMusteriTipi(0);

  std::optional<MachineUser> user;
  if (!machineId.empty()) user = userOfMachine(db, machineId, ctx.credentials ? ctx.credentials->user : "");
  rec.SetVarmi(user.has_value());
  CallResult result;
  if (!user || !ctx.credentials) {
    result.result = objectToJson(rec);
    return result;
  }

  const Credentials& cred = *ctx.credentials;
  const std::string typed = search::foldText(cred.user);
  const std::int64_t attempt = reserveAttempt(db, machineId, typed, ctx.peerAddress);

  // Names are capitals typed under Turkish or English keyboard rules ("bayi"
  // becomes "BAYİ" in the sign-in box): compared with the Turkish letters folded.
  const bool nameOk = typed == search::foldText(user->adi) && !user->hash.empty();
  const bool passwordOk = verifyPassword(nameOk ? user->hash : decoyHash(), cred.password) && nameOk;
  if (!passwordOk) {
    ctx.signInFailed = true;
    result.result = objectToJson(rec);
    return result;
  }
  attemptSucceeded(db, attempt);
  if (passwordHashIsStale(user->hash)) {
    store::replacePasswordHash(db, user->sirano, hashPassword(cred.password), user->hash);
  }
  // A dealer works on its own account only; one without is refused, never
  // taken for "every account".
  if ((user->tip == 3 || user->tip == 4) && user->carino <= 0) {
    throw MethodError("Bu kullanıcıya bir cari hesap tanımlı değil. Lütfen firmanızla görüşünüz.", 403);
  }

  rec.SetSirano(user->sirano);
  rec.SetADI(user->adi);
  rec.SetAKTIF(user->aktif == 1 ? 1 : 0);
  rec.SetMusteriTipi(user->tip);
  rec.SetKullanicimail(user->email);
  fillAccount(db, *user, rec);
  if (user->aktif == 1) result.newSession = createSession(db, user->sirano, machineId, ctx.peerAddress);
  result.result = objectToJson(rec);
  return result;
}

}  // namespace

namespace {

// Each hash takes its memory cost (19 MiB by default) and a core for a while:
// no more run at once than there are cores; a caller that cannot get a turn
// soon is told the server is busy.
class HashTurn {
 public:
  HashTurn() {
    Slots& s = slots();
    std::unique_lock lock(s.mutex);
    if (!s.freed.wait_for(lock, std::chrono::seconds(5), [&s] { return s.free > 0; })) {
      throw MethodError("Sunucu şu anda çok yoğun. Lütfen biraz sonra tekrar deneyiniz.", 503);
    }
    --s.free;
  }
  ~HashTurn() {
    Slots& s = slots();
    {
      std::lock_guard lock(s.mutex);
      ++s.free;
    }
    s.freed.notify_one();
  }
  HashTurn(const HashTurn&) = delete;
  HashTurn& operator=(const HashTurn&) = delete;

 private:
  // A mutex and a condition rather than std::counting_semaphore: libstdc++'s
  // semaphore can lose a wake-up under contention (GCC bug 98033), so a
  // waiter would run out its time while a turn is free.
  struct Slots {
    std::mutex mutex;
    std::condition_variable freed;
    int free = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  };
  static Slots& slots() {
    static Slots s;
    return s;
  }
};

}  // namespace

std::string hashPassword(const std::string& password) {
  ensureSodium();
  HashTurn turn;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), hashOpsLimit.load(), hashMemLimit.load()) != 0) {
    throw std::runtime_error("Parola özeti hesaplanamadı (bellek yetersiz).");
  }
  return std::string(out);
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  ensureSodium();
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  HashTurn turn;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool passwordHashIsStale(const std::string& hash) {
  ensureSodium();
  return crypto_pwhash_str_needs_rehash(hash.c_str(), hashOpsLimit.load(), hashMemLimit.load()) != 0;
}

void setPasswordHashCost(unsigned long long opsLimit, std::size_t memLimit) {
  hashOpsLimit = opsLimit;
  hashMemLimit = memLimit;
}

std::optional<Session> findSession(Database& db, const std::string& token) {
  ensureSodium();
  if (!isTokenForm(token)) return std::nullopt;
  const std::optional<store::SessionUser> u = store::sessionUser(db, tokenHash(token), nowSeconds());
  if (!u) return std::nullopt;
  Session s;
  s.token = token;
  s.userId = u->userId;
  s.userName = u->userName;
  s.carino = u->carino;
  s.musteriTipi = u->musteriTipi;
  if (!s.isStaff() && s.carino <= 0) return std::nullopt;
  return s;
}

void endSessionsOf(Database& db, int userId) { store::deleteSessionsOf(db, userId); }

KORVENA_METHOD(BuyukGetir, buyukGetir);

}  // namespace korvena::server
