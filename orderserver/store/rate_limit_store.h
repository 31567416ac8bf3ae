// The shared counts of the rate limits (table hiz_siniri): one row per limit
// and key, counted in fixed windows, so that every server instance over one
// database shares them.
#pragma once

#include <cstdint>
#include <string>

namespace korvena::server {
class Database;
}

namespace korvena::server::store {

// Counts one event of `key` under the limit `name` in window number `window`
// and returns the events of that key in that window so far, this one
// included. The first event of a window also drops the limit's rows of
// windows long past, so that many keys cannot grow the table for ever. One
// write transaction (joining the caller's, if any).
std::int64_t countRateEvent(Database& db, const std::string& name, const std::string& key, std::int64_t window);

}  // namespace korvena::server::store
