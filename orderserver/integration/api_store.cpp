// The integration API's keys, stored answers and jobs (tables api_anahtar,
// api_cevap, api_is of migration 401 "api-1").
#include "orderserver/integration/api_store.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "orderserver/integration/store.h"
#include "orderserver/storage/database.h"

namespace korvena::server::integration {

namespace {

// Runs sodium_init once per process through the static local's initialisation; if it failed,
// `ready` stays false and every later call throws again.
void needSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium başlatılamadı.");
}

// Splits a comma list, trims spaces and tabs, and drops empty pieces and repeats while keeping the
// first order. For example, "a, b,,a" gives ["a","b"], and an empty text gives an empty list.
std::vector<std::string> splitScopes(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // `<=` lets the piece after the last comma be read. When `end` is the text's size, `at` becomes
  // size+1 and the loop ends.
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    std::string s(text.substr(at, end - at));
    // On an all-blank piece, find_first_not_of returns npos, so the piece is cleared. The next
    // line then erases from npos+1, which is 0, on an empty string, so it does nothing.
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    at = end + 1;
  }
  return out;
}

// Joins with bare commas, the form stored in YETKILER, which splitScopes reads back.
std::string joinScopes(const std::vector<std::string>& scopes) {
  std::string out;
  for (const std::string& s : scopes) out += (out.empty() ? "" : ",") + s;
  return out;
}

// The column order is the SELECT of listApiKeys and findApiKey. A NULL IPTAL becomes an empty
// `revoked`, which is how an active key reads.
ApiKey keyFrom(Statement& st) {
  ApiKey k;
  k.name = st.getText(0);
  k.scopes = splitScopes(st.getText(1));
  k.created = st.getText(2);
  k.revoked = st.isNull(3) ? "" : st.getText(3);
  k.webhookUrl = st.getText(4);
  return k;
}

// The column order follows kJobColumns. An unknown kind or format name falls back to Stock or Csv,
// and any state text other than the three named becomes Waiting.
Job jobFrom(Statement& st) {
  Job j;
  j.id = st.getInt(0);
  j.keyName = st.getText(1);
  j.kind = kindByName(st.getText(2)).value_or(Kind::Stock);
  j.format = formatByName(st.getText(3)).value_or(FileFormat::Csv);
  // SECENEK is the bitmask createJob writes: 1 dryRun, 2 snapshot, 4 skipBad. For example, 5 means
  // dryRun and skipBad.
  const std::int64_t flags = st.getInt(4);
  j.options.dryRun = flags & 1;
  j.options.snapshot = flags & 2;
  j.options.skipBad = flags & 4;
  j.requestKey = st.getText(5);
  j.digest = st.getText(6);
  const std::string state = st.getText(7);
  j.state = state == "running" ? JobState::Running
            : state == "done"  ? JobState::Done
            : state == "failed" ? JobState::Failed
                               : JobState::Waiting;
  j.created = st.getText(8);
  j.started = st.isNull(9) ? "" : st.getText(9);
  j.finished = st.isNull(10) ? "" : st.getText(10);
  j.report = st.isNull(11) ? "" : st.getText(11);
  return j;
}

// findJob and findJobByRequestKey append their own WHERE to this, and jobFrom reads its columns by
// these positions.
constexpr const char* kJobColumns =
    "SELECT ISNO, ANAHTARADI, TUR, BICIM, SECENEK, ISTEKANAHTARI, OZET, DURUM, OLUSTURMA, BASLAMA, BITIS, RAPOR"
    " FROM api_is";

// The outcome text in each row of batchResultJson. A value outside the switch falls back to
// "unchanged".
const char* outcomeCode(Outcome o) {
  switch (o) {
    case Outcome::New: return "new";
    case Outcome::Changed: return "changed";
    case Outcome::Unchanged: return "unchanged";
    case Outcome::Deactivated: return "deactivated";
    case Outcome::Deleted: return "deleted";
    case Outcome::Refused: return "refused";
  }
  return "unchanged";
}

