// What the back office's integration needs beside the core tables (migration
// 400 "integration-1"):
//
//   stok.KOD            the back office's stock code: unique once given
//   satici.SATICIKOD    the back office's code of a sales representative
//   cari_hareket.HAREKETKOD   the back office's key of an account movement
//                       (its document number in its own series)
//   tahsilat.SIRA       the line of a collection within its movement
//   kargo_firma.KOD     the back office's code of a cargo company
//   belge.BELGEKOD      the back office's code of a published document
//   siparis_akis        the order feed: one row per new order or change of an
//                       order's state, numbered (AKISNO) inside the write
//                       transaction that made it, so the numbers follow the
//                       commits (writers take one lock over the database)
//
// The natural keys are unique where given; rows made before (empty or NULL
// keys) stay as they are. Orders already in the database enter the feed as new
// orders, in the order of their numbers.
#include "orderserver/storage/database.h"

namespace korvena::server {

void registerIntegrationSchema();

namespace {

const char* kIntegrationSchema = R"SQL(
CREATE UNIQUE INDEX stok_kod ON stok(KOD) WHERE KOD <> '';
ALTER TABLE satici ADD COLUMN SATICIKOD TEXT;
CREATE UNIQUE INDEX satici_kod ON satici(SATICIKOD) WHERE SATICIKOD IS NOT NULL;
ALTER TABLE cari_hareket ADD COLUMN HAREKETKOD TEXT;
CREATE UNIQUE INDEX cari_hareket_kod ON cari_hareket(HAREKETKOD) WHERE HAREKETKOD IS NOT NULL;
ALTER TABLE tahsilat ADD COLUMN SIRA INTEGER NOT NULL DEFAULT 0;
ALTER TABLE kargo_firma ADD COLUMN KOD TEXT;
CREATE UNIQUE INDEX kargo_firma_kod ON kargo_firma(KOD) WHERE KOD IS NOT NULL;
ALTER TABLE belge ADD COLUMN BELGEKOD TEXT;
CREATE UNIQUE INDEX belge_kod ON belge(BELGEKOD) WHERE BELGEKOD IS NOT NULL;

CREATE TABLE siparis_akis (
  AKISNO INTEGER PRIMARY KEY,
  IDNO INTEGER NOT NULL REFERENCES siparis(IDNO) ON DELETE CASCADE,
  OLAY TEXT NOT NULL CHECK (OLAY IN ('yeni', 'durum')),
  ZAMAN DATETIME NOT NULL
);
CREATE INDEX siparis_akis_siparis ON siparis_akis(IDNO);
INSERT INTO siparis_akis (IDNO, OLAY, ZAMAN) SELECT IDNO, 'yeni', TARIH FROM siparis ORDER BY IDNO;
)SQL";

// The back office's HTTP API (migration 401 "api-1"):
//
//   api_anahtar   its keys: a name, the SHA-256 of the key (never the key),
//                 the scopes, revocation
//   api_cevap     the first answer to a request sent with an Idempotency-Key,
//                 with the digest of that request
//   api_is        import jobs: the file until it ran, then the report
//   siparis.KARGOTAKIPNO   the cargo's tracking number the back office gives
const char* kApiSchema = R"SQL(
CREATE TABLE api_anahtar (
  NO INTEGER PRIMARY KEY,
  ADI TEXT NOT NULL,
  OZET TEXT NOT NULL UNIQUE,
  YETKILER TEXT NOT NULL,
  OLUSTURMA DATETIME NOT NULL,
  IPTAL DATETIME
);
CREATE UNIQUE INDEX api_anahtar_etkin ON api_anahtar(ADI) WHERE IPTAL IS NULL;
CREATE TABLE api_cevap (
  ANAHTARADI TEXT NOT NULL,
  ISTEKANAHTARI TEXT NOT NULL,
  OZET TEXT NOT NULL,
  DURUM INTEGER NOT NULL,
  CEVAP TEXT NOT NULL,
  ZAMAN DATETIME NOT NULL,
  PRIMARY KEY (ANAHTARADI, ISTEKANAHTARI)
);
CREATE TABLE api_is (
  ISNO INTEGER PRIMARY KEY,
  ANAHTARADI TEXT NOT NULL,
  TUR TEXT NOT NULL,
  BICIM TEXT NOT NULL,
  SECENEK INTEGER NOT NULL DEFAULT 0,
  ISTEKANAHTARI TEXT NOT NULL DEFAULT '',
  OZET TEXT NOT NULL,
  DURUM TEXT NOT NULL CHECK (DURUM IN ('waiting', 'running', 'done', 'failed')),
  OLUSTURMA DATETIME NOT NULL,
  BASLAMA DATETIME,
  BITIS DATETIME,
  RAPOR TEXT,
  DOSYA BLOB
);
CREATE INDEX api_is_durum ON api_is(DURUM, ISNO);
CREATE INDEX api_is_istek ON api_is(ANAHTARADI, ISTEKANAHTARI);
ALTER TABLE siparis ADD COLUMN KARGOTAKIPNO TEXT NOT NULL DEFAULT '';
)SQL";

