/*
 * Reads and writes the published content: documents in belge, opening and announcement screens in
 * acilis_ekran, scrolling lines in kayan_yazi, banners, and price-list extracts of the stock. Each
 * function prepares one statement on the caller's connection and reads its columns by position.
 * Most listings are ordered by SIRA, then SIRANO. addScreen and addScrollingLine treat a SIRA of 0
 * as "after the last", filled in by nextOrder. They, like addBanner, return the new row's id from
 * lastInsertId on the same connection.
 */
#include "orderserver/store/content_store.h"

#include "orderserver/storage/database.h"

namespace korvena::server::store {

namespace {

// The column order matches the indices screenFrom reads.
constexpr const char* kScreenColumns = "SELECT SIRANO, BASLIK, ARAMA, RESIM FROM acilis_ekran";

Screen screenFrom(const Statement& st) {
  Screen s;
  s.sirano = static_cast<int>(st.getInt(0));
  s.baslik = st.getText(1);
  s.arama = st.getText(2);
  // A null RESIM leaves resim at its default.
  if (!st.isNull(3)) s.resim = st.getBlob(3);
  return s;
}

constexpr const char* kItemColumns =
    "SELECT KOD, BARKOD, OEMNO, FINISHKOD, ADI, MARKA, MODEL, ANAGRUP, BIRIM, KDV, LISTEFIYAT_KURUS,"
    " KAMPFIYAT_KURUS FROM stok";

// Steps the given statement to its end; the statement must select the columns of kItemColumns in
// that order.
std::vector<ListedItem> itemsFrom(Statement& st) {
  std::vector<ListedItem> out;
  while (st.step()) {
    ListedItem i;
    i.kod = st.getText(0);
    i.barkod = st.getText(1);
    i.oemno = st.getText(2);
    i.finishKod = st.getText(3);
    i.adi = st.getText(4);
    i.marka = st.getText(5);
    i.model = st.getText(6);
    i.anagrup = st.getText(7);
    i.birim = st.getText(8);
    i.kdv = static_cast<int>(st.getInt(9));
    i.listeFiyatKurus = st.getInt(10);
    i.kampanyaFiyatKurus = st.getInt(11);
    out.push_back(std::move(i));
  }
  return out;
}

// The next order number of a content table. `table` is a constant of this file.
int nextOrder(Database& db, const char* table) {
  // For example, with SIRA values 1, 3 and 7 this gives 8; an empty table gives 1.
  Statement st = db.prepare(std::string("SELECT COALESCE(MAX(SIRA), 0) + 1 FROM ") + table);
  st.step();
  return static_cast<int>(st.getInt(0));
}

// `table` is a constant of this file.
bool removeRow(Database& db, const char* table, int sirano) {
  Statement st = db.prepare(std::string("DELETE FROM ") + table + " WHERE SIRANO = ?");
  st.bind(1, sirano);
  // run returns the number of changed rows, so the result is false when no row has that SIRANO.
  return st.run() != 0;
}

}  // namespace

Table publishedDocuments(Database& db) {
  // TUR and ILERI are always 0. BOYUT is the stored content's length, or 0 when ICERIK is null.
  Statement st = db.prepare(
      "SELECT SIRANO, 0 AS TUR, ACIKLAMA, DOSYAYOL, 0 AS ILERI, COALESCE(length(ICERIK), 0) AS BOYUT, TARIH"
      " FROM belge WHERE AKTIF = 1 ORDER BY SIRA, SIRANO");
  return db.query(st, ColumnTypes{{{"SIRANO", FieldType::Integer}, {"TUR", FieldType::Integer},
                                   {"ACIKLAMA", FieldType::Text}, {"DOSYAYOL", FieldType::Text},
                                   {"ILERI", FieldType::Integer}, {"BOYUT", FieldType::Int64},
                                   {"TARIH", FieldType::DateTime}}});
}

std::map<std::int64_t, std::string> documentsOnDisk(Database& db) {
  std::map<std::int64_t, std::string> onDisk;
  // Active documents whose content is not stored in the row, each SIRANO mapped to its DISKYOLU.
  Statement disk = db.prepare("SELECT SIRANO, DISKYOLU FROM belge WHERE AKTIF = 1 AND ICERIK IS NULL");
  while (disk.step()) onDisk[disk.getInt(0)] = disk.getText(1);
  return onDisk;
}

std::optional<DocumentToServe> activeDocument(Database& db, std::int64_t sirano) {
  Statement st = db.prepare(
      "SELECT DOSYAYOL, ICERIK IS NULL, COALESCE(DISKYOLU, '') FROM belge WHERE SIRANO = ? AND AKTIF = 1");
  st.bind(1, sirano);
  if (!st.step()) return std::nullopt;
  // The second field is true when no content is stored in the row; the third is the disk path, or
  // '' when it is null.
  return DocumentToServe{st.getText(0), st.getInt(1) != 0, st.getText(2)};
}

void addDocument(Database& db, const NewDocument& d) {
  Statement st = db.prepare("INSERT INTO belge (ACIKLAMA, DOSYAYOL, ICERIK, TARIH, SIRA) VALUES (?, ?, ?, ?, ?)");
  st.bind(1, d.aciklama).bind(2, d.dosyaYolu).bind(3, d.icerik).bind(4, d.tarih).bind(5, d.sira);
  st.run();
}

std::vector<Screen> announcementScreens(Database& db) {
  Statement st = db.prepare(std::string(kScreenColumns) + " WHERE AKTIF = 1 AND DUYURUDA = 1 ORDER BY SIRA, SIRANO");
  std::vector<Screen> out;
  while (st.step()) out.push_back(screenFrom(st));
  return out;
}

// Uses the same filter as openingScreenAt, so indices 0 to count−1 walk every opening screen.
int openingScreenCount(Database& db) {
  Statement st = db.prepare("SELECT COUNT(*) FROM acilis_ekran WHERE AKTIF = 1 AND ACILISTA = 1");
  st.step();
  return static_cast<int>(st.getInt(0));
}

std::optional<Screen> openingScreenAt(Database& db, int index) {
  Statement st = db.prepare(std::string(kScreenColumns) +
                            " WHERE AKTIF = 1 AND ACILISTA = 1 ORDER BY SIRA, SIRANO LIMIT 1 OFFSET ?");
  st.bind(1, index);
  if (!st.step()) return std::nullopt;
  return screenFrom(st);
}

int addScreen(Database& db, const NewScreen& s) {
  // A SIRA of 0 takes the number after the highest one in the table.
  const int sira = s.sira ? s.sira : nextOrder(db, "acilis_ekran");
  Statement st = db.prepare(
      "INSERT INTO acilis_ekran (SIRA, BASLIK, ARAMA, RESIM, ACILISTA, DUYURUDA) VALUES (?, ?, ?, ?, ?, ?)");
  st.bind(1, sira).bind(2, s.baslik).bind(3, s.arama).bind(4, s.resim);
  st.bind(5, s.acilista ? 1 : 0).bind(6, s.duyuruda ? 1 : 0);
  st.run();
  return static_cast<int>(db.lastInsertId());
}

bool removeScreen(Database& db, int sirano) { return removeRow(db, "acilis_ekran", sirano); }

std::vector<ScreenListing> listScreens(Database& db) {
  Statement st = db.prepare(
      "SELECT SIRANO, SIRA, ACILISTA, DUYURUDA, ARAMA, BASLIK, COALESCE(length(RESIM), 0) FROM acilis_ekran"
      " WHERE AKTIF = 1 ORDER BY SIRA, SIRANO");
  std::vector<ScreenListing> out;
  while (st.step()) {
    // The last field is the picture's length in bytes, or 0 without a picture.
    out.push_back(ScreenListing{st.getInt(0), st.getInt(1), st.getInt(2) != 0, st.getInt(3) != 0, st.getText(4),
                                st.getText(5), st.getInt(6)});
  }
  return out;
}

std::vector<ScrollingLine> scrollingLines(Database& db) {
  Statement st = db.prepare(
      "SELECT SIRANO, SIRA, METIN, KALIN, RENK FROM kayan_yazi WHERE AKTIF = 1 ORDER BY SIRA, SIRANO");
  std::vector<ScrollingLine> out;
  while (st.step()) {
    out.push_back(ScrollingLine{st.getInt(0), st.getInt(1), st.getText(2), st.getInt(3) != 0, st.getText(4)});
  }
  return out;
}

int addScrollingLine(Database& db, int sira, const std::string& metin, bool kalin, const std::string& renk) {
  // An order of 0 takes the number after the highest SIRA in kayan_yazi.
  const int order = sira ? sira : nextOrder(db, "kayan_yazi");
  Statement st = db.prepare("INSERT INTO kayan_yazi (SIRA, METIN, KALIN, RENK) VALUES (?, ?, ?, ?)");
  st.bind(1, order).bind(2, metin).bind(3, kalin ? 1 : 0).bind(4, renk);
  st.run();
  return static_cast<int>(db.lastInsertId());
}

bool removeScrollingLine(Database& db, int sirano) { return removeRow(db, "kayan_yazi", sirano); }

std::optional<BannerListing> currentBanner(Database& db) {
  // The newest active banner by TARIH, with the highest SIRANO breaking ties; none when no banner
  // is active.
  Statement st = db.prepare(
      "SELECT SIRANO, TARIH, COALESCE(length(RESIM), 0) FROM banner WHERE AKTIF = 1"
      " ORDER BY TARIH DESC, SIRANO DESC LIMIT 1");
  if (!st.step()) return std::nullopt;
  return BannerListing{st.getInt(0), st.getText(1), st.getInt(2)};
}

int addBanner(Database& db, const Bytes& gif, const std::string& tarih) {
  Statement st = db.prepare("INSERT INTO banner (RESIM, TARIH) VALUES (?, ?)");
  st.bind(1, gif).bind(2, tarih);
  st.run();
  return static_cast<int>(db.lastInsertId());
}

// Deactivates every banner, so currentBanner gives none until a row is active again.
void retireBanners(Database& db) { db.exec("UPDATE banner SET AKTIF = 0"); }

std::vector<ListedItem> priceListItems(Database& db, int limit) {
  // Orders by plain columns, unlike the stock lists' Turkish order; `limit` caps the number of
  // rows.
  Statement st = db.prepare(std::string(kItemColumns) + " WHERE AKTIF = 1 ORDER BY ANAGRUP, ADI, STOKNO LIMIT ?");
  st.bind(1, limit);
  return itemsFrom(st);
}

std::vector<ListedItem> groupItems(Database& db, const std::string& anagrup, int limit) {
  Statement st = db.prepare(std::string(kItemColumns) +
                            " WHERE AKTIF = 1 AND ANAGRUP = ? ORDER BY MARKA, ADI, STOKNO LIMIT ?");
  // Within the group, rows are ordered by brand, then name, then number.
  st.bind(1, anagrup).bind(2, limit);
  return itemsFrom(st);
}

std::vector<ListedItem> campaignItems(Database& db, int limit) {
  Statement st = db.prepare(std::string(kItemColumns) +
                            " WHERE AKTIF = 1 AND K = 1 AND KAMPFIYAT_KURUS > 0 ORDER BY ADI, STOKNO LIMIT ?");
  st.bind(1, limit);
  return itemsFrom(st);
}

}  // namespace korvena::server::store
