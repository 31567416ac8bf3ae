// Webhooks of new orders (tables webhook_kutusu, webhook_deneme and the
// webhook columns of api_anahtar, migration 402 "webhook-1").
#include "orderserver/integration/webhook.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "orderserver/integration/integration.h"
#include "orderserver/integration/store.h"
#include "orderserver/store/webhook_store.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/database_poller.h"

namespace korvena::server::integration {

using namespace store;

namespace {

// Webhooks for new orders. setWebhook gives an active key that has orders:read a URL and a fresh
// random secret. enqueueOrderWebhooks queues one event per webhook key with the order's feed JSON.
// deliverDueWebhooks takes up to kBatch (20) due events, claims each one, sends it as an
// HMAC-signed POST and records the attempt with its next retry time. WebhookSender repeats that
// delivery on a DatabasePoller each round and prunes old finished events at most once per
// kPruneEveryMs.
constexpr int kBatch = 20;
// How long an event being sent is claimed by one server instance beyond its
// time-out: another instance over the same database passes it by meanwhile,
// and if this one stops mid-way the event is tried again once the claim ends.
constexpr std::int64_t kClaimMarginMs = 60000;
constexpr std::size_t kMaxErrorText = 300;
// How often the sender removes old finished events.
constexpr std::int64_t kPruneEveryMs = 3600000;

// sodium_init runs only once, through the static local; if it failed, every later call throws
// again instead of retrying.
void needSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium başlatılamadı.");
}

// Two lowercase digits per byte, high nibble first: 0xA5 gives "a5", so 32 bytes give 64
// characters.
std::string hex(const unsigned char* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// 32 random bytes as URL-safe base64 without padding (43 characters, the buffer size also counting
// the terminating nul), behind kWebhookSecretPrefix; the raw bytes and the text buffer are wiped
// before returning.
std::string newSecret() {
  needSodium();
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(raw, sizeof raw);
  std::string secret = std::string(kWebhookSecretPrefix) + text;
  sodium_memzero(text, sizeof text);
  return secret;
}

// Cuts the text to kMaxErrorText bytes and turns control characters (below 0x20 and DEL) into
// spaces, so an error stays on one line in the log and the stored attempt.
std::string clipped(std::string s) {
  if (s.size() > kMaxErrorText) s.resize(kMaxErrorText);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return s;
}

// Seconds from milliseconds in the local time zone, in the same YYYY-MM-DDTHH:MM:SS form as
// localNow(); 19 characters fit the 24-byte buffer.
std::string localTime(std::int64_t nowMs) {
  const std::time_t t = static_cast<std::time_t>(nowMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[24];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// Returning less than size * count makes libcurl stop with CURLE_WRITE_ERROR; that happens once
// more than 1 MiB (1u << 20) has come in.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void* user) {
  // The receiver's answer is not read; a huge one is cut off.
  auto* total = static_cast<std::size_t*>(user);
  *total += size * count;
  return *total > (1u << 20) ? 0 : size * count;
}

// status stays 0 when no HTTP answer was read.
struct PostResult {
  long status = 0;
  std::string error;  // "" when a status came back
};

// One POST; never throws for what the network or the receiver does.
PostResult post(const WebhookSettings& s, const std::string& url, const std::vector<std::string>& headers,
                const std::string& body) {
  // curl_global_init runs once per process; a failure is remembered and reported on every call.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  PostResult out;
  if (!initialised) {
    out.error = "libcurl başlatılamadı";
    return out;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = "libcurl başlatılamadı";
    return out;
  }
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  char error[CURL_ERROR_SIZE] = {};
  std::size_t received = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only http and https, and redirects are not followed, so a 3xx answer counts as a failed
  // delivery.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "korvena-server webhook");
  if (!s.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.caFile.c_str());
  // Connect time-out is timeoutSeconds kept between 1 and 10: 30 gives a 10 s connect and a 30 s
  // total; 0 gives 1 s for both.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::min(10, std::max(1, s.timeoutSeconds))));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(std::max(1, s.timeoutSeconds)));
  // Time-outs without signals, as libcurl needs when used outside the main thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(curl);
  // A transfer cut by discardBody still got a status line, so its code is read as well.
  if (rc == CURLE_OK || rc == CURLE_WRITE_ERROR) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  }
  // No status: the message in curl's error buffer if it filled it, else the generic text of the
  // result code.
  if (out.status == 0) out.error = *error ? std::string(error) : std::string(curl_easy_strerror(rc));
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return out;
}

}  // namespace

std::string checkWebhookUrl(const std::string& url) {
  const bool https = url.rfind("https://", 0) == 0;
  if (!https && url.rfind("http://", 0) != 0) return "Webhook adresi http:// ya da https:// ile başlamalıdır.";
  if (url.size() > 2000) return "Webhook adresi en çok 2000 karakter olabilir.";
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return "Webhook adresinde boşluk ya da denetim karakteri olamaz.";
  }
  const std::string rest = url.substr(https ? 8 : 7);
  if (rest.empty() || rest[0] == '/' || rest[0] == ':' || rest[0] == '?' || rest[0] == '#')
    return "Webhook adresinde sunucu adı yok.";
  return "";
}

