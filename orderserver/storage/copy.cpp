/*
 * Copies a SQLite database into an empty target of either dialect. It reads each table's columns
 * and foreign keys from the source catalogue and orders the tables so parents come before
 * children. Then, in one target transaction, it clears the target, inserts every row in multi-row
 * batches and compares row counts and _KURUS sums table by table. The source stays in one read
 * transaction (BEGIN, then ROLLBACK), so every table comes from one snapshot, and any throw inside
 * the target transaction leaves the target without the copied rows.
 */
#include "orderserver/storage/copy.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "orderserver/storage/database.h"
#include "orderserver/storage/driver.h"

namespace korvena::server {

namespace {

// dateTime is set only for DATETIME types, while date is set for both, so a DATETIME column
// carries both flags and dateTime picks the ISO form with a time.
struct Column {
  std::string name;
  bool date = false;  // DATE or DATETIME: day counts are written as ISO text
  bool dateTime = false;
};

// Columns are kept in declaration (cid) order, and parents leaves out the table itself, so a
// self-reference cannot hold back the ordering.
struct TableShape {
  std::string name;
  std::vector<Column> columns;
  std::set<std::string> parents;  // tables its foreign keys point at
};

// Uppercases an ASCII copy of s and looks for word in it, so word must already be uppercase.
bool upperContains(std::string s, const char* word) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s.find(word) != std::string::npos;
}

// The tables of a SQLite database, parents before children.
std::vector<TableShape> tablesOf(Database& db) {
  // Keyed by name, so the column reads and every ordering pass go through the tables in name
  // order.
  std::map<std::string, TableShape> all;
  Statement list = db.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
      " AND name <> 'schema_migrations' ORDER BY name");
  while (list.step()) all[list.getText(0)].name = list.getText(0);
  for (auto& [name, t] : all) {
    // Names come from the database's own catalogue, never from outside input.
    Statement cols = db.prepare("SELECT name, type FROM pragma_table_info('" + name + "') ORDER BY cid");
    while (cols.step()) {
      Column c{cols.getText(0)};
      const std::string type = cols.getText(1);
      c.dateTime = upperContains(type, "DATETIME");
      // DATETIME is tested first; since it contains DATE, a DATETIME column also sets date.
      c.date = c.dateTime || upperContains(type, "DATE");
      t.columns.push_back(c);
    }
    Statement fks = db.prepare("SELECT \"table\" FROM pragma_foreign_key_list('" + name + "')");
    while (fks.step()) {
      // A foreign key to the table itself is skipped, because a table cannot wait on itself.
      if (fks.getText(0) != name) t.parents.insert(fks.getText(0));
    }
  }
  std::vector<TableShape> ordered;
  std::set<std::string> placed;
  // Each pass places every table whose parents are all placed or are not tables of this database;
  // a pass that places nothing means the remaining tables reference one another in a cycle.
  while (placed.size() < all.size()) {
    bool progress = false;
    for (auto& [name, t] : all) {
      if (placed.count(name)) continue;
      if (std::all_of(t.parents.begin(), t.parents.end(),
                      [&](const std::string& p) { return placed.count(p) || !all.count(p); })) {
        ordered.push_back(t);
        placed.insert(name);
        progress = true;
      }
    }
    if (!progress) throw std::runtime_error("Tabloların yabancı anahtarları döngü oluşturuyor.");
  }
  return ordered;
}

// Builds the SQL sum of every column ending in _KURUS (and longer than the suffix), counting NULLs
// as 0. For example, TUTAR_KURUS and KDV_KURUS give COALESCE(SUM(TUTAR_KURUS), 0) +
// COALESCE(SUM(KDV_KURUS), 0). A table with no such column gets "0", which keeps measure's query
// valid.
std::string sumOfMoney(const TableShape& t) {
  std::string sum;
  for (const Column& c : t.columns) {
    if (c.name.size() > 6 && c.name.compare(c.name.size() - 6, 6, "_KURUS") == 0) {
      sum += (sum.empty() ? "" : " + ") + ("COALESCE(SUM(" + c.name + "), 0)");
    }
  }
  return sum.empty() ? "0" : sum;
}

// Gives the row count and money sum of one table; the same query runs on source and target for the
// final check.
CopiedTable measure(Database& db, const TableShape& t) {
  Statement st = db.prepare("SELECT COUNT(*), " + sumOfMoney(t) + " FROM " + t.name);
  st.step();
  return CopiedTable{t.name, st.getInt(0), st.getInt(1)};
}

}  // namespace

