/*
 * Keeps and replays the answers of saving calls in the istek_tekrar table, one row per user
 * (SIRANO) and client key (ANAHTAR). answerOnce first looks for a kept row. If it finds one, it
 * checks the method, the exact request text and, when asked, a state digest, and then returns the
 * parsed first answer. If not, it runs the call and stores its answer, request and digest under
 * the key.
 */
#include "orderserver/store/idempotency.h"

#include <chrono>
#include <optional>

#include "orderserver/service.h"
#include "orderserver/storage/database.h"

namespace korvena::server::store {

namespace {

// A row of istek_tekrar.
struct KeptAnswer {
  std::string method;   // METOT
  std::string answer;   // YANIT, JSON text
  std::string request;  // ISTEK, the parameters' JSON text ('' in rows kept before they were)
  std::string state;    // SEPET, '' when the call kept none
};

// Only the first matching row is read; the user id and key together pick the row.
std::optional<KeptAnswer> findKeptAnswer(Database& db, int userId, std::string_view key) {
  Statement st = db.prepare("SELECT METOT, YANIT, ISTEK, SEPET FROM istek_tekrar WHERE SIRANO = ? AND ANAHTAR = ?");
  st.bind(1, userId).bind(2, key);
  if (!st.step()) return std::nullopt;
  return KeptAnswer{st.getText(0), st.getText(1), st.getText(2), st.getText(3)};
}

void keepAnswer(Database& db, int userId, std::string_view key, const KeptAnswer& kept) {
  // ZAMAN is stored as whole Unix seconds from the system clock.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  Statement st = db.prepare(
      "INSERT INTO istek_tekrar (SIRANO, ANAHTAR, METOT, YANIT, ZAMAN, ISTEK, SEPET) VALUES (?, ?, ?, ?, ?, ?, ?)");
  st.bind(1, userId).bind(2, key).bind(3, kept.method).bind(4, kept.answer).bind(5, now).bind(6, kept.request)
      .bind(7, kept.state);
  st.run();
}

}  // namespace

void checkIdempotencyKey(std::string_view key) {
  if (key.size() > kMaxIdempotencyKey) throw MethodError("Geçersiz istek anahtarı.");
}

nlohmann::json answerOnce(Database& db, const KeyedCall& call, const std::function<nlohmann::json()>& run,
                          const StateCheck* state) {
  // Without a key nothing is looked up or kept, so every call runs again.
  if (call.key.empty()) return run();
  if (const std::optional<KeptAnswer> kept = findKeptAnswer(db, call.userId, call.key)) {
    if (kept->method != call.method) throw MethodError("İstek anahtarı başka bir işlemde kullanılmış.", 409);
    // The parameters are compared as exact text, so the same values written in another order or
    // spacing count as other parameters.
    if (kept->request != call.request) throw MethodError(std::string(call.otherRequestMessage), 409);
    nlohmann::json answer = nlohmann::json::parse(kept->answer);
    // A row kept with an empty digest skips this check. Otherwise the digest is taken again now
    // and compared with the one taken right after the first run.
    if (state && !kept->state.empty() && state->digest() != kept->state) {
      throw MethodError(std::string(state->otherStateMessage), 409);
    }
    return answer;
  }
  // If run() throws, nothing is kept below, so the same key can be sent again.
  const nlohmann::json answer = run();
  std::string left = state ? state->digest() : std::string();
  keepAnswer(db, call.userId, call.key,
             KeptAnswer{std::string(call.method), answer.dump(), call.request, std::move(left)});
  return answer;
}

}  // namespace korvena::server::store