// The URL is checked and the secret made before the transaction. Wrapping the scopes in commas
// matches orders:read only as a whole item: "a,orders:read" becomes ",a,orders:read," and matches,
// "orders:readx" does not.
std::string setWebhook(Database& db, const std::string& keyName, const std::string& url) {
  if (const std::string problem = checkWebhookUrl(url); !problem.empty()) throw std::runtime_error(problem);
  std::string secret = newSecret();
  db.transaction([&] {
    const std::optional<std::string> scopes = activeKeyScopes(db, keyName);
    if (!scopes) throw std::runtime_error("Bu adla etkin bir anahtar yok: " + keyName);
    if (("," + *scopes + ",").find(",orders:read,") == std::string::npos)
      throw std::runtime_error("Webhook için anahtarın orders:read yetkisi olmalıdır: " + keyName);
    storeKeyWebhook(db, keyName, url, secret);
  });
  return secret;
}

// True when clearKeyWebhook reports that a webhook was taken off.
bool removeWebhook(Database& db, const std::string& keyName) {
  bool removed = false;
  db.transaction([&] { removed = clearKeyWebhook(db, keyName); });
  return removed;
}

// With no webhook keys the order is not even read; an order not found queues nothing. Every key
// gets the same body and creation time.
void enqueueOrderWebhooks(Database& db, std::int64_t orderNo, std::int64_t seq) {
  const std::vector<std::int64_t> keys = webhookKeys(db);
  if (keys.empty()) return;
  const std::vector<OrderOut> orders = readOrders(db, {{seq, orderNo}});
  if (orders.empty()) return;
  insertWebhookEvents(db, keys, kOrderCreatedEvent, orderNo, seq, orderJsonText(orders.front()), localNow());
}

// HMAC-SHA256 keyed by the secret over timestamp, ".", body; the result is "sha256=" and 64 hex
// digits. The state holding the key is wiped afterwards.
std::string webhookSignature(const std::string& secret, const std::string& timestamp, const std::string& body) {
  needSodium();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(timestamp.data()), timestamp.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>("."), 1);
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, mac);
  sodium_memzero(&state, sizeof state);
  return "sha256=" + hex(mac, sizeof mac);
}

std::vector<WebhookEvent> listWebhookEvents(Database& db, int limit, std::optional<std::int64_t> orderNo) {
  return readWebhookEvents(db, limit, orderNo);
}

