// The SQLite wrapper: migrations, transactions, typed result tables, one
// connection per thread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <sqlite3.h>

#include "orderserver/demo/demo.h"
#include "orderserver/search/search_columns.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "tests/support/test_database.h"

namespace korvena::server {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("korvena-db-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::remove(dir_ / "t.db");
    path_ = korvena::testing::freshDatabase((dir_ / "t.db").string());
  }
  void TearDown() override {
    korvena::testing::dropDatabase(path_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(DatabaseTest, MigratesOnceAndKeepsData) {
  KORVENA_SQLITE_ONLY();
  int version = 0;
  {
    Database db(path_);
    version = db.schemaVersion();
    EXPECT_GE(version, 1);
    setSetting(db, "deneme", "1");
    Statement st = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.getText(0), "wal");
    Statement fk = db.prepare("PRAGMA foreign_keys");
    ASSERT_TRUE(fk.step());
    EXPECT_EQ(fk.getInt(0), 1);
  }
  Database again(path_);
  EXPECT_EQ(again.schemaVersion(), version);
  EXPECT_EQ(setting(again, "deneme", ""), "1");
  Statement st = again.prepare("SELECT COUNT(*) FROM schema_migrations WHERE name = 'core-1'");
  st.step();
  EXPECT_EQ(st.getInt(0), 1);
}

TEST_F(DatabaseTest, TransactionRollsBackOnError) {
  Database db(path_);
  EXPECT_THROW(db.transaction([&] {
    setSetting(db, "a", "1");
    throw std::runtime_error("fail");
  }),
               std::runtime_error);
  EXPECT_EQ(setting(db, "a", "yok"), "yok");
  // A constraint failure inside is an error too, and nothing stays.
  EXPECT_THROW(db.transaction([&] {
    setSetting(db, "b", "1");
    db.exec("INSERT INTO satici (SATICINO, ADI) VALUES (1, NULL)");
  }),
               std::runtime_error);
  EXPECT_EQ(setting(db, "b", "yok"), "yok");
  db.transaction([&] { setSetting(db, "c", "1"); });
  EXPECT_EQ(setting(db, "c", ""), "1");
}

// A write joins an outer write transaction; inside a read snapshot it is
// refused, and the snapshot ends cleanly so the next write works.
TEST_F(DatabaseTest, AWriteNestedInAReadSnapshotIsRefused) {
  Database db(path_);
  db.transaction([&] {
    db.readSnapshot([&] { EXPECT_EQ(setting(db, "x", "yok"), "yok"); });
    db.transaction([&] { setSetting(db, "x", "1"); });
  });
  EXPECT_EQ(setting(db, "x", ""), "1");
  EXPECT_THROW(db.readSnapshot([&] { db.transaction([&] { setSetting(db, "y", "1"); }); }), std::logic_error);
  EXPECT_EQ(setting(db, "y", "yok"), "yok");
  db.transaction([&] { setSetting(db, "z", "1"); });
  EXPECT_EQ(setting(db, "z", ""), "1");
}

TEST_F(DatabaseTest, QueryTypesColumnsEvenWithoutRows) {
  Database db(path_);
  db.exec("INSERT INTO satici (SATICINO, ADI) VALUES (1, 'A''lı')");
  Statement st = db.prepare(
      "SELECT SATICINO, ADI, 1.5 AS ORAN, '2026-12-12' AS GUN, ?2 AS VERI FROM satici WHERE SATICINO = ?1");
  const ColumnTypes types{{{"GUN", FieldType::Date}}};
  st.bind(1, 1).bind(2, Bytes{1, 2});
  Table t = db.query(st, types);
  ASSERT_EQ(t.rowCount(), 1);
  EXPECT_EQ(t.column(0).type, FieldType::Integer);
  EXPECT_EQ(t.column(1).type, FieldType::Text);
  EXPECT_EQ(t.column(2).type, FieldType::Double);
  EXPECT_EQ(t.column(3).type, FieldType::Date);
  EXPECT_EQ(t.column(4).type, FieldType::Blob);
  EXPECT_EQ(toText(t.value(0, "ADI")), "A'lı");
  EXPECT_EQ(dateToIso(toDouble(t.value(0, "GUN"))), "2026-12-12");
  st.reset().bind(1, 2).bind(2, Bytes{1, 2});
  Table empty = db.query(st, types);
  EXPECT_EQ(empty.rowCount(), 0);
  EXPECT_EQ(empty.column(0).type, FieldType::Integer);  // declared type
  EXPECT_EQ(empty.column(3).type, FieldType::Date);     // named type
}

TEST_F(DatabaseTest, PoolGivesEachThreadItsOwnConnection) {
  DatabasePool pool(path_);
  Database* mine = &pool.forThisThread();
  EXPECT_EQ(mine, &pool.forThisThread());
  Database* other = nullptr;
  std::thread t([&] {
    other = &pool.forThisThread();
    setSetting(*other, "eszamanli", "1");
  });
  t.join();
  EXPECT_NE(mine, other);
  EXPECT_EQ(setting(*mine, "eszamanli", ""), "1");
}

// The write-ahead log shrinks back at a checkpoint even after a reader held it
// open, and the file needs nothing of ours: plain SQLite checks, changes (the
// triggers run) and VACUUMs it, and the server then refills what was changed.
// A connection opened beside another in the same process leaves the first one's
// file locks in place: another process that writes and closes then finds it
// is not the last user of the file, and keeps the log and its index, which
// the first connection goes on reading.
TEST_F(DatabaseTest, ASecondConnectionKeepsTheFirstOnesLocksAgainstOtherProcesses) {
  KORVENA_SQLITE_ONLY();
  Database first(path_);
  DemoOptions demo;
  demo.stockItems = 300;
  generateDemo(first, demo);
  auto programVersion = [&] {
    Statement st = first.prepare("SELECT DEGER FROM ayar WHERE ADI = ?1");
    st.bind(1, settings::kProgramVersion);
    return st.step() ? st.getText(0) : std::string("yok");
  };
  EXPECT_NE(programVersion(), "7");
  { Database second(path_); }

  // Another process writes (into the log) and closes its only connection.
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(KORVENA_SERVER_BIN, KORVENA_SERVER_BIN, "program-version", "--db", path_.c_str(), "--set", "7",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // It left the log's index for this process's connections, which see its change.
  EXPECT_TRUE(std::filesystem::exists(path_ + "-shm"));
  EXPECT_EQ(programVersion(), "7");
  first.exec("UPDATE stok SET OZELKOD = OZELKOD || 'x'");
  Statement check = first.prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.getText(0), "ok");
}

TEST_F(DatabaseTest, TheFileIsPlainSqliteAndItsLogShrinks) {
  KORVENA_SQLITE_ONLY();
  namespace fs = std::filesystem;
  const std::string wal = path_ + "-wal";
  {
    Database db(path_);
    DemoOptions demo;
    demo.stockItems = 300;
    generateDemo(db, demo);
    db.checkpoint();
    Database reader(path_);
    reader.exec("BEGIN");
    Statement held = reader.prepare("SELECT COUNT(*) FROM stok");
    ASSERT_TRUE(held.step());
    for (int round = 0; round < 20; ++round) {
      db.exec("UPDATE stok SET OZELKOD = OZELKOD || 'x'");
    }
    EXPECT_GT(fs::file_size(wal), 100u * 1024);
    held.reset();
    reader.exec("COMMIT");
    db.checkpoint();
    EXPECT_EQ(fs::file_size(wal), 0u);
  }

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const auto run = [&](const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    return rc == SQLITE_OK ? std::string("ok") : text;
  };
  std::string check;
  sqlite3_exec(
      raw, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
      },
      &check, nullptr);
  EXPECT_EQ(check, "ok");
  EXPECT_EQ(run("UPDATE stok SET ADI = 'ÇAMURLUK SAĞ ÖN' WHERE STOKNO = (SELECT MIN(STOKNO) FROM stok)"), "ok");
  EXPECT_EQ(run("UPDATE cari SET CARIADI = 'ŞAHİN OTO' WHERE CARINO = (SELECT MIN(CARINO) FROM cari WHERE CARINO > 0)"),
            "ok");
  EXPECT_EQ(run("VACUUM"), "ok");
  sqlite3_close(raw);

  Database db(path_);
  Statement stale = db.prepare(
      "SELECT (SELECT COUNT(*) FROM stok WHERE ARA_KOD IS NULL) + (SELECT COUNT(*) FROM cari WHERE ARA_METIN IS NULL)");
  ASSERT_TRUE(stale.step());
  EXPECT_EQ(stale.getInt(0), 2);
  stale.reset();
  search::refreshSearchColumns(db);
  ASSERT_TRUE(stale.step());
  EXPECT_EQ(stale.getInt(0), 0);
  Statement name = db.prepare("SELECT ARA_ADI FROM stok WHERE STOKNO = (SELECT MIN(STOKNO) FROM stok)");
  ASSERT_TRUE(name.step());
  EXPECT_NE(name.getText(0).find("CAMURLUK"), std::string::npos) << name.getText(0);
}

}  // namespace
}  // namespace korvena::server
