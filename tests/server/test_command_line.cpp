// The two programs' command lines: --help and --version (the client's without
// a display), the server's backup, the program version offered to clients,
// and the server's log (timestamps, levels, reopened on SIGHUP).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "tests/support/test_database.h"

// The test's own environment is handed to posix_spawn for the server processes.
extern char** environ;

namespace korvena::server {
namespace {

namespace fs = std::filesystem;

// code stays -1 when the program did not exit normally, for example when it was killed by a
// signal.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened yields an empty string. waitFor relies on this while the log file
// does not exist yet.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Wraps text in single quotes for the shell, turning each inner quote into '\''. For example, it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The commands' own tests run on database files (backups, permissions).
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVENA_SQLITE_ONLY();
    // The directory is unique per process and test name. It is removed before being created, so
    // leftovers from an earlier run cannot affect the result.
    dir_ = fs::temp_directory_path() / ("korvena-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = (dir_ / "siparis.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a program with arguments (and environment assignments in front) through the shell.
  Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& env = "") {
    std::string command = env + " " + quoted(program);
    for (const std::string& a : args) command += " " + quoted(a);
    // stdin comes from /dev/null, so a command that prompts cannot hang the test. Output goes to
    // files that each call overwrites.
    command += " </dev/null >" + quoted((dir_ / "out").string()) + " 2>" + quoted((dir_ / "err").string());
    const int status = std::system(command.c_str());
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAll(dir_ / "out");
    r.err = readAll(dir_ / "err");
    return r;
  }
  Outcome server(const std::vector<std::string>& args) { return run(KORVENA_SERVER_BIN, args); }

