// Documents, pictures, receipts and reports served as streams; announcements,
// opening screens and the scrolling text; request and mail messages; and the
// stream methods through the real call dispatcher.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "orderserver/demo/content.h"
#include "orderserver/http/dispatch.h"
#include "orderserver/methods/history_common.h"
#include "orderserver/reports/pdf_document.h"
#include "orderserver/storage/settings.h"
#include "protocol/mobilstokunit.h"
#include "tests/server/history_fixture.h"

namespace korvena::server::test {
namespace {

// Helpers that read stored rows and take apart the text of generated PDFs, so served bytes and
// report contents can be checked against the database.
class Documents : public HistoryFixture {
 protected:
  // Binds one integer key to the first parameter and gives back the blob of the first row as bytes
  // in a string. It returns an empty string when no row matches.
  std::string blobOf(const std::string& sql, std::int64_t key) {
    Statement st = db().prepare(sql);
    st.bind(1, key);
    if (!st.step()) return {};
    const Bytes b = st.getBlob(0);
    return std::string(b.begin(), b.end());
  }
  static bool startsWith(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
  }
  // The pages of pdftotext's output (each page ends with a form feed).
  static std::vector<std::string> pagesOf(const std::string& text) {
    // Text after the last form feed is dropped. Text without any form feed gives no pages, which
    // expectPageFooters treats as a failure.
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
      pages.push_back(text.substr(start, ff - start));
    }
    return pages;
  }
  // The first line of `text` holding `needle`; "" when none does.
  static std::string lineWith(const std::string& text, const std::string& needle) {
    // Takes the line around the first match. When the match is on the first line, rfind gives npos
    // and the line starts at 0, so "a\nb Sayfa 1\nc" with "Sayfa" gives "b Sayfa 1".
    const std::size_t at = text.find(needle);
    if (at == std::string::npos) return {};
    const std::size_t begin = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       (end == std::string::npos ? text.size() : end) - (begin == std::string::npos ? 0 : begin + 1));
  }
  // The cells of the first line whose first cell is `first` (cells are split at
  // white space); empty when there is none.
  static std::vector<std::string> rowStarting(const std::string& text, const std::string& first) {
    // Cells are split at every run of white space, so a two-word cell such as "Satış Faturası"
    // becomes two cells. The tests therefore count amount columns from the end.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::vector<std::string> cells{std::istream_iterator<std::string>(words), {}};
      if (!cells.empty() && cells.front() == first) return cells;
    }
    return {};
  }
  // Every page i of n carries "Sayfa i / n" in its footer (its last "Sayfa" line).
  static void expectPageFooters(const std::string& text, std::size_t expectedPages = 0) {
    // An expectedPages of 0 accepts any page count. The footer must still match the count found.
    const std::vector<std::string> pages = pagesOf(text);
    ASSERT_FALSE(pages.empty());
    if (expectedPages > 0) {
      EXPECT_EQ(pages.size(), expectedPages);
    }
    const std::string total = " / " + std::to_string(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // Searches from the page's last "Sayfa ", so text in the body that mentions "Sayfa" is not
      // taken for the footer. The line then runs from that word to its line's end.
      const std::size_t at = pages[i].rfind("Sayfa ");
      const std::string line = at == std::string::npos ? std::string() : lineWith(pages[i].substr(at), "Sayfa ");
      // Page 2 of 3, for example, must carry "Sayfa 2 / 3".
      EXPECT_NE(line.find("Sayfa " + std::to_string(i + 1) + total), std::string::npos) << "page " << i + 1 << ": "
                                                                                       << line;
    }
  }
  // A report of RaporGetir as text.
  std::string reportText(const Session& s, int raporno, int carino, const std::string& representative,
                         double tarih1, double tarih2) {
    // Sends the report number twice, then the user id, account, representative and both dates. It
    // reads the whole stream before converting it to text.
    const CallResult got = call("RaporGetir", {raporno, raporno, s.userId, carino, representative, tarih1, tarih2}, s);
    const std::string pdf = readAll(*got.stream);
    EXPECT_TRUE(startsWith(pdf, "%PDF"));
    return pdfText(pdf);
  }
  // A new account with the given movements (day, type, debit, credit in kuruş).
  struct Movement {
    // A TARIH value in the form YYYY-MM-DD, as accountWith inserts it unchanged.
    std::string day;
    const char* type;
    std::int64_t borc, alacak;
  };
  // Always inserts CARIKOD 120.999.0001, so a test that builds accounts again first deletes the
  // one it made before.
  int accountWith(const std::vector<Movement>& movements) {
    db().exec("INSERT INTO cari (CARIKOD, CARIADI) VALUES ('120.999.0001', 'DENEME OTO')");
    const int carino = static_cast<int>(db().lastInsertId());
    Statement ins = db().prepare(
        "INSERT INTO cari_hareket (CARINO, TARIH, TURADI, EVRAK, BORC_KURUS, ALACAK_KURUS) VALUES (?, ?, ?, ?, ?, ?)");
    int n = 0;
    for (const Movement& m : movements) {
      // Resets the prepared insert before rebinding, so one statement serves every movement.
      ins.reset();
      // Numbers the documents EVR1, EVR2 and so on in movement order. The summary test finds
      // listed rows by these numbers.
      ins.bind(1, carino).bind(2, m.day).bind(3, m.type).bind(4, "EVR" + std::to_string(++n));
      ins.bind(5, m.borc).bind(6, m.alacak);
      ins.run();
    }
    return carino;
  }
  static Bytes unhex(const std::string& text) {
    Bytes out;
    // Reads two hex digits per byte. A trailing odd digit is skipped, and a non-hex pair makes
    // stoi throw.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
  }
};

