/*
 * Checks the operator's opening screens, scrolling text lines and header banner before handing
 * them to the content store, and renders everything stored as a tab-separated listing. Each adding
 * function runs all of its checks before its first store call, so refused input throws
 * std::runtime_error with nothing written. setBanner retires the older banners and adds the new
 * one inside a single db.transaction call. describeContent reads the screen, scrolling-line and
 * banner listings back from the store and passes their text fields through printableText.
 */
#include "orderserver/demo/content.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "orderserver/methods/history_common.h"
#include "orderserver/printable.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/content_store.h"

namespace korvena::server {

namespace {

// An 8 MiB cap; checkSize reports it as "8 MB" by dividing back by 1024*1024.
constexpr std::size_t kMaxPicture = 8 * 1024 * 1024;
// Counts bytes, not letters: Turkish letters take two bytes each in UTF-8, so a text can hold
// fewer than 1000 of them.
constexpr std::size_t kMaxText = 1000;

// Input shorter than the prefix is false, so the comparison never reads past the end of b.
bool startsWith(const Bytes& b, std::initializer_list<std::uint8_t> prefix) {
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

// Empty text and text made only of spaces, tabs and line breaks both count as blank.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// An empty picture is refused before any signature check, so startsWith is only asked about
// non-empty data.
void checkSize(const Bytes& picture) {
  if (picture.empty()) throw std::runtime_error("Resim dosyası boş.");
  if (picture.size() > kMaxPicture)
    throw std::runtime_error("Resim dosyası çok büyük (en fazla " + std::to_string(kMaxPicture / (1024 * 1024)) +
                             " MB).");
}

// Current UTC time as "YYYY-MM-DDTHH:MM:SS" without a zone, stored as the banner's date; gmtime_r
// is the POSIX re-entrant form.
std::string nowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  return buffer;
}

}  // namespace

int addScreen(Database& db, const ScreenInput& screen) {
  checkSize(screen.picture);
  // Only the leading signature bytes of JPEG or PNG are checked; the rest of the file is stored
  // unexamined.
  if (!startsWith(screen.picture, {0xFF, 0xD8, 0xFF}) && !startsWith(screen.picture, {0x89, 'P', 'N', 'G'}))
    throw std::runtime_error("Açılış ekranı resmi JPEG ya da PNG olmalıdır.");
  if (blank(screen.title)) throw std::runtime_error("Başlık boş olamaz.");
  if (screen.title.size() > kMaxText || screen.action.size() > kMaxText)
    throw std::runtime_error("Başlık ya da arama metni çok uzun.");
  // A screen that would be shown in neither place is refused.
  if (!screen.opening && !screen.announcement)
    throw std::runtime_error("Ekran ya açılışta ya duyurularda gösterilmelidir.");
  // Zero passes and, per ScreenInput, means after the last.
  if (screen.order < 0) throw std::runtime_error("Sıra negatif olamaz.");
  store::NewScreen row;
  row.sira = screen.order;
  row.baslik = screen.title;
  row.arama = screen.action;
  row.resim = screen.picture;
  row.acilista = screen.opening;
  row.duyuruda = screen.announcement;
  return store::addScreen(db, row);
}

void removeScreen(Database& db, int number) {
  if (!store::removeScreen(db, number)) throw std::runtime_error("Ekran bulunamadı: " + std::to_string(number));
}

int addScrollingText(Database& db, const std::string& text, int order, bool bold, const std::string& colour) {
  if (blank(text)) throw std::runtime_error("Kayan yazı boş olamaz.");
  if (text.size() > kMaxText) throw std::runtime_error("Kayan yazı çok uzun.");
  // An empty colour is allowed and listed as "-" by describeContent.
  if (!colour.empty() && !isHtmlColour(colour))
    throw std::runtime_error("Renk #RRGGBB biçiminde olmalıdır (örneğin #C00000).");
  if (order < 0) throw std::runtime_error("Sıra negatif olamaz.");
  return store::addScrollingLine(db, order, text, bold, colour);
}

void removeScrollingText(Database& db, int number) {
  if (!store::removeScrollingLine(db, number))
    throw std::runtime_error("Kayan yazı bulunamadı: " + std::to_string(number));
}

int setBanner(Database& db, const Bytes& gif) {
  checkSize(gif);
  if (!startsWith(gif, {'G', 'I', 'F', '8', '7', 'a'}) && !startsWith(gif, {'G', 'I', 'F', '8', '9', 'a'}))
    throw std::runtime_error("Banner bir GIF dosyası olmalıdır.");
  int number = 0;
  db.transaction([&] {
    store::retireBanners(db);
    number = store::addBanner(db, gif, nowText());
  });
  return number;
}

// Unlike removeScreen, this throws no error when there is no banner to retire.
void removeBanner(Database& db) { store::retireBanners(db); }

std::string describeContent(Database& db) {
  std::string out = "Açılış ekranları ve duyurular (no, sıra, açılışta, duyurularda, arama, başlık):\n";
  for (const store::ScreenListing& screen : store::listScreens(db)) {
    out += "  " + std::to_string(screen.sirano) + "\t" + std::to_string(screen.sira) + "\t" +
           (screen.acilista ? "evet" : "hayır") + "\t" + (screen.duyuruda ? "evet" : "hayır") + "\t\"" +
           printableText(screen.arama) + "\"\t" + printableText(screen.baslik) + " (" +
           std::to_string(screen.resimBoyu) + " bayt)\n";
  }
  out += "Kayan yazı (no, sıra, kalın, renk, metin):\n";
  for (const store::ScrollingLine& line : store::scrollingLines(db)) {
    out += "  " + std::to_string(line.sirano) + "\t" + std::to_string(line.sira) + "\t" +
           (line.kalin ? "evet" : "hayır") + "\t" + (line.renk.empty() ? "-" : printableText(line.renk)) + "\t" +
           printableText(line.metin) + "\n";
  }
  const auto banner = store::currentBanner(db);
  out += "Banner: ";
  // With no current banner, the line says that the programs show their own picture.
  out += banner ? std::to_string(banner->sirano) + " (" + printableText(banner->tarih) + ", " +
                      std::to_string(banner->resimBoyu) + " bayt)\n"
                : "yok (programlar kendi resmini gösterir)\n";
  return out;
}

}  // namespace korvena::server
