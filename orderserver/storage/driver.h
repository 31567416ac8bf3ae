// What a storage driver gives the Database facade: a connection that prepares
// statements, runs scripts and transactions, and a statement that binds
// parameters and steps through its rows. Internal to the storage library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/table.h"

namespace korvena::server {
struct Migration;
}

namespace korvena::server::storage {

// The kind of value a cell of the current row holds.
enum class CellKind { Null, Integer, Real, Text, Blob };

class StatementDriver {
 public:
  virtual ~StatementDriver() = default;
  virtual void bindInt(int index, std::int64_t v) = 0;
  virtual void bindDouble(int index, double v) = 0;
  virtual void bindText(int index, std::string_view v) = 0;
  virtual void bindBlob(int index, const std::uint8_t* data, std::size_t size) = 0;
  virtual void bindNull(int index) = 0;
  // Back to before the first step, bindings cleared.
  virtual void reset() = 0;
  virtual bool step() = 0;
  // Rows changed by the last completed run.
  virtual int changes() const = 0;

  virtual int columnCount() const = 0;
  virtual std::string columnName(int i) const = 0;
  // The declared type of a result column that is a plain table column.
  virtual std::optional<FieldType> declaredType(int i) const = 0;
  virtual CellKind kind(int i) const = 0;
  virtual std::int64_t getInt(int i) const = 0;
  virtual double getDouble(int i) const = 0;
  // Valid until the next step or reset.
  virtual std::string_view getText(int i) const = 0;
  virtual std::pair<const std::uint8_t*, std::size_t> getBlob(int i) const = 0;
};

class ConnectionDriver {
 public:
  virtual ~ConnectionDriver() = default;
  virtual std::unique_ptr<StatementDriver> prepare(std::string_view sql) = 0;
  // A script without parameters (may hold several statements).
  virtual void exec(std::string_view sql) = 0;
  virtual std::int64_t lastInsertId() = 0;
  virtual bool inTransaction() = 0;
  // A write transaction: one writer at a time over the whole database.
  virtual void beginWrite() = 0;
  // A read-only transaction: its statements see one state of the database.
  virtual void beginRead() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Inside the first migration transaction: what the dialect needs before the
  // schema (functions, types).
  virtual void installDialect() = 0;
  // A migration step's SQL in this driver's dialect.
  virtual std::string schemaSql(const Migration& m) = 0;
  virtual int schemaVersion() = 0;
  virtual void setSchemaVersion(int v) = 0;
  virtual bool writable() = 0;
  virtual void checkpoint() = 0;
  // Moves the identity counters past the highest value each column holds.
  virtual void syncIdentities() = 0;
};

std::unique_ptr<ConnectionDriver> openSqlite(const std::string& path);
void setOpenReadCheck(bool on);  // Database::checkOpenReads
std::unique_ptr<ConnectionDriver> openPostgres(const std::string& address);

// A type name as declared in the schema (INTEGER, DATE, iso_date, ...) as a
// result column type; nothing when the name says nothing.
std::optional<FieldType> typeFromDeclared(std::string_view decl);

}  // namespace korvena::server::storage
