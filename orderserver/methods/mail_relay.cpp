/*
 * Sends the messages waiting in the database outbox to one SMTP relay through libcurl. A MailRelay
 * wraps a DatabasePoller that calls deliverDueMail each poll interval. Each round fetches up to 20
 * due messages and claims each one. It builds the message text with composeMail and uploads it
 * with send. A success marks the message sent with a local timestamp. A failure records the
 * attempt count and reason and schedules a retry after a doubling delay capped at one hour.
 */
#include "orderserver/methods/mail_relay.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "orderserver/logline.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/database_poller.h"
#include "orderserver/store/mail_store.h"

namespace korvena::server {

namespace {

// Upper bound, in seconds, on the wait before a failed mail is tried again.
constexpr std::int64_t kMaxRetryDelay = 3600;
// At most this many due messages are fetched per round.
constexpr int kBatch = 20;

// Base64 with "=" padding; for example "Ma" (0x4D 0x61) gives "TWE=".
std::string base64(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full three-byte group becomes four characters; the loop stops when fewer than three bytes
  // remain.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One leftover byte gives two characters and "=="; two leftover bytes give three characters and
  // "=".
  if (i < in.size()) {
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// An address fit for a header: one "local@domain" without blanks, controls,
// angle brackets or separators.
bool plainAddress(const std::string& a) {
  if (a.empty() || a.size() > 254) return false;
  const auto at = a.find('@');
  // Exactly one '@', neither first nor last.
  if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos) return false;
  for (char c : a) {
    const auto u = static_cast<unsigned char>(c);
    // Any space, control byte, DEL or listed separator rejects the address, so it cannot end a
    // header line or add a second address to it.
    if (u <= 0x20 || u == 0x7F || std::string_view("<>()[],;:\\\"").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// RFC 2047: the UTF-8 text as encoded words of at most 45 bytes each.
std::string encodedWords(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // 45 bytes encode to 60 base64 characters; with the 12 characters of "=?UTF-8?B?" and "?=" a
    // word is 72 characters, within RFC 2047's 75.
    std::size_t n = std::min<std::size_t>(45, text.size() - i);
    // Never split a UTF-8 sequence.
    while (n > 0 && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) --n;
    // If backing off reached zero, the full chunk is taken anyway so the loop still advances.
    if (n == 0) n = std::min<std::size_t>(45, text.size() - i);
    // Later words go on folded continuation lines, CRLF plus a space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(text.substr(i, n)) + "?=";
    i += n;
  }
  return out;
}

// `unixTime` written with strftime's `format`, in UTC or in local time.
std::string timeText(std::int64_t unixTime, const char* format, bool local) {
  const std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm tm{};
  if (local) {
    localtime_r(&t, &tm);
  } else {
    gmtime_r(&t, &tm);
  }
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// Formatted in UTC to match the fixed +0000 offset.
std::string rfc2822Date(std::int64_t unixTime) { return timeText(unixTime, "%a, %d %b %Y %H:%M:%S +0000", false); }

// The local time of `unixTime` as "yyyy-mm-dd hh:mm:ss".
std::string localDateTime(std::int64_t unixTime) { return timeText(unixTime, "%Y-%m-%d %H:%M:%S", true); }

std::string hostOf(const std::string& address) {
  const auto at = address.find('@');
  // This fallback only applies when the sender has no '@', which checkMailRelaySettings rejects.
  return at == std::string::npos ? "korvena" : address.substr(at + 1);
}

// Read cursor for libcurl's upload; `data` must outlive curl_easy_perform.
struct Upload {
  const std::string* data;
  std::size_t offset = 0;
};

std::size_t readPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  // Copies up to size*count bytes; once the offset reaches the end it returns 0, which ends the
  // upload.
  const std::size_t n = std::min(size * count, up->data->size() - up->offset);
  std::copy_n(up->data->data() + up->offset, n, buffer);
  up->offset += n;
  return n;
}

// One message to the relay; throws std::runtime_error with curl's reason.
void send(const MailRelaySettings& s, const std::string& message) {
  // curl_global_init runs once per process through the static's initialiser; a failure is
  // remembered and every later send throws.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!initialised) throw std::runtime_error("libcurl başlatılamadı");
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("libcurl başlatılamadı");
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + s.to + ">").c_str());
  Upload up{&message};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, s.url.c_str());
  // Only SMTP and SMTPS may be used, whatever the URL names.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  if (s.url.rfind("smtp://", 0) == 0)
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(s.requireStartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  if (!s.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.caFile.c_str());
  if (!s.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + s.from + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &up);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(s.timeoutSeconds));
  // Keeps libcurl from using signals for its timeouts, which matters in a threaded server.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(curl);
  // The list and handle are freed before any throw, so the failure path releases them too.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  // Prefers libcurl's detailed message; falls back to the generic text for the code.
  if (rc != CURLE_OK) throw std::runtime_error(*error ? std::string(error) : std::string(curl_easy_strerror(rc)));
}

}  // namespace

// Returns the first problem found as a message; an empty string means the settings can be used.
std::string checkMailRelaySettings(const MailRelaySettings& s) {
  if (s.url.rfind("smtp://", 0) != 0 && s.url.rfind("smtps://", 0) != 0)
    return "SMTP adresi smtp:// veya smtps:// ile başlamalıdır.";
  if (!plainAddress(s.from)) return "Gönderen adresi geçersiz.";
  if (!plainAddress(s.to)) return "Alıcı adresi geçersiz.";
  if (s.maxAttempts < 1 || s.retryBaseSeconds < 1) return "Deneme ayarları geçersiz.";
  return {};
}

// The headers end in CRLF and the body is base64 in 76-character lines. Reply-To is written only
// when the dealer's typed address passes plainAddress. The Message-ID combines the message number
// and the send time.
std::string composeMail(const MailRelaySettings& s, int sirano, const std::string& subject, const std::string& replyTo,
                        const std::string& body, std::int64_t unixTime) {
  std::string m;
  m += "Date: " + rfc2822Date(unixTime) + "\r\n";
  m += "From: <" + s.from + ">\r\n";
  m += "To: <" + s.to + ">\r\n";
  if (plainAddress(replyTo)) m += "Reply-To: <" + replyTo + ">\r\n";
  m += "Message-ID: <korvena-" + std::to_string(sirano) + "-" + std::to_string(unixTime) + "@" + hostOf(s.from) + ">\r\n";
  m += "Subject: " + encodedWords(subject) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string encoded = base64(body);
  for (std::size_t i = 0; i < encoded.size(); i += 76) m += encoded.substr(i, 76) + "\r\n";
  return m;
}

// How long a mail being sent is claimed by one server instance.
constexpr std::int64_t kClaimSeconds = 600;

int deliverDueMail(Database& db, const MailRelaySettings& s, std::int64_t now,
                   const std::function<void(const std::string&)>& log) {
  // A single `now` serves the due check, the claim, the sent timestamp and the retry time of the
  // whole round.
  const std::vector<store::DueMail> due = store::dueMail(db, now, kBatch);
  int sent = 0;
  for (const store::DueMail& d : due) {
    // Claimed for a while before it is sent: another server instance over the
    // same database passes it by, and if this one stops mid-way, the mail is
    // tried again once the claim runs out.
    if (!store::claimMail(db, d.sirano, now, now + kClaimSeconds)) continue;
    const std::string kind = d.tur == "istek" ? "İstek" : "Mail";
    const std::string subject = "[Korvena B2B " + kind + "] " + d.baslik + (d.firmaAdi.empty() ? "" : " - " + d.firmaAdi);
    try {
      // The dealer's mail field becomes Reply-To, so an answer reaches the dealer.
      send(s, composeMail(s, d.sirano, subject, d.mail, d.govde, now));
      store::markMailSent(db, d.sirano, localDateTime(now));
      ++sent;
      if (log) log(logLine(LogLevel::Info, "mail " + std::to_string(d.sirano) + " gönderildi"));
    } catch (const std::exception& e) {
      // With retryBaseSeconds 60, the third attempt waits 60 << 2 = 240 s; from the seventh, 3840
      // s is capped to 3600. The shift is capped at 20.
      const int attempts = d.deneme + 1;
      const std::int64_t delay =
          std::min<std::int64_t>(kMaxRetryDelay, static_cast<std::int64_t>(s.retryBaseSeconds) << std::min(attempts - 1, 20));
      // The last argument says whether this attempt reached maxAttempts.
      store::markMailFailed(db, d.sirano, attempts, e.what(), now + delay, attempts >= s.maxAttempts);
      if (log)
        log(logLine(LogLevel::Warning,
                    "mail " + std::to_string(d.sirano) + " gönderilemedi (deneme " + std::to_string(attempts) + "): " + e.what()));
    }
  }
  // Counts only this round's successful sends; skipped claims and failures are not included.
  return sent;
}

MailRelay::MailRelay(std::string databasePath, MailRelaySettings settings, std::function<void(const std::string&)> log,
                     int pollSeconds) {
  // Each round reads the wall clock afresh; the settings are moved into the lambda once.
  auto round = [settings = std::move(settings), log](Database& db) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    deliverDueMail(db, settings, now, log);
  };
  // Faults reported by the poller are logged as errors; its flag is ignored.
  auto fault = [log](const std::string& what, bool) {
    if (log) log(logLine(LogLevel::Error, "mail gönderimi: " + what));
  };
  // pollSeconds below 1 is raised to one second.
  poller_ = std::make_unique<DatabasePoller>(std::move(databasePath), Database::Schema::Migrate,
                                             std::chrono::seconds(std::max(1, pollSeconds)), std::move(round),
                                             std::move(fault));
}

// Defined here, where DatabasePoller's header is included, so the unique_ptr can destroy it.
MailRelay::~MailRelay() = default;

// No mail is delivered before start; start and stop only forward to the poller.
void MailRelay::start() { poller_->start(); }

void MailRelay::stop() { poller_->stop(); }

}  // namespace korvena::server