// Returns how many events got a 2xx answer; log is called with true for failures.
int deliverDueWebhooks(Database& db, const WebhookSettings& s, std::int64_t nowMs,
                       const std::function<void(bool, const std::string&)>& log) {
  std::vector<DueWebhook> due = dueWebhooks(db, nowMs, kBatch);
  int delivered = 0;
  for (DueWebhook& d : due) {
    if (!d.active) {
      // The key was revoked or its webhook taken off: nobody waits for it.
      dropWebhookEvent(db, d.id, "anahtar iptal edildi ya da webhook kaldırıldı");
      continue;
    }
    // The claim outlives the request's own time-out: with timeoutSeconds 30 it ends 30000 + 60000
    // ms after now.
    const std::int64_t claimedUntil = nowMs + s.timeoutSeconds * std::int64_t{1000} + kClaimMarginMs;
    // Another instance claimed it first: left to that one.
    if (!claimWebhookEvent(db, d.id, nowMs, claimedUntil)) continue;

    const int attempt = d.attempts + 1;
    // Seconds since the epoch; this same text is both signed and sent, so a receiver can check the
    // two together.
    const std::string timestamp = std::to_string(nowMs / 1000);
    const std::vector<std::string> headers{
        "Content-Type: application/json; charset=utf-8",
        "X-Korvena-Event: " + d.event,
        "X-Korvena-Event-Id: " + std::to_string(d.id),
        "X-Korvena-Attempt: " + std::to_string(attempt),
        "X-Korvena-Timestamp: " + timestamp,
        "X-Korvena-Signature: " + webhookSignature(d.secret, timestamp, d.body),
        "Expect:",  // the whole body at once, without waiting for 100 Continue
    };
    const auto started = std::chrono::steady_clock::now();
    const PostResult r = post(s, d.url, headers, d.body);
    const std::int64_t millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    const bool ok = r.status >= 200 && r.status < 300;
    // Exponential back-off from retryBaseMs (at least 1), capped at maxDelayMs, the shift at most
    // 30: base 1000 and attempt 4 give 1000 << 3 = 8000 ms.
    const std::int64_t delay =
        std::min(s.maxDelayMs, std::max<std::int64_t>(1, s.retryBaseMs) << std::min(attempt - 1, 30));
    const bool last = attempt >= s.maxAttempts;
    // curl's message when no answer came, else "HTTP <status>" for a non-2xx answer.
    const std::string error = ok ? "" : clipped(r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error);
    const std::string when = localTime(nowMs);
    WebhookOutcome outcome;
    outcome.attempt = attempt;
    outcome.time = when;
    outcome.httpStatus = static_cast<int>(r.status);
    outcome.error = error;
    outcome.millis = millis;
    outcome.delivered = ok;
    outcome.last = last;
    // Filled in for every outcome, delivered and last ones included.
    outcome.nextAttemptMs = nowMs + delay;
    recordWebhookAttempt(db, d.id, outcome);
    if (ok) {
      ++delivered;
      if (log) log(false, "webhook " + std::to_string(d.id) + " teslim edildi (anahtar " + d.keyName + ", deneme " +
                              std::to_string(attempt) + ", HTTP " + std::to_string(r.status) + ")");
    } else if (log) {
      // The delay is rounded up to whole seconds: 1500 ms is shown as 2 s.
      log(true, "webhook " + std::to_string(d.id) + " teslim edilemedi (anahtar " + d.keyName + ", deneme " +
                    std::to_string(attempt) +
                    (last ? ", son deneme" : ", sonraki " + std::to_string((delay + 999) / 1000) + " s sonra") +
                    "): " + error);
    }
  }
  return delivered;
}

// keepDays 0 or less keeps everything; the cut-off is handed over as local time text, keepDays ×
// 86400000 ms before now.
int pruneWebhookEvents(Database& db, std::int64_t nowMs, int keepDays) {
  if (keepDays <= 0) return 0;
  return deleteFinishedWebhookEvents(db, localTime(nowMs - std::int64_t{keepDays} * 86400000));
}

struct WebhookSender::Impl {
  DatabasePoller poller;
};

WebhookSender::WebhookSender(std::string address, WebhookSettings settings, int pollMs,
                             std::function<void(bool, const std::string&)> log) {
  // The lambda owns the settings and the prune clock; nextPrune starts at 0, so the first round
  // also prunes.
  auto round = [settings = std::move(settings), log, nextPrune = std::int64_t{0}](Database& db) mutable {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
    deliverDueWebhooks(db, settings, now, log);
    if (now >= nextPrune) {
      nextPrune = now + kPruneEveryMs;
      const int removed = pruneWebhookEvents(db, now, settings.keepDays);
      if (removed > 0 && log)
        log(false, "webhook: " + std::to_string(removed) + " eski olay silindi (" + std::to_string(settings.keepDays) +
                       " günden eski)");
    }
  };
  // Said once per kind of fault; tried again on the next round.
  auto fault = [log](const std::string& what, bool repeated) {
    if (log && !repeated) log(true, "webhook gönderimi: " + what);
  };
  // pollMs is raised to at least 10 ms; the poller opens the database with the schema as it is.
  impl_.reset(new Impl{DatabasePoller(std::move(address), Database::Schema::AsItIs,
                                      std::chrono::milliseconds(std::max(10, pollMs)), std::move(round),
                                      std::move(fault))});
}

WebhookSender::~WebhookSender() = default;

// Starts and stops the poller's rounds; the constructor alone runs none.
void WebhookSender::start() { impl_->poller.start(); }

void WebhookSender::stop() { impl_->poller.stop(); }

}  // namespace korvena::server::integration
