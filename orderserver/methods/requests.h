// What staff do with the outbox of request and mail messages: list it, read a
// message, and accept a new-user or password change request. A request's
// password is never seen: the user gets the Argon2id hash stored with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orderserver/store/mail_store.h"

namespace korvena::server {

class Database;

using OutboxEntry = store::OutboxEntry;

// Messages in number order; `onlyOpen`: those not yet delivered and the
// requests not yet decided.
std::vector<OutboxEntry> outboxEntries(Database& db, bool onlyOpen);
// The composed text of message `sirano` (never holds a password); throws when missing.
std::string outboxText(Database& db, int sirano);

// Without a relay staff read the messages themselves: marks message `sirano`
// as delivered (by hand), so that it leaves the open list and no longer counts
// against the outbox bound. Throws when missing or already delivered.
void markOutboxDelivered(Database& db, int sirano);

struct AcceptedRequest {
  bool created = false;           // a new user; false: an existing one
  bool passwordChanged = false;   // the user got the request's password
  bool machineRegistered = false; // the request's computer was registered for the user
  std::string user;
};

// Accepts request `sirano`. A request sent from the program (MailGonserCari):
// the user named in it gets the stored password hash (a password change, only
// for a request sent from that user's own session), or is created for account
// `carino` as a dealer when there is no such user; the request's machine is
// registered for the user and its open sessions end. A request from the web
// form (a computer not yet known; it carries no password): the computer is
// registered for the user named in it or by `user`; a user who does not exist
// is created for account `carino` as a dealer without a password (given later
// with user-password). Throws std::runtime_error (Turkish) and changes nothing
// when refused.
AcceptedRequest acceptRequest(Database& db, int sirano, std::optional<int> carino,
                              std::optional<std::string> user = std::nullopt);

}  // namespace korvena::server