TEST_F(Documents, KindOfADocumentComesFromItsExtension) {
  // The extension decides the kind without regard to case. "jpeg", "csv", a name with no extension
  // and a dot only in a folder name all give 0.
  const std::vector<std::pair<const char*, int>> cases = {
      {"rapor.pdf", 4},  {"RAPOR.PDF", 4},  {"Rapor.Pdf", 4},   {"liste.xlsx", 6}, {"liste.XLS", 6},
      {"resim.jpg", 2},  {"resim.PNG", 2},  {"resim.bmp", 2},   {"resim.jpeg", 0}, {"yazi.docx", 3},
      {"yazi.DOC", 3},   {"sunum.pptx", 5}, {"sunum.ppt", 5},   {"veri.mdb", 1},   {"uzantisiz", 0},
      {"klasor.v2/dosya", 0}, {"fiyat.csv", 0},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(documentKind(name), kind) << name;
}

TEST_F(Documents, EveryListedDocumentDownloadsWhole) {
  const Session s = dealer();
  const Table list = table(call("DosyaListesi2", {}, s));
  ASSERT_GE(list.rowCount(), 6);
  for (const char* c : {"SIRANO", "TUR", "ACIKLAMA", "DOSYAYOL", "ILERI"}) EXPECT_GE(list.columnIndex(c), 0) << c;
  std::set<int> kinds;
  for (int r = 0; r < list.rowCount(); ++r) {
    const std::int64_t sirano = toInt(list.value(r, "SIRANO"));
    const std::string name = toText(list.value(r, "DOSYAYOL"));
    // Each listed TUR must agree with documentKind of the listed name, so the list and the
    // classifier cannot drift apart.
    EXPECT_EQ(toInt(list.value(r, "TUR")), documentKind(name)) << name;
    EXPECT_EQ(toInt(list.value(r, "ILERI")), 0);
    kinds.insert(static_cast<int>(toInt(list.value(r, "TUR"))));

    // A download answers two out values, the size and the file name, besides the stream itself.
    const CallResult got = call("BelgeIndir", {sirano}, s);
    ASSERT_EQ(got.outs.size(), 2u);
    ASSERT_TRUE(got.stream);
    const std::string bytes = readAll(*got.stream);
    EXPECT_EQ(got.outs[0].get<std::int64_t>(), got.stream->size) << name;
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), got.stream->size) << name;
    EXPECT_EQ(got.outs[1].get<std::string>(), name);
    // The bytes served are exactly the ICERIK blob stored for that document.
    EXPECT_EQ(bytes, blobOf("SELECT ICERIK FROM belge WHERE SIRANO = ?", sirano)) << name;
    if (name.ends_with(".pdf")) {
      EXPECT_TRUE(startsWith(bytes, "%PDF")) << name;
    }
    if (name.ends_with(".png")) {
      EXPECT_TRUE(startsWith(bytes, "\x89PNG")) << name;
    }
    if (name.ends_with(".jpg")) {
      EXPECT_TRUE(startsWith(bytes, "\xFF\xD8")) << name;
    }
    if (name.ends_with(".csv")) {
      EXPECT_TRUE(startsWith(bytes, "\xEF\xBB\xBFKod;Barkod;Stok Adı;")) << name;
    }
    if (name == "fiyat_listesi.pdf") {
      const std::string text = pdfText(bytes);
      EXPECT_NE(text.find("Güncel Fiyat Listesi"), std::string::npos);
      EXPECT_NE(text.find("YAĞ FİLTRESİ"), std::string::npos);
    }
  }
  // The demo list covers at least kinds 4, 2 and 0.
  EXPECT_TRUE(kinds.count(4) && kinds.count(2) && kinds.count(0));
  EXPECT_EQ(statusOf([&] { call("BelgeIndir", {99999999}, s); }), 404);
  // A document switched off with AKTIF = 0 is answered 404, just like a SIRANO that does not
  // exist.
  db().exec("UPDATE belge SET AKTIF = 0 WHERE SIRANO = 1");
  EXPECT_EQ(statusOf([&] { call("BelgeIndir", {1}, s); }), 404);
}

