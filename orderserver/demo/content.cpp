#include "orderserver/demo/content.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "orderserver/methods/history_common.h"
#include "orderserver/printable.h"
#include "orderserver/storage/database.h"

namespace korvena::server {

namespace {

constexpr std::size_t kMaxPicture = 8 * 1024 * 1024;
constexpr std::size_t kMaxText = 1000;

bool startsWith(const Bytes& b, std::initializer_list<std::uint8_t> prefix) {
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

void checkSize(const Bytes& picture) {
  if (picture.empty()) throw std::runtime_error("Resim dosyası boş.");
  if (picture.size() > kMaxPicture)
    throw std::runtime_error("Resim dosyası çok büyük (en fazla " + std::to_string(kMaxPicture / (1024 * 1024)) +
                             " MB).");
}

int nextOrder(Database& db, const char* table) {
  Statement st = db.prepare(std::string("SELECT COALESCE(MAX(SIRA), 0) + 1 FROM ") + table);
  st.step();
  return static_cast<int>(st.getInt(0));
}

void removeRow(Database& db, const char* table, int number, const char* what) {
  Statement st = db.prepare(std::string("DELETE FROM ") + table + " WHERE SIRANO = ?");
  st.bind(1, number);
  if (st.run() == 0) throw std::runtime_error(std::string(what) + " bulunamadı: " + std::to_string(number));
}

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
  if (!startsWith(screen.picture, {0xFF, 0xD8, 0xFF}) && !startsWith(screen.picture, {0x89, 'P', 'N', 'G'}))
    throw std::runtime_error("Açılış ekranı resmi JPEG ya da PNG olmalıdır.");
  if (blank(screen.title)) throw std::runtime_error("Başlık boş olamaz.");
  if (screen.title.size() > kMaxText || screen.action.size() > kMaxText)
    throw std::runtime_error("Başlık ya da arama metni çok uzun.");
  if (!screen.opening && !screen.announcement)
    throw std::runtime_error("Ekran ya açılışta ya duyurularda gösterilmelidir.");
  if (screen.order < 0) throw std::runtime_error("Sıra negatif olamaz.");
  Statement st = db.prepare(
      "INSERT INTO acilis_ekran (SIRA, BASLIK, ARAMA, RESIM, ACILISTA, DUYURUDA) VALUES (?, ?, ?, ?, ?, ?)");
  st.bind(1, screen.order ? screen.order : nextOrder(db, "acilis_ekran"))
      .bind(2, screen.title)
      .bind(3, screen.action)
      .bind(4, screen.picture)
      .bind(5, screen.opening ? 1 : 0)
      .bind(6, screen.announcement ? 1 : 0);
  st.run();
  return static_cast<int>(db.lastInsertId());
}

void removeScreen(Database& db, int number) { removeRow(db, "acilis_ekran", number, "Ekran"); }

int addScrollingText(Database& db, const std::string& text, int order, bool bold, const std::string& colour) {
  if (blank(text)) throw std::runtime_error("Kayan yazı boş olamaz.");
  if (text.size() > kMaxText) throw std::runtime_error("Kayan yazı çok uzun.");
  if (!colour.empty() && !isHtmlColour(colour))
    throw std::runtime_error("Renk #RRGGBB biçiminde olmalıdır (örneğin #C00000).");
  if (order < 0) throw std::runtime_error("Sıra negatif olamaz.");
  Statement st = db.prepare("INSERT INTO kayan_yazi (SIRA, METIN, KALIN, RENK) VALUES (?, ?, ?, ?)");
  st.bind(1, order ? order : nextOrder(db, "kayan_yazi")).bind(2, text).bind(3, bold ? 1 : 0).bind(4, colour);
  st.run();
  return static_cast<int>(db.lastInsertId());
}

void removeScrollingText(Database& db, int number) { removeRow(db, "kayan_yazi", number, "Kayan yazı"); }

int setBanner(Database& db, const Bytes& gif) {
  checkSize(gif);
  if (!startsWith(gif, {'G', 'I', 'F', '8', '7', 'a'}) && !startsWith(gif, {'G', 'I', 'F', '8', '9', 'a'}))
    throw std::runtime_error("Banner bir GIF dosyası olmalıdır.");
  int number = 0;
  db.transaction([&] {
    db.exec("UPDATE banner SET AKTIF = 0");
    Statement st = db.prepare("INSERT INTO banner (RESIM, TARIH) VALUES (?, ?)");
    st.bind(1, gif).bind(2, nowText());
    st.run();
    number = static_cast<int>(db.lastInsertId());
  });
  return number;
}

void removeBanner(Database& db) { db.exec("UPDATE banner SET AKTIF = 0"); }

std::string describeContent(Database& db) {
  std::string out = "Açılış ekranları ve duyurular (no, sıra, açılışta, duyurularda, arama, başlık):\n";
  Statement screens = db.prepare(
      "SELECT SIRANO, SIRA, ACILISTA, DUYURUDA, ARAMA, BASLIK, COALESCE(length(RESIM), 0) FROM acilis_ekran"
      " WHERE AKTIF = 1 ORDER BY SIRA, SIRANO");
  while (screens.step()) {
    out += "  " + std::to_string(screens.getInt(0)) + "\t" + std::to_string(screens.getInt(1)) + "\t" +
           (screens.getInt(2) ? "evet" : "hayır") + "\t" + (screens.getInt(3) ? "evet" : "hayır") + "\t\"" +
           printableText(screens.getText(4)) + "\"\t" + printableText(screens.getText(5)) + " (" +
           std::to_string(screens.getInt(6)) +
           " bayt)\n";
  }
  out += "Kayan yazı (no, sıra, kalın, renk, metin):\n";
  Statement lines = db.prepare("SELECT SIRANO, SIRA, KALIN, RENK, METIN FROM kayan_yazi WHERE AKTIF = 1"
                               " ORDER BY SIRA, SIRANO");
  while (lines.step()) {
    out += "  " + std::to_string(lines.getInt(0)) + "\t" + std::to_string(lines.getInt(1)) + "\t" +
           (lines.getInt(2) ? "evet" : "hayır") + "\t" +
           (lines.getText(3).empty() ? "-" : printableText(lines.getText(3))) + "\t" +
           printableText(lines.getText(4)) + "\n";
  }
  Statement banner = db.prepare(
      "SELECT SIRANO, TARIH, length(RESIM) FROM banner WHERE AKTIF = 1 ORDER BY TARIH DESC, SIRANO DESC LIMIT 1");
  out += "Banner: ";
  out += banner.step() ? std::to_string(banner.getInt(0)) + " (" + printableText(banner.getText(1)) + ", " +
                             std::to_string(banner.getInt(2)) + " bayt)\n"
                       : "yok (programlar kendi resmini gösterir)\n";
  return out;
}

}  // namespace korvena::server
