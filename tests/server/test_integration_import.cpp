// The back office's imports: a file checked as a whole, faults named row by row
// with nothing written, upserts by the back office's keys that change nothing the
// second time, snapshots and deletes that deactivate, the search kept current.
#include <fstream>
#include <thread>
#include <zip.h>

#include "orderserver/integration/integration.h"
#include "orderserver/search/indexed_search.h"
#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

namespace ig = integration;

class ImportTest : public CatalogueFixture {
 protected:
  // Writes the bytes unchanged (binary mode, so no newline translation) to a temp path made unique
  // by the process id and a per-fixture counter. Cases within one test and tests in parallel
  // processes therefore never share a file. The path is recorded so TearDown can delete it.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) /
                              (std::to_string(::getpid()) + "-" + std::to_string(files_++) + "-" + name))
                                 .string();
    // The temporary ofstream is flushed and closed at the end of this full expression, so the file
    // is complete before any caller imports it.
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path;
  }
  // Removes every file that file() recorded, then runs the base fixture's teardown. A path already
  // deleted, as in the XLSX test, is not an error for std::filesystem::remove; it just returns
  // false.
  void TearDown() override {
    for (const std::string& p : paths_) std::filesystem::remove(p);
    CatalogueFixture::TearDown();
  }
  // Always reads the file as CSV under the name "veri.csv"; the counter in file() keeps each path
  // unique. Only the BatchResult is returned, so the detected encoding is dropped; tests that need
  // it call importFile themselves.
  ig::BatchResult import(ig::Kind kind, const std::string& csv, ig::BatchOptions o = {}) {
    return ig::importFile(db(), kind, file("veri.csv", csv), ig::FileFormat::Csv, o).result;
  }
  // Returns the first column of the first row as text, or "(yok)" when there is no row. A missing
  // row then fails an equality check instead of reading from an empty statement.
  std::string text(const std::string& sql, const std::string& key) {
    Statement st = db().prepare(sql);
    st.bind(1, key);
    return st.step() ? st.getText(0) : std::string("(yok)");
  }
  // Returns the first column as an integer, or -1 when there is no row. Counts and kuruş amounts
  // are never negative, so -1 marks absence.
  std::int64_t number(const std::string& sql, const std::string& key) {
    Statement st = db().prepare(sql);
    st.bind(1, key);
    return st.step() ? st.getInt(0) : -1;
  }
  // What the imports may touch, in one line: a refused import leaves it as it was.
  std::string fingerprint() {
    // Joins nine aggregates, each followed by a space: row counts of the touched tables, plus sums
    // over stok prices, KDV plus AKTIF, and siparis DURUM. Value changes thus show as well as
    // inserts and deletes. For example, deactivating one item lowers the KDV + AKTIF sum by one.
    std::string out;
    for (const char* sql :
         {"SELECT COUNT(*) FROM stok", "SELECT COALESCE(SUM(LISTEFIYAT_KURUS), 0) FROM stok",
          "SELECT COALESCE(SUM(KDV + AKTIF), 0) FROM stok", "SELECT COUNT(*) FROM cari", "SELECT COUNT(*) FROM cari_kosul",
          "SELECT COUNT(*) FROM cari_hareket", "SELECT COALESCE(SUM(DURUM), 0) FROM siparis",
          "SELECT COUNT(*) FROM kullanici", "SELECT COUNT(*) FROM siparis_akis"}) {
      // An aggregate with no GROUP BY always yields exactly one row, so the step result needs no
      // check here.
      Statement st = db().prepare(sql);
      st.step();
      out += std::to_string(st.getInt(0)) + " ";
    }
    return out;
  }
  // The step result is not checked, so callers rely on the fixture having seeded an account with
  // this CARINO.
  std::string accountCode(int carino) {
    Statement st = db().prepare("SELECT CARIKOD FROM cari WHERE CARINO = ?");
    st.bind(1, carino);
    st.step();
    return st.getText(0);
  }

 private:
  // Per-fixture counter in the temp file names; paths_ lists every file to delete in TearDown.
  int files_ = 0;
  std::vector<std::string> paths_;
};