// A large document is read range by range from the database; a download keeps
// delivering the version it started with even when the document is replaced.
TEST_F(Documents, LargeDocumentIsReadInBlocksFromItsOwnSnapshot) {
  // Over 3 MiB and not a whole number of MiB.
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 517;
  Bytes content(kSize);
  // Each byte depends on its position and on the 4096-byte block it falls in.
  for (std::size_t i = 0; i < kSize; ++i) content[i] = static_cast<std::uint8_t>((i * 131 + i / 4096) & 0xFF);
  Statement ins = db().prepare(
      "INSERT INTO belge (ACIKLAMA, DOSYAYOL, ICERIK, TARIH) VALUES ('Büyük Katalog', 'buyuk_katalog.pdf', ?,"
      " '2026-12-01T09:00:00')");
  ins.bind(1, content);
  ins.run();
  const std::int64_t sirano = db().lastInsertId();

  const CallResult got = call("BelgeIndir", {sirano}, dealer());
  ASSERT_EQ(got.stream->size, static_cast<std::int64_t>(kSize));
  char middle[1024];
  // A ranged read at offset 2,000,000 returns the full 1024 bytes, matching the content at that
  // offset.
  ASSERT_EQ(got.stream->read(2'000'000, middle, sizeof middle), sizeof middle);
  EXPECT_TRUE(std::equal(middle, middle + sizeof middle, content.begin() + 2'000'000,
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

  // Replaces the stored content with a single byte while the first download is still open.
  Statement replace = db().prepare("UPDATE belge SET ICERIK = ? WHERE SIRANO = ?");
  replace.bind(1, Bytes{0}).bind(2, sirano);
  replace.run();

  // readAll reads the stream from its start and still yields every original byte, so the open
  // download keeps the content it began with.
  const std::string bytes = readAll(*got.stream);
  ASSERT_EQ(bytes.size(), kSize);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  // A read at the end of the content returns 0 bytes.
  EXPECT_EQ(got.stream->read(static_cast<std::int64_t>(kSize), middle, sizeof middle), 0u);
  // The next download is the new version.
  EXPECT_EQ(call("BelgeIndir", {sirano}, dealer()).stream->size, 1);
}

TEST_F(Documents, DocumentKeptOnDiskIsServedFromTheFile) {
  // The file name carries the process id, so separate test runs do not share the file.
  const auto file = workFolder() / ("disk-" + std::to_string(::getpid()) + ".xlsx");
  std::string content(5000, 'x');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  std::ofstream(file, std::ios::binary) << content;
  Statement ins = db().prepare(
      "INSERT INTO belge (ACIKLAMA, DOSYAYOL, DISKYOLU, TARIH) VALUES ('Stok Tablosu', ?, ?, '2026-12-01T09:00:00')");
  // The stored name holds climbing segments, both kinds of separator, and ':' and '?' characters.
  // Only the cleaned plain name may reach the client.
  ins.bind(1, "..\\..\\gizli/stok:tablosu?.xlsx").bind(2, file.string());
  ins.run();
  const std::int64_t sirano = db().lastInsertId();

  const Table list = table(call("DosyaListesi2", {}, dealer()));
  int row = -1;
  for (int r = 0; r < list.rowCount(); ++r) {
    if (toInt(list.value(r, "SIRANO")) == sirano) row = r;
  }
  ASSERT_GE(row, 0);
  // For a document on disk, BOYUT is the file's size and TUR follows the stored name's .xlsx
  // extension.
  EXPECT_EQ(toInt(list.value(row, "BOYUT")), 5000);
  EXPECT_EQ(toInt(list.value(row, "TUR")), 6);
  EXPECT_LT(list.columnIndex("DISKYOLU"), 0);  // the server's path is not sent

  const CallResult got = call("BelgeIndir", {sirano}, dealer());
  EXPECT_EQ(readAll(*got.stream), content);
  // Everything up to the last separator is dropped, and ':' and '?' are removed:
  // "..\\..\\gizli/stok:tablosu?.xlsx" becomes "stoktablosu.xlsx".
  EXPECT_EQ(got.outs[1].get<std::string>(), "stoktablosu.xlsx");  // only a plain file name

  std::filesystem::remove(file);
  // Once the file is gone, the download answers 404.
  EXPECT_EQ(statusOf([&] { call("BelgeIndir", {sirano}, dealer()); }), 404);
}

TEST_F(Documents, OnlyFilesInsideTheDocumentsFolderAreServed) {
  namespace fs = std::filesystem;
  const fs::path base = workFolder() / ("confine-" + std::to_string(::getpid()));
  const fs::path folder = base / "belgeler";
  fs::create_directories(folder / "fiyat");
  std::ofstream(folder / "fiyat" / "liste.pdf", std::ios::binary) << "%PDF-inside";
  std::ofstream(base / "gizli.txt", std::ios::binary) << "outside";
  // One link to a file outside the folder, and one link to a folder that contains the documents
  // folder itself.
  fs::create_symlink(base / "gizli.txt", folder / "bag.txt");
  fs::create_directory_symlink(base, folder / "ust");
  setDocumentsDir(folder.string());

  Statement ins = db().prepare(
      "INSERT INTO belge (ACIKLAMA, DOSYAYOL, DISKYOLU, TARIH) VALUES ('Belge', 'belge.pdf', ?, '2026-12-01T09:00:00')");
  // Reuses one prepared insert for each path and returns the new document's id.
  const auto publish = [&](const std::string& disk) {
    ins.reset();
    ins.bind(1, disk);
    ins.run();
    return db().lastInsertId();
  };
  const struct {
    std::string disk;
    bool served;
  } cases[] = {
      {"fiyat/liste.pdf", true},                                   // relative to the folder
      {(folder / "fiyat" / "liste.pdf").string(), true},           // absolute, inside
      {(folder / "fiyat" / ".." / "fiyat" / "liste.pdf").string(), true},
      {"../gizli.txt", false},                                     // climbs out
      {(base / "gizli.txt").string(), false},                      // absolute, outside
      {"bag.txt", false},                                          // a link inside pointing out
      {"ust/gizli.txt", false},                                    // through a linked folder
      {"fiyat", false},                                            // a folder, not a file
      {"yok.pdf", false},                                          // missing
  };
  std::map<std::int64_t, bool> published;
  // Maps each new id to whether its path must be served.
  for (const auto& c : cases) published[publish(c.disk)] = c.served;

  const Table list = table(call("DosyaListesi2", {}, dealer()));
  for (int r = 0; r < list.rowCount(); ++r) {
    const auto it = published.find(toInt(list.value(r, "SIRANO")));
    if (it == published.end()) continue;
    // 11 is the length of "%PDF-inside". Every refused path must list a size of 0.
    EXPECT_EQ(toInt(list.value(r, "BOYUT")), it->second ? 11 : 0) << "row " << it->first;
  }
  for (const auto& [sirano, served] : published) {
    if (served) {
      EXPECT_EQ(readAll(*call("BelgeIndir", {sirano}, dealer()).stream), "%PDF-inside");
    } else {
      EXPECT_EQ(statusOf([&] { call("BelgeIndir", {sirano}, dealer()); }), 404) << "document " << sirano;
    }
  }

  // Without a documents folder no file on disk is served.
  setDocumentsDir("");
  // With the folder setting cleared, even the lowest published id, which was served above, answers
  // 404.
  EXPECT_EQ(statusOf([&] { call("BelgeIndir", {published.begin()->first}, dealer()); }), 404);
  fs::remove_all(base);
}

TEST_F(Documents, BannerIsTheNewestActiveGif) {
  const CallResult got = call("BannerResimVer", {}, dealer());
  ASSERT_EQ(got.outs.size(), 1u);
  const std::string bytes = readAll(*got.stream);
  EXPECT_GT(bytes.size(), 0u);
  EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), got.outs[0].get<std::int64_t>());
  EXPECT_TRUE(startsWith(bytes, "GIF89a"));
  // With no active banner, the size out value is 0 and the stream is empty.
  db().exec("UPDATE banner SET AKTIF = 0");
  const CallResult none = call("BannerResimVer", {}, dealer());
  EXPECT_EQ(none.outs[0].get<std::int64_t>(), 0);
  EXPECT_EQ(none.stream->size, 0);
}

