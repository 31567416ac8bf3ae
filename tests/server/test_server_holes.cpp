// Small holes closed: what the public request form says reaches staff whole
// and prints safely, a request from it can be accepted, a reused order key
// stands for its basket, and a lockout cannot be kept up from elsewhere.
#include <httplib.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "orderserver/http/webform.h"
#include "orderserver/methods/requests.h"
#include "orderserver/printable.h"
#include "orderserver/storage/settings.h"
#include "tests/server/catalogue_fixture.h"
#include "tests/support/test_server.h"

namespace korvena::server::test {
namespace {

TEST(PrintableText, ControlCharactersAreEscapedAndTheRestKept) {
  struct Case {
    std::string in;
    bool keepLineBreaks;
    std::string out;
  } cases[] = {
      {"Demir Oto", false, "Demir Oto"},
      {"İzmir ÇAĞŞÖÜ ığ €", false, "İzmir ÇAĞŞÖÜ ığ €"},
      {"a\x1b[2Jb", false, "a\\e[2Jb"},
      {"a\r\nb\tc", false, "a\\r\\nb\\tc"},
      {"a\r\nb\tc", true, "a\\r\nb\tc"},
      {std::string("a\0b", 3), false, "a\\x00b"},
      {"a\x7f" "b\x07", false, "a\\x7fb\\x07"},
      {"a\xc2\x9b" "31mb", false, "a\\u009b31mb"},   // C1 CSI
      {"a\xe2\x80\xae" "b", false, "a\\u202eb"},     // right-to-left override
      {"a\xe2\x80\xa8" "b", true, "a\\u2028b"},      // line separator
      {"a\xff\xc3" "b", false, "a\\xff\\xc3b"},      // not UTF-8
      {"a\xed\xa0\x80" "b", false, "a\\xed\\xa0\\x80b"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(printableText(c.in, c.keepLineBreaks), c.out) << c.in;
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The administration command with arguments, its output captured.
Outcome admin(const std::string& folder, const std::vector<std::string>& args) {
  auto quoted = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = quoted(KORVENA_SERVER_BIN);
  for (const std::string& a : args) command += " " + quoted(a);
  command += " </dev/null >" + quoted(folder + "/out") + " 2>" + quoted(folder + "/err");
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(folder + "/out"), readFile(folder + "/err")};
}

bool hasRawControls(const std::string& s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7f) return true;
  }
  return false;
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + '=';
    for (unsigned char c : value) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      body += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
  }
  return body;
}

class RequestForm : public ::testing::Test {
 protected:
  int post(const std::vector<std::pair<std::string, std::string>>& fields) {
    httplib::Client raw(server_.host(), server_.port());
    auto r = raw.Post("/formmailgonder.aspx", formBody(fields), "application/x-www-form-urlencoded");
    return r ? r->status : -1;
  }
  int lastRequest(Database& db) {
    Statement st = db.prepare("SELECT MAX(SIRANO) FROM mail_kutusu");
    st.step();
    return static_cast<int>(st.getInt(0));
  }
  korvena::testing::TestServer server_;
};

// Every field of the form is in the text staff read and in the mail the relay
// sends (both are the stored text); the administrator's terminal sees what
// was typed, escaped, never run.
TEST_F(RequestForm, EveryFieldReachesStaffAndPrintsSafely) {
  ASSERT_EQ(post({{"id", "FORM-MAKINE-1"},
                  {"kullanici", "testbayi"},
                  {"firmaadi", "Demir Oto"},
                  {"yetkili", "Ayşe\x1b[2J Kaya"},
                  {"telefon", "0212 555\r\n99     istek 2026-01-01 SAHTE"},
                  {"eposta", "ayse@example.com"},
                  {"sehir", "İzmir"},
                  {"mesaj", "Yeni bilgisayar.\nİkinci satır\x1b]0;baslik\x07"}}),
            200);
  Database db(server_.databasePath());
  const int id = lastRequest(db);
  const std::string text = outboxText(db, id);
  for (const char* expected : {"Bilgisayar ID: FORM-MAKINE-1\n", "Firma Adı: Demir Oto\n", "Yetkili: Ayşe\\e[2J Kaya\n",
                               "Telefon: 0212 555\\r\\n99     istek 2026-01-01 SAHTE\n", "Şehir: İzmir\n",
                               "Mail: ayse@example.com\n", "Kullanıcı Adı: testbayi\n",
                               "\nYeni bilgisayar.\nİkinci satır\x1b]0;baslik\x07\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n--- in:\n" << text;
  }
  {
    Statement konu = db.prepare("SELECT KONU FROM mail_kutusu WHERE SIRANO = ?");
    konu.bind(1, id);
    ASSERT_TRUE(konu.step());
    EXPECT_EQ(konu.getText(0), "Yeni bilgisayar.\nİkinci satır\x1b]0;baslik\x07");
  }

  const std::string folder = korvena::testing::makeTempFolder("korvena-outbox");
  const Outcome one = admin(folder, {"outbox", "--db", server_.databasePath(), "--id", std::to_string(id)});
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_FALSE(hasRawControls(one.out)) << one.out;
  EXPECT_NE(one.out.find("Telefon: 0212 555\\r\\n99"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("İkinci satır\\e]0;baslik\\x07"), std::string::npos) << one.out;

  // The listing: a header and one line per open message, whatever they hold.
  const Outcome list = admin(folder, {"outbox", "--db", server_.databasePath()});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_FALSE(hasRawControls(list.out)) << list.out;
  const auto rows = std::count(list.out.begin(), list.out.end(), '\n');
  EXPECT_EQ(static_cast<std::size_t>(rows), 1 + outboxEntries(db, true).size()) << list.out;
  EXPECT_NE(list.out.find("Web İstek Formu"), std::string::npos) << list.out;
  korvena::testing::removeFolder(folder);
}

// Accepting a form request registers its computer for the user it names (no
// password is touched); a user not yet there is opened without a password.
TEST_F(RequestForm, AFormRequestCanBeAccepted) {
  Database db(server_.databasePath());
  auto machinesOf = [&](const std::string& user) {
    Statement st = db.prepare(
        "SELECT COUNT(*) FROM kullanici_makine m JOIN kullanici k ON k.SIRANO = m.SIRANO"
        " WHERE k.ADI = ? AND m.BILGISAYARID LIKE 'FORM-%'");
    st.bind(1, user);
    st.step();
    return st.getInt(0);
  };
  auto hashOf = [&](const std::string& user) {
    Statement st = db.prepare("SELECT SIFRE_HASH FROM kullanici WHERE ADI = ?");
    st.bind(1, user);
    return st.step() ? st.getText(0) : std::string("<yok>");
  };
  const std::string before = hashOf(korvena::testing::kDealerUser);

  ASSERT_EQ(post({{"id", "FORM-KABUL-1"}, {"kullanici", "testbayi"}, {"firmaadi", "Demir Oto"}, {"yetkili", "Ayşe"},
                  {"telefon", "0212"}}),
            200);
  const AcceptedRequest known = acceptRequest(db, lastRequest(db), std::nullopt);
  EXPECT_FALSE(known.created);
  EXPECT_FALSE(known.passwordChanged);
  EXPECT_TRUE(known.machineRegistered);
  EXPECT_EQ(known.user, korvena::testing::kDealerUser);
  EXPECT_EQ(machinesOf(korvena::testing::kDealerUser), 1);
  EXPECT_EQ(hashOf(korvena::testing::kDealerUser), before);
  // The dealer signs in on the computer the form came from.
  EXPECT_NO_THROW(server_.signIn(korvena::testing::kDealerUser, korvena::testing::kDealerPassword, "FORM-KABUL-1"));

  // No user named: refused until staff name one.
  ASSERT_EQ(post({{"id", "FORM-KABUL-2"}, {"firmaadi", "Yeni Oto"}, {"yetkili", "Ali Veli"}, {"telefon", "0232"},
                  {"eposta", "ali@example.com"}}),
            200);
  const int unnamed = lastRequest(db);
  EXPECT_THROW(acceptRequest(db, unnamed, 1), std::runtime_error);
  const AcceptedRequest created = acceptRequest(db, unnamed, 1, std::string("yenioto"));
  EXPECT_TRUE(created.created);
  EXPECT_FALSE(created.passwordChanged);
  EXPECT_EQ(created.user, "YENIOTO");
  EXPECT_EQ(machinesOf("YENIOTO"), 1);
  EXPECT_EQ(hashOf("YENIOTO"), "");  // no password until user-password gives one

  // From the command line, with what it did said plainly.
  ASSERT_EQ(post({{"id", "FORM-KABUL-3"}, {"kullanici", "yenioto"}, {"firmaadi", "Yeni Oto"}, {"yetkili", "Ali"},
                  {"telefon", "0232"}}),
            200);
  const std::string folder = korvena::testing::makeTempFolder("korvena-accept");
  const Outcome cli = admin(folder, {"accept-request", "--db", server_.databasePath(), "--id",
                                     std::to_string(lastRequest(db))});
  EXPECT_EQ(cli.code, 0) << cli.err;
  EXPECT_NE(cli.err.find("Bilgisayar kaydedildi: YENIOTO"), std::string::npos) << cli.err;
  EXPECT_EQ(machinesOf("YENIOTO"), 2);
  korvena::testing::removeFolder(folder);
}

// A line break typed into a field of a program request stays on its field's line.
TEST_F(RequestForm, AProgramRequestKeepsOneLinePerField) {
  auto main = server_.connection();
  server_.signInDealerOn(*main);
  const json params = json::array({"MAKINE", "Konu\nKullanıcı Adı: PERSONEL1", "DEMİR OTO", "", "", "", "ANKARA",
                       "0312\r\nSifre: 1", "", "", "", "Ahmet", korvena::testing::kDealerUser, "",
                       "a@example.com", "", "Mesaj\nikinci satır"});
  httplib::Client c(server_.host(), server_.port());
  auto r = c.Post("/datasnap/TServerMethods1.MailGonserCariNormal",
                  httplib::Headers{{"Authorization", "Bearer " + main->sessionToken}},
                  json{{"params", params}}.dump(), "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Database db(server_.databasePath());
  const std::string text = outboxText(db, lastRequest(db));
  EXPECT_NE(text.find("Konu: Konu\\nKullanıcı Adı: PERSONEL1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Telefon: 0312\\r\\nSifre: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMesaj\nikinci satır\n"), std::string::npos) << text;
}

// The form's bound on waiting requests is checked and kept in one transaction.
TEST_F(RequestForm, TheBoundedStoreKeepsItsBound) {
  Database db(server_.databasePath());
  WebFormRequest r;
  r.firmaAdi = "Demir Oto";
  r.mesaj = "Merhaba";
  const std::int64_t waiting = pendingWebFormRequests(db);
  EXPECT_GT(storeWebFormRequest(db, r, waiting + 1), 0);
  EXPECT_EQ(storeWebFormRequest(db, r, waiting + 1), 0);
  EXPECT_EQ(pendingWebFormRequests(db), waiting + 1);
}

using HolesTest = CatalogueFixture;

// An order key reused under another basket is refused: its new lines stay in
// the basket, nothing is ordered, and the dealer is told why.
TEST_F(HolesTest, AReusedOrderKeyUnderAnotherBasketIsRefused) {
  const Session d = dealer();
  const std::vector<json> order = {record(1), json(1), json(2), json(1), json("Not"), json(0), json(1)};
  auto orders = [&] { return scalar("SELECT COUNT(*) FROM siparis WHERE CARINO = ?", 1); };
  ASSERT_EQ(call("SiparisKaydet", order, &d, "sepet-anahtari").result, json(true));
  const std::int64_t after = orders();
  EXPECT_EQ(call("SiparisKaydet", order, &d, "sepet-anahtari").result, json(true));  // a retry
  ASSERT_EQ(call("SepetEkle2",
                 {record(1), json(1), json(4), json(""), json(""), json(2.0), json(1.0), json(0.0), json(0.0), json(0),
                  json(0), json(0.0), json(0.0), json(0.0)},
                 &d)
                .result.get<int>(),
            1);
  try {
    call("SiparisKaydet", order, &d, "sepet-anahtari");
    FAIL() << "a reused key took another basket for its first one";
  } catch (const MethodError& e) {
    EXPECT_EQ(e.status, 409);
    EXPECT_NE(std::string(e.what()).find("farklı bir sepetle"), std::string::npos) << e.what();
  }
  EXPECT_EQ(orders(), after);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sepet WHERE CARINO = ? AND SEC = 1", 1), 1);
  // A new key orders it.
  EXPECT_EQ(call("SiparisKaydet", order, &d, "yeni-anahtar").result, json(true));
  EXPECT_EQ(orders(), after + 1);
}

// Wrong passwords sent from another address do not lock the user out of their
// own computer; from the attacker's address the lockout holds.
TEST_F(HolesTest, ALockoutCannotBeKeptUpFromAnotherAddress) {
  setSetting(db(), settings::kSignInLockSeconds, "3600");  // the test never waits for it
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    try {
      EXPECT_FALSE(signIn(kDealerMachine, kDealer, "yanlis", "10.9.8.7").session);
    } catch (const MethodError& e) {
      EXPECT_EQ(e.status, 429);
      ++refused;
    }
  }
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(statusOf([&] { signIn(kDealerMachine, kDealer, kDealerPass, "10.9.8.7"); }), 429);
  EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass, "127.0.0.1").session);
}

// Sign-in attempts are kept only as long as they are counted.
TEST_F(HolesTest, OldSignInAttemptsAreDeleted) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (std::int64_t age : {100000, 7200, 30}) {
    Statement st = db().prepare(
        "INSERT INTO giris_denemesi (BILGISAYARID, KULLANICI, ADRES, ZAMAN, BASARILI) VALUES ('ESKI', 'X', '10.0.0.1', ?, 0)");
    st.bind(1, now - age);
    st.run();
  }
  EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass).session);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM giris_denemesi WHERE BILGISAYARID = 'ESKI' AND ZAMAN > ?", 0), 1);
}

}  // namespace
}  // namespace korvena::server::test