// This text is stored in BICIM, read back by formatByName in jobFrom, and used as the temporary
// file's extension in runOne.
const char* formatText(FileFormat f) {
  switch (f) {
    case FileFormat::Xlsx: return "xlsx";
    case FileFormat::Jsonl: return "jsonl";
    case FileFormat::Csv: break;
  }
  return "csv";
}

}  // namespace

// The only scopes createApiKey accepts.
const std::vector<std::string>& apiScopes() {
  static const std::vector<std::string> scopes{"catalogue:write", "accounts:write", "documents:write", "orders:read",
                                               "orders:write"};
  return scopes;
}

// Kinds not named here need accounts:write.
std::string_view scopeOfKind(Kind kind) {
  switch (kind) {
    case Kind::Stock:
    case Kind::CargoCompanies: return "catalogue:write";
    case Kind::Documents: return "documents:write";
    case Kind::OrderStates:
    case Kind::OrderLines: return "orders:write";
    default: return "accounts:write";
  }
}

// An exact, case-sensitive match against the stored scope list.
bool ApiKey::has(std::string_view scope) const {
  return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

// Lowercase hex, two characters per byte, high nibble first: 0xa5 becomes "a5", 64 characters in
// all.
std::string sha256Hex(std::string_view data) {
  needSodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The name and scopes are checked before any secret is made. The plain secret is returned once;
// only its SHA-256 digest is stored, in OZET.
std::string createApiKey(Database& db, const std::string& name, const std::string& scopes) {
  if (name.empty() || name.size() > 50 ||
      !std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.';
      })) {
    throw std::runtime_error("Anahtar adı 1-50 karakter olmalı; harf, rakam, - _ . kullanılabilir: " + name);
  }
  const std::vector<std::string> list = splitScopes(scopes);
  if (list.empty()) throw std::runtime_error("En az bir yetki gerekli (--scopes).");
  for (const std::string& s : list) {
    if (std::find(apiScopes().begin(), apiScopes().end(), s) == apiScopes().end()) {
      throw std::runtime_error("Bilinmeyen yetki: " + s + " (geçerli olanlar: " + joinScopes(apiScopes()) + ")");
    }
  }
  needSodium();
  // 32 random bytes in URL-safe base64 without padding, then kKeyPrefix in front. Both buffers are
  // zeroed once the string is built.
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(raw, sizeof raw);
  const std::string secret = std::string(kKeyPrefix) + text;
  sodium_memzero(text, sizeof text);
  // The check for an active key of this name and the insert share one transaction. A name whose
  // key was revoked can be used again, since only rows with IPTAL NULL count.
  db.transaction([&] {
    Statement taken = db.prepare("SELECT 1 FROM api_anahtar WHERE ADI = ?1 AND IPTAL IS NULL");
    taken.bind(1, name);
    if (taken.step()) throw std::runtime_error("Bu adla etkin bir anahtar zaten var: " + name);
    Statement st = db.prepare(
        "INSERT INTO api_anahtar (ADI, OZET, YETKILER, OLUSTURMA) VALUES (?1, ?2, ?3, ?4)");
    st.bind(1, name).bind(2, sha256Hex(secret)).bind(3, joinScopes(list)).bind(4, localNow());
    st.run();
  });
  return secret;
}

// Returns false when no active key has this name, whether it is unknown or already revoked.
bool revokeApiKey(Database& db, const std::string& name) {
  int changed = 0;
  db.transaction([&] {
    // A revoked key's webhook secret signs nothing more: it is not kept.
    Statement st = db.prepare(
        "UPDATE api_anahtar SET IPTAL = ?1, WEBHOOK_SIRRI = '' WHERE ADI = ?2 AND IPTAL IS NULL");
    st.bind(1, localNow()).bind(2, name);
    changed = st.run();
  });
  return changed > 0;
}

