// The seller's published content: documents (belge), opening screens and
// announcements (acilis_ekran), the scrolling text (kayan_yazi) and the banner
// (banner); as the dealers' methods read it, as the operator changes it, and
// the stock lists the demo's documents are made from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/table.h"
#include "protocol/value.h"

namespace korvena::server {
class Database;
}

namespace korvena::server::store {

// ---- documents ----

// The active documents in their order, in the columns the documents list sends
// (SIRANO, TUR 0, ACIKLAMA, DOSYAYOL, ILERI 0, BOYUT of the stored content, TARIH).
Table publishedDocuments(Database& db);
// The active documents kept on the server's disk: their path by number.
std::map<std::int64_t, std::string> documentsOnDisk(Database& db);

struct DocumentToServe {
  std::string dosyaYolu;  // the name it was published under
  bool onDisk = false;    // no content stored: the file at diskYolu
  std::string diskYolu;
};
// Active document `sirano`; none when there is none.
std::optional<DocumentToServe> activeDocument(Database& db, std::int64_t sirano);

struct NewDocument {
  int sira = 0;
  std::string aciklama, dosyaYolu;
  Bytes icerik;
  std::string tarih;
};
void addDocument(Database& db, const NewDocument& d);

// ---- opening screens and announcements ----

struct Screen {
  int sirano = 0;
  std::string baslik, arama;
  std::optional<Bytes> resim;
};
// Active screens on the announcements tab, in their order.
std::vector<Screen> announcementScreens(Database& db);
int openingScreenCount(Database& db);
// Opening screen number `index` (0-based) in their order; none beyond the last.
std::optional<Screen> openingScreenAt(Database& db, int index);

struct NewScreen {
  int sira = 0;  // 0: after the last
  std::string baslik, arama;
  Bytes resim;
  bool acilista = true, duyuruda = true;
};
// Returns the new screen's number.
int addScreen(Database& db, const NewScreen& s);
// False when there is no such screen.
bool removeScreen(Database& db, int sirano);

// The operator's listing (pictures by their size only).
struct ScreenListing {
  std::int64_t sirano = 0, sira = 0;
  bool acilista = false, duyuruda = false;
  std::string arama, baslik;
  std::int64_t resimBoyu = 0;
};
std::vector<ScreenListing> listScreens(Database& db);

// ---- scrolling text ----

struct ScrollingLine {
  std::int64_t sirano = 0, sira = 0;
  std::string metin;
  bool kalin = false;
  std::string renk;
};
// The active lines in their order.
std::vector<ScrollingLine> scrollingLines(Database& db);
// `sira` 0: after the last. Returns the new line's number.
int addScrollingLine(Database& db, int sira, const std::string& metin, bool kalin, const std::string& renk);
bool removeScrollingLine(Database& db, int sirano);

// ---- banner ----

struct BannerListing {
  std::int64_t sirano = 0;
  std::string tarih;
  std::int64_t resimBoyu = 0;
};
// The newest active banner; none without one.
std::optional<BannerListing> currentBanner(Database& db);
// Returns the new banner's number.
int addBanner(Database& db, const Bytes& gif, const std::string& tarih);
// Retires every banner.
void retireBanners(Database& db);

// ---- stock lists the demo's documents show ----

struct ListedItem {
  std::string kod, barkod, oemno, finishKod, adi, marka, model, anagrup, birim;
  int kdv = 0;
  std::int64_t listeFiyatKurus = 0, kampanyaFiyatKurus = 0;
};
// Active stock by main group and name.
std::vector<ListedItem> priceListItems(Database& db, int limit);
// Active stock of one main group by brand and name.
std::vector<ListedItem> groupItems(Database& db, const std::string& anagrup, int limit);
// Active stock in the campaign (with a campaign price) by name.
std::vector<ListedItem> campaignItems(Database& db, int limit);

}  // namespace korvena::server::store
