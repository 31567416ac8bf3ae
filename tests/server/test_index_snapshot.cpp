// The stock search index's snapshot file: a server restarted over the same
// database is ready from it with the answers the built index gave; a stock
// change while it was down, a damaged file or a file of another catalogue makes
// it build the index again (and write a good file).
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "orderserver/demo/demo.h"
#include "orderserver/http/server.h"
#include "orderserver/methods/auth.h"
#include "orderserver/search/index_snapshot.h"
#include "orderserver/search/indexed_search.h"
#include "orderserver/search/stock_search.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_database.h"
#include "tests/support/test_server.h"

namespace korvena::server::test {
namespace {

namespace fs = std::filesystem;

class IndexSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() / ("korvena-snapshot-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter++));
    fs::create_directories(dir_);
    path_ = korvena::testing::freshDatabase((dir_ / "test.db").string());
    Database db(path_);
    DemoOptions o;
    o.stockItems = 1500;
    o.dealerUser = "DIZINBAYI";
    o.dealerPassword = "Dizin-Test-1";
    generateDemo(db, o);
    indexDir_ = (dir_ / "dizin").string();
    search::setFirstBuildHook([this] { ++builds_; });
  }
  void TearDown() override {
    server_.reset();
    search::setFirstBuildHook(nullptr);
    search::setBackgroundRebuildAbove(search::kSynchronousRebuild);
    search::forgetStockIndex(path_);
    korvena::testing::dropDatabase(path_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string snapshotFile() const { return search::stockIndexSnapshotFile(path_, indexDir_); }

  // Starts a server as a fresh process would (the index of this database
  // forgotten) and waits until it is ready and its snapshot written.
  void start() {
    if (server_) server_->stop();
    server_.reset();
    search::forgetStockIndex(path_);
    ServerOptions o;
    o.databasePath = path_;
    o.port = 0;
    o.indexDir = indexDir_;
    o.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    };
    server_ = std::make_unique<OrderServer>(o);
    server_->start();
    ASSERT_TRUE(server_->waitUntilReady(60));
    search::waitForStockIndexSnapshot(path_);
  }

  // Log lines holding `text` so far.
  int logged(const std::string& text) {
    std::lock_guard lock(logMutex_);
    return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  std::string logText() {
    std::lock_guard lock(logMutex_);
    std::string all;
    for (const std::string& l : log_) all += l + "\n";
    return all;
  }

  // Queries made from the catalogue: codes with and without their blanks,
  // code prefixes, name words, and words that find nothing.
  std::vector<std::string> queries(Database& db) {
    std::vector<std::string> q = {"FILTRE", "FREN BALATASI", "ON", "ZZZZQ", "BOSCH FILTRE", "ARKA", "TRE",
                                  "ZZQX"};
    Statement st = db.prepare("SELECT FINISHKOD, OEM1, ADI, MARKA FROM stok WHERE STOKNO % 41 = 3 LIMIT 10");
    while (st.step()) {
      const std::string finish = st.getText(0), oem = st.getText(1), name = st.getText(2), brand = st.getText(3);
      q.push_back(finish);
      q.push_back(search::normaliseCode(finish).substr(0, 4));
      if (!oem.empty()) q.push_back(oem);
      q.push_back(name.substr(0, name.find(' ')) + " " + brand);
    }
    return q;
  }

  // What the server's index answers now, each answer checked against the SQL scan.
  std::vector<std::vector<int>> answersCheckedAgainstSql() {
    Database db(path_);
    search::IndexedStockSearch index(db);
    search::SqlStockSearch sql(db);
    std::vector<std::vector<int>> out;
    for (const std::string& q : queries(db)) {
      SCOPED_TRACE(q);
      out.push_back(index.find(q, 100000));
      EXPECT_EQ(out.back(), sql.find(q, 100000));
      EXPECT_EQ(index.find(q, 7), sql.find(q, 7));
    }
    Statement codes = db.prepare("SELECT FINISHKOD FROM stok WHERE STOKNO % 97 = 5 LIMIT 5");
    std::vector<std::string> wanted = {"ZZZZQ"};
    while (codes.step()) wanted.push_back(codes.getText(0));
    EXPECT_EQ(index.findCodes(wanted, 20), sql.findCodes(wanted, 20));
    return out;
  }

  fs::path dir_;
  std::string path_;
  std::string indexDir_;
  std::atomic<int> builds_{0};
  std::unique_ptr<OrderServer> server_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(IndexSnapshotTest, ARestartedServerIsReadyFromTheSnapshotWithTheSameAnswers) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(builds_, 1);
  EXPECT_EQ(logged("stok dizini dosyası yok"), 1) << logText();
  EXPECT_EQ(logged("stok dizini dosyaya yazıldı"), 1) << logText();
  ASSERT_TRUE(fs::exists(snapshotFile()));
  struct stat st{};
  ASSERT_EQ(::stat(snapshotFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const auto built = answersCheckedAgainstSql();

  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(builds_, 1) << logText();  // not built again
  EXPECT_EQ(logged("stok dizini dosyadan okundu"), 1) << logText();
  EXPECT_EQ(logged("(dosyadan)"), 1) << logText();
  EXPECT_EQ(answersCheckedAgainstSql(), built);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(indexDir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(IndexSnapshotTest, AStockChangeWhileTheServerWasDownIsFoundAfterARebuild) {
  ASSERT_NO_FATAL_FAILURE(start());
  server_->stop();
  {
    Database db(path_);
    db.exec("INSERT INTO stok (STOKNO, ADI, FINISHKOD, LISTEFIYAT_KURUS) VALUES (990001, 'ZZQX YENİ KALEM', 'QX-77 1', 100)");
    db.exec("UPDATE stok SET ADI = 'ZZQX DEĞİŞEN KALEM' WHERE STOKNO = (SELECT MIN(STOKNO) FROM stok WHERE AKTIF = 1)");
  }
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(builds_, 2);
  EXPECT_EQ(logged("eski (stok sürümü"), 1) << logText();
  answersCheckedAgainstSql();
  {
    Database db(path_);
    search::IndexedStockSearch index(db);
    EXPECT_EQ(index.find("ZZQX", 10).size(), 2u);
    EXPECT_EQ(index.find("QX771", 10), std::vector<int>{990001});
  }
  // The rebuilt index was written: the next start reads it.
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(builds_, 2) << logText();
  Database db(path_);
  search::IndexedStockSearch index(db);
  EXPECT_EQ(index.find("ZZQX YENI", 10), std::vector<int>{990001});
}

// A large catalogue whose stock changed while the server was down is ready
// from its stale snapshot at once; the current index is built beside it and
// then answers (and is written for the next start).
TEST_F(IndexSnapshotTest, ALargeCatalogueAnswersFromAStaleSnapshotWhileItsIndexIsRebuilt) {
  search::setBackgroundRebuildAbove(100);  // these 1,500 items count as a large catalogue
  ASSERT_NO_FATAL_FAILURE(start());
  const auto before = answersCheckedAgainstSql();
  server_->stop();
  {
    Database db(path_);
    db.exec("INSERT INTO stok (STOKNO, ADI, FINISHKOD, LISTEFIYAT_KURUS) VALUES (990001, 'ZZQX YENİ KALEM', 'QX-77 1', 100)");
  }
  // The rebuild waits at the gate until the stale index was seen answering.
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::atomic<int> held{0};
  search::setFirstBuildHook([&held, gate] {
    ++held;
    gate.wait();
  });
  struct Opener {
    std::promise<void>& p;
    bool done = false;
    void operator()() {
      if (!done) p.set_value();
      done = true;
    }
    ~Opener() { (*this)(); }
  } opener{open};

  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(logged("arada yeni dizin kuruluyor"), 1) << logText();
  EXPECT_EQ(logged("(eski dosyadan; güncel dizin kuruluyor)"), 1) << logText();
  {
    Database db(path_);
    search::IndexedStockSearch index(db);
    EXPECT_TRUE(index.find("ZZQX", 10).empty());  // not in the stale index yet
    EXPECT_EQ(index.find("FILTRE", 100000), before.front());
  }
  opener();
  search::waitForStockIndexBuilds(path_);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(logged("stok dizini güncellendi"), 1) << logText();
  answersCheckedAgainstSql();
  {
    Database db(path_);
    search::IndexedStockSearch index(db);
    EXPECT_EQ(index.find("QX771", 10), std::vector<int>{990001});
  }
  // The current index was written: the next start reads it, and builds nothing.
  search::waitForStockIndexSnapshot(path_);
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(held, 1) << logText();
  EXPECT_EQ(logged("stok dizini dosyadan okundu"), 2) << logText();
  EXPECT_EQ(logged("(eski dosyadan; güncel dizin kuruluyor)"), 1) << logText();
}

// A damaged file, or one that is not this catalogue's, is ignored with a
// warning; the index is built, equal to the SQL scan, and a good file written.
TEST_F(IndexSnapshotTest, DamagedOrForeignSnapshotsAreIgnoredAndTheIndexRebuilt) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> damage;
    const char* logged;
  };
  auto resize = [](double share) {
    return [share](const std::string& file) {
      fs::resize_file(file, static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(file)) * share));
    };
  };
  // Changes one byte `share` into the file (a share of 1: the last byte but `back`).
  auto flip = [](double share, int back = 0) {
    return [share, back](const std::string& file) {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      const auto size = static_cast<double>(fs::file_size(file));
      const auto at = static_cast<std::streamoff>(share >= 1 ? size - 1 - back : size * share);
      f.seekg(at);
      char c = 0;
      f.get(c);
      f.seekp(at);
      f.put(static_cast<char>(c ^ 0x5A));
    };
  };
  // An index of other items, stamped as if built from this database's stock.
  auto foreign = [this](const std::string& file) {
    Database db(path_);
    Statement st = db.prepare("SELECT SURUM FROM stok_arama_surum");
    ASSERT_TRUE(st.step());
    Statement max = db.prepare("SELECT MAX(STOKNO) FROM stok");
    ASSERT_TRUE(max.step());
    std::vector<search::StockTexts> items;
    Statement rows = db.prepare("SELECT STOKNO, ADI FROM stok WHERE AKTIF = 1");
    while (rows.step())
      items.push_back({static_cast<int>(rows.getInt(0)), {"X" + std::to_string(rows.getInt(0))},
                       {rows.getText(1) + " BASKA"}, rows.getText(1)});
    search::writeIndexSnapshot(search::TrigramIndex(items), {st.getInt(0), max.getInt(0)}, file);
  };
  const std::vector<Case> cases = {
      {"empty", resize(0), "eksik"},
      {"header only", [](const std::string& f) { fs::resize_file(f, 100); }, "eksik"},
      {"cut in half", resize(0.5), "eksik"},
      {"last byte missing", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) - 1); }, "eksik"},
      {"a byte changed in the texts", flip(0.3), "sağlama toplamı"},
      {"a byte changed in the posting lists", flip(0.9), "sağlama toplamı"},
      {"a byte changed in the checksum", flip(1, 4), "sağlama toplamı"},
      {"not a snapshot", [](const std::string& f) { std::ofstream(f, std::ios::trunc) << std::string(4096, 'x'); },
       "bir dizin dosyası değil"},
      {"another catalogue's index", foreign, "başka bir stok tablosunun"},
  };
  ASSERT_NO_FATAL_FAILURE(start());
  const auto built = answersCheckedAgainstSql();
  int builds = builds_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->stop();
    c.damage(snapshotFile());
    const int warnings = logged(c.logged);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(builds_, ++builds) << logText();
    EXPECT_EQ(logged(c.logged), warnings + 1) << logText();
    EXPECT_EQ(answersCheckedAgainstSql(), built);
    // A good file was written again.
    const search::SnapshotRead again = search::readIndexSnapshot(snapshotFile(), [](const auto&) { return ""; });
    EXPECT_TRUE(again.index) << again.problem;
  }
}

