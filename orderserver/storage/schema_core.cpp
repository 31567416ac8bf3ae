// Core tables of the order server (migration 100 "core-1").
//
//   satici            sales representatives (SATICINO)
//   cari              customer accounts (CARINO, CARIKOD, CARIADI, address, phones,
//                     tax office, INDIRIM, VADE, balances TLBORC_KURUS/TLALACAK_KURUS)
//   cari_kosul        price conditions of an account: IND1..IND4 successive discounts,
//                     general ('' brand/group) or for a MARKA and/or ANAGRUP
//   kullanici         users (SIRANO, ADI = sign-in name, Argon2id SIFRE_HASH, AKTIF,
//                     MUSTERITIPI 1..4, CARINO, EMAIL, SATICINO)
//   kullanici_makine  machine identifiers registered to users (a shared computer may
//                     serve several users: BILGISAYARID, SIRANO)
//   oturum            sessions (hash of the token, user, expiry)
//   giris_denemesi    sign-in attempts (for slowing down wrong passwords)
//   stok              stock items with codes, names, prices (kuruş), quantities, DURUM,
//                     Y/K marks, picture, and the search forms ARA_KOD / ARA_METIN /
//                     ARA_ADI (see core-2)
//   sepet             basket lines, one per (CARINO, STOKNO), amounts in kuruş
//   siparis_durum     order states (KOD -> ADI)
//   siparis           order headers (IDNO = order number), totals in kuruş
//   siparis_satir     order lines; KALAN = open quantity, TESLIMEDILEN = delivered
//   istek_tekrar      answers of calls sent with an idempotency key
//   teslim            delivery options (TeslimVer)
//   kargo_turu        cargo types (KargoVer)
//   kargo_firma       cargo companies per type, with their warning (KargolarVer)
//   ayar              server settings (name -> value), e.g. "program_surumu"
//
// Money is stored as integer kuruş in columns ending in _KURUS; results convert
// to doubles. Dates are ISO texts in columns declared DATE / DATETIME.
#include "orderserver/storage/database.h"

