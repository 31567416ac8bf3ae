-- Sample data of the stand-in back office: three cargo companies, two
-- dealers' accounts with one user each, a few parts and some movements.
SET search_path = arkaofis;

INSERT INTO kargo (kod, adi, kargo_turu) VALUES
  ('ARAS', 'ARAS KARGO', 'Anlaşmalı Kargo'),
  ('YK', 'YURTİÇİ KARGO', 'Anlaşmalı Kargo'),
  ('AMBAR', 'ÖZ ANKARA AMBARI', 'Ambar');

INSERT INTO cari (kod, adi, yetkili, il, ilce, telefon) VALUES
  ('120.01.0042', 'GÜNEŞ OTO YEDEK PARÇA LTD.', 'MEHMET GÜNEŞ', 'İSTANBUL', 'İKİTELLİ', '0212 555 20 20'),
  ('120.01.0077', 'KARADENİZ OTOMOTİV', 'AYŞE KARA', 'TRABZON', 'ORTAHİSAR', '0462 555 30 30');

INSERT INTO kullanici (adi, cari_kod, ad_soyad, eposta, bilgisayar_id) VALUES
  ('GUNESOTO', '120.01.0042', 'MEHMET GÜNEŞ', 'mehmet@gunesoto.com.tr', 'ARKAOFIS-ORNEK-GUNES-01'),
  ('KARADENIZ', '120.01.0077', 'AYŞE KARA', 'ayse@karadenizoto.com.tr', '');

INSERT INTO stok (kod, adi, marka, ana_grup, barkod, oem_no, kdv, liste_fiyat, miktar) VALUES
  ('AO-YF-1001', 'ARKAOFİS YAĞ FİLTRESİ', 'BOSCH', 'FİLTRE', '4047024000411', '15208-65F0A', 20, 185.50, 40),
  ('AO-HF-1002', 'ARKAOFİS HAVA FİLTRESİ', 'MANN', 'FİLTRE', '4011558000012', '16546-ED500', 20, 240.00, 25),
  ('AO-BJ-2001', 'ARKAOFİS BUJİ TAKIMI', 'NGK', 'ATEŞLEME', '0087295000013', '22401-ED815', 20, 612.75, 12),
  ('AO-FB-3001', 'ARKAOFİS ÖN FREN BALATASI', 'TRW', 'FREN', '3322937000014', '41060-JD00A', 20, 1049.90, 8),
  ('AO-KY-4001', 'ARKAOFİS V KAYIŞI', 'GATES', 'KAYIŞ', '5412052000015', '11720-JD01A', 10, 318.40, 0);

INSERT INTO hareket (kod, cari_kod, tarih, tur, evrak, borc, alacak, vade, aciklama) VALUES
  ('DEV-2026-0042', '120.01.0042', '2026-01-01', 'Devir', 'DEVİR', 12500.00, 0, NULL, 'Açılış bakiyesi'),
  ('FAT-2026-000123', '120.01.0042', '2026-03-02', 'Satış Faturası', 'A-000123', 4820.40, 0, '2026-05-01', 'Mart faturası'),
  ('THS-2026-000045', '120.01.0042', '2026-03-15', 'Tahsilat', 'T-000045', 0, 10000.00, NULL, 'Havale'),
  ('DEV-2026-0077', '120.01.0077', '2026-01-01', 'Devir', 'DEVİR', 3200.00, 0, NULL, 'Açılış bakiyesi');
