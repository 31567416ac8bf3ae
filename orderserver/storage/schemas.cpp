// Every module's schema steps, registered before a database is migrated. Listed
// here (not by static objects) so that linking from a static library never
// drops one.
#include "orderserver/storage/database.h"

namespace korvena::server {

void registerCoreSchema();     // storage/schema_core.cpp
void registerHistorySchema();  // storage/schema_history.cpp
void registerSearchSchema();   // storage/schema_search.cpp
void registerIntegrationSchema();  // storage/schema_integration.cpp

void registerSchemas() {
  registerCoreSchema();
  registerHistorySchema();
  registerSearchSchema();
  registerIntegrationSchema();
}

}  // namespace korvena::server