  fs::path dir_;
  std::string db_;
};

TEST_F(CommandLineTest, ClientAnswersHelpAndVersionWithoutADisplay) {
  // Clearing every display variable makes the client answer --help and --version without any
  // display to connect to.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
  Outcome v = run(KORVENA_CLIENT_BIN, {"--version"}, noDisplay);
  EXPECT_EQ(v.code, 0) << v.err;
  EXPECT_EQ(v.out, std::string("korvena ") + KORVENA_VERSION + "\n");
  Outcome h = run(KORVENA_CLIENT_BIN, {"--help"}, noDisplay);
  EXPECT_EQ(h.code, 0) << h.err;
  EXPECT_NE(h.out.find("Kullanım: korvena"), std::string::npos);
  EXPECT_NE(h.out.find("--version"), std::string::npos);
}

TEST_F(CommandLineTest, ServerAnswersVersionAndHelpOnEveryCommand) {
  Outcome v = server({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, std::string("korvena-server ") + KORVENA_VERSION + "\n");
  Outcome all = server({"--help"});
  EXPECT_EQ(all.code, 0);
  for (const char* command : {"serve", "init", "user-password", "register-machine", "content", "screen-add",
                              "screen-remove", "text-add", "text-remove", "banner-set", "banner-remove", "outbox",
                              "accept-request", "program-version", "backup"}) {
    SCOPED_TRACE(command);
    // The overall help lists each command on a line that starts with two spaces.
    EXPECT_NE(all.out.find(std::string("  korvena-server ") + command + " "), std::string::npos);
    for (const char* help : {"--help", "-h"}) {
      // Also after other options, which are not checked then.
      Outcome h = server({command, "--db", "x", help});
      EXPECT_EQ(h.code, 0) << h.err;
      EXPECT_EQ(h.out.rfind(std::string("Kullanım:\n  korvena-server ") + command + " ", 0), 0u) << h.out;
      // Only init's help mentions init, so no command prints the whole usage in place of its own.
      EXPECT_EQ(h.out.find("korvena-server init", 0) != std::string::npos, std::string(command) == "init");
    }
  }
  Outcome unknown = server({"yok-boyle", "--help"});
  // An unknown command exits with status 2, even when --help follows it.
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("Bilinmeyen komut"), std::string::npos);
}

TEST_F(CommandLineTest, InitWithOneComputerRegistersItForBothUsers) {
  const fs::path passwords = dir_ / "sifreler";
  {
    std::ofstream out(passwords);
    // The two passwords reach init on stdin, one per line.
    out << "BAYI-SIFRE-1\nPERSONEL-SIFRE-1\n";
  }
  // (Qualified: std::quoted would be found for a std::string argument.)
  const std::string command = server::quoted(KORVENA_SERVER_BIN) + " init --db " + server::quoted(db_) +
                              " --items 50 --dealer-user BAYI --staff-user PERSONEL --machine-id YONETICI-PC <" +
                              server::quoted(passwords.string()) + " >/dev/null 2>" +
                              server::quoted((dir_ / "err").string());
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(dir_ / "err");
  Database db(db_);
  // Lists the users bound to the single machine id given to init.
  Statement st = db.prepare(
      "SELECT k.ADI FROM kullanici_makine m JOIN kullanici k ON k.SIRANO = m.SIRANO"
      " WHERE m.BILGISAYARID = 'YONETICI-PC' ORDER BY k.ADI");
  std::vector<std::string> users;
  while (st.step()) users.push_back(st.getText(0));
  EXPECT_EQ(users, (std::vector<std::string>{"BAYI", "PERSONEL"}));
}

TEST_F(CommandLineTest, ProgramVersionIsSetByItsCommandNeverByServe) {
  { Database db(db_); }
  // serve refuses --version with exit 2 and points to the program-version command. The stored
  // value stays at its default of 1.
  Outcome refused = server({"serve", "--db", db_, "--port", "0", "--version", "2"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("program-version"), std::string::npos);
  {
    Database db(db_);
    EXPECT_EQ(settingInt(db, settings::kProgramVersion, 1), 1);
  }
  Outcome shown = server({"program-version", "--db", db_});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out, "1\n");
  Outcome set = server({"program-version", "--db", db_, "--set", "3"});
  EXPECT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(set.out, "3\n");
  // Zero, negative, non-numeric and over-large values are each refused with exit 2.
  for (const char* bad : {"0", "-1", "x", "1000001"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(server({"program-version", "--db", db_, "--set", bad}).code, 2);
  }
  Database db(db_);
  EXPECT_EQ(settingInt(db, settings::kProgramVersion, 1), 3);
  // A missing database gives exit 1, and the command does not create the file.
  EXPECT_EQ(server({"program-version", "--db", (dir_ / "yok.db").string()}).code, 1);
  EXPECT_FALSE(fs::exists(dir_ / "yok.db"));
}

// Opens read-only so that checking can never create or change the file. The joined integrity_check
// rows read "ok" for a sound file. rows becomes -1 if the count fails, and stays unchanged if the
// open fails.
std::string integrityOf(const std::string& path, long long& rows) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM yuk", -1, &st, nullptr);
    rows = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}

TEST_F(CommandLineTest, BackupWhileAnotherConnectionWritesIsWholeAndNeverOverwrites) {
  constexpr int kInitialRows = 20000;
  {
    Database db(db_);
    // 20000 rows of 512 random bytes, about 10 MB, make the backup run long enough to overlap the
    // writer.
    db.exec("CREATE TABLE yuk (no INTEGER PRIMARY KEY, veri BLOB)");
    db.transaction([&] {
      Statement st = db.prepare("INSERT INTO yuk (veri) VALUES (randomblob(512))");
      for (int i = 0; i < kInitialRows; ++i) {
        st.run();
        st.reset();
      }
    });
  }
  std::atomic<bool> stop{false};
  std::atomic<long long> written{0};
  // The writer uses its own connection and commits 50 rows at a time. It adds to written only
  // after each commit.
  std::thread writer([&] {
    Database db(db_);
    Statement st = db.prepare("INSERT INTO yuk (veri) VALUES (randomblob(512))");
    while (!stop) {
      db.transaction([&] {
        for (int i = 0; i < 50; ++i) {
          st.run();
          st.reset();
        }
      });
      written += 50;
    }
  });
  // The writer is under way before the backup starts.
  while (written < 500) std::this_thread::yield();
  const std::string to = (dir_ / "yedek.db").string();
  Outcome backup = server({"backup", "--db", db_, "--to", to});
  const long long writtenAfter = written;
  stop = true;
  writer.join();
  ASSERT_EQ(backup.code, 0) << backup.err;
  EXPECT_NE(backup.err.find("Yedek alındı"), std::string::npos);
  long long rows = 0;
  EXPECT_EQ(integrityOf(to, rows), "ok");
  // The copy holds at least what was committed before the backup began. It holds at most what was
  // counted when the backup returned, plus one transaction that could commit before its count was
  // added. Because 20000 is a multiple of 50, a remainder would reveal a partial transaction.
  EXPECT_GE(rows, kInitialRows + 500);
  EXPECT_LE(rows, kInitialRows + writtenAfter + 50);
  EXPECT_EQ(rows % 50, 0);  // whole transactions only
  EXPECT_FALSE(fs::exists(to + "-wal"));

  // An existing file is never replaced; nothing is left beside it.
  const auto size = fs::file_size(to);
  const auto time = fs::last_write_time(to);
  Outcome again = server({"backup", "--db", db_, "--to", to});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("zaten var"), std::string::npos);
  EXPECT_EQ(fs::file_size(to), size);
  EXPECT_EQ(fs::last_write_time(to), time);
  Outcome missing = server({"backup", "--db", (dir_ / "yok.db").string(), "--to", (dir_ / "y2.db").string()});
  EXPECT_EQ(missing.code, 1);
  Outcome noFolder = server({"backup", "--db", db_, "--to", (dir_ / "yok" / "y3.db").string()});
  EXPECT_EQ(noFolder.code, 1);
  int files = 0;
  // After the failed backups, no file with .part in its name may remain in the directory.
  for (const auto& e : fs::directory_iterator(dir_)) files += e.path().filename().string().find(".part") != std::string::npos;
  EXPECT_EQ(files, 0);

