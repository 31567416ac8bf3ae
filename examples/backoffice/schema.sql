-- A stand-in for the wholesaler's back office, in PostgreSQL (schema arkaofis):
-- what it sells (stok), to whom (cari, their users and computers), their
-- account movements (hareket), the cargo companies it ships with (kargo), the
-- dealers' orders it receives from the order server (siparis, siparis_satir)
-- and its shipments (sevkiyat). sync.py keeps it and the order server in step
-- through the order server's /api/v1/.
--
-- Every row the order server is to learn about carries `surum`, the next
-- number of one sequence, set on every insert and update: a sync pushes the
-- rows whose number is above the last one it pushed (table senkron). This
-- stand-in has one writer at a time; a back office with concurrent writers
-- would push under a lock, or by a change log written in its transactions.

CREATE SCHEMA IF NOT EXISTS arkaofis;
SET search_path = arkaofis;

CREATE SEQUENCE surum_sirasi;

CREATE FUNCTION surum_ver() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.surum := nextval('arkaofis.surum_sirasi');
  RETURN NEW;
END $$;

CREATE TABLE kargo (
  kod text PRIMARY KEY,
  adi text NOT NULL,
  kargo_turu text NOT NULL,            -- the order server's cargo type, by its name
  surum bigint NOT NULL DEFAULT 0
);

CREATE TABLE cari (
  kod text PRIMARY KEY,
  adi text NOT NULL,
  yetkili text NOT NULL DEFAULT '',
  il text NOT NULL DEFAULT '',
  ilce text NOT NULL DEFAULT '',
  telefon text NOT NULL DEFAULT '',
  aktif boolean NOT NULL DEFAULT true,
  surum bigint NOT NULL DEFAULT 0
);

-- The dealers who sign in to the order server (their passwords are given
-- there, never here) and the computer each is registered on.
CREATE TABLE kullanici (
  adi text PRIMARY KEY,
  cari_kod text NOT NULL REFERENCES cari(kod),
  ad_soyad text NOT NULL DEFAULT '',
  eposta text NOT NULL DEFAULT '',
  bilgisayar_id text NOT NULL DEFAULT '',
  aktif boolean NOT NULL DEFAULT true,
  surum bigint NOT NULL DEFAULT 0
);

CREATE TABLE stok (
  kod text PRIMARY KEY,
  adi text NOT NULL,
  marka text NOT NULL DEFAULT '',
  ana_grup text NOT NULL DEFAULT '',
  barkod text NOT NULL DEFAULT '',
  oem_no text NOT NULL DEFAULT '',
  birim text NOT NULL DEFAULT 'ADET',
  kdv integer NOT NULL DEFAULT 20,
  liste_fiyat numeric(12, 2) NOT NULL CHECK (liste_fiyat >= 0),
  miktar numeric(14, 3) NOT NULL DEFAULT 0,
  aktif boolean NOT NULL DEFAULT true,
  surum bigint NOT NULL DEFAULT 0
);

CREATE TABLE hareket (
  kod text PRIMARY KEY,                -- the document's key in this system
  cari_kod text NOT NULL REFERENCES cari(kod),
  tarih date NOT NULL,
  tur text NOT NULL,                   -- Satış Faturası, Tahsilat, ...
  evrak text NOT NULL DEFAULT '',
  borc numeric(12, 2) NOT NULL DEFAULT 0,
  alacak numeric(12, 2) NOT NULL DEFAULT 0,
  vade date,
  aciklama text NOT NULL DEFAULT '',
  surum bigint NOT NULL DEFAULT 0
);

CREATE TRIGGER kargo_surum BEFORE INSERT OR UPDATE ON kargo FOR EACH ROW EXECUTE FUNCTION surum_ver();
CREATE TRIGGER cari_surum BEFORE INSERT OR UPDATE ON cari FOR EACH ROW EXECUTE FUNCTION surum_ver();
CREATE TRIGGER kullanici_surum BEFORE INSERT OR UPDATE ON kullanici FOR EACH ROW EXECUTE FUNCTION surum_ver();
CREATE TRIGGER stok_surum BEFORE INSERT OR UPDATE ON stok FOR EACH ROW EXECUTE FUNCTION surum_ver();
CREATE TRIGGER hareket_surum BEFORE INSERT OR UPDATE ON hareket FOR EACH ROW EXECUTE FUNCTION surum_ver();

