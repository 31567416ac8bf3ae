// PDF documents made from the account history: the virtual-POS payment
// receipt and the three staff reports of the customer selection window.
#pragma once

#include <cstdint>
#include <string>

namespace korvena::server {
class Database;
}

namespace korvena::server::reports {

// Report numbers of RaporGetir.
constexpr int kAccountReport = 6;   // account summary; account 0: receivables by due date
constexpr int kSalesReport = 7;     // purchases and sales table by representative

// The receipt of virtual-POS payment `sirano`. Throws std::runtime_error when
// there is no such payment.
std::string virtualPosReceipt(Database& db, std::int64_t sirano);

// Account summary of `carino` as of day `isoDay` ("YYYY-MM-DD"): the account
// card, its balance, overdue amount, open order balances and last movements.
std::string accountSummary(Database& db, int carino, const std::string& isoDay, const std::string& preparedBy);

// Receivables of every account with a debit balance as of `isoDay`, aged by
// due date. `representative` limits it to one representative's accounts
// (matched by the representative's name or a staff user's name); "" or "." for all.
std::string receivablesByDueDate(Database& db, const std::string& representative, const std::string& isoDay,
                                 const std::string& preparedBy);

// Sales, returns, collections and payments between two days (inclusive): by
// month for one account, or by account (optionally of one representative)
// when `carino` is 0.
std::string salesTable(Database& db, int carino, const std::string& representative, const std::string& fromDay,
                       const std::string& toDay, const std::string& preparedBy);

// "12.12.2026" or "12.12.2026 09:30" from an ISO date or date-time text.
std::string turkishDate(const std::string& iso, bool withTime = false);

// The seller's name used in document headers (setting "firma_adi").
std::string sellerName(Database& db);

}  // namespace korvena::server::reports
