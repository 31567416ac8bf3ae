/*
 * Hands out and removes the databases tests run on. A SQLite file path is returned unchanged
 * unless KORVENA_TEST_BACKEND is "postgres". In that case a uniquely named PostgreSQL database is
 * created over an admin connection to the KORVENA_TEST_POSTGRES address, and its address is
 * returned. Every PostgreSQL name made is kept in a mutex-guarded set: dropDatabase removes a name
 * after dropping it, and an exit handler drops whatever is left.
 */
#include "tests/support/test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

#include "orderserver/storage/database.h"

namespace fs = std::filesystem;

namespace korvena::testing {

namespace {

std::string adminAddress() {
  const char* a = std::getenv("KORVENA_TEST_POSTGRES");
  return a ? a : "";
}

// The address of database `name` on the test server (the admin address with
// its database name replaced).
std::string addressOf(const std::string& name) {
  std::string a = adminAddress();
  const auto query = a.find('?');
  std::string params = query == std::string::npos ? "" : a.substr(query);
  if (query != std::string::npos) a.erase(query);
  const auto slash = a.find('/', a.find("://") + 3);
  if (slash != std::string::npos) a.erase(slash);
  return a + "/" + name + params;
}

// Inverse of addressOf: drops the query and returns the text after the last '/'.
std::string nameOf(const std::string& address) {
  std::string a = address;
  if (const auto q = a.find('?'); q != std::string::npos) a.erase(q);
  return a.substr(a.rfind('/') + 1);
}

std::mutex madeMutex;
// A function-local static, so the set exists as soon as it is first used.
std::set<std::string>& made() {
  static std::set<std::string> names;
  return names;
}

void adminExec(const std::string& sql) {
  server::Database admin(adminAddress(), server::Database::Schema::AsItIs);
  admin.exec(sql);
}

void dropAll() {
  std::lock_guard<std::mutex> lock(madeMutex);
  for (const std::string& name : made()) {
    try {
      // Failures are swallowed so that one stuck database does not keep the rest from being
      // dropped; FORCE ends sessions still connected.
      adminExec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } catch (...) {
    }
  }
  made().clear();
}

std::string newName() {
  static std::atomic<int> counter{0};
  static std::once_flag once;
  // The set is made before the exit handler is registered, so it outlives it.
  std::call_once(once, [] {
    made();
    std::atexit(dropAll);
  });
  // The process id keeps parallel test processes on one server apart; the counter keeps names
  // unique within the process.
  const std::string name = "korvena_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  std::lock_guard<std::mutex> lock(madeMutex);
  made().insert(name);
  return name;
}

std::string requireServer() {
  if (adminAddress().empty()) throw std::runtime_error(postgresUnavailable());
  return adminAddress();
}

}  // namespace

bool onPostgres() {
  const char* b = std::getenv("KORVENA_TEST_BACKEND");
  return b && std::string(b) == "postgres";
}

std::string postgresUnavailable() {
  return "KORVENA_TEST_BACKEND=postgres, but KORVENA_TEST_POSTGRES names no PostgreSQL server";
}

std::string freshDatabase(const std::string& file) {
  if (!onPostgres()) return file;
  requireServer();
  const std::string name = newName();
  // template0 gives an empty database with the encoding set explicitly.
  adminExec("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
  return addressOf(name);
}

bool postgresAvailable() { return !adminAddress().empty(); }

std::string freshPostgresDatabase() {
  requireServer();
  const std::string name = newName();
  adminExec("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
  return addressOf(name);
}

std::string copyDatabase(const std::string& from, const std::string& file) {
  if (!server::isPostgresAddress(from)) {
    fs::copy_file(from, file, fs::copy_options::overwrite_existing);
    return file;
  }
  requireServer();
  const std::string name = newName();
  // PostgreSQL copies the source as a template, which it refuses while another session is
  // connected to it.
  adminExec("CREATE DATABASE " + name + " TEMPLATE " + nameOf(from));
  return addressOf(name);
}

void dropDatabase(const std::string& address) {
  if (!server::isPostgresAddress(address)) {
    std::error_code ec;
    // Removes the file with SQLite's WAL and shared-memory files; missing files are ignored
    // through ec.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(address + suffix, ec);
    return;
  }
  const std::string name = nameOf(address);
  adminExec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  std::lock_guard<std::mutex> lock(madeMutex);
  // Forgotten so the exit handler does not drop it again.
  made().erase(name);
}

}  // namespace korvena::testing