-- The dealers' orders as the order feed gives them (money in lira).
CREATE TABLE siparis (
  siparisno bigint PRIMARY KEY,        -- the order server's SIPARISNO
  cari_kod text NOT NULL,
  tarih timestamp NOT NULL,
  kullanici text NOT NULL DEFAULT '',
  teslim text NOT NULL DEFAULT '',
  kargo_turu text NOT NULL DEFAULT '',
  verenin_notu text NOT NULL DEFAULT '',
  durum integer NOT NULL,
  tutar numeric(14, 2) NOT NULL,
  indirim numeric(14, 2) NOT NULL,
  net_tutar numeric(14, 2) NOT NULL,
  vergi numeric(14, 2) NOT NULL,
  genel_toplam numeric(14, 2) NOT NULL,
  akisno bigint NOT NULL,              -- the feed number it was last read at
  alindi timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE siparis_satir (
  siparisno bigint NOT NULL REFERENCES siparis(siparisno) ON DELETE CASCADE,
  sira integer NOT NULL,
  stok_kod text NOT NULL,
  stok_adi text NOT NULL,
  miktar numeric(14, 3) NOT NULL,
  birim_fiyat numeric(12, 2) NOT NULL,
  net_birim_fiyat numeric(12, 2) NOT NULL,
  net_tutar numeric(14, 2) NOT NULL,
  vergi numeric(14, 2) NOT NULL,
  kdv integer NOT NULL,
  teslim_edilen numeric(14, 3) NOT NULL DEFAULT 0,
  kalan numeric(14, 3) NOT NULL DEFAULT 0,
  PRIMARY KEY (siparisno, sira)
);

-- What left the warehouse: the whole order, with a cargo company and its
-- tracking number. `bildirildi` is set once the order server has it.
CREATE TABLE sevkiyat (
  siparisno bigint PRIMARY KEY REFERENCES siparis(siparisno),
  kargo_kod text NOT NULL REFERENCES kargo(kod),
  takip_no text NOT NULL,
  satici_notu text NOT NULL DEFAULT '',
  sevk_zamani timestamptz NOT NULL DEFAULT clock_timestamp(),
  bildirildi timestamptz
);

-- How far each sync got: the last `surum` pushed per kind, the last feed number read.
CREATE TABLE senkron (
  tur text PRIMARY KEY,
  son bigint NOT NULL DEFAULT 0
);
INSERT INTO senkron (tur) VALUES ('cargo'), ('accounts'), ('users'), ('stock'), ('movements'), ('orders');

-- Takes one page of the order feed ({"last": N, "orders": [...]}, as GET
-- /api/v1/orders answers): every order is added or brought up to date with
-- its lines, and the feed number reached is stored, all in the caller's
-- transaction, so that a page is taken wholly or not at all.
CREATE FUNCTION siparis_al(sayfa jsonb) RETURNS integer LANGUAGE plpgsql SET search_path = arkaofis AS $$
DECLARE
  o jsonb;
  l jsonb;
  n integer := 0;
BEGIN
  FOR o IN SELECT * FROM jsonb_array_elements(sayfa -> 'orders') LOOP
    INSERT INTO siparis (siparisno, cari_kod, tarih, kullanici, teslim, kargo_turu, verenin_notu, durum,
                         tutar, indirim, net_tutar, vergi, genel_toplam, akisno)
    VALUES ((o ->> 'SIPARISNO')::bigint, o ->> 'CARIKOD', (o ->> 'TARIH')::timestamp, o ->> 'KULLANICI',
            o ->> 'TESLIM', o ->> 'KARGOTURU', o ->> 'VERENNOTU', (o ->> 'DURUM')::integer,
            (o ->> 'TUTAR')::numeric, (o ->> 'INDIRIM')::numeric, (o ->> 'NETTUTAR')::numeric,
            (o ->> 'VERGI')::numeric, (o ->> 'GENELTOPLAM')::numeric, (o ->> 'AKISNO')::bigint)
    ON CONFLICT (siparisno) DO UPDATE SET durum = EXCLUDED.durum, akisno = EXCLUDED.akisno,
      tutar = EXCLUDED.tutar, indirim = EXCLUDED.indirim, net_tutar = EXCLUDED.net_tutar,
      vergi = EXCLUDED.vergi, genel_toplam = EXCLUDED.genel_toplam;
    FOR l IN SELECT * FROM jsonb_array_elements(o -> 'SATIRLAR') LOOP
      INSERT INTO siparis_satir (siparisno, sira, stok_kod, stok_adi, miktar, birim_fiyat, net_birim_fiyat,
                                 net_tutar, vergi, kdv, teslim_edilen, kalan)
      VALUES ((o ->> 'SIPARISNO')::bigint, (l ->> 'SIRA')::integer, l ->> 'KOD', l ->> 'STOKADI',
              (l ->> 'MIKTAR')::numeric, (l ->> 'BIRIMFIYAT')::numeric, (l ->> 'NETBIRIMFIYAT')::numeric,
              (l ->> 'NETTUTAR')::numeric, (l ->> 'VERGI')::numeric, (l ->> 'KDV')::integer,
              (l ->> 'TESLIMEDILEN')::numeric, (l ->> 'KALAN')::numeric)
      ON CONFLICT (siparisno, sira) DO UPDATE SET miktar = EXCLUDED.miktar,
        teslim_edilen = EXCLUDED.teslim_edilen, kalan = EXCLUDED.kalan;
    END LOOP;
    n := n + 1;
  END LOOP;
  UPDATE senkron SET son = GREATEST(son, (sayfa ->> 'last')::bigint) WHERE tur = 'orders';
  RETURN n;
END $$;

-- Ships an order whole: the order server learns it at the next sync.
CREATE FUNCTION sevk_et(no bigint, kargo_kodu text, takip text, notu text) RETURNS void LANGUAGE sql AS $$
  INSERT INTO arkaofis.sevkiyat (siparisno, kargo_kod, takip_no, satici_notu) VALUES (no, kargo_kodu, takip, notu)
  ON CONFLICT (siparisno) DO UPDATE SET kargo_kod = EXCLUDED.kargo_kod, takip_no = EXCLUDED.takip_no,
    satici_notu = EXCLUDED.satici_notu, sevk_zamani = clock_timestamp(), bildirildi = NULL;
$$;
