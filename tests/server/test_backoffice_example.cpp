// The worked example of docs/integration.md run end to end: the stand-in back
// office of examples/backoffice/ (a PostgreSQL schema with its sample data and
// sync.py) against a fresh order server. Its catalogue, accounts, users and
// movements go in through the API; a dealer of an imported account signs in
// through the client's method client, finds an imported item and orders it;
// the order reaches the stand-in with the same lines and totals; the stand-in
// ships it, and the dealer reads the state, the cargo company, the tracking
// number and the seller's note in the order history.
//
// Needs a PostgreSQL server (KORVENA_TEST_POSTGRES, as scripts/test.sh gives)
// and psql; without them the program exits 77 (skipped).
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "client/server/proxim.h"
#include "orderserver/demo/demo.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/methods/auth.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_database.h"
#include "tests/support/test_server.h"

namespace korvena {
namespace {

using namespace korvena::testing;
namespace ig = server::integration;

const char* kUser = "GUNESOTO";
const char* kMachine = "ARKAOFIS-ORNEK-GUNES-01";
const char* kPassword = "Gunes-Oto-2026!";

std::string sourceDir() {
  const char* dir = std::getenv("KORVENA_SOURCE_DIR");
  return dir ? dir : KORVENA_SOURCE_DIR_DEFAULT;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs a shell command (its arguments quoted by the caller); standard output
// and error together.
Outcome run(const std::string& command) {
  Outcome r;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!p) return r;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p.get())) r.output.append(buffer, n);
  const int rc = pclose(p.release());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

class BackOfficeExample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server::setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

  void SetUp() override {
    standIn_ = freshPostgresDatabase();
    for (const char* file : {"schema.sql", "sample_data.sql"}) {
      const Outcome r = psqlFile(sourceDir() + "/examples/backoffice/" + file);
      ASSERT_EQ(r.status, 0) << file << ": " << r.output;
    }
  }
  void TearDown() override {
    if (!standIn_.empty()) dropDatabase(standIn_);
  }

  Outcome psqlFile(const std::string& file) const {
    return run("psql -X -q -v ON_ERROR_STOP=1 -d " + quoted(standIn_) + " -f " + quoted(file));
  }
  // One value of a query of the test's own on the stand-in.
  std::string standIn(const std::string& sql) const {
    const Outcome r = run("psql -X -q -A -t -v ON_ERROR_STOP=1 -d " + quoted(standIn_) + " -c " + quoted(sql));
    EXPECT_EQ(r.status, 0) << sql << ": " << r.output;
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  Outcome sync(const TestServer& s, const std::string& keyFile) const {
    return run("/usr/bin/python3 " + quoted(sourceDir() + "/examples/backoffice/sync.py") + " --db " +
               quoted(standIn_) + " --api " + quoted("http://127.0.0.1:" + std::to_string(s.port())) +
               " --key-file " + quoted(keyFile));
  }

  std::string standIn_;
};

TEST_F(BackOfficeExample, CatalogueInOrderOutShipmentBack) {
  TestServer s;
  const std::string keyFile = s.folder() + "/arkaofis.key";
  {
    server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
    const std::string key = ig::createApiKey(
        db, "arkaofis", "catalogue:write,accounts:write,documents:write,orders:read,orders:write");
    std::ofstream out(keyFile);
    out << key << "\n";
  }
  ::chmod(keyFile.c_str(), 0600);

  // First run: everything the stand-in holds goes in; no order yet.
  Outcome r = sync(s, keyFile);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("stock: 5 satır"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("movements: 4 satır"), std::string::npos) << r.output;
  {
    server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
    server::Statement st = db.prepare("SELECT LISTEFIYAT_KURUS FROM stok WHERE KOD = 'AO-BJ-2001'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getInt(0), 61275);
    st.reset();
    // The dealer's password is given on the order server (user-password), never by the back office.
    server::setUserPassword(db, kUser, kPassword);
  }
  // A second run without changes sends nothing.
  r = sync(s, keyFile);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("satır gönderildi"), std::string::npos) << r.output;

  // The dealer of the imported account signs in on the imported computer,
  // finds the imported spark plugs and orders three.
  auto c = s.connection();
  c->signInUser = kUser;
  c->signInPassword = kPassword;
  c->open();
  TServerMethods1Client m(*c);
  const std::optional<baglantiu::TSonucBilgisi> rec = m.BuyukGetir(kMachine);
  ASSERT_TRUE(rec && !c->sessionToken.empty());
  EXPECT_EQ(rec->carikod(), "120.01.0042");
  m.SepetHepsiniSil(*rec);
  Table stock = m.StokAraGetir("ARKAOFİS BUJİ", *rec);
  int row = -1;
  for (int i = 0; i < stock.rowCount(); ++i)
    if (toText(stock.value(i, "BARKOD")) == "0087295000013") row = i;
  ASSERT_GE(row, 0) << "the imported item is not found";
  ASSERT_EQ(m.SepetEkle2(*rec, rec->CARINO(), static_cast<int>(toInt(stock.value(row, "STOK_STOKNO"))), "", "", 3,
                         20, 0, 0, 0, 0, 0, 0, 0),
            1);
  ASSERT_TRUE(m.SiparisKaydet(*rec, rec->CARINO(), 2, 1, "ARKAOFIS-ORNEK", 0, 1, "arkaofis-ornek-1"));
  Table history = m.OncekiSiparisler(rec->CARINO());
  ASSERT_EQ(history.rowCount(), 1);
  const std::int64_t orderNo = toInt(history.value(0, "IDNO"));
  Table lines = m.SiparisAyrintisi2(rec->CARINO(), static_cast<int>(orderNo));
  ASSERT_EQ(lines.rowCount(), 1);

  // The next run brings the order into the stand-in: the same line and totals.
  r = sync(s, keyFile);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string no = std::to_string(orderNo);
  EXPECT_EQ(standIn("SELECT count(*) FROM arkaofis.siparis"), "1");
  EXPECT_EQ(standIn("SELECT cari_kod || ' ' || verenin_notu FROM arkaofis.siparis WHERE siparisno = " + no),
            "120.01.0042 ARKAOFIS-ORNEK");
  auto lira = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return std::string(text);
  };
  EXPECT_EQ(standIn("SELECT genel_toplam || ' ' || net_tutar || ' ' || vergi FROM arkaofis.siparis"),
            lira(toDouble(history.value(0, "TUTAR"))) + " " + lira(toDouble(history.value(0, "NETTUTAR"))) + " " +
                lira(toDouble(history.value(0, "VERGI"))));
  EXPECT_EQ(standIn("SELECT string_agg(stok_kod || ' ' || miktar::integer || ' ' || net_tutar || ' ' || vergi, ';')"
                    " FROM arkaofis.siparis_satir WHERE siparisno = " + no),
            "AO-BJ-2001 3 " + lira(toDouble(lines.value(0, "NETTUTAR"))) + " " +
                lira(toDouble(lines.value(0, "VERGITUTARI"))));

