// One server method call, decoded, authorised and answered, independent of the
// HTTP library: the endpoint hands in what it read from the request and writes
// out the answer as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orderserver/service.h"

namespace korvena::server {

struct CallRequest {
  std::string_view target;          // path after the context: "TServerMethods1.<Method>"
  std::string_view body;            // {"params":[...]}
  std::string_view authorization;   // "Bearer <token>" or, for BuyukGetir, "Basic <base64>"
  std::string_view idempotencyKey;
  std::string peerAddress;
  std::string_view documentsDir{};  // see CallContext::documentsDir
};

struct CallAnswer {
  int status = 200;
  std::string body;                   // JSON: {"result":..,"out":[..]} or {"error":".."}
  std::optional<StreamResult> stream; // set for a successful stream result; body is then empty
  std::string outHeader;              // out parameters (JSON array, ASCII) of a stream answer
  std::string newSession;             // token for the "X-Korvena-Session" header
  // For the call log: never a password or a token.
  std::string method;                 // "-" when the target names no method
  std::string userName;               // "-" when no session was used
  std::string detail;                 // internal cause of a 500 (log only, never sent)
  bool signInFailed = false;          // answered, but the credentials were wrong
};

// The reply body of a refused call.
std::string errorBody(std::string_view message);

// Decodes the call against the method catalogue, checks every in-parameter, looks
// up the session and runs the handler. Nothing reaches a handler unless the whole
// request is valid; every failure becomes an error status with a Turkish message.
CallAnswer dispatchCall(const HandlerTable& handlers, Database& db, const CallRequest& request);

}  // namespace korvena::server