TEST_F(Documents, OpeningScreensAndAnnouncementsCarryJpegPicturesAsHex) {
  const Session s = dealer();
  // The demo data has three opening screens, asked for by index from 0.
  EXPECT_EQ(call("AcilisReklamAdet", {}, s).result.get<int>(), 3);
  const std::vector<std::string> actions = {"#KAMPANYA#", "#YENİ#", "YAĞ FİLTRESİ"};
  for (int i = 0; i < 3; ++i) {
    // The method name is used with its spelling as it stands.
    const auto screen = objectFromJson<mobilstokunit::TAcilisEkran>(call("AcilisREklamVer", {i}, s).result);
    EXPECT_EQ(screen.Arama(), actions[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(screen.Baslik().empty());
    const Bytes picture = unhex(screen.Resim());
    ASSERT_GT(picture.size(), 4u);
    // The picture is plain hex, two characters per byte, with the JPEG start marker FF D8 first
    // and the end marker FF D9 last.
    EXPECT_EQ(screen.Resim().size(), picture.size() * 2);
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    EXPECT_EQ(picture[picture.size() - 2], 0xFF);
    EXPECT_EQ(picture[picture.size() - 1], 0xD9);
  }
  // An index past the last screen, or below 0, gives a null result rather than an error.
  EXPECT_TRUE(call("AcilisREklamVer", {3}, s).result.is_null());
  EXPECT_TRUE(call("AcilisREklamVer", {-1}, s).result.is_null());

  const auto all = objectFromJson<mobilstokunit::TAcilisEkranlar>(call("AcilisEkranlarVer", {}, s).result);
  // The full list has four entries, one more than AcilisReklamAdet counts, and the last one
  // carries an empty Arama.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].Arama(), "#KAMPANYA#");
  EXPECT_EQ(all[3].Arama(), "");
  EXPECT_EQ(unhex(all[0].Resim()), unhex(objectFromJson<mobilstokunit::TAcilisEkran>(
                                                call("AcilisREklamVer", {0}, s).result).Resim()));
}

TEST_F(Documents, ScrollingTextIsOneEscapedHtmlText) {
  const Session s = dealer();
  const std::string text = call("KayanYaziGetir", {}, s).result.get<std::string>();
  EXPECT_NE(text.find("Saat 16:00'ya kadar verilen siparişleriniz"), std::string::npos);
  EXPECT_NE(text.find("Sanal POS ile kredi kartına 6 taksit imkânı."), std::string::npos);
  // Markup in a stored line comes back escaped, so the text cannot add tags of its own.
  db().exec("INSERT INTO kayan_yazi (SIRA, METIN) VALUES (99, '<b>Fırsat</b> & indirim')");
  EXPECT_NE(call("KayanYaziGetir", {}, s).result.get<std::string>().find("&lt;b&gt;Fırsat&lt;/b&gt; &amp; indirim"),
            std::string::npos);
  // With every line switched off, the result is an empty string.
  db().exec("UPDATE kayan_yazi SET AKTIF = 0");
  EXPECT_EQ(call("KayanYaziGetir", {}, s).result.get<std::string>(), "");
}

TEST_F(Documents, VirtualPosReceiptIsAPdfMadeOnceAndKept) {
  // One receipt is already stored and one still has MAKBUZ NULL, so both the stored path and the
  // path that builds a receipt on demand are covered.
  const std::int64_t made = scalar("SELECT MIN(SIRANO) FROM sanalpos_odeme WHERE MAKBUZ IS NOT NULL");
  const std::int64_t lazy = scalar("SELECT MIN(SIRANO) FROM sanalpos_odeme WHERE MAKBUZ IS NULL");
  ASSERT_GT(made, 0);
  ASSERT_GT(lazy, 0);
  const Session s = staff();
  for (std::int64_t sirano : {made, lazy}) {
    const CallResult got = call("SAnalPosPdfVer", {sirano}, s);
    const std::string pdf = readAll(*got.stream);
    ASSERT_EQ(static_cast<std::int64_t>(pdf.size()), got.outs.at(0).get<std::int64_t>());
    EXPECT_TRUE(startsWith(pdf, "%PDF"));
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Sanal POS Ödeme Makbuzu"), std::string::npos) << text;
    // The holder's name, the last four card digits and the account name must all appear in the
    // receipt.
    Statement holder = db().prepare(
        "SELECT p.KARTSAHIBI, substr(p.KARTNO, -4), c.CARIADI FROM sanalpos_odeme p JOIN cari c ON c.CARINO = p.CARINO"
        " WHERE p.SIRANO = ?");
    holder.bind(1, sirano);
    ASSERT_TRUE(holder.step());
    EXPECT_NE(text.find(holder.getText(0)), std::string::npos) << holder.getText(0);
    EXPECT_NE(text.find(holder.getText(1)), std::string::npos);
    EXPECT_NE(text.find(holder.getText(2)), std::string::npos);
    // Kept: the next request gives the same file.
    EXPECT_EQ(blobOf("SELECT MAKBUZ FROM sanalpos_odeme WHERE SIRANO = ?", sirano), pdf);
    EXPECT_EQ(readAll(*call("SAnalPosPdfVer", {sirano}, s).stream), pdf);
  }
  EXPECT_EQ(statusOf([&] { call("SAnalPosPdfVer", {99999999}, s); }), 404);
}

TEST_F(Documents, StaffReportsArePdfsWithTurkishText) {
  const Session s = staff();
  const double day = encodeDate(2026, 12, 1), from = encodeDate(2026, 1, 1);
  struct Case {
    int raporno;
    int carino;
    const char* representative;
    double tarih1, tarih2;
    std::vector<std::string> texts;
  };
  // Reads the name of account 1 so the summary and sales report can be checked for it.
  const std::string dealerName = [&] {
    Statement st = db().prepare("SELECT CARIADI FROM cari WHERE CARINO = 1");
    st.step();
    return st.getText(0);
  }();
  // Report 6 for one account is its summary and for account 0 the receivables of all accounts.
  // Report 7 is the sales table. A representative of "." covers every representative, while
  // kStaffName limits the list to that one.
  const std::vector<Case> cases = {
      {6, 1, "Mehmet Yılmaz", day, day,
       {"Cari Özeti", dealerName, "Toplam Borç:", "Vadesi Geçmiş:", "Vadesi Gelmemiş:", "Son Hareketler"}},
      {6, 0, ".", day, day,
       {"Cari Toplu Alacak Vadeleri", "Vadesi Geçmiş", "Vadesine 0–30 Gün", "Vadesine 31–60 Gün",
        "Vadesine 60+ Gün", "Toplam"}},
      {6, 0, kStaffName, day, day, {"Cari Toplu Alacak Vadeleri", kStaffName}},
      {7, 1, "Mehmet Yılmaz", from, day, {"Cari Alış Satış Tablosu (Satıcılı)", "Net Satış", "Tahsilat", dealerName}},
      {7, 0, ".", day, from, {"Cari Alış Satış Tablosu (Satıcılı)", "Tümü", "İade"}},
  };
  for (const Case& c : cases) {
    const CallResult got =
        call("RaporGetir", {c.raporno, c.raporno, s.userId, c.carino, c.representative, c.tarih1, c.tarih2}, s);
    const std::string pdf = readAll(*got.stream);
    ASSERT_EQ(static_cast<std::int64_t>(pdf.size()), got.outs.at(0).get<std::int64_t>());
    ASSERT_TRUE(startsWith(pdf, "%PDF"));
    const std::string text = pdfText(pdf);
    for (const std::string& t : c.texts) {
      EXPECT_NE(text.find(t), std::string::npos) << "report " << c.raporno << "/" << c.carino << ": " << t;
    }
    expectPageFooters(text);
  }
  // An unknown report number answers 400. A dealer asking for a staff report answers 403.
  EXPECT_EQ(statusOf([&] { call("RaporGetir", {9, 9, s.userId, 1, ".", day, day}, s); }), 400);
  EXPECT_EQ(statusOf([&] { call("RaporGetir", {6, 6, 0, 1, ".", day, day}, dealer()); }), 403);
}

// The footer numbers the pages against their total, counted before drawing.
TEST_F(Documents, PageFootersCarryThePageCount) {
  // Row counts and the page counts they must fill: 10 rows fit on one page, 60 need two and 110
  // need three.
  const std::vector<std::pair<int, std::size_t>> cases = {{10, 1}, {60, 2}, {110, 3}};
  for (const auto& [rowCount, pages] : cases) {
    pdf::Document doc("Deneme Belgesi", "Korvena — Deneme");
    doc.heading("Deneme Belgesi");
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r <= rowCount; ++r) rows.push_back({"Satır " + std::to_string(r), pdf::formatKurus(r * 100)});
    doc.table({{"Açıklama", 2}, {"Tutar", 1, pdf::Align::Right}}, rows, {"Toplam", "—"});
    const std::string text = pdfText(doc.finish());
    SCOPED_TRACE(std::to_string(rowCount) + " rows");
    expectPageFooters(text, pages);
    // The trailing space keeps "Satır 1" from matching "Satır 10" and later rows.
    EXPECT_NE(text.find("Satır 1 "), std::string::npos);
    EXPECT_NE(text.find("Satır " + std::to_string(rowCount) + " "), std::string::npos);
    // The total row closes the table on its last page.
    EXPECT_NE(pagesOf(text).back().find("Toplam"), std::string::npos);
  }

  // The receivables of the demo data fill two landscape pages.
  const double day = encodeDate(2026, 12, 1);
  const std::string receivables = reportText(staff(), 6, 0, ".", day, day);
  expectPageFooters(receivables, 2);
  // The receivables of the demo data fill exactly two pages, and each footer names its own page.
  EXPECT_NE(lineWith(receivables, "Sayfa 1").find("Sayfa 1 / 2"), std::string::npos);
  EXPECT_NE(lineWith(receivables, "Sayfa 2").find("Sayfa 2 / 2"), std::string::npos);
}

// The account summary lists the last 30 movements; a "Devir" row before them
// carries the debit, credit and balance of the earlier ones.
TEST_F(Documents, AccountSummaryOpensTheLastMovementsWithTheirDevir) {
  struct Case {
    int earlier;              // movements before the last 30
    std::string devir;        // the Devir row's debit, credit and balance; "" for no row
    std::string firstBalance; // balance after the first listed movement
  };
  // With 1 earlier movement, the Devir row carries debit 1.000,00 and balance 1.000,00. With 3,
  // the credits 250,50 + 1.000,00 = 1.250,50 give -250,50, so the first listed 10,00 leaves
  // -240,50. Amounts use dots for thousands and a comma for decimals.
  const std::vector<Case> cases = {
      {0, "", "10,00"},
      {1, "1.000,00 0,00 1.000,00", "1.010,00"},
      {3, "1.000,00 1.250,50 -250,50", "-240,50"},
  };
  const std::vector<Movement> early = {{"2026-01-05", "Satış Faturası", 100000, 0},
                                       {"2026-01-10", "Tahsilat", 0, 25050},
                                       {"2026-01-12", "Tahsilat", 0, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier) + " earlier movements");
    // Removes the account made by the previous case, since accountWith always uses the same
    // account code.
    db().exec("DELETE FROM cari_hareket WHERE CARINO IN (SELECT CARINO FROM cari WHERE CARIKOD = '120.999.0001');"
              "DELETE FROM cari WHERE CARIKOD = '120.999.0001'");
    std::vector<Movement> movements(early.begin(), early.begin() + c.earlier);
    for (int i = 0; i < 30; ++i) {  // 01.02.2026 to 02.03.2026, 10,00 each
      char day[11];
      // i from 0 to 27 gives 1 to 28 February, and i = 28 and 29 give 1 and 2 March.
      std::snprintf(day, sizeof day, "2026-%02d-%02d", i < 28 ? 2 : 3, i < 28 ? i + 1 : i - 27);
      movements.push_back({day, "Satış Faturası", 1000, 0});
    }
    const int carino = accountWith(movements);
    const std::string text = reportText(staff(), 6, carino, ".", encodeDate(2026, 12, 1), encodeDate(2026, 12, 1));

    const std::string devir = lineWith(text, "Devir");
    if (c.devir.empty()) {
      EXPECT_EQ(devir, "") << text;
    } else {
      // The Devir row carries the first listed movement's date and must be found before that
      // movement's own row of the same date.
      const std::vector<std::string> cells = rowStarting(text, "01.02.2026");
      ASSERT_GE(cells.size(), 5u) << devir;
      EXPECT_EQ(cells[0], "01.02.2026");  // dated with the first listed movement
      EXPECT_EQ(cells[1], "Devir");
      // Takes the last three cells, because the description may split into several cells.
      EXPECT_EQ(cells[cells.size() - 3] + " " + cells[cells.size() - 2] + " " + cells.back(), c.devir) << devir;
    }
    // The first listed movement is EVR(earlier + 1). The trailing space keeps EVR1 from matching
    // EVR10 and later numbers.
    const std::string first = lineWith(text, "EVR" + std::to_string(c.earlier + 1) + " ");
    EXPECT_TRUE(first.ends_with(" " + c.firstBalance)) << first;
    EXPECT_EQ(lineWith(text, "EVR" + std::to_string(c.earlier) + " "), "");  // only the last 30 are listed
  }
}