// Every fault is named by row, column and reason, and nothing is written.
TEST_F(ImportTest, BadRowsAreNamedAndNothingIsWritten) {
  // A real account code lets the date and condition cases name an existing account. Each case then
  // fails only for the fault it is meant to test, not for an unknown account.
  const std::string account = accountCode(1);
  // The expected refusal. Row 1 is the header or the file as a whole; data rows use the file's
  // line number, so the first data line is 2. An empty column means the fault belongs to no single
  // column, and reason only needs to appear as a substring.
  struct Case {
    const char* what;
    ig::Kind kind;
    std::string csv;
    long row;
    const char* column;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"UTF-16", ig::Kind::Stock, std::string("\xFF\xFEK\0O\0D\0", 8), 1, "", "UTF-16"},
      {"neither encoding", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;X\x81Y;1\n", 2, "", "kodlaması tanınmıyor"},
      {"key column missing", ig::Kind::Stock, "ADI;LISTEFIYAT\nX;1\n", 1, "KOD", "Zorunlu sütun eksik"},
      {"unknown column", ig::Kind::Stock, "KOD;ADI;LISTEFIYATI\nA1;X;1\n", 1, "LISTEFIYATI", "Bilinmeyen sütun"},
      {"password in the clear", ig::Kind::Users, "ADI;MUSTERITIPI;SIFRE\nAHMET;1;gizli123\n", 1, "SIFRE",
       "düz metin"},
      {"same key twice", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;X;1\nB1;Y;2\nA1;Z;3\n", 4, "",
       "Aynı anahtar 2. satırda"},
      {"negative price", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;X;-5,00\n", 2, "LISTEFIYAT", "eksi olamaz"},
      {"VAT above 100", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT;KDV\nA1;X;5;101\n", 2, "KDV", "0 ile 100"},
      {"VAT below 0", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT;KDV\nA1;X;5;-1\n", 2, "KDV", "0 ile 100"},
      {"three decimals in money", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;X;5,125\n", 2, "LISTEFIYAT",
       "ondalık"},
      {"text too long", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;" + std::string(201, 'X') + ";5\n", 2, "ADI",
       "En fazla 200 karakter"},
      {"number too large", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;X;1000000000000\n", 2, "LISTEFIYAT",
       "çok büyük"},
      {"not a number", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;X;on lira\n", 2, "LISTEFIYAT", "Sayı değil"},
      {"new item without a price", ig::Kind::Stock, "KOD;ADI\nYENI-9;X\n", 2, "LISTEFIYAT", "Yeni kayıt için"},
      {"unknown account in a movement", ig::Kind::Movements,
       "HAREKETKOD;CARIKOD;TARIH;TURADI;BORC\nF-1;YOK-999;2026-03-01;Satış Faturası;100\n", 2, "CARIKOD",
       "Bilinmeyen cari hesap"},
      {"bad date", ig::Kind::Movements, "HAREKETKOD;CARIKOD;TARIH;TURADI\nF-1;" + account + ";31.02.2026;Devir\n", 2,
       "TARIH", "Tarih"},
      {"state of an unknown order", ig::Kind::OrderStates, "SIPARISNO;DURUM\n987654;3\n", 2, "SIPARISNO",
       "Sipariş bulunamadı"},
      {"state out of range", ig::Kind::OrderStates, "SIPARISNO;DURUM\n1;9\n", 2, "DURUM", "1 ile 6"},
      {"dealer without account", ig::Kind::Users, "ADI;MUSTERITIPI\nYENIBAYI;3\n", 2, "CARIKOD", "cari hesabı"},
      {"a plain text as hash", ig::Kind::Users, "ADI;MUSTERITIPI;SIFRE_HASH\nAHMET;1;gizli123\n", 2, "SIFRE_HASH",
       "Argon2id"},
      {"condition above 100%", ig::Kind::Conditions, "CARIKOD;MARKA;IND1\n" + account + ";BOSCH;150\n", 2, "IND1",
       "0 ile 100"},
      {"unclosed quote", ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nA1;\"X;5\n", 2, "", "Tırnak"},
  };
  // Taken once before the loop, so every case is compared with the untouched state. A case that
  // leaked a write would also make each later case's comparison fail.
  const std::string before = fingerprint();
  for (const Case& c : cases) {
    // Attaches the case label to every failure raised in this iteration.
    SCOPED_TRACE(c.what);
    const ig::BatchResult r = import(c.kind, c.csv);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(r.written);
    bool found = false;
    // An import may refuse several rows, so every row result is scanned. A match needs the
    // outcome, row and column to be equal and the reason to contain the expected text.
    for (const ig::RowResult& row : r.rows) {
      if (row.outcome == ig::Outcome::Refused && row.row == c.row && row.column == c.column &&
          row.reason.find(c.reason) != std::string::npos)
        found = true;
    }
    // On failure, shows the batch error or the first row's reason, so the message reveals what the
    // import said instead.
    EXPECT_TRUE(found) << (r.rows.empty() ? r.error : r.rows.front().reason);
    EXPECT_EQ(fingerprint(), before);
  }
}

// One new item and one stored item are imported. Re-importing the identical file must then report
// only unchanged rows and write nothing.
TEST_F(ImportTest, SecondImportOfTheSameFileChangesNothing) {
  // Money uses a dot for thousands and a comma for decimals. "1.234,56" becomes 123456 kuruş, and
  // KALAN "3,5" carries a decimal.
  const std::string csv =
      "KOD;ADI;MARKA;LISTEFIYAT;KDV;KALAN\n"
      "KRV100001;YAĞ FİLTRESİ;BOSCH;185,50;20;40\n"
      "YENI-1;FREN HORTUMU;ATE;1.234,56;10;3,5\n";
  ig::BatchResult first = import(ig::Kind::Stock, csv);
  ASSERT_TRUE(first.error.empty()) << first.error;
  // KRV100001 comes from the fixture, so it counts as changed or unchanged depending on whether
  // the seeded values match these. Only the sum of the two is fixed.
  EXPECT_EQ(first.counts.added, 1);
  EXPECT_EQ(first.counts.changed + first.counts.unchanged, 1);
  EXPECT_EQ(number("SELECT LISTEFIYAT_KURUS FROM stok WHERE KOD = ?", "YENI-1"), 123456);
  EXPECT_EQ(number("SELECT KDV FROM stok WHERE KOD = ?", "YENI-1"), 10);
  const std::int64_t seq = [&] {
    Statement st = db().prepare("SELECT COUNT(*) FROM siparis_akis");
    st.step();
    return st.getInt(0);
  }();

  // The second run must find both rows identical: written stays false, and every aggregate in the
  // fingerprint stays the same.
  const std::string before = fingerprint();
  ig::BatchResult second = import(ig::Kind::Stock, csv);
  EXPECT_TRUE(second.error.empty());
  EXPECT_EQ(second.counts.unchanged, 2);
  EXPECT_EQ(second.counts.added + second.counts.changed + second.counts.deactivated, 0);
  EXPECT_FALSE(second.written);
  EXPECT_EQ(fingerprint(), before);
  (void)seq;

  // The same rows in Windows-1254 with commas, quoted: read as the same texts.
  const std::string cp1254 = "KOD,ADI,LISTEFIYAT\r\nYENI-1,\"FREN HORTUMU\",\"1234,56\"\r\nYENI-2,\"\xC7\xDD" "FT \xDE" "AFT\",\"7\"\r\n";
  // With commas as separators and CRLF line ends, the price "1234,56" must be quoted. It equals
  // YENI-1's stored 123456, so that row is unchanged and only YENI-2 is added.
  ig::FileImport third = ig::importFile(db(), ig::Kind::Stock, file("w.csv", cp1254), ig::FileFormat::Csv, {});
  EXPECT_EQ(third.encoding, "Windows-1254");
  EXPECT_EQ(third.result.counts.unchanged, 1);
  EXPECT_EQ(third.result.counts.added, 1);
  EXPECT_EQ(text("SELECT ADI FROM stok WHERE KOD = ?", "YENI-2"), "ÇİFT ŞAFT");
}

// A large import widens the SQLite connection's page cache and keeps its
// statement journals in memory while it writes, and has a PostgreSQL
// connection plan every statement for its values; whatever its outcome, the
// connection (one of the server's, for the API) has its own settings back.
TEST_F(ImportTest, TheConnectionsSettingsComeBackAfterAnImport) {
  // The settings observed depend on the backend, so each dialect reads and sets its own.
  const bool sqlite = db().dialect() == Dialect::Sqlite;
  // Returns a one-line snapshot: plan_cache_mode on PostgreSQL, or cache_size and temp_store on
  // SQLite, each followed by a space.
  auto settings = [&] {
    std::string out;
    if (!sqlite) {
      Statement st = db().prepare("SELECT current_setting('plan_cache_mode')");
      return (st.step() ? st.getText(0) : std::string("?")) + " ";
    }
    for (const char* sql : {"PRAGMA cache_size", "PRAGMA temp_store"}) {
      Statement st = db().prepare(sql);
      out += (st.step() ? std::to_string(st.getInt(0)) : std::string("?")) + " ";
    }
    return out;
  };
  // Non-default values are set first, so the test can tell a return to the connection's own values
  // from a mere reset to defaults.
  if (sqlite) {
    db().exec("PRAGMA cache_size = -3000");
    db().exec("PRAGMA temp_store = FILE");
  } else {
    db().exec("SET plan_cache_mode = force_generic_plan");
  }
  const std::string before = settings();
  // SQLite reports temp_store = FILE as 1, so the expected SQLite snapshot is "-3000 1 ".
  ASSERT_EQ(before, sqlite ? "-3000 1 " : "force_generic_plan ");
  struct Case {
    const char* what;
    std::string csv;
    bool written;
  };
  // The three cases cover a written import, a refused one and one with nothing to change. The
  // settings must come back after each of them.
  const Case cases[] = {
      {"new and changed rows", "KOD;ADI;LISTEFIYAT\nAYAR-1;BUJİ;12,50\nKRV100001;YAĞ FİLTRESİ;99\n", true},
      {"a bad row: nothing written", "KOD;ADI;LISTEFIYAT\nAYAR-2;BUJİ;-5\n", false},
      {"nothing to change", "KOD;ADI;LISTEFIYAT\nAYAR-1;BUJİ;12,50\n", false},
  };
  for (const Case& c : cases) {
    const ig::BatchResult r = import(ig::Kind::Stock, c.csv);
    EXPECT_EQ(r.written, c.written) << c.what << ": " << r.error;
    EXPECT_EQ(settings(), before) << c.what;
  }
  // AYAR-1 was written once at 12,50, so 1250 kuruş; AYAR-2 was refused and never stored.
  EXPECT_EQ(number("SELECT LISTEFIYAT_KURUS FROM stok WHERE KOD = ?", "AYAR-1"), 1250);
  EXPECT_EQ(number("SELECT COUNT(*) FROM stok WHERE KOD = ?", "AYAR-2"), 0);
}

// Many new items are written several to a statement: across statements,
// transactions, a row that gives other fields and one with cross-references,
// every item lands in the order of the file with its own fields, in the change
// log and with its search forms.
TEST_F(ImportTest, ManyNewItemsLandInFileOrderWithTheirFields) {
  // A batchRows of 0 leaves the option at its default.
  struct Case {
    const char* prefix;
    bool allOrNothing;
    int batchRows;
  };
  // Each run uses its own prefix, so both can share one database. The second run turns
  // allOrNothing off and sets batchRows to 170 for the same 450 rows.
  for (const Case& c : {Case{"TOPLU-A", true, 0}, Case{"TOPLU-B", false, 170}}) {
    constexpr int kItems = 450;
    std::string csv = "KOD;ADI;MARKA;KDV;LISTEFIYAT;CAPRAZ\n";
    std::vector<std::string> codes;
    // Row i has code PREFIX-(1000+i), name "PARÇA i" and brand MARKA(i%7). KDV is 10, except row
    // 150 whose cell is empty. The price is "i,25", so i = 3 gives 325 kuruş.
    for (int i = 1; i <= kItems; ++i) {
      codes.push_back(std::string(c.prefix) + "-" + std::to_string(1000 + i));
      // Row 150 gives no KDV (an empty number cell: the default), so fewer
      // fields than its neighbours; row 300 gives cross-references.
      csv += codes.back() + ";PARÇA " + std::to_string(i) + ";MARKA" + std::to_string(i % 7) + ";" +
             (i == 150 ? "" : "10") + ";" + std::to_string(i) + ",25;" +
             (i == 300 ? "OEM:XQ-" + std::string(c.prefix) : "") + "\n";
    }
    ig::BatchOptions o;
    o.allOrNothing = c.allOrNothing;
    if (c.batchRows) o.batchRows = c.batchRows;
    const ig::BatchResult r = import(ig::Kind::Stock, csv, o);
    ASSERT_TRUE(r.error.empty()) << c.prefix << ": " << r.error;
    EXPECT_EQ(r.counts.added, kItems) << c.prefix;
    EXPECT_EQ(r.rowsCommitted, kItems) << c.prefix;

    std::vector<std::string> stored;
    // Ordering by STOKNO reads the items in insertion order. The codes collected here are later
    // compared with the file's order.
    Statement st = db().prepare("SELECT KOD, ADI, KDV, LISTEFIYAT_KURUS, ARA_KOD IS NULL, MARKA FROM stok"
                                " WHERE KOD LIKE ?1"
                                " ORDER BY STOKNO");
    st.bind(1, std::string(c.prefix) + "-%");
    int i = 0;
    while (st.step()) {
      ++i;
      stored.push_back(st.getText(0));
      EXPECT_EQ(st.getText(1), "PARÇA " + std::to_string(i)) << c.prefix << " " << i;
      // Row 150's empty KDV cell must be stored as the default, 20; every other row stores 10.
      EXPECT_EQ(st.getInt(2), i == 150 ? 20 : 10) << c.prefix << " " << i;
      EXPECT_EQ(st.getText(5), "MARKA" + std::to_string(i % 7)) << c.prefix << " " << i;
      EXPECT_EQ(st.getInt(3), i * 100 + 25) << c.prefix << " " << i;
      // ARA_KOD IS NULL must be 0, meaning every item got its search form.
      EXPECT_EQ(st.getInt(4), 0) << c.prefix << " " << i << ": search forms not filled";
    }
    EXPECT_EQ(stored, codes) << c.prefix;
    // Counts distinct items of this run that have a stok_degisim row, so each new item must appear
    // in the change log.
    EXPECT_EQ(number("SELECT COUNT(DISTINCT d.STOKNO) FROM stok_degisim d JOIN stok s ON s.STOKNO = d.STOKNO"
                     " WHERE s.KOD LIKE ?1",
                     std::string(c.prefix) + "-%"),
              kItems)
        << c.prefix;
    // codes[299] is item 300, the only row with a CAPRAZ cell. It is stored as TUR and NO, read
    // back here joined as "OEM:XQ-<prefix>".
    EXPECT_EQ(text("SELECT c.TUR || ':' || c.NO FROM stok_capraz c JOIN stok s ON s.STOKNO = c.STOKNO WHERE s.KOD = ?1",
                   codes[299]),
              "OEM:XQ-" + std::string(c.prefix));
  }
}

// Changes of many stored items are looked up and written many to a statement:
// across chunks of keys and transactions, with rows that change the name, the
// price, the price and the quantity, or nothing, every row has its own outcome
// and every item its own values; a renamed item reaches the change log and the
// search version, a price file leaves the search version alone.
TEST_F(ImportTest, ChangesOfManyStoredItemsKeepEachRowsOwnOutcome) {
  struct Case {
    const char* prefix;
    bool allOrNothing;
    int batchRows;
  };
  // 2600 items; the second run turns allOrNothing off and sets batchRows to 700.
  for (const Case& c : {Case{"DEGIS-A", true, 0}, Case{"DEGIS-B", false, 700}}) {
    SCOPED_TRACE(c.prefix);
    constexpr int kItems = 2600;
    const auto code = [&](int i) { return std::string(c.prefix) + "-" + std::to_string(1000 + i); };
    std::string first = "KOD;ADI;LISTEFIYAT;KALAN\n";
    // The first import sets item i to price i lira and KALAN 5.
    for (int i = 1; i <= kItems; ++i) first += code(i) + ";PARÇA " + std::to_string(i) + ";" + std::to_string(i) + ";5\n";
    ASSERT_TRUE(import(ig::Kind::Stock, first).error.empty());

    // Row i + 1 of the file is item i: i % 4 == 0 renamed, 1 a new price, 2 a new
    // price and quantity, 3 as it was.
    std::string second = "KOD;ADI;LISTEFIYAT;KALAN\n";
    // The behaviour depends on i % 4. Kind 0 renames the item to "YENİ AD i", 1 sets the price to
    // i+7, 2 sets the price to i+7 and KALAN to 9, and 3 repeats the stored row. For example, i =
    // 6 is kind 2: price 13, KALAN 9.
    for (int i = 1; i <= kItems; ++i) {
      const int kind = i % 4;
      second += code(i) + ";" + (kind == 0 ? "YENİ AD " : "PARÇA ") + std::to_string(i) + ";" +
                std::to_string(kind == 1 || kind == 2 ? i + 7 : i) + ";" + (kind == 2 ? "9" : "5") + "\n";
    }
    // The search version and the highest change-log SIRA are taken before the import, so later
    // checks see only what this import adds.
    const std::int64_t version = search::stockSearchVersion(db());
    const std::int64_t logged = [&] {
      Statement q = db().prepare("SELECT COALESCE(MAX(SIRA), 0) FROM stok_degisim");
      return q.step() ? q.getInt(0) : 0;
    }();
    ig::BatchOptions o;
    o.allOrNothing = c.allOrNothing;
    if (c.batchRows) o.batchRows = c.batchRows;
    const ig::BatchResult r = import(ig::Kind::Stock, second, o);
    ASSERT_TRUE(r.error.empty()) << r.error;
    // 2600 / 4 = 650 rows of each kind: 650 × 3 = 1950 changed and 650 unchanged.
    EXPECT_EQ(r.counts.changed, kItems / 4 * 3);
    EXPECT_EQ(r.counts.unchanged, kItems / 4);
    EXPECT_EQ(r.rowsCommitted, kItems);
    // There is one result per row, in file order: index i-1 is line i+1 and key code(i).
    ASSERT_EQ(r.rows.size(), static_cast<std::size_t>(kItems));
    for (int i = 1; i <= kItems; ++i) {
      const ig::RowResult& row = r.rows[static_cast<std::size_t>(i - 1)];
      ASSERT_EQ(row.row, i + 1);
      ASSERT_EQ(row.key, code(i));
      ASSERT_EQ(row.outcome, i % 4 == 3 ? ig::Outcome::Unchanged : ig::Outcome::Changed) << i;
    }
    Statement st = db().prepare("SELECT KOD, ADI, LISTEFIYAT_KURUS, KALAN FROM stok WHERE KOD LIKE ?1 ORDER BY STOKNO");
    st.bind(1, std::string(c.prefix) + "-%");
    int i = 0;
    while (st.step()) {
      ++i;
      const int kind = i % 4;
      ASSERT_EQ(st.getText(0), code(i));
      EXPECT_EQ(st.getText(1), (kind == 0 ? "YENİ AD " : "PARÇA ") + std::to_string(i)) << i;
      EXPECT_EQ(st.getInt(2), (kind == 1 || kind == 2 ? i + 7 : i) * 100) << i;
      // KALAN is read as a double because the column holds decimals, as "3,5" in the earlier test
      // shows.
      EXPECT_EQ(st.getDouble(3), kind == 2 ? 9.0 : 5.0) << i;
    }
    EXPECT_EQ(i, kItems);
    EXPECT_GT(search::stockSearchVersion(db()), version);
    // Of the change-log rows added after logged, counts the distinct items whose name now starts
    // with "YENİ AD ". This must equal the 650 renamed items.
    EXPECT_EQ(number("SELECT COUNT(DISTINCT d.STOKNO) FROM stok_degisim d JOIN stok s ON s.STOKNO = d.STOKNO"
                     " WHERE d.SIRA > " + std::to_string(logged) + " AND s.ADI LIKE ?1",
                     "YENİ AD %"),
              kItems / 4);

    // Prices of every item: changed, and the search version stays.
    std::string prices = "KOD;LISTEFIYAT\n";
    // Item j's new price is "(j+100),50", i.e. (j+100)×100+50 kuruş.
    for (int j = 1; j <= kItems; ++j) prices += code(j) + ";" + std::to_string(j + 100) + ",50\n";
    const std::int64_t renamed = search::stockSearchVersion(db());
    const ig::BatchResult p = import(ig::Kind::Stock, prices, o);
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.counts.changed, kItems);
    // A file of prices only must leave the search version where the renames left it.
    EXPECT_EQ(search::stockSearchVersion(db()), renamed);
    // The sum of (j+100)×100+50 for j = 1..2600 is 2600·2601/2·100 + 2600·10050 = 338,130,000 +
    // 26,130,000 = 364,260,000.
    EXPECT_EQ(number("SELECT SUM(LISTEFIYAT_KURUS) FROM stok WHERE KOD LIKE ?1", std::string(c.prefix) + "-%"),
              static_cast<std::int64_t>(kItems) * (kItems + 1) / 2 * 100 + static_cast<std::int64_t>(kItems) * 10050);
  }
}

TEST_F(ImportTest, SkipBadWritesTheGoodRowsAndListsTheOthers) {
  ig::BatchOptions o;
  o.skipBad = true;
  // With skipBad set, S-2's price of -1 is refused while S-1 and S-3 are still added.
  const ig::BatchResult r = import(ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nS-1;A;1\nS-2;B;-1\nS-3;C;3\n", o);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.counts.added, 2);
  EXPECT_EQ(r.counts.refused, 1);
  ASSERT_EQ(r.rows.size(), 3u);  // a result for every row
  EXPECT_EQ(r.rows[1].row, 3);
  EXPECT_EQ(r.rows[1].outcome, ig::Outcome::Refused);
  EXPECT_EQ(r.rows[1].column, "LISTEFIYAT");
  EXPECT_EQ(r.rows[2].outcome, ig::Outcome::New);
  EXPECT_EQ(number("SELECT COUNT(*) FROM stok WHERE KOD LIKE ?", "S-%"), 2);
}

TEST_F(ImportTest, DryRunCountsAndWritesNothing) {
  ig::BatchOptions o;
  o.dryRun = true;
  const std::string before = fingerprint();
  // The dry run must count D-1 as new and KRV100001 at price 999 as changed, while the fingerprint
  // stays the same.
  const ig::BatchResult r = import(ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nD-1;A;1\nKRV100001;YAĞ FİLTRESİ;999\n", o);
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.counts.added, 1);
  EXPECT_EQ(r.counts.changed, 1);
  EXPECT_EQ(fingerprint(), before);
}

// A snapshot deactivates what it lacks; a delete deactivates an item and an
// account (orders refer to them) but removes a condition.
TEST_F(ImportTest, SnapshotAndDeleteDeactivateItemsAndRemoveConditions) {
  // The total number of items is taken before the snapshot, to show afterwards that none was
  // removed.
  const std::int64_t items = number("SELECT COUNT(*) FROM stok WHERE KOD <> ?", "");
  ig::BatchOptions snap;
  snap.snapshot = true;
  // In a snapshot, every active item missing from the file is deactivated. Here only KRV100001
  // stays active.
  const ig::BatchResult r = import(ig::Kind::Stock, "KOD;ADI;LISTEFIYAT\nKRV100001;YAĞ FİLTRESİ;185,50\n", snap);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_GE(r.counts.deactivated, items - 2);  // every other active item
  EXPECT_EQ(number("SELECT COUNT(*) FROM stok WHERE AKTIF = 1 AND KOD <> ?", ""), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM stok WHERE KOD <> ?", ""), items);  // none removed

  // An ISLEM cell of SIL sets AKTIF to 0 but keeps the stok row.
  const ig::BatchResult del = import(ig::Kind::Stock, "KOD;ISLEM\nKRV100001;SIL\n");
  EXPECT_EQ(del.counts.deactivated, 1);
  EXPECT_EQ(number("SELECT AKTIF FROM stok WHERE KOD = ?", "KRV100001"), 0);
  // Back in a later file: active again.
  EXPECT_EQ(import(ig::Kind::Stock, "KOD;LISTEFIYAT\nKRV100001;185,50\n").counts.changed, 1);
  // Importing the item again without ISLEM counts as a change and sets AKTIF back to 1.
  EXPECT_EQ(number("SELECT AKTIF FROM stok WHERE KOD = ?", "KRV100001"), 1);

  const std::string account = accountCode(1);
  // The empty ANAGRUP cell is part of the condition's key, together with CARIKOD and MARKA.
  ASSERT_TRUE(import(ig::Kind::Conditions, "CARIKOD;MARKA;ANAGRUP;IND1;IND2\n" + account + ";ZZMARKA;;10;5\n")
                  .error.empty());
  EXPECT_EQ(number("SELECT COUNT(*) FROM cari_kosul WHERE MARKA = ?", "ZZMARKA"), 1);
  // Unlike items and accounts, a condition marked SIL is deleted: counts.deleted is 1 and the row
  // is gone.
  EXPECT_EQ(import(ig::Kind::Conditions, "CARIKOD;MARKA;ISLEM\n" + account + ";ZZMARKA;SIL\n").counts.deleted, 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM cari_kosul WHERE MARKA = ?", "ZZMARKA"), 0);

  // An account marked SIL is counted as deactivated, and its cari row stays.
  const ig::BatchResult closed = import(ig::Kind::Accounts, "CARIKOD;ISLEM\n" + account + ";SIL\n");
  EXPECT_EQ(closed.counts.deactivated, 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM cari WHERE CARIKOD = ?", account), 1);
}

// A renamed item is found by its new name; a price and quantity update leaves
// the search version (and so the index) alone.
TEST_F(ImportTest, RenameReachesTheSearchAndPricesDoNot) {
  // The searcher is built before the rename and reused after it. Finding the new name therefore
  // shows that the existing instance picks up the change.
  search::IndexedStockSearch searcher(db());
  const std::int64_t stokNo = number("SELECT STOKNO FROM stok WHERE KOD = ?", "KRV100002");
  EXPECT_TRUE(searcher.find("ZEBERCET", 50).empty());
  const std::int64_t v0 = search::stockSearchVersion(db());
  ASSERT_TRUE(import(ig::Kind::Stock, "KOD;ADI\nKRV100002;ZEBERCET FİLTRESİ\n").error.empty());
  EXPECT_GT(search::stockSearchVersion(db()), v0);
  const std::vector<int> found = searcher.find("ZEBERCET", 50);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], stokNo);

  const std::int64_t v1 = search::stockSearchVersion(db());
  // A row touching four non-name columns counts as one change, leaves the search version alone,
  // and stores 99,90 as 9990 kuruş.
  const ig::BatchResult prices = import(ig::Kind::Stock, "KOD;LISTEFIYAT;KALAN;KAMPFIYAT;K\nKRV100002;99,90;12;80;1\n");
  ASSERT_TRUE(prices.error.empty());
  EXPECT_EQ(prices.counts.changed, 1);
  EXPECT_EQ(search::stockSearchVersion(db()), v1);
  EXPECT_EQ(number("SELECT LISTEFIYAT_KURUS FROM stok WHERE KOD = ?", "KRV100002"), 9990);
}

// Movements by the back office's key; a user and a registered computer;
// JSON Lines and XLSX read like CSV.
TEST_F(ImportTest, MovementsUsersAndOtherFormats) {
  const std::string account = accountCode(1);
  // The staff member S99 is imported first, so the SATICIKOD of movement FAT-1 can be resolved.
  ASSERT_TRUE(import(ig::Kind::Staff, "SATICIKOD;ADI\nS99;AYŞE YILMAZ\n").error.empty());
  // Both lines are accepted. FAT-1's BORC is a JSON number, 1250.5, which becomes 125050 kuruş.
  // THS-1 gives a day-first dotted date and ALACAK as text with a decimal comma.
  const std::string jsonl = "{\"HAREKETKOD\":\"FAT-1\",\"CARIKOD\":\"" + account +
                            "\",\"TARIH\":\"2026-03-01\",\"TURADI\":\"Satış Faturası\",\"BORC\":1250.5,"
                            "\"SATICIKOD\":\"S99\"}\n"
                            "{\"HAREKETKOD\":\"THS-1\",\"CARIKOD\":\"" +
                            account + "\",\"TARIH\":\"05.03.2026\",\"TURADI\":\"Tahsilat\",\"ALACAK\":\"500,00\"}\n";
  const ig::FileImport m = ig::importFile(db(), ig::Kind::Movements, file("h.jsonl", jsonl), ig::FileFormat::Jsonl, {});
  ASSERT_TRUE(m.result.error.empty()) << m.result.error;
  EXPECT_EQ(m.result.counts.added, 2);
  EXPECT_EQ(number("SELECT BORC_KURUS FROM cari_hareket WHERE HAREKETKOD = ?", "FAT-1"), 125050);
  // Only the first ten characters, the date part, are compared.
  EXPECT_EQ(text("SELECT TARIH FROM cari_hareket WHERE HAREKETKOD = ?", "THS-1").substr(0, 10), "2026-03-05");
  // The collection row refers to the movement THS-1 by its HAREKETKOD.
  ASSERT_TRUE(import(ig::Kind::Collections, "HAREKETKOD;SIRA;TARIH;TURU;TUTAR\nTHS-1;1;2026-03-05;Nakit;500\n")
                  .error.empty());

  // MUSTERITIPI 3 needs a CARIKOD, as the "dealer without account" case shows, so this row
  // supplies one.
  ASSERT_TRUE(import(ig::Kind::Users, "ADI;ADSOYAD;MUSTERITIPI;CARIKOD\nGUNESOTO;MEHMET GÜNEŞ;3;" + account + "\n")
                  .error.empty());
  // No SIFRE or SIFRE_HASH column was given, so the stored hash is empty.
  EXPECT_EQ(text("SELECT SIFRE_HASH FROM kullanici WHERE ADI = ?", "GUNESOTO"), "");  // cannot sign in yet
  // The computer is tied to the user by ADI, which must already exist from the row above.
  ASSERT_TRUE(import(ig::Kind::Machines, "ADI;BILGISAYARID\nGUNESOTO;PC-42\n").error.empty());
  EXPECT_EQ(number("SELECT COUNT(*) FROM kullanici_makine WHERE BILGISAYARID = ?", "PC-42"), 1);

  // A small workbook: shared strings, a number cell written as Excel writes it.
  const std::string path = file("s.xlsx", "");
  // file() is used only to get a unique path that TearDown will delete. The empty file is removed
  // so zip_open builds the archive from nothing.
  std::filesystem::remove(path);
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  // Shared strings 0 to 4. String 4 is split into two runs that the reader must join, and &amp;
  // must come out as &.
  const std::string strings =
      "<?xml version=\"1.0\"?><sst xmlns=\"x\"><si><t>KOD</t></si><si><t>ADI</t></si><si><t>LISTEFIYAT</t></si>"
      "<si><t>X-1</t></si><si><r><t>ÇİFT </t></r><r><t>&amp; TEK</t></r></si></sst>";
  // Cells with t="s" hold shared-string indexes. C2 has no type, so it is a number, and
  // 1234.5599999999999 must round to 123456 kuruş.
  const std::string sheet =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"x\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
      "<c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\">"
      "<v>3</v></c><c r=\"B2\" t=\"s\"><v>4</v></c><c r=\"C2\"><v>1234.5599999999999</v></c></row></sheetData>"
      "</worksheet>";
  for (const auto& [name, data] : {std::pair<const char*, const std::string*>{"xl/sharedStrings.xml", &strings},
                                   {"xl/worksheets/sheet1.xml", &sheet}}) {
    // With a freep of 0, libzip does not own the buffer and reads it only at zip_close. strings
    // and sheet stay alive until then, and zip_file_add takes the source on success.
    zip_source_t* src = zip_source_buffer(z, data->data(), data->size(), 0);
    ASSERT_GE(zip_file_add(z, name, src, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
  const ig::FileImport x = ig::importFile(db(), ig::Kind::Stock, path, ig::FileFormat::Xlsx, {});
  ASSERT_TRUE(x.result.error.empty()) << x.result.error;
  EXPECT_EQ(text("SELECT ADI FROM stok WHERE KOD = ?", "X-1"), "ÇİFT & TEK");
  EXPECT_EQ(number("SELECT LISTEFIYAT_KURUS FROM stok WHERE KOD = ?", "X-1"), 123456);
}

// The contract the HTTP API will call: records in, a result per row.
TEST_F(ImportTest, RecordsThroughApplyBatch) {
  // R-2 has a negative price, and R-3 has the unknown column RENK.
  std::vector<ig::Record> rows{{{"KOD", "R-1"}, {"ADI", "A"}, {"LISTEFIYAT", "10"}},
                               {{"KOD", "R-2"}, {"ADI", "B"}, {"LISTEFIYAT", "-1"}},
                               {{"KOD", "R-3"}, {"ADI", "C"}, {"LISTEFIYAT", "3"}, {"RENK", "mavi"}}};
  // The default options reject the whole batch: two rows are refused, and even the valid R-1 is
  // not written.
  ig::BatchResult r = ig::applyBatch(db(), ig::Kind::Stock, rows, {});
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.counts.refused, 2);
  EXPECT_EQ(number("SELECT COUNT(*) FROM stok WHERE KOD LIKE ?", "R-%"), 0);
  // Keeps only R-1, which must now be added, with its key reported.
  rows.resize(1);
  r = ig::applyBatch(db(), ig::Kind::Stock, rows, {});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].outcome, ig::Outcome::New);
  EXPECT_EQ(r.rows[0].key, "R-1");
  // kindByName maps the names shown to kinds, and gives an empty result for a name it does not
  // know.
  EXPECT_EQ(ig::kindByName("stok"), ig::Kind::Stock);
  EXPECT_EQ(ig::kindByName("order-states"), ig::Kind::OrderStates);
  EXPECT_FALSE(ig::kindByName("fiyatlar"));
}

// Two imports at once: the second waits for the first (no "database is locked").
TEST_F(ImportTest, ImportsAtOnceWaitForEachOther) {
  KORVENA_SQLITE_ONLY();  // PostgreSQL: the advisory lock, the same code path otherwise
  // Two files of 3000 rows each, with the prefixes PA and PB.
  std::string a = "KOD;ADI;LISTEFIYAT\n", b = a;
  for (int i = 0; i < 3000; ++i) {
    a += "PA-" + std::to_string(i) + ";A;1\n";
    b += "PB-" + std::to_string(i) + ";B;2\n";
  }
  const std::string fa = file("a.csv", a), fb = file("b.csv", b);
  ig::BatchResult ra, rb;
  // The second import runs on its own connection to the same database file, in parallel with the
  // main thread.
  std::thread other([&] {
    Database second(db().path(), Database::Schema::AsItIs);
    rb = ig::importFile(second, ig::Kind::Stock, fb, ig::FileFormat::Csv, {}).result;
  });
  // The two imports overlap in time. Both must finish without error, so one waits for the other.
  ra = ig::importFile(db(), ig::Kind::Stock, fa, ig::FileFormat::Csv, {}).result;
  other.join();
  EXPECT_TRUE(ra.error.empty()) << ra.error;
  EXPECT_TRUE(rb.error.empty()) << rb.error;
  // 6000 = 3000 + 3000: both imports were written in full.
  EXPECT_EQ(number("SELECT COUNT(*) FROM stok WHERE KOD LIKE ?", "P%"), 6000);
}

}  // namespace
}  // namespace korvena::server::test
