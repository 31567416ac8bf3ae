/*
 * Serves the integration API under /api/v1. route() splits the path and gives out the OpenAPI
 * document without a key; every other route needs a Bearer integration key, a per-key request
 * allowance and a well-formed optional Idempotency-Key. It then dispatches to batch imports, order
 * paging, order status updates, file jobs or job status. Batch and status posts with an
 * idempotency key go through onceOnly, which stores each answer under the key and a SHA-256 digest
 * of the request; new jobs are matched against stored jobs instead. Both paths hold the
 * `idempotent` mutex. handle() wraps route() with exception handling and one log line per request,
 * and start() fails interrupted jobs before starting the job runner.
 */
#include "orderserver/http/integration_api.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <charconv>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "orderserver/http/rate_limit.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/integration/integration.h"

namespace korvena::server {

namespace api_docs {
extern const unsigned char openapi_json[];
extern const unsigned int openapi_json_len;
}  // namespace api_docs

namespace {

namespace ig = integration;
using json = nlohmann::json;

constexpr const char* kJson = "application/json; charset=utf-8";
// Caps both the rows of one batch request and the lines of one status update; larger transfers are
// meant to go through jobs.
constexpr std::size_t kMaxRows = 10000;
constexpr int kMaxOrdersPerPage = 1000;

std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Log fields come partly from the caller; keep each on one line.
std::string oneLine(std::string_view s) {
  // Keeps at most the first 200 bytes and replaces control characters with '?'.
  std::string out(s.substr(0, 200));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      // Base-16 conversion of the two hex digits checked just above.
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  std::size_t at = 0;
  // `<=` lets an empty query, or an empty part after a final '&', be visited. A name without '='
  // matches with an empty value: in "dryRun&x=1", "dryRun" gives "". The first match wins.
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view part = query.substr(at, end - at);
    const std::size_t eq = part.find('=');
    if (percentDecode(part.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : percentDecode(part.substr(eq + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::int64_t> wholeNumber(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be digits with an optional leading '-': "12a", " 12" and "" are refused,
  // while "-1" parses and is left to the callers' range checks.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// "1", "true", "yes" on, "0", "false", "no", "" off; anything else: nullopt.
std::optional<bool> flagText(const std::optional<std::string>& v) {
  // An absent value counts as off too.
  if (!v || v->empty() || *v == "0" || *v == "false" || *v == "no") return false;
  if (*v == "1" || *v == "true" || *v == "yes") return true;
  return std::nullopt;
}

HttpAnswer jsonAnswer(int status, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.contentType = kJson;
  a.body = std::move(body);
  return a;
}

// A value of a row as the model reads it: texts as they are, numbers in their
// shortest form, flags as 1/0; null is a missing field.
std::optional<std::string> cellText(const json& v, bool& bad) {
  switch (v.type()) {
    case json::value_t::null: return std::nullopt;
    case json::value_t::string: return v.get<std::string>();
    case json::value_t::boolean: return std::string(v.get<bool>() ? "1" : "0");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    // Numbers keep their JSON form: 12 gives "12", 1.5 gives "1.5".
    case json::value_t::number_float: return v.dump();
    case json::value_t::array: {
      // A list (the cross-references): its texts joined by ';'.
      std::string joined;
      for (const json& e : v) {
        if (!e.is_string()) {
          bad = true;
          return std::nullopt;
        }
        if (!joined.empty()) joined += ';';
        joined += e.get<std::string>();
      }
      return joined;
    }
    // Objects, and anything else not listed, mark the row bad.
    default: bad = true; return std::nullopt;
  }
}

// The states by the names the API takes as well as their numbers.
std::optional<int> stateOf(const json& v) {
  static const std::pair<const char*, int> names[] = {
      {"received", 1}, {"seen", 2}, {"accepted", 3}, {"partlyPrepared", 4}, {"prepared", 5}, {"shipped", 6}};
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // Integers outside 1–6 are refused; 3.0 is a float, not an integer, so it falls through to the
    // string test and is refused.
    if (n >= 1 && n <= 6) return static_cast<int>(n);
    return std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  for (const auto& [name, n] : names) {
    if (v.get<std::string>() == name) return n;
  }
  return std::nullopt;
}

std::vector<std::string> pathParts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    // Empty segments are dropped: "/api//v1/" gives "api", "v1".
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::optional<ig::FileFormat> formatOfRequest(const HttpRequest& req) {
  // A ?format= value takes precedence over Content-Type.
  if (auto f = queryValue(req.query, "format")) return ig::formatByName(*f);
  std::string type = req.header("Content-Type");
  // "Text/CSV ; charset=utf-8" becomes "text/csv" after these three steps; a type of only blanks
  // becomes empty, because npos + 1 is 0.
  type = type.substr(0, type.find(';'));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  type.erase(type.find_last_not_of(" \t") + 1);
  if (type == "text/csv") return ig::FileFormat::Csv;
  if (type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") return ig::FileFormat::Xlsx;
  if (type == "application/x-ndjson" || type == "application/jsonl" || type == "application/x-jsonlines")
    return ig::FileFormat::Jsonl;
  return std::nullopt;
}

}  // namespace

HttpAnswer apiError(int status, std::string_view code, std::string_view message) {
  return jsonAnswer(status, dumpJson(json{{"code", code}, {"message", message}}));
}

struct IntegrationApi::Impl {
  IntegrationApiOptions options;
  RateLimit perKey;
  std::unique_ptr<ig::JobRunner> jobs;
  // Requests with an idempotency key run one at a time, so that a repeated
  // request waits for the first one's answer instead of applying twice.
  std::mutex idempotent;

  // A limit below 1 is raised to one request per 60-second window.
  explicit Impl(IntegrationApiOptions o)
      : options(std::move(o)), perKey(std::max(1, options.requestsPerMinute), std::chrono::seconds(60)) {}

  void log(LogLevel level, const std::string& line) {
    if (options.log) options.log(level, line);
  }

  // ---- routes ----

  HttpAnswer batch(const HttpRequest& req, Database& db, const ig::ApiKey& key, ig::Kind kind) {
    if (!key.has(ig::scopeOfKind(kind))) {
      return apiError(403, "forbidden_scope",
                      "Bu anahtarın " + std::string(ig::scopeOfKind(kind)) + " yetkisi yok.");
    }
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return apiError(400, "bad_json", "İstek gövdesi bir JSON nesnesi olmalıdır.");
    const json rows = body.value("rows", json());
    if (!rows.is_array()) return apiError(400, "bad_rows", "\"rows\" bir dizi olmalıdır.");
    if (rows.size() > kMaxRows) {
      return apiError(413, "too_many_rows",
                      "Bir istekte en çok " + std::to_string(kMaxRows) + " satır gönderilebilir; daha büyük "
                      "aktarımlar için /api/v1/jobs kullanılmalıdır.");
    }
    ig::BatchOptions options;
    // A flag that is present must be a JSON boolean: "true" as text or 1 gets 400.
    for (const char* flag : {"allOrNothing", "snapshot", "dryRun"}) {
      if (body.contains(flag) && !body[flag].is_boolean()) {
        return apiError(400, "bad_option", std::string("\"") + flag + "\" true ya da false olmalıdır.");
      }
    }
    // allOrNothing defaults to true, and skipBad is always its opposite.
    const bool allOrNothing = body.value("allOrNothing", true);
    options.allOrNothing = allOrNothing;
    options.skipBad = !allOrNothing;
    options.snapshot = body.value("snapshot", false);
    options.dryRun = body.value("dryRun", false);
    std::vector<ig::Record> records;
    records.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].is_object()) {
        return apiError(400, "bad_row", std::to_string(i + 1) + ". satır bir JSON nesnesi olmalıdır.");
      }
      ig::Record r;
      for (const auto& [name, value] : rows[i].items()) {
        bool bad = false;
        auto text = cellText(value, bad);
        if (bad) {
          return apiError(400, "bad_row", std::to_string(i + 1) + ". satırın " + name +
                                              " alanı metin, sayı, true/false, metin listesi ya da null olmalıdır.");
        }
        // Null fields are left out of the record, not stored as empty text.
        if (text) r[name] = std::move(*text);
      }
      records.push_back(std::move(r));
    }
    const ig::BatchResult result = ig::applyBatch(db, kind, records, options);
    return batchAnswer(result, options.dryRun);
  }

  static HttpAnswer batchAnswer(const ig::BatchResult& result, bool dryRun) {
    // The result text is parsed back so that code and message can be added to it.
    json out = json::parse(ig::batchResultJson(result, dryRun));
    if (result.error.empty()) return jsonAnswer(200, dumpJson(out));
    // Refused rows: the caller fixes them and sends again; anything else is
    // the database's trouble and may be retried as it is.
    const bool refused = result.counts.refused > 0;
    out["code"] = refused ? "rows_refused" : "database_unavailable";
    out["message"] = result.error;
    // Refused rows with some rows written give 200, refused rows with nothing written give 400,
    // and an error with no refused row gives 503.
    return jsonAnswer(refused ? (result.written ? 200 : 400) : 503, dumpJson(out));
  }

  HttpAnswer orders(const HttpRequest& req, Database& db, const ig::ApiKey& key) {
    if (!key.has("orders:read")) return apiError(403, "forbidden_scope", "Bu anahtarın orders:read yetkisi yok.");
    // Defaults are after=0 and limit=100.
    const auto afterText = queryValue(req.query, "after").value_or("0");
    const auto limitText = queryValue(req.query, "limit").value_or("100");
    const auto after = wholeNumber(afterText);
    const auto limit = wholeNumber(limitText);
    if (!after || *after < 0) return apiError(400, "bad_after", "\"after\" 0 ya da daha büyük bir tam sayı olmalıdır.");
    if (!limit || *limit < 1 || *limit > kMaxOrdersPerPage) {
      return apiError(400, "bad_limit", "\"limit\" 1 ile " + std::to_string(kMaxOrdersPerPage) +
                                            " arasında bir tam sayı olmalıdır.");
    }
    const std::vector<ig::OrderOut> found = ig::readOrdersAfter(db, *after, static_cast<int>(*limit));
    // With nothing found, `last` repeats `after`, so the caller's next request stays where it was.
    const std::int64_t last = found.empty() ? *after : found.back().seq;
    // Each line of the JSON Lines export is one order object.
    const std::string lines = ig::ordersText(found, ig::ExportFormat::Jsonl);
    std::string body = "{\"after\":" + std::to_string(*after) + ",\"last\":" + std::to_string(last) +
                       ",\"more\":" + (static_cast<std::int64_t>(found.size()) == *limit ? "true" : "false") +
                       ",\"orders\":[";
    std::size_t at = 0;
    bool first = true;
    // Each non-empty JSON Lines line is copied as it is into the array, comma-separated, without
    // parsing it again.
    while (at < lines.size()) {
      std::size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      if (end > at) {
        if (!first) body += ',';
        body.append(lines, at, end - at);
        first = false;
      }
      at = end + 1;
    }
    body += "]}";
    return jsonAnswer(200, std::move(body));
  }

  HttpAnswer orderStatus(const HttpRequest& req, Database& db, const ig::ApiKey& key, const std::string& orderText) {
    if (!key.has("orders:write")) return apiError(403, "forbidden_scope", "Bu anahtarın orders:write yetkisi yok.");
    const auto orderNo = wholeNumber(orderText);
    // Text that is not a whole number, and numbers below 1, get the same 404 as an unknown order.
    if (!orderNo || *orderNo < 1) return apiError(404, "order_not_found", "Sipariş bulunamadı: " + oneLine(orderText));
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return apiError(400, "bad_json", "İstek gövdesi bir JSON nesnesi olmalıdır.");
    const bool dryRun = body.value("dryRun", false);

    // The state record always names the order; DURUM is added only when "state" was sent.
    ig::Record state{{"SIPARISNO", std::to_string(*orderNo)}};
    if (body.contains("state")) {
      const auto s = stateOf(body["state"]);
      if (!s) {
        return apiError(400, "bad_state", "\"state\" 1-6 ya da received, seen, accepted, partlyPrepared, prepared, "
                                          "shipped olmalıdır.");
      }
      state["DURUM"] = std::to_string(*s);
    }
    const std::pair<const char*, const char*> texts[] = {{"sellerNote", "ALANNOTU"},
                                                         {"representativeNote", "SATICINOTU"},
                                                         {"cargoCompany", "KARGOFIRMA"},
                                                         {"trackingNo", "KARGOTAKIPNO"}};
    for (const auto& [name, field] : texts) {
      // A missing or null text field is left out, so that field is not part of the update.
      if (!body.contains(name) || body[name].is_null()) continue;
      if (!body[name].is_string()) return apiError(400, "bad_field", std::string("\"") + name + "\" metin olmalıdır.");
      state[field] = body[name].get<std::string>();
    }
    std::vector<ig::Record> lines;
    if (body.contains("lines")) {
      if (!body["lines"].is_array()) return apiError(400, "bad_lines", "\"lines\" bir dizi olmalıdır.");
      for (const json& l : body["lines"]) {
        if (!l.is_object() || !l.contains("line")) {
          return apiError(400, "bad_lines", "Her satır {\"line\": SIRA, \"delivered\": N, \"open\": N} olmalıdır.");
        }
        ig::Record r{{"SIPARISNO", std::to_string(*orderNo)}};
        const std::pair<const char*, const char*> numbers[] = {
            {"line", "SIRA"}, {"delivered", "TESLIMEDILEN"}, {"open", "KALAN"}};
        for (const auto& [name, field] : numbers) {
          if (!l.contains(name) || l[name].is_null()) continue;
          bool bad = false;
          auto text = cellText(l[name], bad);
          if (bad || !text) return apiError(400, "bad_lines", std::string("\"") + name + "\" bir sayı olmalıdır.");
          r[field] = *text;
        }
        lines.push_back(std::move(r));
      }
    }
    if (lines.size() > kMaxRows) return apiError(413, "too_many_rows", "Satır sayısı çok büyük.");

    // Both parts are checked before either is written.
    ig::BatchOptions check;
    check.dryRun = true;
    // Both records are first run as a dry run, so nothing is written when either would be refused.
    const ig::BatchResult stateCheck = ig::applyBatch(db, ig::Kind::OrderStates, {state}, check);
    if (stateCheck.counts.refused > 0) {
      const bool missing = std::any_of(stateCheck.rows.begin(), stateCheck.rows.end(), [](const ig::RowResult& r) {
        // A missing order is recognised by a refusal on SIPARISNO whose reason starts with
        // "Sipariş bulunamadı" (rfind at 0 is a starts-with test).
        return r.column == "SIPARISNO" && r.reason.rfind("Sipariş bulunamadı", 0) == 0;
      });
      if (missing) return apiError(404, "order_not_found", "Sipariş bulunamadı: " + std::to_string(*orderNo));
    }
    ig::BatchResult lineCheck;
    // Without lines, lineCheck stays default-built and its error is empty.
    if (!lines.empty()) lineCheck = ig::applyBatch(db, ig::Kind::OrderLines, lines, check);
    if (!stateCheck.error.empty() || !lineCheck.error.empty()) {
      json out = {{"code", stateCheck.counts.refused + lineCheck.counts.refused > 0 ? "rows_refused"
                                                                                   : "database_unavailable"},
                  {"message", !stateCheck.error.empty() ? stateCheck.error : lineCheck.error},
                  {"state", json::parse(ig::batchResultJson(stateCheck, true))},
                  {"lines", json::parse(ig::batchResultJson(lineCheck, true))}};
      // Refused rows give 400; any other error gives 503.
      return jsonAnswer(out["code"] == "rows_refused" ? 400 : 503, dumpJson(out));
    }
    if (dryRun) {
      return jsonAnswer(200, dumpJson(json{{"orderNo", *orderNo},
                                           {"dryRun", true},
                                           {"state", json::parse(ig::batchResultJson(stateCheck, true))},
                                           {"lines", json::parse(ig::batchResultJson(lineCheck, true))}}));
    }
    // State first, then lines only when the state went through. If writing the lines then fails,
    // the state already written stays, and the answer is 503 with both results.
    const ig::BatchResult stateDone = ig::applyBatch(db, ig::Kind::OrderStates, {state}, {});
    ig::BatchResult lineDone;
    if (stateDone.error.empty() && !lines.empty()) lineDone = ig::applyBatch(db, ig::Kind::OrderLines, lines, {});
    json out = {{"orderNo", *orderNo},
                {"dryRun", false},
                {"state", json::parse(ig::batchResultJson(stateDone, false))},
                {"lines", json::parse(ig::batchResultJson(lineDone, false))}};
    if (!stateDone.error.empty() || !lineDone.error.empty()) {
      out["code"] = "database_unavailable";
      out["message"] = !stateDone.error.empty() ? stateDone.error : lineDone.error;
      return jsonAnswer(503, dumpJson(out));
    }
    return jsonAnswer(200, dumpJson(out));
  }

  static json jobJson(const ig::Job& j) {
    json out = {{"id", j.id},
                {"kind", ig::kindName(j.kind)},
                {"state", ig::jobStateName(j.state)},
                {"created", j.created},
                {"location", "/api/v1/jobs/" + std::to_string(j.id)}};
    if (!j.started.empty()) out["started"] = j.started;
    if (!j.finished.empty()) out["finished"] = j.finished;
    // The stored report is parsed without exceptions.
    if (!j.report.empty()) out["report"] = json::parse(j.report, nullptr, false);
    return out;
  }

  HttpAnswer newJob(const HttpRequest& req, Database& db, const ig::ApiKey& key, ig::Kind kind,
                    const std::string& requestKey, const std::string& digest) {
    if (!key.has(ig::scopeOfKind(kind))) {
      return apiError(403, "forbidden_scope", "Bu anahtarın " + std::string(ig::scopeOfKind(kind)) + " yetkisi yok.");
    }
    const auto format = formatOfRequest(req);
    if (!format) {
      return apiError(400, "bad_format", "Dosya biçimi ?format=csv|xlsx|jsonl ya da Content-Type ile belirtilmelidir.");
    }
    if (req.body.empty()) return apiError(400, "empty_file", "Dosya boş.");
    ig::Job job;
    job.keyName = key.name;
    job.kind = kind;
    job.format = *format;
    job.requestKey = requestKey;
    job.digest = digest;
    const auto dry = flagText(queryValue(req.query, "dryRun"));
    const auto snapshot = flagText(queryValue(req.query, "snapshot"));
    const auto skipBad = flagText(queryValue(req.query, "skipBad"));
    // Each flag may be absent (off) or one of the texts flagText knows; anything else gets 400.
    if (!dry || !snapshot || !skipBad) return apiError(400, "bad_option", "dryRun, snapshot, skipBad 0 ya da 1 olmalıdır.");
    job.options = {*dry, *snapshot, *skipBad};
    if (!requestKey.empty()) {
      if (auto earlier = ig::findJobByRequestKey(db, key.name, requestKey)) {
        if (earlier->digest != digest) {
          return apiError(409, "idempotency_conflict",
                          "Bu Idempotency-Key başka bir istekle kullanıldı; her istek kendi anahtarıyla gönderilmelidir.");
        }
        // A job cut short (a failed one) may be sent again under the same key.
        if (earlier->state != ig::JobState::Failed) {
          HttpAnswer a = jsonAnswer(202, dumpJson(jobJson(*earlier)));
          a.headers.emplace_back("Location", "/api/v1/jobs/" + std::to_string(earlier->id));
          a.headers.emplace_back("Idempotent-Replayed", "true");
          return a;
        }
      }
    }
    job.id = ig::createJob(db, job, req.body);
    job.created = "";
    // Wakes the runner when start() has created one.
    if (jobs) jobs->wake();
    // The stored row is preferred, since it carries the created time and state as the database set
    // them.
    const std::optional<ig::Job> stored = ig::findJob(db, job.id);
    HttpAnswer a = jsonAnswer(202, dumpJson(jobJson(stored ? *stored : job)));
    a.headers.emplace_back("Location", "/api/v1/jobs/" + std::to_string(job.id));
    return a;
  }

  HttpAnswer jobStatus(Database& db, const ig::ApiKey& key, const std::string& idText) {
    const auto id = wholeNumber(idText);
    const std::optional<ig::Job> job = id ? ig::findJob(db, *id) : std::nullopt;
    // Another key's job is not there for this one.
    if (!job || job->keyName != key.name) return apiError(404, "job_not_found", "İş bulunamadı: " + oneLine(idText));
    return jsonAnswer(200, dumpJson(jobJson(*job)));
  }

  // Runs `answer` once per idempotency key: a repeat with the same request
  // gets the first answer, one with another request 409.
  HttpAnswer onceOnly(Database& db, const ig::ApiKey& key, const std::string& requestKey, const std::string& digest,
                      const std::function<HttpAnswer()>& answer) {
    // The lock is held while answer() runs, so keyed requests, across all keys, run one at a time.
    std::lock_guard lock(idempotent);
    if (auto stored = ig::findStoredAnswer(db, key.name, requestKey)) {
      if (stored->digest != digest) {
        return apiError(409, "idempotency_conflict",
                        "Bu Idempotency-Key başka bir istekle kullanıldı; her istek kendi anahtarıyla gönderilmelidir.");
      }
      HttpAnswer a = jsonAnswer(stored->status, stored->body);
      a.headers.emplace_back("Idempotent-Replayed", "true");
      return a;
    }
    HttpAnswer a = answer();
    // What may go through on a later try is not kept (a busy database).
    if (a.status < 500 && a.status != 429) ig::storeAnswer(db, key.name, requestKey, {digest, a.status, a.body});
    return a;
  }

  HttpAnswer route(const HttpRequest& req, Database& db, std::string& keyName) {
    const std::vector<std::string> parts = pathParts(req.path);  // "api", "v1", ...
    // Only the second segment is checked here, and it must be "v1".
    if (parts.size() < 2 || parts[1] != "v1") return apiError(404, "not_found", "Böyle bir adres yok.");
    if (parts.size() == 3 && parts[2] == "openapi.json") {
      if (req.method != "GET") return apiError(405, "method_not_allowed", "Bu adres yalnızca GET kabul eder.");
      return jsonAnswer(200, std::string(reinterpret_cast<const char*>(api_docs::openapi_json),
                                         api_docs::openapi_json_len));
    }

    // Only an integration key: a session token of the dealers' methods is
    // never one (it lacks the prefix and is in no table read here).
    std::string authorization = req.header("Authorization");
    std::string secret;
    // Only the "Bearer " and "bearer " spellings are taken; a bare scheme leaves the secret empty
    // and gets 401.
    if (authorization.size() > 7 && (authorization.compare(0, 7, "Bearer ") == 0 ||
                                     authorization.compare(0, 7, "bearer ") == 0)) {
      secret = authorization.substr(7);
    }
    // The copies holding the key are overwritten once they are no longer needed.
    sodium_memzero(authorization.data(), authorization.size());
    if (secret.empty()) {
      HttpAnswer a = apiError(401, "unauthorized", "Entegrasyon anahtarı gerekli (Authorization: Bearer ANAHTAR).");
      a.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"korvena-api\"");
      return a;
    }
    const std::optional<ig::ApiKey> key = ig::findApiKey(db, secret);
    sodium_memzero(secret.data(), secret.size());
    if (!key) {
      HttpAnswer a = apiError(401, "invalid_key", "Entegrasyon anahtarı geçersiz ya da iptal edilmiş.");
      a.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"korvena-api\", error=\"invalid_token\"");
      return a;
    }
    keyName = key->name;
    // Counted per key name after the key is found, so unknown keys use up no allowance.
    if (!perKey.allow(key->name)) {
      HttpAnswer a = apiError(429, "rate_limited", "Bu anahtarla çok sık istek gönderildi; biraz sonra yeniden deneyiniz.");
      a.headers.emplace_back("Retry-After", "60");
      return a;
    }

    const std::string requestKey = req.header("Idempotency-Key");
    // An empty header means no idempotency; otherwise it may hold only characters 0x21–0x7e, up to
    // 200 of them.
    if (requestKey.size() > 200 || std::any_of(requestKey.begin(), requestKey.end(), [](unsigned char c) {
          return c < 0x21 || c > 0x7e;
        })) {
      return apiError(400, "bad_idempotency_key", "Idempotency-Key en çok 200 görünür ASCII karakter olmalıdır.");
    }
    // Method, path, query and body together: reusing a key with any of them changed gives 409.
    const std::string digest = ig::sha256Hex(req.method + " " + req.path + "?" + req.query + "\n" + req.body);

    const std::string what = parts.size() >= 3 ? parts[2] : "";
    if (what == "batch" && parts.size() == 4) {
      if (req.method != "POST") return apiError(405, "method_not_allowed", "Bu adres yalnızca POST kabul eder.");
      const auto kind = ig::kindByName(parts[3]);
      if (!kind) return apiError(404, "unknown_kind", "Bilinmeyen aktarım türü: " + oneLine(parts[3]));
      if (requestKey.empty()) return batch(req, db, *key, *kind);
      // The lambda captures by reference; onceOnly calls it before returning.
      return onceOnly(db, *key, requestKey, digest, [&] { return batch(req, db, *key, *kind); });
    }
    if (what == "orders" && parts.size() == 3) {
      if (req.method != "GET") return apiError(405, "method_not_allowed", "Bu adres yalnızca GET kabul eder.");
      return orders(req, db, *key);
    }
    if (what == "orders" && parts.size() == 5 && parts[4] == "status") {
      if (req.method != "POST") return apiError(405, "method_not_allowed", "Bu adres yalnızca POST kabul eder.");
      if (requestKey.empty()) return orderStatus(req, db, *key, parts[3]);
      return onceOnly(db, *key, requestKey, digest, [&] { return orderStatus(req, db, *key, parts[3]); });
    }
    if (what == "jobs" && parts.size() == 4) {
      if (req.method == "GET") return jobStatus(db, *key, parts[3]);
      if (req.method != "POST") return apiError(405, "method_not_allowed", "Bu adres GET ya da POST kabul eder.");
      const auto kind = ig::kindByName(parts[3]);
      if (!kind) return apiError(404, "unknown_kind", "Bilinmeyen aktarım türü: " + oneLine(parts[3]));
      // Holding the same lock keeps the earlier-job lookup and createJob from racing with a
      // duplicate request.
      std::lock_guard lock(idempotent);
      return newJob(req, db, *key, *kind, requestKey, digest);
    }
    return apiError(404, "not_found", "Böyle bir adres yok.");
  }
};

IntegrationApi::IntegrationApi(IntegrationApiOptions options) : d(std::make_unique<Impl>(std::move(options))) {}

IntegrationApi::~IntegrationApi() { stop(); }

void IntegrationApi::start(Database& db) {
  // Jobs left unfinished when the server last stopped are marked failed before the runner starts.
  const int failed = ig::failInterruptedJobs(db);
  if (failed > 0) {
    d->log(LogLevel::Warning, std::to_string(failed) + " aktarım işi sunucu durduğu için yarıda kalmıştı; başarısız sayıldı");
  }
  // The callback keeps a plain Impl pointer; the destructor stops the runner before `d` is
  // destroyed.
  d->jobs = std::make_unique<ig::JobRunner>(d->options.databaseAddress, [impl = d.get()](bool warning, const std::string& line) {
    impl->log(warning ? LogLevel::Warning : LogLevel::Info, line);
  });
  d->jobs->start();
}

void IntegrationApi::stop() {
  // Does nothing when start() was never called.
  if (d->jobs) d->jobs->stop();
}

HttpAnswer IntegrationApi::handle(const HttpRequest& request, Database& db) {
  const auto started = std::chrono::steady_clock::now();
  std::string keyName = "-";
  HttpAnswer a;
  try {
    a = d->route(request, db, keyName);
  } catch (const std::exception& e) {
    d->log(LogLevel::Error, "api: " + oneLine(e.what()));
    a = apiError(503, "database_unavailable", "Sunucu hatası: veritabanına ulaşılamadı; istek yeniden gönderilebilir.");
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  std::string line = oneLine(request.peerAddress) + " " + request.method + " " + oneLine(request.path) +
                     " key=" + oneLine(keyName) + " " + std::to_string(ms) + "ms " +
                     (a.status < 300 ? std::string("ok ") + std::to_string(a.status) : "error " + std::to_string(a.status));
  // 5xx is logged as an error, 4xx as a warning, and everything else as info.
  d->log(a.status >= 500 ? LogLevel::Error : a.status >= 400 ? LogLevel::Warning : LogLevel::Info, line);
  return a;
}

}  // namespace korvena::server