// Report 7 for one account: the balance before the period opens the monthly
// table ("Devir") and each month closes with its balance.
TEST_F(Documents, SalesTableOfAnAccountCarriesTheBalanceByMonth) {
  // Balance by month: 5.000,00 before 2026, then 7.000,00 after the January invoice, 3.900,00
  // after the February payment and return, and 3.826,55 after March's +50,00 and -123,45.
  const int carino = accountWith({{"2025-12-20", "Devir", 500000, 0},
                                  {"2026-01-15", "Satış Faturası", 200000, 0},
                                  {"2026-02-03", "Tahsilat", 0, 300000},
                                  {"2026-02-10", "Satış İade Faturası", 0, 10000},
                                  {"2026-03-01", "Tediye", 5000, 0},
                                  {"2026-03-20", "Virman", 0, 12345}});
  struct Case {
    double from, to;
    std::vector<std::pair<std::string, std::string>> lines;  // first cell, the line's last cell
    bool other;                                              // a "Diğer" column
  };
  // Only January and February have no movement outside the usual columns. The December case also
  // expects Diğer, since its one movement is typed "Devir".
  const std::vector<Case> cases = {
      {encodeDate(2026, 1, 1), encodeDate(2026, 2, 28),
       {{"Devir", "5.000,00"}, {"01.2026", "7.000,00"}, {"02.2026", "3.900,00"}, {"Toplam", "3.900,00"}}, false},
      {encodeDate(2026, 2, 1), encodeDate(2026, 3, 31),
       {{"Devir", "7.000,00"}, {"02.2026", "3.900,00"}, {"03.2026", "3.826,55"}, {"Toplam", "3.826,55"}}, true},
      {encodeDate(2025, 12, 1), encodeDate(2025, 12, 31), {{"12.2025", "5.000,00"}, {"Toplam", "5.000,00"}}, true},
  };
  for (const Case& c : cases) {
    const std::string text = reportText(staff(), 7, carino, ".", c.from, c.to);
    SCOPED_TRACE(text);
    for (const auto& [first, balance] : c.lines) {
      const std::vector<std::string> cells = rowStarting(text, first);
      ASSERT_FALSE(cells.empty()) << first;
      EXPECT_EQ(cells.back(), balance) << first;
    }
    // "Devir " appears only when movements come before the period, as the expected first line
    // shows.
    EXPECT_EQ(text.find("Devir ") != std::string::npos, c.lines.front().first == "Devir");
    EXPECT_NE(text.find("Bakiye"), std::string::npos);
    EXPECT_EQ(text.find("Diğer") != std::string::npos, c.other);
  }
  // The other movement (the transfer) is its own column, so the month adds up.
  const std::vector<std::string> march =
      rowStarting(reportText(staff(), 7, carino, ".", encodeDate(2026, 3, 1), encodeDate(2026, 3, 31)), "03.2026");
  // March's row has eight cells: the month, five movement columns and the balance.
  ASSERT_EQ(march.size(), 8u);
  EXPECT_EQ(march[5], "50,00");     // Tediye
  EXPECT_EQ(march[6], "-123,45");   // Diğer
  EXPECT_EQ(march[7], "3.826,55");  // Bakiye after the Devir of 3.900,00
}

