// The webhooks' store: all of their SQL (the outbox webhook_kutusu, its
// attempts webhook_deneme and the webhook columns of api_anahtar). The sender
// and the key commands in integration/webhook.cpp decide; this only reads and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>


namespace korvena::server {
class Database;
}

namespace korvena::server::store {

struct WebhookAttempt {
  int attempt = 0;
  std::string time;
  int httpStatus = 0;       // 0: no answer
  std::string error;        // "" when delivered
  std::int64_t millis = 0;
};

struct WebhookEvent {
  std::int64_t id = 0;      // X-Korvena-Event-Id
  std::string keyName;
  std::string event;
  std::int64_t orderNo = 0;
  std::string state;        // "bekliyor", "gonderildi", "hata" (gave up), "iptal" (key revoked or webhook removed)
  int attempts = 0;
  std::string created, delivered, lastError;
  std::vector<WebhookAttempt> history;
};


// The scopes of the active key `keyName` ("orders:read,stock:write"), none
// when there is no such key.
std::optional<std::string> activeKeyScopes(Database& db, const std::string& keyName);
void storeKeyWebhook(Database& db, const std::string& keyName, const std::string& url, const std::string& secret);
// false when the active key had no webhook.
bool clearKeyWebhook(Database& db, const std::string& keyName);

// The active keys with a webhook, by number.
std::vector<std::int64_t> webhookKeys(Database& db);
// One waiting event per key, created at `created` (local time).
void insertWebhookEvents(Database& db, const std::vector<std::int64_t>& keys, const std::string& event,
                         std::int64_t orderNo, std::int64_t seq, const std::string& body, const std::string& created);

// The newest events with their attempts (of one order when given).
std::vector<WebhookEvent> readWebhookEvents(Database& db, int limit, std::optional<std::int64_t> orderNo);

struct DueWebhook {
  std::int64_t id = 0;
  std::string event, body, keyName, url, secret;
  int attempts = 0;
  bool active = false;  // the key is still active and still has its webhook
};
// The waiting events due at `nowMs`, oldest first, at most `limit`.
std::vector<DueWebhook> dueWebhooks(Database& db, std::int64_t nowMs, int limit);
// A waiting event nobody waits for any more: dropped ('iptal') with `reason`.
void dropWebhookEvent(Database& db, std::int64_t id, const std::string& reason);
// Claims a due event until `until` for this instance's attempt; false when
// another instance claimed it or it is no longer waiting.
bool claimWebhookEvent(Database& db, std::int64_t id, std::int64_t nowMs, std::int64_t until);

struct WebhookOutcome {
  int attempt = 0;
  std::string time;        // local time of the attempt
  int httpStatus = 0;
  std::string error;       // "" when delivered
  std::int64_t millis = 0;
  bool delivered = false;
  bool last = false;       // failed for the last time: given up
  std::int64_t nextAttemptMs = 0;
};
// The attempt kept and the event's state moved on, in one transaction.
void recordWebhookAttempt(Database& db, std::int64_t id, const WebhookOutcome& outcome);

// Removes the finished events created before `cutoff` (local time) with their
// attempts; how many events went.
int deleteFinishedWebhookEvents(Database& db, const std::string& cutoff);

}  // namespace korvena::server::store
