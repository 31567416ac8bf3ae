// The stock search's version counter (migration 300 "search-1"): bumped by every
// change of a searchable stock field, so the in-memory index knows when to rebuild.
//
// Cross-references and successors (migration 300 "search-2"):
//   stok_capraz  other numbers of an item, each with its kind (TUR): OEM (an
//                original part number), RAKIP (a competitor's number), ESKI (an
//                old code of ours), BARKOD (another barcode). They are code
//                fields of the search: a change marks the item's search forms
//                stale and bumps the version.
//   stok.YERINEKOD  the stock code (KOD) of the item that replaces this one; ''
//                for none. Followed to the end of its chain by the search and
//                the quick order; the import refuses a loop. A change of it
//                (or of KOD, which it names) bumps the version as well.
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

const char* kCrossReferences = R"SQL(
CREATE TABLE stok_capraz (
  STOKNO INTEGER NOT NULL REFERENCES stok(STOKNO) ON DELETE CASCADE,
  TUR TEXT NOT NULL CHECK (TUR IN ('OEM', 'RAKIP', 'ESKI', 'BARKOD')),
  NO TEXT NOT NULL CHECK (NO <> ''),
  PRIMARY KEY (STOKNO, TUR, NO)
);
ALTER TABLE stok ADD COLUMN YERINEKOD TEXT NOT NULL DEFAULT '';
CREATE INDEX stok_yerine ON stok(YERINEKOD) WHERE YERINEKOD <> '';
)SQL";

const char* kCrossReferencesSqlite = R"SQL(
CREATE TRIGGER stok_capraz_ekle AFTER INSERT ON stok_capraz BEGIN
  UPDATE stok SET ARA_KOD = NULL WHERE STOKNO = NEW.STOKNO;
  UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1;
END;
CREATE TRIGGER stok_capraz_sil AFTER DELETE ON stok_capraz BEGIN
  UPDATE stok SET ARA_KOD = NULL WHERE STOKNO = OLD.STOKNO;
  UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1;
END;
CREATE TRIGGER stok_capraz_degistir AFTER UPDATE ON stok_capraz BEGIN
  UPDATE stok SET ARA_KOD = NULL WHERE STOKNO IN (OLD.STOKNO, NEW.STOKNO);
  UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1;
END;
DROP TRIGGER stok_arama_degistir;
CREATE TRIGGER stok_arama_degistir AFTER UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,
  ADI, DIGERADI, MARKA, MODEL, ANAGRUP, AKTIF, KOD, YERINEKOD ON stok
  BEGIN UPDATE stok_arama_surum SET SURUM = SURUM + 1 WHERE ID = 1; END;
)SQL";

const char* kCrossReferencesPostgres = R"SQL(
CREATE FUNCTION stok_capraz_bayat() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN
    IF TG_OP <> 'INSERT' THEN UPDATE stok SET ARA_KOD = NULL WHERE STOKNO = OLD.STOKNO; END IF;
    IF TG_OP <> 'DELETE' THEN UPDATE stok SET ARA_KOD = NULL WHERE STOKNO = NEW.STOKNO; END IF;
    RETURN NULL;
  END $$;
CREATE TRIGGER stok_capraz_bayat AFTER INSERT OR UPDATE OR DELETE ON stok_capraz
  FOR EACH ROW EXECUTE FUNCTION stok_capraz_bayat();
CREATE TRIGGER stok_capraz_surum AFTER INSERT OR UPDATE OR DELETE ON stok_capraz
  FOR EACH STATEMENT EXECUTE FUNCTION stok_arama_surum_art();
DROP TRIGGER stok_arama_degistir ON stok;
CREATE TRIGGER stok_arama_degistir AFTER UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,
  ADI, DIGERADI, MARKA, MODEL, ANAGRUP, AKTIF, KOD, YERINEKOD ON stok
  FOR EACH STATEMENT EXECUTE FUNCTION stok_arama_surum_art();
)SQL";

// The change log (migration 300 "search-3"): a row per change of an item the
// search reads, written in the change's transaction; read by its number.
// stok_degisim_sinir.SIRA: the rows up to it were removed (trimmed).
const char* kChangeLog = R"SQL(
CREATE TABLE stok_degisim_sinir (ID INTEGER PRIMARY KEY CHECK (ID = 1), SIRA INTEGER NOT NULL);
INSERT INTO stok_degisim_sinir VALUES (1, 0);
)SQL";