// The receipt names the seller's address and tax details from the settings;
// a missing or blank setting leaves its line out.
TEST_F(Documents, ReceiptCarriesTheSellerDetailsFromTheSettings) {
  const std::int64_t sirano = scalar("SELECT MIN(SIRANO) FROM sanalpos_odeme");
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;  // set, or removed when the value is null
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {{{"firma_adres", "Atatürk Cd. No: 5, Merkez/KONYA"},
        {"firma_vergi_dairesi", "Selçuk"},
        {"firma_vergi_no", "1234567890"}},
       {"Atatürk Cd. No: 5, Merkez/KONYA", "Vergi Dairesi: Selçuk", "Vergi No: 1234567890"},
       {}},
      {{{"firma_vergi_no", "9876543210"}},
       {"Vergi No: 9876543210"},
       {"Vergi Dairesi:", "Merkez/KONYA", "İvedik"}},
      {{{"firma_adres", "   "}, {"firma_vergi_dairesi", ""}}, {}, {"Vergi Dairesi:", "Vergi No:", "İvedik"}},
  };
  // The demo sets them all.
  const std::string demo = pdfText(readAll(*call("SAnalPosPdfVer", {sirano}, staff()).stream));
  for (const char* line : {"Vergi Dairesi: ", "Vergi No: "}) EXPECT_NE(demo.find(line), std::string::npos) << demo;
  for (const Case& c : cases) {
    // Clears all three settings before each case, so only that case's values apply.
    db().exec("DELETE FROM ayar WHERE ADI IN ('firma_adres', 'firma_vergi_dairesi', 'firma_vergi_no')");
    for (const auto& [name, value] : c.settings) setSetting(db(), name, value);
    // Receipts are kept once made, so MAKBUZ is cleared to have the receipt built again with this
    // case's settings.
    Statement clear = db().prepare("UPDATE sanalpos_odeme SET MAKBUZ = NULL WHERE SIRANO = ?");
    clear.bind(1, sirano);
    clear.run();
    const std::string text = pdfText(readAll(*call("SAnalPosPdfVer", {sirano}, staff()).stream));
    for (const std::string& t : c.present) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    for (const std::string& t : c.absent) EXPECT_EQ(text.find(t), std::string::npos) << t << "\n" << text;
    EXPECT_NE(text.find("Sanal POS Ödeme Makbuzu"), std::string::npos);
  }
}

// Reports name their preparer by full name, or by login name without one.
TEST_F(Documents, ReportsNameThePreparerByFullName) {
  const Session s = staff();
  const double day = encodeDate(2026, 12, 1);
  // An empty or blank full name falls back to the login name, kStaffName.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"Mehmet Yılmaz", "Hazırlayan: Mehmet Yılmaz"},
      {"Ayşe Nur Çelik", "Hazırlayan: Ayşe Nur Çelik"},
      {"", std::string("Hazırlayan: ") + kStaffName},
      {"   ", std::string("Hazırlayan: ") + kStaffName},
  };
  for (const auto& [fullName, expected] : cases) {
    // Changes the full name of the signed-in staff user only.
    Statement set = db().prepare("UPDATE kullanici SET ADSOYAD = ? WHERE SIRANO = ?");
    set.bind(1, fullName).bind(2, s.userId);
    set.run();
    for (const auto& [raporno, carino] : std::vector<std::pair<int, int>>{{6, 1}, {6, 0}, {7, 0}}) {
      const std::string text = reportText(s, raporno, carino, ".", day, day);
      const std::string footer = lineWith(text, "Hazırlayan:");
      // The trailing space shows the name ends where expected rather than only starting with it.
      EXPECT_NE(footer.find(expected + " "), std::string::npos)
          << raporno << "/" << carino << " '" << fullName << "': " << footer;
    }
  }
}

