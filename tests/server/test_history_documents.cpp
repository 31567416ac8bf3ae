// Documents, pictures, receipts and reports served as streams; announcements,
// opening screens and the scrolling text; request and mail messages; and the
// stream methods through the real call dispatcher.
#include <filesystem>
#include <fstream>
#include <set>

#include "orderserver/http/dispatch.h"
#include "orderserver/methods/history_common.h"
#include "protocol/mobilstokunit.h"
#include "tests/server/history_fixture.h"

namespace korvena::server::test {
namespace {

class Documents : public HistoryFixture {
 protected:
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
  static Bytes unhex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
  }
};

TEST_F(Documents, KindOfADocumentComesFromItsExtension) {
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
    EXPECT_EQ(toInt(list.value(r, "TUR")), documentKind(name)) << name;
    EXPECT_EQ(toInt(list.value(r, "ILERI")), 0);
    kinds.insert(static_cast<int>(toInt(list.value(r, "TUR"))));

    const CallResult got = call("BelgeIndir", {sirano}, s);
    ASSERT_EQ(got.outs.size(), 2u);
    ASSERT_TRUE(got.stream);
    const std::string bytes = readAll(*got.stream);
    EXPECT_EQ(got.outs[0].get<std::int64_t>(), got.stream->size) << name;
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), got.stream->size) << name;
    EXPECT_EQ(got.outs[1].get<std::string>(), name);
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
  EXPECT_TRUE(kinds.count(4) && kinds.count(2) && kinds.count(0));
  EXPECT_EQ(statusOf([&] { call("BelgeIndir", {99999999}, s); }), 404);
  db().exec("UPDATE belge SET AKTIF = 0 WHERE SIRANO = 1");
  EXPECT_EQ(statusOf([&] { call("BelgeIndir", {1}, s); }), 404);
}

// A large document is read range by range from the database; a download keeps
// delivering the version it started with even when the document is replaced.
TEST_F(Documents, LargeDocumentIsReadInBlocksFromItsOwnSnapshot) {
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 517;
  Bytes content(kSize);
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
  ASSERT_EQ(got.stream->read(2'000'000, middle, sizeof middle), sizeof middle);
  EXPECT_TRUE(std::equal(middle, middle + sizeof middle, content.begin() + 2'000'000,
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

  Statement replace = db().prepare("UPDATE belge SET ICERIK = x'00' WHERE SIRANO = ?");
  replace.bind(1, sirano);
  replace.run();

  const std::string bytes = readAll(*got.stream);
  ASSERT_EQ(bytes.size(), kSize);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  EXPECT_EQ(got.stream->read(static_cast<std::int64_t>(kSize), middle, sizeof middle), 0u);
  // The next download is the new version.
  EXPECT_EQ(call("BelgeIndir", {sirano}, dealer()).stream->size, 1);
}

TEST_F(Documents, DocumentKeptOnDiskIsServedFromTheFile) {
  const auto file = workFolder() / ("disk-" + std::to_string(::getpid()) + ".xlsx");
  std::string content(5000, 'x');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  std::ofstream(file, std::ios::binary) << content;
  Statement ins = db().prepare(
      "INSERT INTO belge (ACIKLAMA, DOSYAYOL, DISKYOLU, TARIH) VALUES ('Stok Tablosu', ?, ?, '2026-12-01T09:00:00')");
  ins.bind(1, "..\\..\\gizli/stok:tablosu?.xlsx").bind(2, file.string());
  ins.run();
  const std::int64_t sirano = db().lastInsertId();

  const Table list = table(call("DosyaListesi2", {}, dealer()));
  int row = -1;
  for (int r = 0; r < list.rowCount(); ++r) {
    if (toInt(list.value(r, "SIRANO")) == sirano) row = r;
  }
  ASSERT_GE(row, 0);
  EXPECT_EQ(toInt(list.value(row, "BOYUT")), 5000);
  EXPECT_EQ(toInt(list.value(row, "TUR")), 6);
  EXPECT_LT(list.columnIndex("DISKYOLU"), 0);  // the server's path is not sent

  const CallResult got = call("BelgeIndir", {sirano}, dealer());
  EXPECT_EQ(readAll(*got.stream), content);
  EXPECT_EQ(got.outs[1].get<std::string>(), "stoktablosu.xlsx");  // only a plain file name

  std::filesystem::remove(file);
  EXPECT_EQ(statusOf([&] { call("BelgeIndir", {sirano}, dealer()); }), 404);
}

TEST_F(Documents, BannerIsTheNewestActiveGif) {
  const CallResult got = call("BannerResimVer", {}, dealer());
  ASSERT_EQ(got.outs.size(), 1u);
  const std::string bytes = readAll(*got.stream);
  EXPECT_GT(bytes.size(), 0u);
  EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), got.outs[0].get<std::int64_t>());
  EXPECT_TRUE(startsWith(bytes, "GIF89a"));
  db().exec("UPDATE banner SET AKTIF = 0");
  const CallResult none = call("BannerResimVer", {}, dealer());
  EXPECT_EQ(none.outs[0].get<std::int64_t>(), 0);
  EXPECT_EQ(none.stream->size, 0);
}