std::vector<CopiedTable> copyDatabase(const std::string& from, const std::string& to) {
  // Only a SQLite file can be the source; the target may be of either dialect.
  if (isPostgresAddress(from)) throw std::runtime_error("Kaynak bir SQLite veritabanı dosyası olmalıdır.");
  Database source(from);
  Database target(to);
  const std::vector<TableShape> tables = tablesOf(source);
  // Emptiness is judged by these core tables alone; rows the schema put into other tables are
  // deleted below.
  for (const char* table : {"cari", "stok", "kullanici", "siparis", "cari_hareket"}) {
    Statement st = target.prepare(std::string("SELECT COUNT(*) FROM ") + table);
    if (st.step() && st.getInt(0) > 0) {
      throw std::runtime_error("Hedef veritabanı boş değil (" + std::string(table) +
                               " tablosunda kayıt var); aktarım yalnızca boş bir veritabanına yapılır.");
    }
  }
  // Tables the target's triggers write while the others are copied (the
  // stock search's version counter and change log) come last, emptied of
  // those rows first.
  auto triggerWritten = [](const TableShape& t) { return t.name == "stok_arama_surum" || t.name == "stok_degisim"; };
  std::vector<TableShape> ordered = tables;
  // stable_partition keeps the parents-first order both among the other tables and between the two
  // trigger-written ones.
  std::stable_partition(ordered.begin(), ordered.end(), [&](const TableShape& t) { return !triggerWritten(t); });
  std::vector<CopiedTable> copied;
  // One read snapshot of the source, one transaction on the target.
  source.exec("BEGIN");
  try {
    // The deletes run in reverse order, children before parents, so no remaining row references a
    // deleted one.
    target.transaction([&] {
      // Rows the schema itself put in (settings, counters) give way to the source's.
      for (auto t = tables.rbegin(); t != tables.rend(); ++t) target.exec("DELETE FROM " + t->name);
      for (const TableShape& t : ordered) {
        // These tables are emptied again just before their own copy, because the triggers wrote to
        // them while the earlier tables were inserted.
        if (triggerWritten(t)) target.exec("DELETE FROM " + t.name);
        std::string names;
        for (const Column& c : t.columns) names += (names.empty() ? "" : ", ") + c.name;
        const std::size_t n = t.columns.size();
        // Many rows per statement: one round trip per batch, not per row.
        const std::size_t perBatch = std::max<std::size_t>(1, std::min<std::size_t>(500, 30000 / n));
        // Builds an INSERT with `rows` parenthesised groups of n placeholders; for example, n = 2
        // and rows = 2 give VALUES (?, ?), (?, ?).
        auto insertFor = [&](std::size_t rows) {
          std::string sql = "INSERT INTO " + t.name + " (" + names + ") VALUES ";
          for (std::size_t r = 0; r < rows; ++r) {
            sql += r ? ", (" : "(";
            for (std::size_t c = 0; c < n; ++c) sql += c ? ", ?" : "?";
            sql += ")";
          }
          return target.prepare(sql);
        };
        // The full-batch statement is prepared once per table and reused through reset; only the
        // last, shorter batch needs a statement of its own.
        Statement full = insertFor(perBatch);
        Statement read = source.prepare("SELECT " + names + " FROM " + t.name);
        std::size_t inBatch = 0;
        std::vector<Value> pending;  // the cells of the rows not yet written
        // Binds pending's cells to placeholders 1 through rows*n in row-major order, with booleans
        // as 0 or 1 integers and monostate as NULL, then runs the insert and empties pending.
        auto flush = [&](Statement& st, std::size_t rows) {
          st.reset();
          for (std::size_t k = 0; k < rows * n; ++k) {
            const int at = static_cast<int>(k + 1);
            std::visit(
                [&](const auto& v) {
                  using T = std::decay_t<decltype(v)>;
                  if constexpr (std::is_same_v<T, std::monostate>) {
                    st.bindNull(at);
                  } else if constexpr (std::is_same_v<T, bool>) {
                    st.bind(at, static_cast<std::int64_t>(v));
                  } else {
                    st.bind(at, v);
                  }
                },
                pending[k]);
          }
          st.run();
          pending.clear();
        };
        while (read.step()) {
          for (std::size_t c = 0; c < n; ++c) {
            const int i = static_cast<int>(c);
            Value cell;
            const storage::CellKind kind = read.driver().kind(i);
            if (kind == storage::CellKind::Null) {
            } else if (t.columns[c].date && (kind == storage::CellKind::Integer || kind == storage::CellKind::Real)) {
              // A date kept as a day count: ISO text, as the columns hold elsewhere.
              const double day = read.getDouble(i);
              cell = t.columns[c].dateTime ? dateTimeToIso(day) : dateToIso(day);
            } else if (kind == storage::CellKind::Integer) {
              cell = read.getInt(i);
            } else if (kind == storage::CellKind::Real) {
              cell = read.getDouble(i);
            } else if (kind == storage::CellKind::Blob) {
              cell = read.getBlob(i);
            } else {
              cell = read.getText(i);
            }
            pending.push_back(std::move(cell));
          }
          // A batch is written as soon as perBatch rows are pending, so pending never holds more
          // than perBatch * n cells.
          if (++inBatch == perBatch) {
            flush(full, perBatch);
            inBatch = 0;
          }
        }
        // Leftover rows get a statement sized to them; for example, 1234 rows at 500 per batch
        // leave 234.
        if (inBatch) {
          Statement rest = insertFor(inBatch);
          flush(rest, inBatch);
        }
      }
      target.syncIdentities();
      // Every table is measured on both sides inside the target transaction, so a mismatch throws
      // and rolls back all of the copied rows.
      for (const TableShape& t : tables) {
        const CopiedTable a = measure(source, t), b = measure(target, t);
        if (a.rows != b.rows || a.kurus != b.kurus) {
          throw std::runtime_error("Aktarım denetimi tutmadı: " + t.name + " tablosunda kaynakta " +
                                   std::to_string(a.rows) + " kayıt / " + std::to_string(a.kurus) +
                                   " kuruş, hedefte " + std::to_string(b.rows) + " kayıt / " +
                                   std::to_string(b.kurus) + " kuruş.");
        }
        copied.push_back(a);
      }
    });
  } catch (...) {
    // The source's read transaction is ended on the failure path as well; ROLLBACK is enough
    // because nothing was written to the source.
    source.exec("ROLLBACK");
    throw;
  }
  source.exec("ROLLBACK");
  return copied;
}

}  // namespace korvena::server