TEST_F(Documents, RequestsAndMailsAreKeptWithoutTheClearPassword) {
  const Session s = dealer();
  // Field 12 is the user name and field 13 the new password of the request.
  std::vector<json> request = {"H-MAKINE-BAYI", "Şifre Değiştirme İsteği", "DEMİR OTO", "Sanayi Sitesi", "",
                               "ÇANKAYA", "ANKARA", "0312 000 00 00", "", "ÇANKAYA VD", "1234567890",
                               "Ahmet Demir", "HBAYI", "Yeni-Gizli-Parola-42", "ahmet@example.com", ""};
  EXPECT_EQ(call("MailGonserCari", request, s).result.get<int>(), 1);
  Statement st = db().prepare(
      "SELECT TUR, BASLIK, KULLANICIADI, SIFRE_HASH, GOVDE, KULLANICI, DURUM FROM mail_kutusu ORDER BY SIRANO DESC");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getText(0), "istek");
  EXPECT_EQ(st.getText(1), "Şifre Değiştirme İsteği");
  EXPECT_EQ(st.getText(2), "HBAYI");
  // Only a hash of the password is kept, and it verifies against the password sent. The body never
  // holds it in clear.
  EXPECT_TRUE(verifyPassword(st.getText(3), "Yeni-Gizli-Parola-42"));
  EXPECT_EQ(st.getText(4).find("Yeni-Gizli-Parola-42"), std::string::npos);
  EXPECT_NE(st.getText(4).find("Firma Adı: DEMİR OTO"), std::string::npos);
  EXPECT_EQ(st.getInt(5), s.userId);
  EXPECT_EQ(st.getText(6), "bekliyor");

  // The ordinary mail reuses the request's fields, sends no password and adds the message as field
  // 16.
  std::vector<json> mail = request;
  mail[1] = "  Fiyat sorusu";
  mail[13] = "";
  mail.push_back("Merhaba,\"Fren balatası\" fiyatı nedir?");
  EXPECT_EQ(call("MailGonserCariNormal", mail, s).result.get<int>(), 1);
  Statement last = db().prepare("SELECT TUR, BASLIK, KONU, SIFRE_HASH FROM mail_kutusu ORDER BY SIRANO DESC");
  ASSERT_TRUE(last.step());
  EXPECT_EQ(last.getText(0), "mail");
  // The title is stored as sent, leading spaces included.
  EXPECT_EQ(last.getText(1), "  Fiyat sorusu");
  EXPECT_EQ(last.getText(2), "Merhaba,\"Fren balatası\" fiyatı nedir?");
  EXPECT_EQ(last.getText(3), "");

  const std::int64_t count = scalar("SELECT COUNT(*) FROM mail_kutusu");
  // Returns the HTTP status that a refused call raises.
  auto refused = [&](std::vector<json> in, const char* method) { return statusOf([&] { call(method, in, s); }); };
  std::vector<json> blankTitle = mail;
  blankTitle[1] = "   ";
  EXPECT_EQ(refused(blankTitle, "MailGonserCariNormal"), 400);
  std::vector<json> blankBody = mail;
  // A body made only of spaces and a line break counts as blank.
  blankBody[16] = " \r\n ";
  EXPECT_EQ(refused(blankBody, "MailGonserCariNormal"), 400);
  std::vector<json> tooLong = request;
  tooLong[2] = std::string(600, 'A');
  EXPECT_EQ(refused(tooLong, "MailGonserCari"), 400);
  // None of the refused messages was stored.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_kutusu"), count);
}

// Through the real dispatcher: the catalogue's parameters and out values agree
// with the handlers, and a signed-in dealer gets streams with their sizes.
TEST_F(Documents, StreamMethodsThroughTheDispatcher) {
  // Basic credentials are the base64 of "name:password" in the dealer's account.
  const std::string basic = "Basic " + base64Encode([] {
    const std::string creds = std::string(kDealerName) + ":" + kDealerPassword;
    return Bytes(creds.begin(), creds.end());
  }());
  CallRequest signIn{"TServerMethods1.BuyukGetir", R"({"params":["H-MAKINE-BAYI"]})", basic, {}, "127.0.0.1"};
  // Signing in through the dispatcher hands out a session token, which every later call sends as a
  // Bearer token.
  const CallAnswer session = dispatchCall(handlers(), db(), signIn);
  ASSERT_EQ(session.status, 200) << session.body;
  ASSERT_FALSE(session.newSession.empty());
  const std::string bearer = "Bearer " + session.newSession;

  const std::int64_t receipt = scalar("SELECT MIN(SIRANO) FROM sanalpos_odeme WHERE CARINO = ?", 1);
  struct Case {
    const char* method;
    std::string params;
    std::size_t outs;
  };
  const std::vector<Case> cases = {
      {"BelgeIndir", "[1]", 2},
      {"BannerResimVer", "[]", 1},
      {"SAnalPosPdfVer", "[" + std::to_string(receipt) + "]", 1},
  };
  for (const Case& c : cases) {
    const std::string body = R"({"params":)" + c.params + "}";
    const std::string target = std::string("TServerMethods1.") + c.method;
    const CallAnswer a = dispatchCall(handlers(), db(), CallRequest{target, body, bearer, {}, "127.0.0.1"});
    ASSERT_EQ(a.status, 200) << c.method << ": " << a.body;
    ASSERT_TRUE(a.stream);
    // The out values travel as a JSON array beside the stream, and the first one is the stream's
    // size.
    const json outs = json::parse(a.outHeader);
    ASSERT_EQ(outs.size(), c.outs) << c.method;
    EXPECT_EQ(outs[0].get<std::int64_t>(), a.stream->size);
    EXPECT_EQ(static_cast<std::int64_t>(readAll(*a.stream).size()), a.stream->size) << c.method;
  }

  // A table method answers its columns on the wire; another account's data is refused.
  const CallAnswer own = dispatchCall(handlers(), db(),
                                      CallRequest{"TServerMethods1.CariEkstreVer", R"({"params":[1]})", bearer, {}, ""});
  ASSERT_EQ(own.status, 200) << own.body;
  // The result's table still names its columns once it has passed through the wire encoding.
  EXPECT_GE(tableFromJson(json::parse(own.body)["result"]).columnIndex("TURADI"), 0);
  const CallAnswer other = dispatchCall(
      handlers(), db(), CallRequest{"TServerMethods1.CariEkstreVer", R"({"params":[2]})", bearer, {}, ""});
  // Account 2 is not the signed-in dealer's, so the call answers 403 with the Turkish access
  // message.
  EXPECT_EQ(other.status, 403);
  EXPECT_NE(other.body.find("erişim yetkiniz yok"), std::string::npos) << other.body;
}