TEST_F(Documents, OpeningScreensAndAnnouncementsCarryJpegPicturesAsHex) {
  const Session s = dealer();
  EXPECT_EQ(call("AcilisReklamAdet", {}, s).result.get<int>(), 3);
  const std::vector<std::string> actions = {"#KAMPANYA#", "#YENİ#", "YAĞ FİLTRESİ"};
  for (int i = 0; i < 3; ++i) {
    const auto screen = objectFromJson<mobilstokunit::TAcilisEkran>(call("AcilisREklamVer", {i}, s).result);
    EXPECT_EQ(screen.Arama(), actions[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(screen.Baslik().empty());
    const Bytes picture = unhex(screen.Resim());
    ASSERT_GT(picture.size(), 4u);
    EXPECT_EQ(screen.Resim().size(), picture.size() * 2);
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    EXPECT_EQ(picture[picture.size() - 2], 0xFF);
    EXPECT_EQ(picture[picture.size() - 1], 0xD9);
  }
  EXPECT_TRUE(call("AcilisREklamVer", {3}, s).result.is_null());
  EXPECT_TRUE(call("AcilisREklamVer", {-1}, s).result.is_null());

  const auto all = objectFromJson<mobilstokunit::TAcilisEkranlar>(call("AcilisEkranlarVer", {}, s).result);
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
  db().exec("INSERT INTO kayan_yazi (SIRA, METIN) VALUES (99, '<b>Fırsat</b> & indirim')");
  EXPECT_NE(call("KayanYaziGetir", {}, s).result.get<std::string>().find("&lt;b&gt;Fırsat&lt;/b&gt; &amp; indirim"),
            std::string::npos);
  db().exec("UPDATE kayan_yazi SET AKTIF = 0");
  EXPECT_EQ(call("KayanYaziGetir", {}, s).result.get<std::string>(), "");
}

TEST_F(Documents, VirtualPosReceiptIsAPdfMadeOnceAndKept) {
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
  const std::string dealerName = [&] {
    Statement st = db().prepare("SELECT CARIADI FROM cari WHERE CARINO = 1");
    st.step();
    return st.getText(0);
  }();
  const std::vector<Case> cases = {
      {6, 1, "Mehmet Yılmaz", day, day, {"Cari Özeti", dealerName, "Toplam Borç:", "Vadesi Geçmiş:", "Son Hareketler"}},
      {6, 0, ".", day, day, {"Cari Toplu Alacak Vadeleri", "Vadesi Geçmiş", "Toplam"}},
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
  }
  EXPECT_EQ(statusOf([&] { call("RaporGetir", {9, 9, s.userId, 1, ".", day, day}, s); }), 400);
  EXPECT_EQ(statusOf([&] { call("RaporGetir", {6, 6, 0, 1, ".", day, day}, dealer()); }), 403);
}

TEST_F(Documents, RequestsAndMailsAreKeptWithoutTheClearPassword) {
  const Session s = dealer();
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
  EXPECT_TRUE(verifyPassword(st.getText(3), "Yeni-Gizli-Parola-42"));
  EXPECT_EQ(st.getText(4).find("Yeni-Gizli-Parola-42"), std::string::npos);
  EXPECT_NE(st.getText(4).find("Firma Adı: DEMİR OTO"), std::string::npos);
  EXPECT_EQ(st.getInt(5), s.userId);
  EXPECT_EQ(st.getText(6), "bekliyor");

  std::vector<json> mail = request;
  mail[1] = "  Fiyat sorusu";
  mail[13] = "";
  mail.push_back("Merhaba,\"Fren balatası\" fiyatı nedir?");
  EXPECT_EQ(call("MailGonserCariNormal", mail, s).result.get<int>(), 1);
  Statement last = db().prepare("SELECT TUR, BASLIK, KONU, SIFRE_HASH FROM mail_kutusu ORDER BY SIRANO DESC");
  ASSERT_TRUE(last.step());
  EXPECT_EQ(last.getText(0), "mail");
  EXPECT_EQ(last.getText(1), "  Fiyat sorusu");
  EXPECT_EQ(last.getText(2), "Merhaba,\"Fren balatası\" fiyatı nedir?");
  EXPECT_EQ(last.getText(3), "");

  const std::int64_t count = scalar("SELECT COUNT(*) FROM mail_kutusu");
  auto refused = [&](std::vector<json> in, const char* method) { return statusOf([&] { call(method, in, s); }); };
  std::vector<json> blankTitle = mail;
  blankTitle[1] = "   ";
  EXPECT_EQ(refused(blankTitle, "MailGonserCariNormal"), 400);
  std::vector<json> blankBody = mail;
  blankBody[16] = " \r\n ";
  EXPECT_EQ(refused(blankBody, "MailGonserCariNormal"), 400);
  std::vector<json> tooLong = request;
  tooLong[2] = std::string(600, 'A');
  EXPECT_EQ(refused(tooLong, "MailGonserCari"), 400);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_kutusu"), count);
}

// Through the real dispatcher: the catalogue's parameters and out values agree
// with the handlers, and a signed-in dealer gets streams with their sizes.
TEST_F(Documents, StreamMethodsThroughTheDispatcher) {
  const std::string basic = "Basic " + base64Encode([] {
    const std::string creds = std::string(kDealerName) + ":" + kDealerPassword;
    return Bytes(creds.begin(), creds.end());
  }());
  CallRequest signIn{"TServerMethods1.BuyukGetir", R"({"params":["H-MAKINE-BAYI"]})", basic, {}, "127.0.0.1"};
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
    const json outs = json::parse(a.outHeader);
    ASSERT_EQ(outs.size(), c.outs) << c.method;
    EXPECT_EQ(outs[0].get<std::int64_t>(), a.stream->size);
    EXPECT_EQ(static_cast<std::int64_t>(readAll(*a.stream).size()), a.stream->size) << c.method;
  }

  // A table method answers its columns on the wire; another account's data is refused.
  const CallAnswer own = dispatchCall(handlers(), db(),
                                      CallRequest{"TServerMethods1.CariEkstreVer", R"({"params":[1]})", bearer, {}, ""});
  ASSERT_EQ(own.status, 200) << own.body;
  EXPECT_GE(tableFromJson(json::parse(own.body)["result"]).columnIndex("TURADI"), 0);
  const CallAnswer other = dispatchCall(
      handlers(), db(), CallRequest{"TServerMethods1.CariEkstreVer", R"({"params":[2]})", bearer, {}, ""});
  EXPECT_EQ(other.status, 403);
  EXPECT_NE(other.body.find("erişim yetkiniz yok"), std::string::npos) << other.body;
}

}  // namespace
}  // namespace korvena::server::test
