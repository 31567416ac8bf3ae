// The search forms kept beside the stock and account fields (stok.ARA_KOD,
// ARA_METIN, ARA_ADI; cari.ARA_METIN). ARA_KOD holds the item's cross-reference
// numbers (stok_capraz) after its own code fields. They are plain columns: triggers mark a
// changed row stale (NULL) and the server fills it here, so the database file
// needs no function of ours.
#pragma once

namespace korvena::server {
class Database;
}

namespace korvena::search {

// Fills the search forms of every stale stock and account row, in one
// transaction (joins the caller's). Cheap when nothing is stale.
void refreshSearchColumns(server::Database& db);

}  // namespace korvena::search
