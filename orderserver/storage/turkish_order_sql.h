// Names in Turkish alphabetical order inside SQL (protocol/turkish_order.h).
#pragma once

#include <string>
#include <string_view>

namespace korvena::server {

class Database;

// `expr` (a text column) as an ORDER BY term sorting names in Turkish order.
// On SQLite through the collation every connection of the driver registers
// for its queries (the schema never names it, so the stock sqlite3 tool still
// reads the file); on PostgreSQL through the server's ICU collation
// "tr-TR-x-icu" when it has one (looked up once), else the column's own order.
std::string turkishOrder(const Database& db, std::string_view expr);

}  // namespace korvena::server