// Webhooks of new orders (migration 402 "webhook-1"):
//
//   api_anahtar.WEBHOOK_ADRES   where a key's webhooks go ('' none)
//   api_anahtar.WEBHOOK_SIRRI   the secret that signs them, kept as given out
//                               (it has to sign); never logged
//   webhook_kutusu  the outbox: one row per event and key, written in the
//                   transaction that saved the order; its body as sent, the
//                   state (bekliyor, gonderildi, hata, iptal), the attempts
//                   made and when the next one is due (unix milliseconds)
//   webhook_deneme  every attempt: time, HTTP status (0: no answer), error, duration
const char* kWebhookSchema = R"SQL(
ALTER TABLE api_anahtar ADD COLUMN WEBHOOK_ADRES TEXT NOT NULL DEFAULT '';
ALTER TABLE api_anahtar ADD COLUMN WEBHOOK_SIRRI TEXT NOT NULL DEFAULT '';
CREATE TABLE webhook_kutusu (
  OLAYNO INTEGER PRIMARY KEY,
  ANAHTARNO INTEGER NOT NULL REFERENCES api_anahtar(NO),
  OLAY TEXT NOT NULL,
  IDNO INTEGER NOT NULL REFERENCES siparis(IDNO) ON DELETE CASCADE,
  AKISNO INTEGER NOT NULL,
  GOVDE TEXT NOT NULL,
  DURUM TEXT NOT NULL CHECK (DURUM IN ('bekliyor', 'gonderildi', 'hata', 'iptal')),
  DENEME INTEGER NOT NULL DEFAULT 0,
  SONRAKI_DENEME INTEGER NOT NULL DEFAULT 0,
  SON_HATA TEXT NOT NULL DEFAULT '',
  OLUSTURMA DATETIME NOT NULL,
  GONDERIM DATETIME
);
CREATE INDEX webhook_kutusu_bekleyen ON webhook_kutusu(DURUM, SONRAKI_DENEME);
CREATE INDEX webhook_kutusu_siparis ON webhook_kutusu(IDNO);
CREATE TABLE webhook_deneme (
  OLAYNO INTEGER NOT NULL REFERENCES webhook_kutusu(OLAYNO) ON DELETE CASCADE,
  DENEME INTEGER NOT NULL,
  ZAMAN DATETIME NOT NULL,
  HTTPDURUM INTEGER NOT NULL DEFAULT 0,
  HATA TEXT NOT NULL DEFAULT '',
  SURE_MS INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (OLAYNO, DENEME)
);
)SQL";

}  // namespace

void registerIntegrationSchema() {
  registerMigration({400, "integration-1", kIntegrationSchema});
  registerMigration({401, "api-1", kApiSchema});
  registerMigration({402, "webhook-1", kWebhookSchema});
}

}  // namespace korvena::server
