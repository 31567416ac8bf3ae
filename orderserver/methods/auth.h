// Sign-in and sessions: Argon2id password hashes, the machine registration of
// users, session tokens (only their hash is stored) and the slowing down of
// repeated wrong passwords.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "orderserver/service.h"

namespace korvena::server {

class Database;

// The session a token belongs to, when the token is known, not expired and its
// user still active.
std::optional<Session> findSession(Database& db, const std::string& token);

// Argon2id hash in the libsodium string form (salt and cost included).
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
// True when a stored hash was made at another cost than the current one.
bool passwordHashIsStale(const std::string& hash);
// Cost of new hashes (default: Argon2id, 19 MiB, two passes). Tests lower it;
// verification always uses the cost stored in the hash.
void setPasswordHashCost(unsigned long long opsLimit, std::size_t memLimit);

// Ends every session of a user (after a password change).
void endSessionsOf(Database& db, int userId);

// The message of a sign-in refused after too many wrong passwords.
inline constexpr const char* kTooManyAttempts = "Çok fazla hatalı deneme. Lütfen biraz sonra tekrar deneyiniz.";
// The message of a sign-in refused because too many came from one address.
inline constexpr const char* kTooManySignIns = "Çok fazla giriş denemesi. Lütfen biraz sonra tekrar deneyiniz.";

}  // namespace korvena::server