std::vector<ApiKey> listApiKeys(Database& db) {
  std::vector<ApiKey> out;
  // Revoked keys are listed too, ordered by name and then by NO, so a reused name shows every row
  // it has had.
  Statement st = db.prepare("SELECT ADI, YETKILER, OLUSTURMA, IPTAL, WEBHOOK_ADRES FROM api_anahtar ORDER BY ADI, NO");
  while (st.step()) out.push_back(keyFrom(st));
  return out;
}

// Text without the prefix, or longer than 200 characters, is refused before any query. The lookup
// is by digest, and revoked keys are never found.
std::optional<ApiKey> findApiKey(Database& db, std::string_view secret) {
  if (secret.rfind(kKeyPrefix, 0) != 0 || secret.size() > 200) return std::nullopt;
  Statement st = db.prepare("SELECT ADI, YETKILER, OLUSTURMA, IPTAL, WEBHOOK_ADRES FROM api_anahtar"
                            " WHERE OZET = ?1 AND IPTAL IS NULL");
  st.bind(1, sha256Hex(secret));
  if (!st.step()) return std::nullopt;
  return keyFrom(st);
}

// An answer is kept per pair of key name and request key. Its digest lets the caller compare it
// with the new request's.
std::optional<StoredAnswer> findStoredAnswer(Database& db, const std::string& keyName, const std::string& requestKey) {
  Statement st = db.prepare("SELECT OZET, DURUM, CEVAP FROM api_cevap WHERE ANAHTARADI = ?1 AND ISTEKANAHTARI = ?2");
  st.bind(1, keyName).bind(2, requestKey);
  if (!st.step()) return std::nullopt;
  return StoredAnswer{st.getText(0), static_cast<int>(st.getInt(1)), st.getText(2)};
}

// ON CONFLICT DO NOTHING keeps the first answer stored for a pair; a later one for the same pair
// is dropped without error.
void storeAnswer(Database& db, const std::string& keyName, const std::string& requestKey, const StoredAnswer& answer) {
  db.transaction([&] {
    Statement st = db.prepare(
        "INSERT INTO api_cevap (ANAHTARADI, ISTEKANAHTARI, OZET, DURUM, CEVAP, ZAMAN) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
        " ON CONFLICT (ANAHTARADI, ISTEKANAHTARI) DO NOTHING");
    st.bind(1, keyName).bind(2, requestKey).bind(3, answer.digest).bind(4, answer.status).bind(5, answer.body)
        .bind(6, localNow());
    st.run();
  });
}

// The same texts jobFrom parses back into a JobState.
std::string_view jobStateName(JobState s) {
  switch (s) {
    case JobState::Waiting: return "waiting";
    case JobState::Running: return "running";
    case JobState::Done: return "done";
    case JobState::Failed: return "failed";
  }
  return "waiting";
}

// A new job always starts as 'waiting', with the uploaded file as a blob in DOSYA until runOne
// finishes it. The id is read inside the same transaction as the insert.
std::int64_t createJob(Database& db, const Job& job, const std::string& file) {
  std::int64_t id = 0;
  db.transaction([&] {
    Statement st = db.prepare(
        "INSERT INTO api_is (ANAHTARADI, TUR, BICIM, SECENEK, ISTEKANAHTARI, OZET, DURUM, OLUSTURMA, DOSYA)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'waiting', ?7, ?8)");
    const std::int64_t flags = (job.options.dryRun ? 1 : 0) | (job.options.snapshot ? 2 : 0) |
                               (job.options.skipBad ? 4 : 0);
    st.bind(1, job.keyName).bind(2, std::string(kindName(job.kind))).bind(3, formatText(job.format)).bind(4, flags)
        .bind(5, job.requestKey).bind(6, job.digest).bind(7, localNow())
        .bind(8, Bytes(file.begin(), file.end()));
    st.run();
    id = db.lastInsertId();
  });
  return id;
}