TEST_F(IndexSnapshotTest, AnUnwritableSnapshotLeavesTheServerServing) {
  std::ofstream(dir_ / "dosya") << "a file where the folder should be";
  indexDir_ = (dir_ / "dosya").string();
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(logged("stok dizini dosyaya yazılamadı"), 1) << logText();
  answersCheckedAgainstSql();
}

TEST_F(IndexSnapshotTest, BesideASqliteFileByDefault) {
  KORVENA_SQLITE_ONLY();
  indexDir_.clear();
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(snapshotFile(), path_ + ".arama-dizini");
  ASSERT_TRUE(fs::exists(path_ + ".arama-dizini")) << logText();
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(builds_, 1) << logText();
}

TEST(IndexSnapshotPlace, NamedAfterTheAddressInAnIndexFolder) {
  using search::stockIndexSnapshotFile;
  EXPECT_EQ(stockIndexSnapshotFile("/srv/korvena/b2b.db", ""), "/srv/korvena/b2b.db.arama-dizini");
  EXPECT_EQ(stockIndexSnapshotFile("postgresql://korvena@db1/b2b", ""), "");
  EXPECT_EQ(stockIndexSnapshotFile(":memory:", "/var/lib/korvena"), "");
  const std::string a = stockIndexSnapshotFile("postgresql://korvena@db1/b2b", "/var/lib/korvena");
  const std::string b = stockIndexSnapshotFile("postgresql://korvena@db2/b2b", "/var/lib/korvena");
  EXPECT_EQ(fs::path(a).parent_path(), "/var/lib/korvena");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, stockIndexSnapshotFile("postgresql://korvena@db1/b2b", "/var/lib/korvena"));
  EXPECT_EQ(a.find("db1"), std::string::npos);  // the address itself (and any password in it) stays out
  // A file's name does not depend on how its path was written.
  EXPECT_EQ(stockIndexSnapshotFile("b2b.db", "/var/lib/korvena"),
            stockIndexSnapshotFile((fs::current_path() / "b2b.db").string(), "/var/lib/korvena"));
}

