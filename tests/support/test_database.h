// The databases tests run on: SQLite files by default; PostgreSQL databases
// when KORVENA_TEST_BACKEND=postgres, made on the server KORVENA_TEST_POSTGRES
// names (an address whose user may create databases). Every database made here
// is dropped by dropDatabase() or, at the latest, when the process exits.
#pragma once

#include <string>

namespace korvena::testing {

// Whether this run's databases are PostgreSQL ones.
bool onPostgres();
// On PostgreSQL without KORVENA_TEST_POSTGRES: why the tests cannot run.
std::string postgresUnavailable();

// The address of a new, empty database: the SQLite file `file` (created when
// first opened), or a fresh PostgreSQL database.
std::string freshDatabase(const std::string& file);
// A new database holding a copy of `from` (which nobody may have open): the
// file copied to `file`, or a PostgreSQL database made from it as a template.
std::string copyDatabase(const std::string& from, const std::string& file);
// Whether KORVENA_TEST_POSTGRES names a PostgreSQL server to make databases on.
bool postgresAvailable();
// A new, empty PostgreSQL database on that server whatever the run's backend
// (a test's own second database); throws without one.
std::string freshPostgresDatabase();
// Removes a database made above (a SQLite file with its log files).
void dropDatabase(const std::string& address);

}  // namespace korvena::testing

// Skips a test that checks what only a SQLite file has (its files, its tools).
#define KORVENA_SQLITE_ONLY()                                                  \
  do {                                                                         \
    if (::korvena::testing::onPostgres()) GTEST_SKIP() << "SQLite file only";  \
  } while (0)