std::optional<Job> findJob(Database& db, std::int64_t id) {
  Statement st = db.prepare(std::string(kJobColumns) + " WHERE ISNO = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return jobFrom(st);
}

// When a pair has several jobs, the one with the highest ISNO is returned.
std::optional<Job> findJobByRequestKey(Database& db, const std::string& keyName, const std::string& requestKey) {
  Statement st = db.prepare(std::string(kJobColumns) +
                            " WHERE ANAHTARADI = ?1 AND ISTEKANAHTARI = ?2 ORDER BY ISNO DESC LIMIT 1");
  st.bind(1, keyName).bind(2, requestKey);
  if (!st.step()) return std::nullopt;
  return jobFrom(st);
}

// Marks every job still 'running' as failed, with a report saying the same file can be sent again
// with the same key. Returns how many jobs changed.
int failInterruptedJobs(Database& db) {
  int n = 0;
  db.transaction([&] {
    nlohmann::json report = {{"error", "İş sunucu durduğu için yarıda kaldı; aynı dosya aynı anahtarla yeniden "
                                       "gönderilebilir."}};
    Statement st = db.prepare("UPDATE api_is SET DURUM = 'failed', BITIS = ?1, RAPOR = ?2 WHERE DURUM = 'running'");
    st.bind(1, localNow()).bind(2, report.dump());
    n = st.run();
  });
  return n;
}

// Column, value and reason appear only for refused rows. The `replace` handler puts a replacement
// character in place of invalid UTF-8 instead of letting dump throw.
std::string batchResultJson(const BatchResult& r, bool dryRun) {
  nlohmann::json rows = nlohmann::json::array();
  for (const RowResult& row : r.rows) {
    nlohmann::json j = {{"row", row.row}, {"key", row.key}, {"outcome", outcomeCode(row.outcome)}};
    if (row.outcome == Outcome::Refused) {
      j["column"] = row.column;
      j["value"] = row.value;
      j["reason"] = row.reason;
    }
    rows.push_back(std::move(j));
  }
  nlohmann::json out = {
      {"dryRun", dryRun},
      {"written", r.written},
      {"rowsRead", r.rowsRead},
      {"rowsCommitted", r.rowsCommitted},
      {"counts",
       {{"new", r.counts.added},
        {"changed", r.counts.changed},
        {"unchanged", r.counts.unchanged},
        {"deactivated", r.counts.deactivated},
        {"deleted", r.counts.deleted},
        {"refused", r.counts.refused}}},
      {"rows", std::move(rows)}};
  if (!r.error.empty()) out["error"] = r.error;
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- the job runner ----

struct JobRunner::Impl {
  // The database address this runner opens its own connection with.
  std::string address;
  std::function<void(bool, const std::string&)> log;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wakeUp;
  // `stopping` and `nudged` are read and written only under `mutex`.
  bool stopping = false;
  bool nudged = false;

  void say(bool warning, const std::string& line) {
    if (log) log(warning, line);
  }

  // Claims the oldest waiting job; false when there is none.
  bool runOne(Database& db) {
    std::int64_t id = 0;
    Bytes file;
    // The pick and the claim share one transaction. The UPDATE also requires DURUM = 'waiting', so
    // if the row was claimed first, run() returns 0, `id` is reset and no job runs this round.
    db.transaction([&] {
      Statement pick = db.prepare("SELECT ISNO, DOSYA FROM api_is WHERE DURUM = 'waiting' ORDER BY ISNO LIMIT 1");
      if (!pick.step()) return;
      id = pick.getInt(0);
      file = pick.getBlob(1);
      Statement claim = db.prepare("UPDATE api_is SET DURUM = 'running', BASLAMA = ?1 WHERE ISNO = ?2 AND DURUM = 'waiting'");
      claim.bind(1, localNow()).bind(2, id);
      if (claim.run() != 1) id = 0;
    });
    if (id == 0) return false;
    const std::optional<Job> job = findJob(db, id);
    // If the row is gone after the claim, true still lets the loop look for the next job.
    if (!job) return true;
    say(false, "aktarım işi " + std::to_string(id) + " başladı: " + std::string(kindName(job->kind)) +
                   " (anahtar " + job->keyName + ")");
    std::string report;
    bool ok = false;
    // The process id and job id in the name keep two jobs, or two server processes, from writing
    // the same temporary file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("korvena-is-" + std::to_string(::getpid()) + "-" + std::to_string(id) + "." + formatText(job->format));
    try {
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out) throw std::runtime_error("geçici dosya yazılamadı");
      }
      // The blob is freed once it is on disk, so the import does not run with a second copy held
      // here.
      file.clear();
      file.shrink_to_fit();
      BatchOptions options;
      options.dryRun = job->options.dryRun;
      options.snapshot = job->options.snapshot;
      options.skipBad = job->options.skipBad;
      options.allOrNothing = false;  // a large file: batches each applied wholly
      options.everyRow = false;      // the refused rows only
      const FileImport imported = importFile(db, job->kind, path.string(), job->format, options);
      // The result is parsed back only to add the detected encoding before storing it.
      nlohmann::json j = nlohmann::json::parse(batchResultJson(imported.result, options.dryRun));
      if (!imported.encoding.empty()) j["encoding"] = imported.encoding;
      report = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      // Refused rows alone do not fail the job; only an error in the result does, or an exception.
      ok = imported.result.error.empty();
    } catch (const std::exception& e) {
      report = nlohmann::json({{"error", std::string("İş yürütülemedi: ") + e.what()}})
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::error_code ec;
    // Removed whether the import succeeded or threw; a failed removal is ignored.
    std::filesystem::remove(path, ec);
    db.transaction([&] {
      // DOSYA = NULL drops the uploaded file once the job has finished either way.
      Statement st = db.prepare("UPDATE api_is SET DURUM = ?1, BITIS = ?2, RAPOR = ?3, DOSYA = NULL WHERE ISNO = ?4");
      st.bind(1, ok ? "done" : "failed").bind(2, localNow()).bind(3, report).bind(4, id);
      st.run();
    });
    say(!ok, "aktarım işi " + std::to_string(id) + (ok ? " bitti" : " başarısız"));
    return true;
  }

  // The connection opens lazily and is reset after any exception, so the next round reopens it.
  // Each round runs waiting jobs until none is left, checking `stopping` between jobs. The mutex
  // is not held while jobs run, so wake() and stop() never wait for a job.
  void loop() {
    std::unique_ptr<Database> db;
    std::unique_lock lock(mutex);
    while (!stopping) {
      lock.unlock();
      try {
        if (!db) db = std::make_unique<Database>(address, Database::Schema::AsItIs);
        while (runOne(*db)) {
          std::lock_guard g(mutex);
          if (stopping) break;
        }
      } catch (const std::exception& e) {
        say(true, std::string("aktarım işleri: ") + e.what());
        db.reset();
      }
      lock.lock();
      // A wake() during a round leaves `nudged` set, so this wait returns at once and the queue is
      // looked at again. Otherwise it waits at most 5 seconds.
      wakeUp.wait_for(lock, std::chrono::seconds(5), [this] { return stopping || nudged; });
      nudged = false;
    }
  }
};

JobRunner::JobRunner(std::string address, std::function<void(bool, const std::string&)> log)
    : impl_(std::make_unique<Impl>()) {
  impl_->address = std::move(address);
  impl_->log = std::move(log);
}

JobRunner::~JobRunner() { stop(); }

// Does nothing while a runner thread is still joinable.
void JobRunner::start() {
  if (impl_->thread.joinable()) return;
  impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

// The flag is set under the mutex before notifying, so a loop about to wait sees it. The job in
// progress finishes before join returns. Calling this again only sets the flag again.
void JobRunner::stop() {
  {
    std::lock_guard g(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wakeUp.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Makes the loop look for jobs now instead of after its 5-second wait.
void JobRunner::wake() {
  {
    std::lock_guard g(impl_->mutex);
    impl_->nudged = true;
  }
  impl_->wakeUp.notify_all();
}

}  // namespace korvena::server::integration
