// Pieces of the history demo generator shared by its files.
#pragma once

#include "orderserver/demo/demo_internal.h"

namespace korvena::server::demo {

// Statements of every account for the year before the demo's today: opening
// balances, invoices (also for the delivered lines of shipped orders), returns,
// collections of every kind with virtual-POS card payments, payments; the
// accounts' debit and credit totals are set from them.
void generateStatements(Database& db, Rng& rng);

// Published documents of every kind (PDF price list, catalogue sheet and
// campaign list made here, a CSV price list, pictures, a text file).
void generateDocuments(Database& db);

// Opening screens, announcements, scrolling text lines and the banner.
void generateAnnouncements(Database& db);

}  // namespace korvena::server::demo
