// The answers kept for client-made idempotency keys, shared by every method that
// saves something once: a repeated call with the same key gets the first call's
// answer instead of saving again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvena::server {
class Database;
}

namespace korvena::server::store {

// The longest key a client may send.
inline constexpr std::size_t kMaxIdempotencyKey = 200;

// Throws MethodError 400 for a key longer than kMaxIdempotencyKey.
void checkIdempotencyKey(std::string_view key);

// A call that saves something, as its key stands for it: the user who sent
// the key, the method and the call's parameters (JSON text).
struct KeyedCall {
  int userId = 0;
  std::string_view key;                  // "" = no key: the call runs every time
  std::string_view method;
  std::string request;
  std::string_view otherRequestMessage;  // the 409 for the key sent again with other parameters
};

// What a saved call depends on besides its parameters (the basket an order
// takes its lines from): a digest taken after the first call ran is kept, and
// a repeat that finds another one is refused with 409 `otherStateMessage`.
struct StateCheck {
  std::function<std::string()> digest;
  std::string_view otherStateMessage;
};

// Inside the caller's write transaction. With a key used before: the first
// answer, or 409 when that key was sent for another method or with other
// parameters (a kept answer whose parameters are unknown is never taken for
// this call's); with a new key: run() and its answer kept under the key.
// Without a key: run().
nlohmann::json answerOnce(Database& db, const KeyedCall& call, const std::function<nlohmann::json()>& run,
                          const StateCheck* state = nullptr);

}  // namespace korvena::server::store
