// Account history, documents and announcements (migration 200 "history-1").
//
//   cari_hareket    account movements (cari ekstre): one row per document on a
//                   customer's account; IDNO is the document identifier the
//                   invoice and collection details are keyed by
//   fatura          invoice headers (IDNO of the movement), totals in kuruş
//   fatura_satir    invoice lines with the stock as invoiced
//   tahsilat        collection/payment rows of a movement (cash, card, cheque ...)
//   sanalpos_odeme  virtual-POS card payments: SIRANO is the sequence number the
//                   receipt is fetched by; the card number is stored masked only;
//                   MAKBUZ holds the receipt PDF once made
//   belge           published documents: the file's bytes (ICERIK) or a file on
//                   the server's disk (DISKYOLU, set by the operator)
//   acilis_ekran    opening screens and announcements (JPEG picture, action tag)
//   kayan_yazi      lines of the scrolling text; each may be bold (KALIN) and
//                   coloured (RENK, "#RRGGBB"; migration 210 "announcements-1")
//   banner          the header banner (GIF); the newest active one is served
//   mail_kutusu     outbox of request and mail messages; a requested password is
//                   kept only as an Argon2id hash, never in the clear
//
// Money is integer kuruş in columns ending in _KURUS; dates are ISO texts in
// columns declared DATE / DATETIME, as in the core tables.
#include "orderserver/storage/database.h"

