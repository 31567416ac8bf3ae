// The stock search's version counter (migration 300 "search-1"): bumped by every
// change of a searchable stock field, so the in-memory index knows when to rebuild.
#include "orderserver/storage/database.h"

namespace korvena::server {

void registerSearchSchema();

namespace {

const char* kSearchSchema = R"SQL(
CREATE TABLE stok_arama_surum (ID INTEGER PRIMARY KEY CHECK (ID = 1), SURUM INTEGER NOT NULL);
INSERT INTO stok_arama_surum VALUES (1, 0);
)SQL";

const char* kSearchVersionSqlite = R"SQL(
CREATE TRIGGER stok_arama_ekle AFTER INSERT ON stok
  BEGIN UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1; END;
CREATE TRIGGER stok_arama_sil AFTER DELETE ON stok
  BEGIN UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1; END;
CREATE TRIGGER stok_arama_degistir AFTER UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,
  ADI, DIGERADI, MARKA, MODEL, ANAGRUP, AKTIF ON stok
  BEGIN UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1; END;
)SQL";

// Once per statement: a bulk change bumps the counter once.
const char* kSearchVersionPostgres = R"SQL(
CREATE FUNCTION stok_arama_surum_art() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1; RETURN NULL; END $$;
CREATE TRIGGER stok_arama_ekle AFTER INSERT ON stok
  FOR EACH STATEMENT EXECUTE FUNCTION stok_arama_surum_art();
CREATE TRIGGER stok_arama_sil AFTER DELETE ON stok
  FOR EACH STATEMENT EXECUTE FUNCTION stok_arama_surum_art();
CREATE TRIGGER stok_arama_degistir AFTER UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,
  ADI, DIGERADI, MARKA, MODEL, ANAGRUP, AKTIF ON stok
  FOR EACH STATEMENT EXECUTE FUNCTION stok_arama_surum_art();
)SQL";

}  // namespace

void registerSearchSchema() { registerMigration({300, "search-1", kSearchSchema, kSearchVersionSqlite, kSearchVersionPostgres}); }

}  // namespace korvena::server