namespace korvena::server {

void registerCoreSchema();

namespace {

const char* kCoreSchema = R"SQL(
CREATE TABLE ayar (
  ADI TEXT PRIMARY KEY,
  DEGER TEXT NOT NULL
);

CREATE TABLE satici (
  SATICINO INTEGER PRIMARY KEY,
  ADI TEXT NOT NULL,
  TELEFON TEXT NOT NULL DEFAULT '',
  MAIL TEXT NOT NULL DEFAULT '',
  AKTIF INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE cari (
  CARINO INTEGER PRIMARY KEY,
  CARIKOD TEXT NOT NULL UNIQUE,
  CARIADI TEXT NOT NULL,
  YETKILI TEXT NOT NULL DEFAULT '',
  ADRES1 TEXT NOT NULL DEFAULT '',
  ADRES2 TEXT NOT NULL DEFAULT '',
  ILCE TEXT NOT NULL DEFAULT '',
  IL TEXT NOT NULL DEFAULT '',
  ULKE TEXT NOT NULL DEFAULT 'TÜRKİYE',
  TEL1 TEXT NOT NULL DEFAULT '',
  TEL2 TEXT NOT NULL DEFAULT '',
  GSM TEXT NOT NULL DEFAULT '',
  FAX1 TEXT NOT NULL DEFAULT '',
  FAX2 TEXT NOT NULL DEFAULT '',
  EMAIL TEXT NOT NULL DEFAULT '',
  VERGIDAIRESI TEXT NOT NULL DEFAULT '',
  VERGINO TEXT NOT NULL DEFAULT '',
  OZELKOD TEXT NOT NULL DEFAULT '',
  KOD1 TEXT NOT NULL DEFAULT '',
  KOD2 TEXT NOT NULL DEFAULT '',
  KOD3 TEXT NOT NULL DEFAULT '',
  KOD4 TEXT NOT NULL DEFAULT '',
  KOD5 TEXT NOT NULL DEFAULT '',
  ANAGRUP TEXT NOT NULL DEFAULT '',
  ALTGRUP TEXT NOT NULL DEFAULT '',
  SATICINO INTEGER REFERENCES satici(SATICINO),
  INDIRIM REAL NOT NULL DEFAULT 0,          -- general discount % shown in the details
  VADE INTEGER NOT NULL DEFAULT 0,          -- payment term, days
  VADEKONTROLGUN INTEGER NOT NULL DEFAULT 0,
  VADEKONTROLAY INTEGER NOT NULL DEFAULT 0,
  TLBORC_KURUS INTEGER NOT NULL DEFAULT 0,
  TLALACAK_KURUS INTEGER NOT NULL DEFAULT 0,
  AKTIF INTEGER NOT NULL DEFAULT 1,
  ARA_METIN TEXT
);
CREATE INDEX cari_satici ON cari(SATICINO);

CREATE TABLE cari_kosul (
  ID INTEGER PRIMARY KEY,
  CARINO INTEGER NOT NULL REFERENCES cari(CARINO) ON DELETE CASCADE,
  MARKA TEXT NOT NULL DEFAULT '',           -- '' = every brand
  ANAGRUP TEXT NOT NULL DEFAULT '',         -- '' = every group
  IND1 REAL NOT NULL DEFAULT 0 CHECK (IND1 >= 0 AND IND1 <= 100),
  IND2 REAL NOT NULL DEFAULT 0 CHECK (IND2 >= 0 AND IND2 <= 100),
  IND3 REAL NOT NULL DEFAULT 0 CHECK (IND3 >= 0 AND IND3 <= 100),
  IND4 REAL NOT NULL DEFAULT 0 CHECK (IND4 >= 0 AND IND4 <= 100),
  UNIQUE (CARINO, MARKA, ANAGRUP)
);

CREATE TABLE kullanici (
  SIRANO INTEGER PRIMARY KEY,
  ADI TEXT NOT NULL UNIQUE,                 -- sign-in name (capitals)
  ADSOYAD TEXT NOT NULL DEFAULT '',
  SIFRE_HASH TEXT NOT NULL DEFAULT '',      -- Argon2id (crypto_pwhash_str); '' = cannot sign in
  AKTIF INTEGER NOT NULL DEFAULT 1,
  MUSTERITIPI INTEGER NOT NULL CHECK (MUSTERITIPI BETWEEN 1 AND 4),
  CARINO INTEGER REFERENCES cari(CARINO),   -- dealers: their account; staff: first account offered
  SATICINO INTEGER REFERENCES satici(SATICINO),
  EMAIL TEXT NOT NULL DEFAULT ''
);

CREATE TABLE kullanici_makine (
  BILGISAYARID TEXT NOT NULL,
  SIRANO INTEGER NOT NULL REFERENCES kullanici(SIRANO) ON DELETE CASCADE,
  KAYITTARIHI DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
  PRIMARY KEY (BILGISAYARID, SIRANO)
);
CREATE INDEX kullanici_makine_sirano ON kullanici_makine(SIRANO);

CREATE TABLE oturum (
  TOKEN_HASH BLOB PRIMARY KEY,              -- BLAKE2b of the token; the token itself is never stored
  SIRANO INTEGER NOT NULL REFERENCES kullanici(SIRANO) ON DELETE CASCADE,
  BILGISAYARID TEXT NOT NULL DEFAULT '',
  ADRES TEXT NOT NULL DEFAULT '',
  OLUSTURMA INTEGER NOT NULL,               -- unix seconds
  BITIS INTEGER NOT NULL                    -- unix seconds
);
CREATE INDEX oturum_bitis ON oturum(BITIS);

CREATE TABLE giris_denemesi (
  ID INTEGER PRIMARY KEY,
  BILGISAYARID TEXT NOT NULL,
  KULLANICI TEXT NOT NULL,
  ADRES TEXT NOT NULL DEFAULT '',
  ZAMAN INTEGER NOT NULL,                   -- unix seconds
  BASARILI INTEGER NOT NULL
);
CREATE INDEX giris_denemesi_makine ON giris_denemesi(BILGISAYARID, ZAMAN);
CREATE INDEX giris_denemesi_kullanici ON giris_denemesi(KULLANICI, ZAMAN);

CREATE TABLE stok (
  STOKNO INTEGER PRIMARY KEY,
  KOD TEXT NOT NULL DEFAULT '',
  FINISHKOD TEXT NOT NULL DEFAULT '',
  OEM1 TEXT NOT NULL DEFAULT '',
  OEM2 TEXT NOT NULL DEFAULT '',
  OEM3 TEXT NOT NULL DEFAULT '',
  OEM4 TEXT NOT NULL DEFAULT '',
  OEMNO TEXT NOT NULL DEFAULT '',
  BARKOD TEXT NOT NULL DEFAULT '',
  BARKODNO INTEGER NOT NULL DEFAULT 0,
  URETICIKODU TEXT NOT NULL DEFAULT '',
  ADI TEXT NOT NULL,
  DIGERADI TEXT NOT NULL DEFAULT '',
  MARKA TEXT NOT NULL DEFAULT '',
  MODEL TEXT NOT NULL DEFAULT '',
  ANAGRUP TEXT NOT NULL DEFAULT '',
  ALTGRUP TEXT NOT NULL DEFAULT '',
  OZELKOD TEXT NOT NULL DEFAULT '',
  DEPARTMAN TEXT NOT NULL DEFAULT '',
  PKOD TEXT NOT NULL DEFAULT '',
  DPKOD TEXT NOT NULL DEFAULT '',
  BIRIM TEXT NOT NULL DEFAULT 'ADET',
  KDV INTEGER NOT NULL DEFAULT 20 CHECK (KDV BETWEEN 0 AND 100),
  LISTEFIYAT_KURUS INTEGER NOT NULL CHECK (LISTEFIYAT_KURUS >= 0),
  KAMPFIYAT_KURUS INTEGER NOT NULL DEFAULT 0,   -- campaign price; used while K = 1
  KALAN REAL NOT NULL DEFAULT 0,                -- quantity in stock
  ALINANSIPARIS REAL NOT NULL DEFAULT 0,        -- open customer orders
  VERILENSIPARIS REAL NOT NULL DEFAULT 0,       -- open orders placed with suppliers
  DURUM INTEGER NOT NULL DEFAULT 1 CHECK (DURUM BETWEEN 0 AND 5),
  Y INTEGER NOT NULL DEFAULT 0 CHECK (Y IN (0, 1)),
  K INTEGER NOT NULL DEFAULT 0 CHECK (K IN (0, 1)),
  AKTIF INTEGER NOT NULL DEFAULT 1,
  RESIMVAR INTEGER NOT NULL DEFAULT 0,
  RESIM BLOB,                                   -- JPEG
  ARA_KOD TEXT,
  ARA_METIN TEXT
);
CREATE INDEX stok_yeni ON stok(Y) WHERE Y = 1;
CREATE INDEX stok_kampanya ON stok(K) WHERE K = 1;
CREATE INDEX stok_adi ON stok(ADI);

CREATE TABLE sepet (
  SIRANO INTEGER PRIMARY KEY,
  CARINO INTEGER NOT NULL REFERENCES cari(CARINO) ON DELETE CASCADE,
  STOKNO INTEGER NOT NULL REFERENCES stok(STOKNO),
  MIKTAR INTEGER NOT NULL CHECK (MIKTAR BETWEEN 1 AND 10000),
  SEC INTEGER NOT NULL DEFAULT 1 CHECK (SEC IN (0, 1)),
  BARKOD TEXT NOT NULL DEFAULT '',
  STOKADI TEXT NOT NULL DEFAULT '',
  K INTEGER NOT NULL DEFAULT 0,
  KDV INTEGER NOT NULL,
  BIRIMFIYAT_KURUS INTEGER NOT NULL,
  IND1 REAL NOT NULL DEFAULT 0,
  IND2 REAL NOT NULL DEFAULT 0,
  IND3 REAL NOT NULL DEFAULT 0,
  IND4 REAL NOT NULL DEFAULT 0,
  INDIRIMYAZI TEXT NOT NULL DEFAULT '',
  TUTAR_KURUS INTEGER NOT NULL,             -- BIRIMFIYAT x MIKTAR
  INDIRIMTUTAR_KURUS INTEGER NOT NULL,      -- TUTAR - NETTUTAR
  NETBIRIMFIYAT_KURUS INTEGER NOT NULL,
  NETTUTAR_KURUS INTEGER NOT NULL,          -- NETBIRIMFIYAT x MIKTAR
  VERGITUTARI_KURUS INTEGER NOT NULL,
  VERENIDNO INTEGER REFERENCES kullanici(SIRANO),
  TARIH DATETIME NOT NULL,
  ACIKLAMA TEXT NOT NULL DEFAULT '',
  UNIQUE (CARINO, STOKNO)
);

CREATE TABLE siparis_durum (
  KOD INTEGER PRIMARY KEY,
  ADI TEXT NOT NULL
);
INSERT INTO siparis_durum (KOD, ADI) VALUES
  (1, 'Alındı'), (2, 'Görüldü'), (3, 'Onaylandı'), (4, 'Parçalı Hazırlandı'),
  (5, 'Hazırlandı'), (6, 'Sevk Edildi');

CREATE TABLE teslim (
  TESLIMID INTEGER PRIMARY KEY,
  ADI TEXT NOT NULL,
  SIRA INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE kargo_turu (
  KARGOID INTEGER PRIMARY KEY,
  ADI TEXT NOT NULL,
  SIRA INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE kargo_firma (
  SIRANO INTEGER PRIMARY KEY,
  KARGOID INTEGER NOT NULL REFERENCES kargo_turu(KARGOID),
  ADI TEXT NOT NULL,
  UYARI TEXT NOT NULL DEFAULT '',
  SIRA INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX kargo_firma_tur ON kargo_firma(KARGOID, SIRA);

CREATE TABLE siparis (
  IDNO INTEGER PRIMARY KEY,                 -- the order number (SIPARISNO of its lines)
  CARINO INTEGER NOT NULL REFERENCES cari(CARINO),
  TARIH DATETIME NOT NULL,
  DURUM INTEGER NOT NULL DEFAULT 1 REFERENCES siparis_durum(KOD),
  VERENIDNO INTEGER REFERENCES kullanici(SIRANO),
  TESLIMID INTEGER REFERENCES teslim(TESLIMID),
  KARGOID INTEGER REFERENCES kargo_turu(KARGOID),
  KARGOFIRMAID INTEGER REFERENCES kargo_firma(SIRANO),
  ACIKLAMA TEXT NOT NULL DEFAULT '',        -- the customer's message (Verenin Notu)
  ALANNOTU TEXT NOT NULL DEFAULT '',        -- the seller's message to the customer
  SATICINOTU TEXT NOT NULL DEFAULT '',      -- the representative's note
  KUR TEXT NOT NULL DEFAULT 'TL',
  KURTL REAL NOT NULL DEFAULT 1,
  TUTAR_KURUS INTEGER NOT NULL DEFAULT 0,
  INDIRIM_KURUS INTEGER NOT NULL DEFAULT 0,
  NETTUTAR_KURUS INTEGER NOT NULL DEFAULT 0,
  VERGI_KURUS INTEGER NOT NULL DEFAULT 0,
  GENELTOPLAM_KURUS INTEGER NOT NULL DEFAULT 0,
  ISTEKANAHTARI TEXT                        -- idempotency key of the call that made it
);
CREATE INDEX siparis_cari ON siparis(CARINO, TARIH);
CREATE INDEX siparis_durum_idx ON siparis(DURUM);

CREATE TABLE siparis_satir (
  SIRANO INTEGER PRIMARY KEY,
  IDNO INTEGER NOT NULL REFERENCES siparis(IDNO) ON DELETE CASCADE,
  SIRA INTEGER NOT NULL,                    -- line order within the order
  STOKHAR_NO INTEGER NOT NULL UNIQUE,       -- stock movement number
  CARINO INTEGER NOT NULL REFERENCES cari(CARINO),
  STOKNO INTEGER NOT NULL REFERENCES stok(STOKNO),
  BARKOD TEXT NOT NULL DEFAULT '',
  STOKADI TEXT NOT NULL DEFAULT '',
  MIKTAR INTEGER NOT NULL CHECK (MIKTAR > 0),
  TESLIMEDILEN INTEGER NOT NULL DEFAULT 0 CHECK (TESLIMEDILEN >= 0),
  KALAN INTEGER NOT NULL CHECK (KALAN >= 0),   -- open quantity still to deliver
  BAKIYESILINDI INTEGER NOT NULL DEFAULT 0,
  K INTEGER NOT NULL DEFAULT 0,
  KDV INTEGER NOT NULL,
  ILKFIYAT_KURUS INTEGER NOT NULL,          -- unit price when ordered
  BIRIMFIYAT_KURUS INTEGER NOT NULL,
  INDIRIMORANI1 REAL NOT NULL DEFAULT 0,
  INDIRIMORANI2 REAL NOT NULL DEFAULT 0,
  INDIRIMORANI3 REAL NOT NULL DEFAULT 0,
  INDIRIMORANI4 REAL NOT NULL DEFAULT 0,
  INDIRIMYAZI TEXT NOT NULL DEFAULT '',
  TUTAR_KURUS INTEGER NOT NULL,
  INDIRIMTUTAR_KURUS INTEGER NOT NULL,
  NETBIRIMFIYAT_KURUS INTEGER NOT NULL,
  NETTUTAR_KURUS INTEGER NOT NULL,
  VERGITUTARI_KURUS INTEGER NOT NULL,
  VERENIDNO INTEGER REFERENCES kullanici(SIRANO),
  TARIH DATETIME NOT NULL,
  ACIKLAMA TEXT NOT NULL DEFAULT ''         -- the line's note
);
CREATE INDEX siparis_satir_siparis ON siparis_satir(IDNO, SIRA);
CREATE INDEX siparis_satir_cari ON siparis_satir(CARINO, STOKNO);
CREATE INDEX siparis_satir_acik ON siparis_satir(CARINO) WHERE KALAN > 0;

CREATE TABLE istek_tekrar (
  SIRANO INTEGER NOT NULL,                  -- the user who sent the key
  ANAHTAR TEXT NOT NULL,
  METOT TEXT NOT NULL,
  YANIT TEXT NOT NULL,                      -- the first answer, JSON
  ZAMAN INTEGER NOT NULL,                   -- unix seconds
  PRIMARY KEY (SIRANO, ANAHTAR)
);

INSERT INTO ayar (ADI, DEGER) VALUES ('program_surumu', '1');
)SQL";

// The search forms are plain columns the server fills (search/search_columns.h),
// so that the file needs no function of ours: the standard sqlite3 tool can open,
// check, VACUUM and back it up. NULL marks a row whose forms are stale; the
// triggers mark every change of a field they are made from. Databases made
// before this step held them as generated columns over our SQL functions.
const char* kSearchColumns = R"SQL(
ALTER TABLE cari DROP COLUMN ARA_METIN;
ALTER TABLE cari ADD COLUMN ARA_METIN TEXT;
ALTER TABLE stok DROP COLUMN ARA_KOD;
ALTER TABLE stok DROP COLUMN ARA_METIN;
ALTER TABLE stok ADD COLUMN ARA_KOD TEXT;
ALTER TABLE stok ADD COLUMN ARA_METIN TEXT;
ALTER TABLE stok ADD COLUMN ARA_ADI TEXT;
CREATE INDEX stok_ara_eksik ON stok(STOKNO) WHERE ARA_KOD IS NULL;
CREATE INDEX stok_ara_adi ON stok(ARA_ADI, STOKNO);
CREATE INDEX cari_ara_eksik ON cari(CARINO) WHERE ARA_METIN IS NULL;
)SQL";

const char* kStaleFormsSqlite = R"SQL(
CREATE TRIGGER stok_ara_bayat AFTER UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU, ADI, DIGERADI, MARKA, MODEL, ANAGRUP ON stok
  BEGIN UPDATE stok SET ARA_KOD = NULL WHERE STOKNO = NEW.STOKNO; END;
CREATE TRIGGER cari_ara_bayat AFTER UPDATE OF CARIKOD, CARIADI, YETKILI, IL, ILCE, OZELKOD ON cari
  BEGIN UPDATE cari SET ARA_METIN = NULL WHERE CARINO = NEW.CARINO; END;
)SQL";

const char* kStaleFormsPostgres = R"SQL(
CREATE FUNCTION stok_ara_bayat() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN NEW.ARA_KOD := NULL; RETURN NEW; END $$;
CREATE TRIGGER stok_ara_bayat BEFORE UPDATE OF
  FINISHKOD, OEM1, OEM2, OEM3, OEM4, OEMNO, BARKOD, URETICIKODU, ADI, DIGERADI, MARKA, MODEL, ANAGRUP ON stok
  FOR EACH ROW EXECUTE FUNCTION stok_ara_bayat();
CREATE FUNCTION cari_ara_bayat() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN NEW.ARA_METIN := NULL; RETURN NEW; END $$;
CREATE TRIGGER cari_ara_bayat BEFORE UPDATE OF CARIKOD, CARIADI, YETKILI, IL, ILCE, OZELKOD ON cari
  FOR EACH ROW EXECUTE FUNCTION cari_ara_bayat();
)SQL";

// Sign-in rates by address; dealers (types 3, 4) always with an account; the
// request an idempotency key was first sent with.
const char* kSignInGuards = R"SQL(
ALTER TABLE istek_tekrar ADD COLUMN ISTEK TEXT NOT NULL DEFAULT '';
CREATE INDEX giris_denemesi_adres ON giris_denemesi(ADRES, ZAMAN);
CREATE INDEX oturum_kullanici ON oturum(SIRANO, BILGISAYARID);
)SQL";

const char* kDealerAccountSqlite = R"SQL(
CREATE TRIGGER kullanici_bayi_cari_ekle BEFORE INSERT ON kullanici
  WHEN NEW.MUSTERITIPI IN (3, 4) AND COALESCE(NEW.CARINO, 0) <= 0
  BEGIN SELECT RAISE(ABORT, 'Bayi kullanıcısının cari hesabı olmalıdır.'); END;
CREATE TRIGGER kullanici_bayi_cari_degistir BEFORE UPDATE OF MUSTERITIPI, CARINO ON kullanici
  WHEN NEW.MUSTERITIPI IN (3, 4) AND COALESCE(NEW.CARINO, 0) <= 0
  BEGIN SELECT RAISE(ABORT, 'Bayi kullanıcısının cari hesabı olmalıdır.'); END;
)SQL";

