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
#include "orderserver/store/history_store.h"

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