const char* kChangeLogSqlite = R"SQL(
CREATE TABLE stok_degisim (SIRA INTEGER PRIMARY KEY AUTOINCREMENT, STOKNO INTEGER NOT NULL);
CREATE TRIGGER stok_degisim_ekle AFTER INSERT ON stok
  BEGIN INSERT INTO stok_degisim (STOKNO) VALUES (NEW.STOKNO); END;
CREATE TRIGGER stok_degisim_sil AFTER DELETE ON stok
  BEGIN INSERT INTO stok_degisim (STOKNO) VALUES (OLD.STOKNO); END;
CREATE TRIGGER stok_degisim_degistir AFTER UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,
  ADI, DIGERADI, MARKA, MODEL, ANAGRUP, AKTIF ON stok
  BEGIN INSERT INTO stok_degisim (STOKNO) VALUES (NEW.STOKNO); END;
CREATE TRIGGER stok_degisim_capraz_ekle AFTER INSERT ON stok_capraz
  BEGIN INSERT INTO stok_degisim (STOKNO) VALUES (NEW.STOKNO); END;
CREATE TRIGGER stok_degisim_capraz_sil AFTER DELETE ON stok_capraz
  BEGIN INSERT INTO stok_degisim (STOKNO) VALUES (OLD.STOKNO); END;
CREATE TRIGGER stok_degisim_capraz_degistir AFTER UPDATE ON stok_capraz BEGIN
  INSERT INTO stok_degisim (STOKNO) VALUES (OLD.STOKNO);
  INSERT INTO stok_degisim (STOKNO) SELECT NEW.STOKNO WHERE NEW.STOKNO <> OLD.STOKNO;
END;
)SQL";

const char* kChangeLogPostgres = R"SQL(
CREATE TABLE stok_degisim (SIRA BIGSERIAL PRIMARY KEY, STOKNO INTEGER NOT NULL,
  XID xid8 NOT NULL DEFAULT pg_current_xact_id());
CREATE INDEX stok_degisim_xid ON stok_degisim(XID);
CREATE FUNCTION stok_degisim_yaz() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN
    IF TG_OP <> 'INSERT' THEN INSERT INTO stok_degisim (STOKNO) VALUES (OLD.STOKNO); END IF;
    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.STOKNO <> OLD.STOKNO) THEN
      INSERT INTO stok_degisim (STOKNO) VALUES (NEW.STOKNO);
    END IF;
    RETURN NULL;
  END $$;
CREATE TRIGGER stok_degisim_stok AFTER INSERT OR DELETE OR UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU,
  ADI, DIGERADI, MARKA, MODEL, ANAGRUP, AKTIF ON stok
  FOR EACH ROW EXECUTE FUNCTION stok_degisim_yaz();
CREATE TRIGGER stok_degisim_capraz AFTER INSERT OR DELETE OR UPDATE ON stok_capraz
  FOR EACH ROW EXECUTE FUNCTION stok_degisim_yaz();
)SQL";

// What a search row shows besides the searched fields (migration 300
// "search-4"): a change of it adds a row to the change log as well, marked
// SATIR = 1 (the row's data changed, its searched texts did not), and bumps
// stok_arama_surum.SATIR; the searched fields keep bumping SURUM and log
// SATIR = 0. Servers keep the found rows in memory and read these rows to
// keep them current; the search index skips them. YERINEKOD is among them: an
// old item out of sale that names a successor is shown by a search.
const char* kRowChanges = R"SQL(
ALTER TABLE stok_arama_surum ADD COLUMN SATIR INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stok_degisim ADD COLUMN SATIR INTEGER NOT NULL DEFAULT 0;
)SQL";

