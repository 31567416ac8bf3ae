// Helpers shared by the catalogue, basket, order and account methods.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orderserver/methods/common.h"
#include "orderserver/search/indexed_search.h"
#include "protocol/baglantiu.h"

namespace korvena::server {

// Adds `quantity` (1..10000) of active item `stokNo` to the basket of
// `carino`, priced by the server; an item already there gets the quantity
// added to its line. False, with nothing written, when there is no such active
// item or the line would hold more than 10000. Call inside a transaction.
bool addToBasket(Database& db, int carino, int stokNo, std::int64_t quantity, int userId);

// The sign-in record at in[i]; a null record gives the defaults. Throws
// MethodError 400 when it is not a sign-in record.
baglantiu::TSonucBilgisi recordArg(const std::vector<nlohmann::json>& in, std::size_t i);

// The customer account a call acts for, from the record the client sent:
// staff may name any existing account; a dealer only its own (a dealer's
// record without an account means its own). Throws MethodError otherwise.
int accountOf(const CallContext& ctx, const baglantiu::TSonucBilgisi& record);
// The same check for an account number given as a parameter.
void requireExistingAccount(const CallContext& ctx, int carino);

// Runs a stock search; while the index of a large catalogue is still being
// built at start-up the caller gets 503 with the Turkish message.
template <class F>
auto searchStock(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const search::IndexNotReady& e) {
    throw MethodError(e.what(), 503);
  }
}

// Now as local ISO texts: "2026-12-12T09:30:00" and seconds since the epoch.
std::string nowIso();
std::int64_t nowSeconds();

}  // namespace korvena::server
