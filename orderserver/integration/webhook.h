// Webhooks of the back office: every new order is POSTed to the address an
// integration key names (`korvena-server integration-key --webhook NAME
// --webhook-url URL`), signed with that key's webhook secret.
//
// The way out is an outbox (table webhook_kutusu): the order's row in it is
// written by SiparisKaydet's own write transaction (through recordOrderEvent),
// so an order is never committed without its webhook nor a webhook sent for an
// order that was rolled back. A sender thread of every server delivers what is
// due, trying a failed delivery again after a delay that doubles from
// `retryBaseMs` up to `maxDelayMs`, at most `maxAttempts` times; every
// attempt's outcome is kept (webhook_deneme). Delivery is at least once: the
// event's number goes in a header so that the receiver can drop a repeat.
//
// The request:
//   POST <url>, Content-Type: application/json, the order as one entry of the
//   order feed (GET /api/v1/orders) gives it (with AKISNO and SATIRLAR);
//   X-Korvena-Event: order.created
//   X-Korvena-Event-Id: the event's number (the same on every attempt)
//   X-Korvena-Attempt: 1, 2, ...
//   X-Korvena-Timestamp: unix seconds of this attempt
//   X-Korvena-Signature: sha256=<hex HMAC-SHA256 over "<timestamp>.<body>",
//                        keyed with the secret as it was shown (whsec_...)>
// A receiver recomputes the HMAC, compares in constant time and refuses a
// timestamp far from its clock (a replayed request).
//
// The secret is kept readable in the database (it has to sign), never in a
// log; a SQLite database is the server user's alone (0600).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orderserver/store/webhook_store.h"

namespace korvena::server {
class Database;
}

namespace korvena::server::integration {

inline constexpr const char* kWebhookSecretPrefix = "whsec_";
inline constexpr const char* kOrderCreatedEvent = "order.created";

struct WebhookSettings {
  int maxAttempts = 10;
  std::int64_t retryBaseMs = 30000;    // the delay after the first failure; doubles after each
  std::int64_t maxDelayMs = 3600000;   // the longest delay between two attempts
  int timeoutSeconds = 15;             // one attempt, connection included
  std::string caFile;                  // PEM of trusted certificates for https (empty: the system's)
  int keepDays = 30;                   // finished events (sent, given up, dropped) older than this are
                                       // removed with their attempts; 0 keeps them all
};

// Why `url` cannot be a webhook's address ("" when it can): http:// or
// https://, a host, at most 2000 characters, no blanks or control characters.
std::string checkWebhookUrl(const std::string& url);

// Gives the active key `keyName` the webhook address `url` and a new secret,
// which is returned: the only time it is seen. The key must hold orders:read.
// Throws std::runtime_error with a Turkish message.
std::string setWebhook(Database& db, const std::string& keyName, const std::string& url);
// Takes the webhook off the key (what waits for it is dropped); false when
// the key has none.
bool removeWebhook(Database& db, const std::string& keyName);

// Inside the write transaction that saved order `orderNo` (feed number
// `seq`): one outbox row per active key with a webhook. Nothing when no key
// has one.
void enqueueOrderWebhooks(Database& db, std::int64_t orderNo, std::int64_t seq);

// The signature header's value for one attempt: "sha256=" and the lower-case
// hex HMAC-SHA256 of "<timestamp>.<body>" keyed with `secret`.
std::string webhookSignature(const std::string& secret, const std::string& timestamp, const std::string& body);

using WebhookAttempt = store::WebhookAttempt;
using WebhookEvent = store::WebhookEvent;

// The newest events (at most `limit`), with their attempts; of one order when
// `orderNo` is given.
std::vector<WebhookEvent> listWebhookEvents(Database& db, int limit, std::optional<std::int64_t> orderNo = {});

// One attempt for every event due at `nowMs` (unix milliseconds); returns how
// many were delivered. Used by the sender's thread and by tests.
int deliverDueWebhooks(Database& db, const WebhookSettings& settings, std::int64_t nowMs,
                       const std::function<void(bool warning, const std::string&)>& log = {});

// Removes the finished events (gonderildi, hata, iptal) created more than
// `keepDays` days before `nowMs`, with their attempts; an event still waiting
// is kept whatever its age. Returns how many events went; nothing with
// keepDays <= 0.
int pruneWebhookEvents(Database& db, std::int64_t nowMs, int keepDays);

// deliverDueWebhooks every `pollMs` (and pruneWebhookEvents once an hour) on a thread of its own, over its own
// connection to the database at `address`, until stopped.
class WebhookSender {
 public:
  WebhookSender(std::string address, WebhookSettings settings, int pollMs,
                std::function<void(bool warning, const std::string&)> log);
  ~WebhookSender();
  WebhookSender(const WebhookSender&) = delete;
  WebhookSender& operator=(const WebhookSender&) = delete;
  void start();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvena::server::integration