const char* kDealerAccountPostgres = R"SQL(
CREATE FUNCTION kullanici_bayi_cari() RETURNS trigger LANGUAGE plpgsql AS $$
  BEGIN
    IF NEW.MUSTERITIPI IN (3, 4) AND COALESCE(NEW.CARINO, 0) <= 0 THEN
      RAISE EXCEPTION 'Bayi kullanıcısının cari hesabı olmalıdır.';
    END IF;
    RETURN NEW;
  END $$;
CREATE TRIGGER kullanici_bayi_cari_ekle BEFORE INSERT ON kullanici
  FOR EACH ROW EXECUTE FUNCTION kullanici_bayi_cari();
CREATE TRIGGER kullanici_bayi_cari_degistir BEFORE UPDATE OF MUSTERITIPI, CARINO ON kullanici
  FOR EACH ROW EXECUTE FUNCTION kullanici_bayi_cari();
)SQL";

// What every server instance over one database shares besides the data: the
// order of a user's sessions on a computer (the oldest give way) and the
// public pages' rate limits (a count per key and time window).
const char* kSharedState = R"SQL(
ALTER TABLE oturum ADD COLUMN SIRA INTEGER NOT NULL DEFAULT 0;
CREATE TABLE hiz_siniri (
  ANAHTAR TEXT PRIMARY KEY,                 -- limit name and key, e.g. "form-adres:10.0.0.7"
  PENCERE INTEGER NOT NULL,                 -- window number (unix seconds / window length)
  SAYI INTEGER NOT NULL
);
CREATE INDEX hiz_siniri_pencere ON hiz_siniri(PENCERE);
)SQL";