  // The copy is a working database: the server's own tools open it.
  Database restored(to);
  Statement st = restored.prepare("SELECT COUNT(*) FROM yuk");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), rows);
}

// The copy holds what the database holds: its owner's only, whatever the umask.
TEST_F(CommandLineTest, BackupIsReadableByItsOwnerOnly) {
  { Database db(db_); }
  const std::string to = (dir_ / "yedek.db").string();
  // Under umask 022 a new file would normally be readable by everyone. Both the copy and the
  // database must still be mode 0600.
  Outcome backup = run(KORVENA_SERVER_BIN, {"backup", "--db", db_, "--to", to}, "umask 022;");
  ASSERT_EQ(backup.code, 0) << backup.err;
  EXPECT_EQ(fs::status(to).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(db_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Polls every 20 ms for up to 120 seconds and returns false on timeout.
bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Which database serve takes shows which source won: the path named in the
// refusal ("Veritabanı bulunamadı: ...") is the one it would have opened.
TEST_F(CommandLineTest, ServeConfigurationFileIsReadAndTheCommandLineOverridesIt) {
  const std::string conf = (dir_ / "korvena-server.conf").string();
  {
    std::ofstream out(conf);
    // Exercises a comment line, a blank line and blanks around the key and value.
    out << "# Korvena sunucusu\n\n  db = /yok/dosya.db  \nport=0\n";
  }
  struct Case {
    std::vector<std::string> args;
    std::string env;
    std::string expected;
  };
  // The file beats KORVENA_DB, the command line beats both, and the environment is used only when
  // neither names a database. Every path is missing, so serve stops with exit 1 and names the path
  // it chose.
  const std::vector<Case> cases{
      {{"serve", "--config", conf}, "", "/yok/dosya.db"},
      {{"serve", "--config", conf, "--db", "/yok/komut.db"}, "", "/yok/komut.db"},
      {{"serve", "--config", conf}, "KORVENA_DB=/yok/ortam.db", "/yok/dosya.db"},
      {{"serve", "--db", "/yok/komut.db"}, "KORVENA_DB=/yok/ortam.db", "/yok/komut.db"},
      {{"serve"}, "KORVENA_DB=/yok/ortam.db", "/yok/ortam.db"},
  };
  for (const Case& c : cases) {
    // The env -u prefix clears any inherited KORVENA_DB before the case sets its own.
    Outcome r = run(KORVENA_SERVER_BIN, c.args, "env -u KORVENA_DB " + c.env);
    EXPECT_EQ(r.code, 1) << c.expected << "\n" << r.err;
    EXPECT_NE(r.err.find("Veritabanı bulunamadı: " + c.expected + " "), std::string::npos) << r.err;
  }
  // With no source for a database at all, serve exits with status 2.
  Outcome none = run(KORVENA_SERVER_BIN, {"serve"}, "env -u KORVENA_DB");
  EXPECT_EQ(none.code, 2);
  EXPECT_NE(none.err.find("--db gerekli"), std::string::npos) << none.err;
}

TEST_F(CommandLineTest, ServeConfigurationFileRefusesBadLinesNamingThem) {
  { Database db(db_); }
  struct Case {
    std::string text;
    std::string expected;
    bool line = true;  // a refused line: its message alone, without the usage
  };
  // Each case holds one faulty file and the message expected for it. The cert-without-key case is
  // a rule across options rather than a faulty line.
  const std::vector<Case> cases{
      {"db = " + db_ + "\nprot = 9090\n", "satır 2: bilinmeyen anahtar \"prot\""},
      {"db = " + db_ + "\n# açıklama\nport = dokuz\n", "satır 3 (port) 0 ile 65535 arasında"},
      {"db = " + db_ + "\nport 9090\n", "satır 2: \"anahtar = değer\" biçiminde"},
      {"db = " + db_ + "\nport = 1\nport = 2\n", "satır 3: \"port\" anahtarı 2. satırda da verilmiş"},
      {"db = " + db_ + "\nthreads =\n", "satır 2: \"threads\" için bir değer gerekli"},
      {"db = " + db_ + "\nversion = 2\n", "satır 2: bilinmeyen anahtar \"version\""},
      {"db = " + db_ + "\nconfig = /etc/baska.conf\n", "satır 2: bilinmeyen anahtar \"config\""},
      {"db = " + db_ + "\ntrusted-proxy = 10.0.0.1, vekil\n", "satır 2 (trusted-proxy): geçersiz adres: vekil"},
      {"db = " + db_ + "\ncert = /yok/sunucu.pem\n", "--cert ve --key birlikte", false},
  };
  const std::string conf = (dir_ / "korvena-server.conf").string();
  for (const Case& c : cases) {
    {
      std::ofstream out(conf, std::ios::trunc);
      out << c.text;
    }
    Outcome r = server({"serve", "--config", conf});
    EXPECT_EQ(r.code, 2) << c.text << "\n" << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.text << "\n" << r.err;
    // A rule across options shows the serve command's usage, never the others'.
    EXPECT_EQ(r.err.find("Kullanım"), c.line ? std::string::npos : r.err.find("Kullanım:\n  korvena-server serve"))
        << r.err;
    EXPECT_EQ(r.err.find("korvena-server init"), std::string::npos) << r.err;
  }
  // A bad value in the file does not matter when the command line gives the key.
  {
    std::ofstream out(conf, std::ios::trunc);
    out << "db = " << db_ << "\nport = dokuz\n";
  }
  // --port 0 on the command line replaces the bad port in the file, so the only error left is the
  // certificate without a key.
  Outcome overridden = server({"serve", "--config", conf, "--port", "0", "--cert", "/yok/a.pem"});
  EXPECT_EQ(overridden.code, 2);
  EXPECT_NE(overridden.err.find("--cert ve --key birlikte"), std::string::npos) << overridden.err;

  Outcome missing = server({"serve", "--config", (dir_ / "yok.conf").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Yapılandırma dosyası açılamadı"), std::string::npos) << missing.err;
}

TEST_F(CommandLineTest, ServeRunsFromTheConfigurationFileAlone) {
  { Database db(db_); }
  const fs::path log = dir_ / "sunucu.log";
  const std::string conf = (dir_ / "korvena-server.conf").string();
  {
    std::ofstream out(conf);
    out << "db = " << db_ << "\nport = 0\nbind = 127.0.0.1\nthreads = 2\nlog = " << log.string() << "\n";
  }
  // posix_spawn is used instead of the shell so that pid is the server itself and SIGTERM reaches
  // it. The argv pointers point into args, which outlives the call.
  std::vector<std::string> args{KORVENA_SERVER_BIN, "serve", "--config", conf};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  // Serving, and the search index (built in the background) reported ready.
  const bool started = waitFor([&] {
    const std::string text = readAll(log);
    return text.find("çalışıyor") != std::string::npos && text.find("arama dizini hazır") != std::string::npos;
  });
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The assertion comes after kill and waitpid, so a failed start never leaves a server running. A
  // clean stop must exit with status 0.
  ASSERT_TRUE(started) << readAll(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The log names the address it serves on, here the one set by bind.
  EXPECT_NE(readAll(log).find("http://127.0.0.1:"), std::string::npos);
}

TEST_F(CommandLineTest, ServerLogLinesHaveTimeAndLevelAndSighupReopensTheFile) {
  { Database db(db_); }
  const fs::path log = dir_ / "sunucu.log";
  const fs::path rotated = dir_ / "sunucu.log.1";
  std::vector<std::string> args{KORVENA_SERVER_BIN, "serve", "--db", db_, "--port", "0", "--log", log.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  // Serving, and the search index (built in the background) reported ready.
  const bool started = waitFor([&] {
    const std::string text = readAll(log);
    return text.find("çalışıyor") != std::string::npos && text.find("arama dizini hazır") != std::string::npos;
  });
  if (started) {
    // The log is renamed away before SIGHUP. The server must then write "yeniden açıldı" to a new
    // file at the original path.
    fs::rename(log, rotated);
    ::kill(pid, SIGHUP);
    EXPECT_TRUE(waitFor([&] { return readAll(log).find("yeniden açıldı") != std::string::npos; }));
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(started) << readAll(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The stop message "durdu" must land in the reopened file and not in the renamed one.
  const std::string before = readAll(rotated);
  const std::string after = readAll(log);
  EXPECT_NE(before.find("arama dizini hazır"), std::string::npos);
  EXPECT_EQ(before.find("durdu"), std::string::npos);
  EXPECT_NE(after.find("durdu"), std::string::npos);
  // Each line is a UTC timestamp with milliseconds and a Z, then a level, then a space and
  // non-blank text.
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (INFO|WARN|ERROR) \S.*)");
  int lines = 0;
  for (const std::string& text : {before, after}) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l); ++lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  }
  // Lines are counted across both files, and at least four are required.
  EXPECT_GE(lines, 4);
}

}  // namespace
}  // namespace korvena::server
