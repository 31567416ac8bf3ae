// The accounts' store: customer accounts (cari) and their representatives
// (satici), users (kullanici) and their registered computers, sign-in
// attempts and sessions, and the counts the staff's account selection and the
// main window's badges show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orderserver/storage/database.h"

namespace korvena::server::store {

bool accountExists(Database& db, int carino);
std::int64_t accountCount(Database& db);

// The fields of an account a sign-in record carries.
struct AccountHead {
  int carino = 0;
  std::string carikod, cariadi;
  int saticino = 0;  // 0: none
};
std::optional<AccountHead> accountHead(Database& db, int carino);

struct Representative {
  int saticino = 0;
  std::string adi, telefon, mail;
};
std::optional<Representative> representative(Database& db, int saticino);
void insertRepresentative(Database& db, const Representative& r);

// A new customer account; amounts in kuruş.
struct Account {
  int carino = 0;
  std::string carikod, cariadi, yetkili, adres1, adres2, ilce, il, tel1, tel2, gsm, fax1, email, vergiDairesi,
      vergiNo, ozelKod, kod1, kod2, anaGrup, altGrup;
  int saticino = 0;
  double indirim = 0;
  int vade = 0, vadeKontrolGun = 0;
  std::int64_t borc = 0, alacak = 0;
};
void insertAccount(Database& db, const Account& a);

// The account lists of the staff's selection. `visible`: none for staff
// (every account), else the only account a dealer sees (an account number of
// 0 is no account, never "all").
// Accounts whose search text holds every one of the folded `words`, names
// beginning with the first word first, then those where every word starts a
// word, then the rest; each by name.
Table searchAccounts(Database& db, std::optional<int> visible, const std::vector<std::string>& words);
// Accounts with a basket (orderState 0) or with orders in `orderState`, by name.
Table accountsWith(Database& db, std::optional<int> visible, int orderState);
// How many accounts have lines in their basket.
int accountsWithBasket(Database& db, std::optional<int> visible);

// The number of orders in each state.
struct OrderStateCounts {
  int alindi = 0, onaylandi = 0, parcaliHazirlandi = 0, sevkEdildi = 0, hazirlandi = 0, goruldu = 0;
};
OrderStateCounts orderStateCounts(Database& db, std::optional<int> visible);

// The main window's badges for an account: SEPET, YENI, KAMPANYALI (0 without
// `campaigns`), DUYURU (the announcements shown), BAKIYE (open order lines).
Table tabBadges(Database& db, int carino, bool campaigns);

// A user's card with the user's account (when the user has one) and
// representative; amounts in kuruş.
struct AccountCard {
  int carino = 0;
  std::string carikod, cariadi, il, ilce, ulke, adres1, adres2, tel1, tel2, gsm, fax1, fax2, email, vergiDairesi,
      vergiNo, yetkili, anaGrup, altGrup, ozelKod;
  std::int64_t borc = 0, alacak = 0;
};
struct UserCard {
  std::string kullaniciAdi, mail;
  std::optional<AccountCard> account;
  std::string saticiAdi, saticiTelefon, saticiMail;
  bool onMachine = false;  // the computer asked about is registered to the user
};
std::optional<UserCard> userCard(Database& db, int userId, const std::string& machineId);

// A user registered to a computer.
struct MachineUser {
  int sirano = 0;
  std::string adi;
  std::string hash;
  int aktif = 0;
  int tip = 3;
  int carino = 0;
  std::string email;
  int userSatici = 0;
};
// The users registered to a computer, by number.
std::vector<MachineUser> usersOfMachine(Database& db, const std::string& machineId);

// A new user (none when the name is taken); carino, saticino 0: none.
struct User {
  std::string adi, adSoyad, hash;
  int aktif = 1, tip = 3, carino = 0, saticino = 0;
  std::string email;
};
void insertUserUnlessNamed(Database& db, const User& u);
// 0 when there is no such user.
int userIdByName(Database& db, const std::string& adi);
void registerComputer(Database& db, const std::string& machineId, int userId);
// The stored hash replaced, if it still is `oldHash`.
void replacePasswordHash(Database& db, int sirano, const std::string& newHash, const std::string& oldHash);
// False when there is no such user.
bool setPasswordHash(Database& db, const std::string& adi, const std::string& hash);
void setPasswordHash(Database& db, int userId, const std::string& hash);
// A new active dealer user (customer type 3) of account `carino`; returns its number.
int addDealerUser(Database& db, const std::string& name, const std::string& fullName, const std::string& hash,
                  int carino, const std::string& mail);

// Sign-in attempts of (computer, user, address); times in unix seconds.
void pruneSignInAttempts(Database& db, std::int64_t upTo);
// Failed attempts after `since` and after the last successful one.
std::int64_t failedSignIns(Database& db, std::int64_t since, const std::string& machineId, const std::string& user,
                           const std::string& peer);
struct AddressSignIns {
  std::int64_t all = 0, ofUser = 0;
};
AddressSignIns signInsFromAddress(Database& db, const std::string& peer, std::int64_t since,
                                  const std::string& user);
// A failed attempt until marked; returns its id.
std::int64_t addSignInAttempt(Database& db, const std::string& machineId, const std::string& user,
                              const std::string& peer, std::int64_t now);
void markSignInSucceeded(Database& db, std::int64_t id);

// Sessions, by the hash of their token.
void deleteExpiredSessions(Database& db, std::int64_t now);
// A new session, the newest of the user's on that computer.
void insertSession(Database& db, const Bytes& tokenHash, int userId, const std::string& machineId,
                   const std::string& peer, std::int64_t now, std::int64_t ends);
// All but the newest `keep` sessions of the user on that computer deleted.
void keepNewestSessions(Database& db, int userId, const std::string& machineId, std::int64_t keep);
// The active user of a live session.
struct SessionUser {
  int userId = 0;
  std::string userName;
  int carino = 0;
  int musteriTipi = 3;
};
std::optional<SessionUser> sessionUser(Database& db, const Bytes& tokenHash, std::int64_t now);
void deleteSessionsOf(Database& db, int userId);

}  // namespace korvena::server::store