// A line's emphasis wraps its escaped text; a colour that is not #RRGGBB is left out.
TEST_F(Documents, ScrollingTextLinesCarryTheirEmphasis) {
  const Session s = dealer();
  const std::string demo = call("KayanYaziGetir", {}, s).result.get<std::string>();
  // Bold lines are wrapped in <b>, and the colour in a font tag goes outside it.
  EXPECT_NE(demo.find("<font color=\"#FFD54F\"><b>Fren grubunda %20'ye varan kampanya devam ediyor.</b></font>"),
            std::string::npos)
      << demo;
  // Switches off the demo lines so the result holds only the two lines inserted next.
  db().exec("UPDATE kayan_yazi SET AKTIF = 0");
  db().exec("INSERT INTO kayan_yazi (SIRA, METIN, KALIN, RENK) VALUES (1, 'a < b', 1, '#12AB9f')");
  // This colour carries a quote and an attribute, so it is not #RRGGBB and is left out. KALIN 0
  // adds no <b>.
  db().exec("INSERT INTO kayan_yazi (SIRA, METIN, KALIN, RENK) VALUES (2, 'c', 0, 'red\" onclick=\"x')");
  // Lines are joined with a spaced bullet. Lower-case hex digits are accepted in the colour.
  EXPECT_EQ(call("KayanYaziGetir", {}, s).result.get<std::string>(),
            "<font color=\"#12AB9f\"><b>a &lt; b</b></font> &nbsp;&nbsp;&bull;&nbsp;&nbsp; c");
}

// The operator's commands change what the methods serve, and refuse what
// they cannot serve without changing anything.
TEST_F(Documents, ContentAdministration) {
  const Session s = dealer();
  // Reuses the demo JPEG of screen 1 as a known valid picture.
  const std::string jpeg = blobOf("SELECT RESIM FROM acilis_ekran WHERE SIRANO = ?", 1);
  ScreenInput screen;
  screen.title = "Akü Kampanyası";
  screen.action = "AKÜ";
  screen.picture = Bytes(jpeg.begin(), jpeg.end());
  screen.announcement = false;
  const int added = addScreen(db(), screen);
  // The added screen comes last, at index 3, and the full list grows with it.
  EXPECT_EQ(call("AcilisReklamAdet", {}, s).result.get<int>(), 4);
  const auto last = objectFromJson<mobilstokunit::TAcilisEkran>(call("AcilisREklamVer", {3}, s).result);
  EXPECT_EQ(last.Baslik(), "Akü Kampanyası");
  EXPECT_EQ(last.Arama(), "AKÜ");
  EXPECT_EQ(objectFromJson<mobilstokunit::TAcilisEkranlar>(call("AcilisEkranlarVer", {}, s).result).size(), 4u);
  removeScreen(db(), added);
  EXPECT_EQ(call("AcilisReklamAdet", {}, s).result.get<int>(), 3);
  // Removing an id that is already gone throws.
  EXPECT_THROW(removeScreen(db(), added), std::runtime_error);

  ScreenInput notAPicture = screen;
  // A GIF header is not accepted as an opening screen picture, and a blank title is refused.
  // Neither adds a screen.
  notAPicture.picture = Bytes{'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_THROW(addScreen(db(), notAPicture), std::runtime_error);
  ScreenInput untitled = screen;
  untitled.title = "  ";
  EXPECT_THROW(addScreen(db(), untitled), std::runtime_error);
  EXPECT_EQ(call("AcilisReklamAdet", {}, s).result.get<int>(), 3);

  // The added line comes back bold and in its colour.
  const int line = addScrollingText(db(), "Bayram tatili: 1-4 Nisan", 0, true, "#1E6FB8");
  EXPECT_NE(call("KayanYaziGetir", {}, s).result.get<std::string>().find(
                "<font color=\"#1E6FB8\"><b>Bayram tatili: 1-4 Nisan</b></font>"),
            std::string::npos);
  // Here an invalid colour is refused outright, while for stored lines KayanYaziGetir only leaves
  // the colour out. Blank text is refused too.
  EXPECT_THROW(addScrollingText(db(), "x", 0, false, "red"), std::runtime_error);
  EXPECT_THROW(addScrollingText(db(), "   ", 0, false, ""), std::runtime_error);
  removeScrollingText(db(), line);
  EXPECT_EQ(call("KayanYaziGetir", {}, s).result.get<std::string>().find("Bayram"), std::string::npos);

  // The banner takes only a GIF. The JPEG is refused, and the GIF that follows is served byte for
  // byte.
  EXPECT_THROW(setBanner(db(), Bytes(jpeg.begin(), jpeg.end())), std::runtime_error);
  const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  setBanner(db(), gif);
  CallResult banner = call("BannerResimVer", {}, s);
  EXPECT_EQ(readAll(*banner.stream), std::string(gif.begin(), gif.end()));
  removeBanner(db());
  // After removal, the banner answers a size of 0.
  EXPECT_EQ(call("BannerResimVer", {}, s).outs[0].get<std::int64_t>(), 0);

  const std::string listed = describeContent(db());
  EXPECT_NE(listed.find("Yağ Filtreleri"), std::string::npos) << listed;
  // The content listing reports that there is no banner.
  EXPECT_NE(listed.find("Banner: yok"), std::string::npos) << listed;
}

}  // namespace
}  // namespace korvena::server::test