// The selected basket an order's idempotency key left behind (a digest of its
// lines); sign-in attempts deleted by age.
const char* kRetryBasket = R"SQL(
ALTER TABLE istek_tekrar ADD COLUMN SEPET TEXT NOT NULL DEFAULT '';
CREATE INDEX giris_denemesi_zaman ON giris_denemesi(ZAMAN);
)SQL";

// A basket line's number is never given again on SQLite (AUTOINCREMENT), as
// PostgreSQL's identity never does: a client that still shows a deleted line
// must not change or delete another item's line that took its number. SQLite
// cannot add AUTOINCREMENT to a table: the table is built again, rows kept.
const char* kBasketLineNumbersSqlite = R"SQL(
CREATE TABLE sepet_yeni (
  SIRANO INTEGER PRIMARY KEY AUTOINCREMENT,
  CARINO INTEGER NOT NULL REFERENCES cari(CARINO) ON DELETE CASCADE,
  STOKNO INTEGER NOT NULL REFERENCES stok(STOKNO),
  MIKTAR INTEGER NOT NULL CHECK (MIKTAR BETWEEN 1 AND 10000),
  SEC INTEGER NOT NULL DEFAULT 1 CHECK (SEC IN (0, 1)),
  BARKOD TEXT NOT NULL DEFAULT '',
  STOKADI TEXT NOT NULL DEFAULT '',
  K INTEGER NOT NULL DEFAULT 0,
  KDV INTEGER NOT NULL,
  BIRIMFIYAT_KURUS INTEGER NOT NULL,
  IND1 REAL NOT NULL DEFAULT 0,
  IND2 REAL NOT NULL DEFAULT 0,
  IND3 REAL NOT NULL DEFAULT 0,
  IND4 REAL NOT NULL DEFAULT 0,
  INDIRIMYAZI TEXT NOT NULL DEFAULT '',
  TUTAR_KURUS INTEGER NOT NULL,
  INDIRIMTUTAR_KURUS INTEGER NOT NULL,
  NETBIRIMFIYAT_KURUS INTEGER NOT NULL,
  NETTUTAR_KURUS INTEGER NOT NULL,
  VERGITUTARI_KURUS INTEGER NOT NULL,
  VERENIDNO INTEGER REFERENCES kullanici(SIRANO),
  TARIH DATETIME NOT NULL,
  ACIKLAMA TEXT NOT NULL DEFAULT '',
  UNIQUE (CARINO, STOKNO)
);
INSERT INTO sepet_yeni (SIRANO, CARINO, STOKNO, MIKTAR, SEC, BARKOD, STOKADI, K, KDV, BIRIMFIYAT_KURUS,
                        IND1, IND2, IND3, IND4, INDIRIMYAZI, TUTAR_KURUS, INDIRIMTUTAR_KURUS,
                        NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS, VERGITUTARI_KURUS, VERENIDNO, TARIH, ACIKLAMA)
  SELECT SIRANO, CARINO, STOKNO, MIKTAR, SEC, BARKOD, STOKADI, K, KDV, BIRIMFIYAT_KURUS,
         IND1, IND2, IND3, IND4, INDIRIMYAZI, TUTAR_KURUS, INDIRIMTUTAR_KURUS,
         NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS, VERGITUTARI_KURUS, VERENIDNO, TARIH, ACIKLAMA FROM sepet;
DROP TABLE sepet;
ALTER TABLE sepet_yeni RENAME TO sepet;
)SQL";

}  // namespace

void registerCoreSchema() {
  registerMigration({100, "core-1", kCoreSchema});
  registerMigration({100, "core-2", kSearchColumns, kStaleFormsSqlite, kStaleFormsPostgres});
  registerMigration({100, "core-3", kSignInGuards, kDealerAccountSqlite, kDealerAccountPostgres});
  registerMigration({100, "core-4", kSharedState});
  registerMigration({100, "core-5", kRetryBasket});
  registerMigration({100, "core-6", "", kBasketLineNumbersSqlite, ""});
}

}  // namespace korvena::server
