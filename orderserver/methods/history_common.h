// Helpers shared by the history, statement, balance, report and document
// methods: access checks for records addressed by their number, date
// parameters, money conversion and the registration of each area.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orderserver/methods/common.h"

namespace korvena::server {

// The owner account of a record addressed by its number, when the session may
// read it; none when the record is missing or of an account the session may
// not read. The two answer alike (same status, same body), so that a record
// number tells nobody whether another account's record exists.
inline std::optional<int> readableOwner(const CallContext& ctx, std::optional<int> ownerCarino) {
  if (!ownerCarino) return std::nullopt;
  const Session& s = sessionOf(ctx);
  if (s.isStaff() || *ownerCarino == s.carino) return ownerCarino;
  return std::nullopt;
}

// Owner account of a record found by `sql` (one bound integer, one column), or
// none when there is no such record. `sql` is a constant of the caller.
inline std::optional<int> ownerOf(Database& db, std::string_view sql, std::int64_t key) {
  Statement st = db.prepare(sql);
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return static_cast<int>(st.getInt(0));
}

inline std::optional<int> orderOwner(Database& db, std::int64_t idno) {
  return ownerOf(db, "SELECT CARINO FROM siparis WHERE IDNO = ?", idno);
}
inline std::optional<int> movementOwner(Database& db, std::int64_t idno) {
  return ownerOf(db, "SELECT CARINO FROM cari_hareket WHERE IDNO = ?", idno);
}

// Staff only (customer types 1 and 2): reports over many accounts.
inline void requireStaff(const CallContext& ctx) {
  if (!sessionOf(ctx).isStaff()) throw MethodError("Bu işlem için yetkiniz yok.", 403);
}

// A date parameter (day count) as an ISO day "YYYY-MM-DD"; 400 when it is no date.
std::string isoDayParam(double dayCount);

// Whole kuruş of an amount given in lira; nullopt for NaN, infinities and
// amounts beyond a sane range.
inline std::optional<std::int64_t> toKurus(double lira) {
  if (!std::isfinite(lira) || std::fabs(lira) > 1e13) return std::nullopt;
  return std::llround(lira * 100.0);
}

// Turkish display of kuruş amounts, "1.234,56".
std::string kurusText(std::int64_t kurus);

// Order lines with every column the order detail, balances and all-orders views
// read. `key`: the order number (Order) or a stock number, 0 for all (AllLines);
// unused for OpenBalances. Only lines of account `carino`. The stock figures
// ELDEKI, ALINANSIPARIS and VERILENSIPARIS are filled for staff only, as in
// the stock lists.
enum class OrderLineFilter { Order, OpenBalances, AllLines };
Table orderLines(Database& db, OrderLineFilter filter, int carino, std::int64_t key, bool staff);

// The state of an account's balance as text: "1.234,56 TL Borçlu",
// "1.234,56 TL Alacaklı" or "0,00 TL".
std::string balanceStateText(std::int64_t balanceKurus);

// Kind of a document from its file name's extension (compared in capitals):
// 4 PDF, 6 spreadsheet, 2 picture, 3 text document, 5 presentation,
// 1 database, 0 anything else.
int documentKind(const std::string& fileName);

// A colour of the scrolling text: "#" and six hexadecimal digits.
bool isHtmlColour(const std::string& text);

}  // namespace korvena::server
