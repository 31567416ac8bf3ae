// The seam between the HTTP endpoint and the method implementations.
// The endpoint decodes a call against the method catalogue, authenticates the
// session and hands the in-parameters (JSON, already checked against their kinds)
// to the method's handler; the handler answers with its result and out values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvena::server {

class Database;  // storage/database.h

// Who is calling, taken from the server's own session table, never from what
// the client sends.
struct Session {
  std::string token;
  int userId = 0;       // Sirano of the signed-in user
  std::string userName;
  int carino = 0;       // the user's own customer account
  int musteriTipi = 3;  // 1, 2: seller staff (any account); 3, 4: dealer (own account only)
  bool isStaff() const { return musteriTipi == 1 || musteriTipi == 2; }
};

// Typed sign-in credentials, sent by the client only with BuyukGetir.
struct Credentials {
  std::string user;
  std::string password;
};

// A binary result with its exact size, read in blocks as it is sent.
struct StreamResult {
  std::int64_t size = 0;
  // Copies up to `length` bytes starting at `offset` into `out`; returns the count.
  std::function<std::size_t(std::int64_t offset, char* out, std::size_t length)> read;
};

struct CallContext {
  Database& db;
  const Session* session = nullptr;            // null only for methods that need none
  std::optional<Credentials> credentials;      // BuyukGetir only
  std::string peerAddress;
  std::string idempotencyKey;                  // set by the client for SiparisKaydet
  bool signInFailed = false;                   // set by BuyukGetir for the call log
  // The only folder documents kept on the server's disk are read from (empty: none).
  std::string_view documentsDir{};
};

struct CallResult {
  nlohmann::json result;                    // the method's result (null for none)
  std::string resultText;                   // or the result already written as JSON text
  std::vector<nlohmann::json> outs;         // out parameters in declaration order
  std::optional<StreamResult> stream;       // for stream results
  std::optional<std::string> newSession;    // BuyukGetir: the session token made
};

// A failure the client shows as it stands (Turkish text). `status` is the HTTP status.
struct MethodError : std::runtime_error {
  int status;
  explicit MethodError(const std::string& message, int status = 400)
      : std::runtime_error(message), status(status) {}
};

using Handler = std::function<CallResult(CallContext&, const std::vector<nlohmann::json>& in)>;

struct HandlerEntry {
  Handler handler;
};

// name -> implementation; registerMethods (methods/registry.h) fills it with
// every handler registered beside its definition.
using HandlerTable = std::map<std::string, HandlerEntry, std::less<>>;
void registerMethods(HandlerTable& table);

}  // namespace korvena::server