// The file alone: what is read back searches as the index written.
TEST(IndexSnapshotFile, ReadsBackWhatWasWritten) {
  std::vector<search::StockTexts> items;
  for (int i = 1; i <= 400; ++i)
    items.push_back({i * 3,
                     {"KOD-" + std::to_string(i), i % 7 ? "" : "0 986 " + std::to_string(1000 + i)},
                     {i % 2 ? "YAĞ FİLTRESİ" : "FREN BALATASI", "", i % 3 ? "BOSCH" : "MANN", "CLIO", ""},
                     i % 2 ? "YAĞ FİLTRESİ" : "FREN BALATASI"});
  const search::TrigramIndex written(items);
  const std::string folder = korvena::testing::makeTempFolder("korvena-snapshot-file");
  const std::string file = folder + "/x.arama-dizini";
  search::writeIndexSnapshot(written, {17, 1200}, file);
  search::SnapshotStamp seen;
  const search::SnapshotRead read = search::readIndexSnapshot(file, [&](const search::SnapshotStamp& s) {
    seen = s;
    return std::string();
  });
  ASSERT_TRUE(read.index) << read.problem;
  EXPECT_EQ(seen.stockVersion, 17);
  EXPECT_EQ(seen.maxStockNo, 1200);
  EXPECT_EQ(read.index->stats().items, written.stats().items);
  EXPECT_EQ(read.index->stats().trigrams, written.stats().trigrams);
  for (const char* q : {"FILTRE", "YAG", "KOD-1", "KOD1", "0986 1007", "BOSCH FREN", "ZZZ", "OD"})
    EXPECT_EQ(read.index->find(q, 1000), written.find(q, 1000)) << q;
  EXPECT_EQ(read.index->findCode("kod 12", 5), written.findCode("kod 12", 5));
  // Every item holds the texts it was built from, and not another's.
  for (std::size_t item = 0; item < read.index->size(); ++item) {
    const int no = read.index->stokNoAt(item);
    const search::StockTexts& s = items[static_cast<std::size_t>(no / 3 - 1)];
    search::StockTextViews v{s.stokNo, {s.codes.begin(), s.codes.end()}, {s.texts.begin(), s.texts.end()}, s.name};
    EXPECT_TRUE(read.index->holds(item, v)) << no;
    v.texts[2] = "VALEO";
    EXPECT_FALSE(read.index->holds(item, v)) << no;
  }
  // Refused by its stamp: nothing read.
  const search::SnapshotRead stale = search::readIndexSnapshot(file, [](const auto&) { return "eski"; });
  EXPECT_FALSE(stale.index);
  EXPECT_EQ(stale.problem, "eski");
  const search::SnapshotRead none = search::readIndexSnapshot(folder + "/yok", [](const auto&) { return ""; });
  EXPECT_TRUE(none.missing);
  // A file that cannot be written leaves nothing behind.
  EXPECT_THROW(search::writeIndexSnapshot(written, {}, folder + "/yok/x"), std::runtime_error);
  korvena::testing::removeFolder(folder);
}

}  // namespace
}  // namespace korvena::server::test
