// The back office's HTTP API under /api/v1/ on the dealers' port (same
// transport, same TLS, same request size limit). It answers only to an
// integration key (`Authorization: Bearer kvk_...`, made by `korvena-server
// integration-key`), never to a dealer's or staff member's session; the
// dealers' methods never take an integration key. Errors are JSON:
// {"code":"machine_readable","message":"Türkçe mesaj"}. docs/openapi.json
// describes every path; it is served at /api/v1/openapi.json.
//
// No SQL here: the keys, stored answers and jobs are in
// integration/api_store.*, the rows and the order feed in integration/.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "orderserver/http/transport.h"
#include "orderserver/logline.h"

namespace korvena::server {

class Database;

inline constexpr const char* kApiPrefix = "/api/";

struct IntegrationApiOptions {
  std::string databaseAddress;  // for the job runner's own connection
  int requestsPerMinute = 600;  // per key
  std::function<void(LogLevel, const std::string&)> log;
};

class IntegrationApi {
 public:
  explicit IntegrationApi(IntegrationApiOptions options);
  ~IntegrationApi();
  IntegrationApi(const IntegrationApi&) = delete;
  IntegrationApi& operator=(const IntegrationApi&) = delete;

  // Marks jobs a stopped process left running as failed and starts the job runner.
  void start(Database& db);
  void stop();

  // Answers one request under /api/ (on a handler thread) and logs it with
  // the key's name, never the key.
  HttpAnswer handle(const HttpRequest& request, Database& db);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// A JSON error answer of the API.
HttpAnswer apiError(int status, std::string_view code, std::string_view message);

}  // namespace korvena::server
