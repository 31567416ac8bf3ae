// Delivery of the outbox (mail_kutusu) through an SMTP relay. Each message
// still waiting is sent with libcurl (implicit TLS for smtps://, STARTTLS
// required for smtp:// unless switched off); a failed attempt is tried again
// after a delay that doubles from `retryBaseSeconds` up to an hour, and after
// `maxAttempts` the message is marked failed. Messages stay in the database, so
// a restart loses none. Without a relay nothing is sent and the messages wait
// for staff (korvena-server outbox).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvena::server {

class Database;
class DatabasePoller;

struct MailRelaySettings {
  std::string url;          // smtp://host:port or smtps://host:port
  bool requireStartTls = true;  // smtp:// only: refuse to send without STARTTLS
  std::string user;         // empty: no authentication
  std::string password;
  std::string caFile;       // PEM file of trusted certificates; empty: the system's
  std::string from;         // envelope and header sender
  std::string to;           // the seller's mailbox
  int maxAttempts = 8;
  int retryBaseSeconds = 30;
  int timeoutSeconds = 60;
};

// Where the relay settings are wrong (empty: usable).
std::string checkMailRelaySettings(const MailRelaySettings& settings);

// The message as it goes to the relay: headers (the subject encoded, so that no
// text of the sender can add a header) and the body in base64.
std::string composeMail(const MailRelaySettings& settings, int sirano, const std::string& subject,
                        const std::string& replyTo, const std::string& body, std::int64_t unixTime);

// One attempt for every message due at `now` (unix seconds); returns how many
// were delivered. Used by the relay's thread and by tests. `log` receives
// whole log lines (time, level, message; see logline.h).
int deliverDueMail(Database& db, const MailRelaySettings& settings, std::int64_t now,
                   const std::function<void(const std::string&)>& log = {});

// A thread that delivers what is due every `pollSeconds` until stopped.
class MailRelay {
 public:
  MailRelay(std::string databasePath, MailRelaySettings settings, std::function<void(const std::string&)> log,
            int pollSeconds = 5);
  ~MailRelay();
  void start();
  void stop();

 private:
  std::unique_ptr<DatabasePoller> poller_;
};

}  // namespace korvena::server
