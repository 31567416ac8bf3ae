// What the back office's HTTP API keeps in the database (all of its SQL is in
// api_store.cpp): its keys, stored only as a digest; the first answer given to
// a request with an idempotency key; the import jobs and their reports.
//
// A key is "kvk_" followed by 32 random bytes as base64url; only the SHA-256
// of it is stored, so a copy of the database gives no usable key. Keys have a
// name (for the call log and revocation) and scopes, and are never a dealer's
// or a staff member's session: those live in another table and are looked up
// only by the dealers' methods.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orderserver/integration/integration.h"

namespace korvena::server {
class Database;
}

namespace korvena::server::integration {

// ---- keys ----

inline constexpr const char* kKeyPrefix = "kvk_";

// Every scope a key may hold.
const std::vector<std::string>& apiScopes();
// The scope a batch or job of `kind` needs.
std::string_view scopeOfKind(Kind kind);

struct ApiKey {
  std::string name;
  std::vector<std::string> scopes;
  std::string created;
  std::string revoked;  // "" while active
  std::string webhookUrl;  // where its webhooks go ("" none; integration/webhook.h)
  bool has(std::string_view scope) const;
};

// Makes a key named `name` with `scopes` (comma separated) and returns it: the
// only time it is seen in full. Throws std::runtime_error with a Turkish
// message (a bad name, an unknown scope, the name taken by an active key).
std::string createApiKey(Database& db, const std::string& name, const std::string& scopes);
// Revokes the active key named `name`; false when there is none.
bool revokeApiKey(Database& db, const std::string& name);
std::vector<ApiKey> listApiKeys(Database& db);
// The active key whose secret is `secret` (the bearer token as sent).
std::optional<ApiKey> findApiKey(Database& db, std::string_view secret);

// SHA-256 of `data` as lower-case hex.
std::string sha256Hex(std::string_view data);

// ---- idempotency ----

struct StoredAnswer {
  std::string digest;  // of the request the answer was given to
  int status = 200;
  std::string body;
};

std::optional<StoredAnswer> findStoredAnswer(Database& db, const std::string& keyName, const std::string& requestKey);
// Keeps the answer unless one is stored already under the same keys.
void storeAnswer(Database& db, const std::string& keyName, const std::string& requestKey, const StoredAnswer& answer);

// ---- jobs ----

enum class JobState { Waiting, Running, Done, Failed };
std::string_view jobStateName(JobState s);  // "waiting", "running", "done", "failed"

struct JobOptions {
  bool dryRun = false;
  bool snapshot = false;
  bool skipBad = false;
};

struct Job {
  std::int64_t id = 0;
  std::string keyName;
  Kind kind = Kind::Stock;
  FileFormat format = FileFormat::Csv;
  JobOptions options;
  std::string requestKey;  // the Idempotency-Key it came with ("" none)
  std::string digest;      // of kind, format, options and file
  JobState state = JobState::Waiting;
  std::string created, started, finished;
  std::string report;      // JSON text of the result once done or failed ("" before)
};

// Stores the job and its file; returns its number.
std::int64_t createJob(Database& db, const Job& job, const std::string& file);
std::optional<Job> findJob(Database& db, std::int64_t id);
// The newest job of `keyName` sent with `requestKey`.
std::optional<Job> findJobByRequestKey(Database& db, const std::string& keyName, const std::string& requestKey);
// Jobs left running by a process that ended are failed; returns how many.
int failInterruptedJobs(Database& db);

// Runs waiting jobs one at a time on a thread of its own, over its own
// connection to the database at `address`, until stopped. wake() makes it
// look at once (after createJob); it also looks every few seconds, so jobs
// stored by another server instance over the same database run as well.
class JobRunner {
 public:
  JobRunner(std::string address, std::function<void(bool warning, const std::string&)> log);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;
  void start();
  void stop();
  void wake();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The result of a batch as the API answers it (rows and counts; Turkish reasons).
std::string batchResultJson(const BatchResult& r, bool dryRun);

}  // namespace korvena::server::integration
