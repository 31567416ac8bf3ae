// Demo data of the order server: a realistic, deterministic auto-parts
// wholesaler (stock, customers, representatives, users, price conditions,
// baskets, orders in every state, delivery and cargo choices), sized by the
// number of stock items; and the two administration steps for users.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvena::server {

class Database;

struct DemoOptions {
  int stockItems = 3000;
  std::uint32_t seed = 42;
  // The dealer (customer type 3, account 1) and the staff user (type 1). A user
  // whose name is empty is not created; an empty password leaves the user
  // unable to sign in until setUserPassword.
  std::string dealerUser, dealerPassword, staffUser, staffPassword;
  // Registered machines: the first to the dealer, the second to the staff
  // user, any further ones to the dealer.
  std::vector<std::string> machineIds;
};

// Fills an empty database (throws std::runtime_error when it already holds
// customers), then calls generateHistoryDemo. Same options, same data.
void generateDemo(Database& db, const DemoOptions& options);
// Statements, invoices, collections, documents and announcements (history module).
void generateHistoryDemo(Database& db, const DemoOptions& options);

// Sets a user's password (stored as an Argon2id hash) and ends the user's
// sessions. Throws std::runtime_error for an unknown user or an empty password.
void setUserPassword(Database& db, const std::string& user, const std::string& password);
// Registers a machine identifier to a user (other users of the machine keep it).
// Throws std::runtime_error for an unknown user or an empty identifier.
void registerMachine(Database& db, const std::string& user, const std::string& machineId);

}  // namespace korvena::server
