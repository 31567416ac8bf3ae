// The small pages the order server serves beside the method calls.
#pragma once

#include <optional>

#include "orderserver/http/rate_limit.h"
#include "orderserver/http/server.h"
#include "orderserver/http/transport.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

// GET /ip.php: the caller's address as plain text.
// GET /formmailgonder.aspx: the request form, prefilled from the query;
// POST /formmailgonder.aspx: stores the request in the outbox.
// GET /exe/KorvenaSetup.exe, /deb/korvena.deb and their ".sig": the files of
// those names in options.filesDir (the Windows installer, the Debian package and
// their Ed25519 signatures).
// Null when the request names none of them.
enum class PageCost { Cheap, Database };
std::optional<PageCost> pageCost(const HttpRequest& req);

// The pages need no sign-in: their use is limited per address (a flood guard
// of each server instance) and, for the form, per address and per computer
// identifier in the database (shared by every instance).
struct PageLimits {
  RateLimit pagesByAddress{600, std::chrono::seconds(60)};
  SharedRateLimit formByAddress{"form-adres", 5, std::chrono::seconds(600)};
  SharedRateLimit formByComputer{"form-bilgisayar", 3, std::chrono::seconds(600)};
};
HttpAnswer answerPage(const HttpRequest& req, const ServerOptions& options, DatabasePool& pool, PageLimits& limits);

}  // namespace korvena::server