  // The stand-in ships it; the next run reports the shipment.
  standIn("SELECT arkaofis.sevk_et(" + no + ", 'ARAS', 'ARAS-7700123456', 'Yarın elinizde olur')");
  r = sync(s, keyFile);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(standIn("SELECT bildirildi IS NOT NULL FROM arkaofis.sevkiyat WHERE siparisno = " + no), "t");

  // The dealer's history: state, cargo company, tracking number, seller's note.
  history = m.OncekiSiparisler(rec->CARINO());
  ASSERT_EQ(history.rowCount(), 1);
  EXPECT_EQ(toText(history.value(0, "DURUM")), "Sevk Edildi");
  EXPECT_EQ(toText(history.value(0, "KARGOADI")), "ARAS KARGO");
  EXPECT_EQ(toText(history.value(0, "KARGOTAKIPNO")), "ARAS-7700123456");
  EXPECT_EQ(toText(history.value(0, "ALANNOTU")), "Yarın elinizde olur");
  const auto dip = m.SiparisAytintisiDip(0, static_cast<int>(orderNo));
  ASSERT_TRUE(dip);
  EXPECT_EQ(dip->Durumu(), "Sevk Edildi");
  EXPECT_EQ(dip->Kargo(), "ARAS KARGO");
  EXPECT_EQ(dip->KargoTakipNo(), "ARAS-7700123456");
  lines = m.SiparisAyrintisi2(rec->CARINO(), static_cast<int>(orderNo));
  EXPECT_EQ(toDouble(lines.value(0, "TESLIMEDILEN")), 3.0);
  EXPECT_EQ(toDouble(lines.value(0, "KALAN")), 0.0);

  // The state change came back through the feed; a price change goes out.
  standIn("UPDATE arkaofis.stok SET liste_fiyat = 650.00 WHERE kod = 'AO-BJ-2001'");
  r = sync(s, keyFile);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("stock: 1 satır"), std::string::npos) << r.output;
  EXPECT_EQ(standIn("SELECT durum FROM arkaofis.siparis WHERE siparisno = " + no), "6");
  EXPECT_EQ(standIn("SELECT teslim_edilen::integer FROM arkaofis.siparis_satir WHERE siparisno = " + no), "3");
  server::Database db(s.databasePath(), server::Database::Schema::AsItIs);
  server::Statement st = db.prepare("SELECT LISTEFIYAT_KURUS FROM stok WHERE KOD = 'AO-BJ-2001'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), 65000);
}

}  // namespace
}  // namespace korvena

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!korvena::testing::postgresAvailable()) {
    std::fprintf(stderr, "KORVENA_TEST_POSTGRES names no PostgreSQL server: skipped\n");
    return 77;
  }
  if (std::system("command -v psql >/dev/null 2>&1") != 0 || std::system("test -x /usr/bin/python3") != 0) {
    std::fprintf(stderr, "psql or /usr/bin/python3 missing: skipped\n");
    return 77;
  }
  return RUN_ALL_TESTS();
}