const char* kRowChangesSqlite = R"SQL(
CREATE TRIGGER stok_degisim_satir AFTER UPDATE OF
  BARKODNO, OZELKOD, PKOD, DPKOD, BIRIM, KDV, LISTEFIYAT_KURUS, KAMPFIYAT_KURUS,
  KALAN, ALINANSIPARIS, VERILENSIPARIS, DURUM, Y, K, RESIMVAR, YERINEKOD ON stok
  WHEN OLD.BARKODNO IS NOT NEW.BARKODNO OR OLD.OZELKOD IS NOT NEW.OZELKOD OR OLD.PKOD IS NOT NEW.PKOD
    OR OLD.DPKOD IS NOT NEW.DPKOD OR OLD.BIRIM IS NOT NEW.BIRIM OR OLD.KDV IS NOT NEW.KDV
    OR OLD.LISTEFIYAT_KURUS IS NOT NEW.LISTEFIYAT_KURUS OR OLD.KAMPFIYAT_KURUS IS NOT NEW.KAMPFIYAT_KURUS
    OR OLD.KALAN IS NOT NEW.KALAN OR OLD.ALINANSIPARIS IS NOT NEW.ALINANSIPARIS
    OR OLD.VERILENSIPARIS IS NOT NEW.VERILENSIPARIS OR OLD.DURUM IS NOT NEW.DURUM OR OLD.Y IS NOT NEW.Y
    OR OLD.K IS NOT NEW.K OR OLD.RESIMVAR IS NOT NEW.RESIMVAR OR OLD.YERINEKOD IS NOT NEW.YERINEKOD
  BEGIN
    INSERT INTO stok_degisim (STOKNO, SATIR) VALUES (NEW.STOKNO, 1);
    UPDATE stok_arama_surum SET SATIR = SATIR + 1 WHERE ID = 1;
  END;
)SQL";

// The log per row, the counter once per statement (as SURUM).
const char* kRowChangesPostgres = R"SQL(
CREATE FUNCTION stok_degisim_satir_yaz() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN
    INSERT INTO stok_degisim (STOKNO, SATIR) VALUES (OLD.STOKNO, 1);
    IF NEW.STOKNO <> OLD.STOKNO THEN INSERT INTO stok_degisim (STOKNO, SATIR) VALUES (NEW.STOKNO, 1); END IF;
    RETURN NULL;
  END $$;
CREATE FUNCTION stok_arama_satir_art() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN UPDATE stok_arama_surum SET SATIR = SATIR + 1 WHERE ID = 1; RETURN NULL; END $$;
CREATE TRIGGER stok_degisim_satir AFTER UPDATE OF
  BARKODNO, OZELKOD, PKOD, DPKOD, BIRIM, KDV, LISTEFIYAT_KURUS, KAMPFIYAT_KURUS,
  KALAN, ALINANSIPARIS, VERILENSIPARIS, DURUM, Y, K, RESIMVAR, YERINEKOD ON stok
  FOR EACH ROW WHEN (
    (OLD.BARKODNO, OLD.OZELKOD, OLD.PKOD, OLD.DPKOD, OLD.BIRIM, OLD.KDV, OLD.LISTEFIYAT_KURUS,
     OLD.KAMPFIYAT_KURUS, OLD.KALAN, OLD.ALINANSIPARIS, OLD.VERILENSIPARIS, OLD.DURUM, OLD.Y, OLD.K,
     OLD.RESIMVAR, OLD.YERINEKOD)
    IS DISTINCT FROM
    (NEW.BARKODNO, NEW.OZELKOD, NEW.PKOD, NEW.DPKOD, NEW.BIRIM, NEW.KDV, NEW.LISTEFIYAT_KURUS,
     NEW.KAMPFIYAT_KURUS, NEW.KALAN, NEW.ALINANSIPARIS, NEW.VERILENSIPARIS, NEW.DURUM, NEW.Y, NEW.K,
     NEW.RESIMVAR, NEW.YERINEKOD))
  EXECUTE FUNCTION stok_degisim_satir_yaz();
CREATE TRIGGER stok_arama_satir AFTER UPDATE OF
  BARKODNO, OZELKOD, PKOD, DPKOD, BIRIM, KDV, LISTEFIYAT_KURUS, KAMPFIYAT_KURUS,
  KALAN, ALINANSIPARIS, VERILENSIPARIS, DURUM, Y, K, RESIMVAR, YERINEKOD ON stok
  FOR EACH STATEMENT EXECUTE FUNCTION stok_arama_satir_art();
)SQL";

}  // namespace

void registerSearchSchema() {
  registerMigration({300, "search-1", kSearchSchema, kSearchVersionSqlite, kSearchVersionPostgres});
  registerMigration({300, "search-2", kCrossReferences, kCrossReferencesSqlite, kCrossReferencesPostgres});
  registerMigration({300, "search-3", kChangeLog, kChangeLogSqlite, kChangeLogPostgres});
  registerMigration({300, "search-4", kRowChanges, kRowChangesSqlite, kRowChangesPostgres});
}

}  // namespace korvena::server