namespace korvena::server {

void registerHistorySchema();

namespace {

const char* kHistorySchema = R"SQL(
CREATE TABLE cari_hareket (
  IDNO INTEGER PRIMARY KEY,
  CARINO INTEGER NOT NULL REFERENCES cari(CARINO),
  TARIH DATE NOT NULL,
  SAAT TEXT NOT NULL DEFAULT '',
  TURADI TEXT NOT NULL,                     -- 'Satış Faturası', 'Tahsilat', 'Tediye', 'Devir', ...
  EVRAK TEXT NOT NULL DEFAULT '',
  BORC_KURUS INTEGER NOT NULL DEFAULT 0 CHECK (BORC_KURUS >= 0),
  ALACAK_KURUS INTEGER NOT NULL DEFAULT 0 CHECK (ALACAK_KURUS >= 0),
  KUR TEXT NOT NULL DEFAULT 'TL',
  KURTL REAL NOT NULL DEFAULT 1,
  VADETARIHI DATE,
  SATICINO INTEGER REFERENCES satici(SATICINO),
  ACIKLAMA TEXT NOT NULL DEFAULT ''
);
CREATE INDEX cari_hareket_cari ON cari_hareket(CARINO, TARIH, IDNO);

CREATE TABLE fatura (
  IDNO INTEGER PRIMARY KEY REFERENCES cari_hareket(IDNO) ON DELETE CASCADE,
  HAREKETTIPI TEXT NOT NULL,                -- evrak cinsi, e.g. 'Toptan Satış'
  VADEGUN INTEGER NOT NULL DEFAULT 0,
  SUBE_NO INTEGER NOT NULL DEFAULT 1,
  IRSALIYEEVRAKNO TEXT NOT NULL DEFAULT '',
  IRSALIYETARIHI DATE,
  IRSALIYETIPI TEXT NOT NULL DEFAULT '',
  TOPLAM_KURUS INTEGER NOT NULL DEFAULT 0,
  TOPLAMINDIRIM_KURUS INTEGER NOT NULL DEFAULT 0,
  TOPLAMMASRAF_KURUS INTEGER NOT NULL DEFAULT 0,
  MATRAH_KURUS INTEGER NOT NULL DEFAULT 0,
  KDVTUTAR_KURUS INTEGER NOT NULL DEFAULT 0,
  KDVDAHIL_KURUS INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE fatura_satir (
  SIRANO INTEGER PRIMARY KEY,
  IDNO INTEGER NOT NULL REFERENCES fatura(IDNO) ON DELETE CASCADE,
  SIRA INTEGER NOT NULL,
  STOKNO INTEGER REFERENCES stok(STOKNO),
  SIPARISSATIRNO INTEGER REFERENCES siparis_satir(SIRANO),
  BARKOD TEXT NOT NULL DEFAULT '',
  OEMNO TEXT NOT NULL DEFAULT '',
  STOKADI TEXT NOT NULL DEFAULT '',
  FINISHKOD TEXT NOT NULL DEFAULT '',
  MARKA TEXT NOT NULL DEFAULT '',
  MODEL TEXT NOT NULL DEFAULT '',
  ANAGRUP TEXT NOT NULL DEFAULT '',
  OZELKOD TEXT NOT NULL DEFAULT '',
  BIRIM TEXT NOT NULL DEFAULT 'ADET',
  MIKTAR REAL NOT NULL CHECK (MIKTAR > 0),
  BIRIMFIYAT_KURUS INTEGER NOT NULL CHECK (BIRIMFIYAT_KURUS >= 0),
  INDIRIM1 REAL NOT NULL DEFAULT 0,
  INDIRIM2 REAL NOT NULL DEFAULT 0,
  INDIRIM3 REAL NOT NULL DEFAULT 0,
  INDIRIM4 REAL NOT NULL DEFAULT 0,
  MASRAF1 REAL NOT NULL DEFAULT 0,
  MASRAF2 REAL NOT NULL DEFAULT 0,
  KDV INTEGER NOT NULL,
  TUTAR_KURUS INTEGER NOT NULL,             -- BIRIMFIYAT x MIKTAR
  TOPLAMINDIRIM_KURUS INTEGER NOT NULL,
  TOPLAMMASRAF_KURUS INTEGER NOT NULL DEFAULT 0,
  NETBIRIMFIYAT_KURUS INTEGER NOT NULL,
  NETTUTAR_KURUS INTEGER NOT NULL,
  VERGI_KURUS INTEGER NOT NULL,
  SAAT TEXT NOT NULL DEFAULT '',
  SATIRACIKLAMASI TEXT NOT NULL DEFAULT ''
);
CREATE INDEX fatura_satir_fatura ON fatura_satir(IDNO, SIRA);

CREATE TABLE tahsilat (
  SIRANO INTEGER PRIMARY KEY,
  IDNO INTEGER NOT NULL REFERENCES cari_hareket(IDNO) ON DELETE CASCADE,
  TARIH DATE NOT NULL,
  SAAT TEXT NOT NULL DEFAULT '',
  TURU TEXT NOT NULL,                       -- 'Nakit', 'Kredi Kartı', 'Çek', 'Senet', 'Havale'
  CINS TEXT NOT NULL DEFAULT '',            -- 'Sanal POS', 'Müşteri Çeki', 'Banka Havalesi' ...
  VADE DATE,
  TUTAR_KURUS INTEGER NOT NULL CHECK (TUTAR_KURUS > 0),
  ACIKLAMA TEXT NOT NULL DEFAULT '',
  EVRAKNO TEXT NOT NULL DEFAULT '',
  REF TEXT NOT NULL DEFAULT '',
  KUR TEXT NOT NULL DEFAULT 'TL',
  KURTL REAL NOT NULL DEFAULT 1,
  DOVIZTUTAR_KURUS INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX tahsilat_hareket ON tahsilat(IDNO, SIRANO);

CREATE TABLE sanalpos_odeme (
  SIRANO INTEGER PRIMARY KEY,
  IDNO INTEGER NOT NULL UNIQUE REFERENCES cari_hareket(IDNO) ON DELETE CASCADE,
  CARINO INTEGER NOT NULL REFERENCES cari(CARINO),
  TARIH DATETIME NOT NULL,
  KARTSAHIBI TEXT NOT NULL DEFAULT '',
  KARTNO TEXT NOT NULL DEFAULT '',          -- masked: first six and last four digits only
  BANKA TEXT NOT NULL DEFAULT '',
  TAKSIT INTEGER NOT NULL DEFAULT 1 CHECK (TAKSIT >= 1),
  TUTAR_KURUS INTEGER NOT NULL CHECK (TUTAR_KURUS > 0),
  ONAYKODU TEXT NOT NULL DEFAULT '',
  REFNO TEXT NOT NULL DEFAULT '',
  MAKBUZ BLOB                               -- the receipt PDF; made on first request when NULL
);

CREATE TABLE belge (
  SIRANO INTEGER PRIMARY KEY,
  ACIKLAMA TEXT NOT NULL,
  DOSYAYOL TEXT NOT NULL,                   -- file name offered to the client (its extension gives the kind)
  ICERIK BLOB,
  DISKYOLU TEXT,
  TARIH DATETIME NOT NULL,
  SIRA INTEGER NOT NULL DEFAULT 0,
  AKTIF INTEGER NOT NULL DEFAULT 1,
  CHECK (ICERIK IS NOT NULL OR DISKYOLU IS NOT NULL)
);

CREATE TABLE acilis_ekran (
  SIRANO INTEGER PRIMARY KEY,
  SIRA INTEGER NOT NULL DEFAULT 0,
  BASLIK TEXT NOT NULL DEFAULT '',
  ARAMA TEXT NOT NULL DEFAULT '',           -- '#KAMPANYA#', '#YENİ#', a search text or ''
  RESIM BLOB,                               -- JPEG
  ACILISTA INTEGER NOT NULL DEFAULT 1,      -- among the opening screens
  DUYURUDA INTEGER NOT NULL DEFAULT 1,      -- on the announcements tab
  AKTIF INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX acilis_ekran_sira ON acilis_ekran(SIRA, SIRANO);

CREATE TABLE kayan_yazi (
  SIRANO INTEGER PRIMARY KEY,
  SIRA INTEGER NOT NULL DEFAULT 0,
  METIN TEXT NOT NULL,                      -- plain text; escaped when joined into HTML
  AKTIF INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE banner (
  SIRANO INTEGER PRIMARY KEY,
  RESIM BLOB NOT NULL,                      -- GIF
  TARIH DATETIME NOT NULL,
  AKTIF INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE mail_kutusu (
  SIRANO INTEGER PRIMARY KEY,
  TUR TEXT NOT NULL CHECK (TUR IN ('istek', 'mail')),
  TARIH DATETIME NOT NULL,
  KULLANICI INTEGER REFERENCES kullanici(SIRANO),
  CARINO INTEGER,
  ADRES TEXT NOT NULL DEFAULT '',           -- the caller's network address
  BILGISAYARID TEXT NOT NULL DEFAULT '',
  BASLIK TEXT NOT NULL,
  FIRMAADI TEXT NOT NULL DEFAULT '',
  ADRES1 TEXT NOT NULL DEFAULT '',
  ADRES2 TEXT NOT NULL DEFAULT '',
  ILCE TEXT NOT NULL DEFAULT '',
  SEHIR TEXT NOT NULL DEFAULT '',
  TELEFON TEXT NOT NULL DEFAULT '',
  FAX TEXT NOT NULL DEFAULT '',
  VERGIDAIRESI TEXT NOT NULL DEFAULT '',
  VERGINO TEXT NOT NULL DEFAULT '',
  YETKILI TEXT NOT NULL DEFAULT '',
  KULLANICIADI TEXT NOT NULL DEFAULT '',
  SIFRE_HASH TEXT NOT NULL DEFAULT '',      -- Argon2id of a requested password; '' = none given
  MAIL TEXT NOT NULL DEFAULT '',
  KARGOAMBAR TEXT NOT NULL DEFAULT '',
  KONU TEXT NOT NULL DEFAULT '',            -- the message body of a mail
  GOVDE TEXT NOT NULL,                      -- the composed mail text, without the password
  DURUM TEXT NOT NULL DEFAULT 'bekliyor' CHECK (DURUM IN ('bekliyor', 'gonderildi', 'hata')),
  GONDERIM DATETIME
);
CREATE INDEX mail_kutusu_durum ON mail_kutusu(DURUM, SIRANO);
)SQL";

// Delivery through the mail relay and the staff's decision on a request.
const char* const kOutboxDelivery = R"SQL(
ALTER TABLE mail_kutusu ADD COLUMN KARAR TEXT NOT NULL DEFAULT '';     -- requests: '' pending, 'kabul' accepted
ALTER TABLE mail_kutusu ADD COLUMN KARARTARIHI DATETIME;
ALTER TABLE mail_kutusu ADD COLUMN DENEME INTEGER NOT NULL DEFAULT 0;  -- delivery attempts
ALTER TABLE mail_kutusu ADD COLUMN SONRAKI_DENEME INTEGER NOT NULL DEFAULT 0;  -- unix seconds of the next attempt
ALTER TABLE mail_kutusu ADD COLUMN SON_HATA TEXT NOT NULL DEFAULT '';  -- the last delivery error
)SQL";


}  // namespace

// Registers the history tables (called by registerSchemas before a migration).
void registerHistorySchema() {
  registerMigration({200, "history-1", kHistorySchema});
  registerMigration({210, "announcements-1",
                     "ALTER TABLE kayan_yazi ADD COLUMN KALIN INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE kayan_yazi ADD COLUMN RENK TEXT NOT NULL DEFAULT '';"});
  registerMigration({211, "outbox-1", kOutboxDelivery});
}

}  // namespace korvena::server
