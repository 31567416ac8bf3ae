/*
 * Turns one call into an answer. The target picks a catalogue entry and a handler, the body
 * becomes in-parameters, and the Authorization header supplies Basic credentials for sign-in
 * methods or a Bearer session for the rest. The handler's outs, result or stream are then laid out
 * as the reply. Every failure is thrown and caught in one place in dispatchCall and becomes a
 * status with an {"error":...} body. Any status other than 200 also drops a stream, an out header
 * and a new session token.
 */
#include "orderserver/http/dispatch.h"

#include <atomic>
#include <cctype>
#include <stdexcept>

#include "orderserver/http/call_arguments.h"
#include "orderserver/methods/auth.h"
#include "orderserver/storage/database.h"
#include "protocol/catalogue.h"
#include "protocol/wire.h"

namespace korvena::server {

namespace {

// Matched case-sensitively, unlike the Authorization schemes.
constexpr std::string_view kClassPrefix = "TServerMethods1.";

// Thrown inside dispatch for a refusal with its status and message.
struct Refusal {
  int status;
  std::string message;
};

// The replace handler turns invalid UTF-8 into replacement characters instead of letting dump
// throw; asciiOnly escapes everything outside ASCII, which the stream out-header needs.
std::string dumpJson(const nlohmann::json& j, bool asciiOnly = false) {
  return j.dump(-1, ' ', asciiOnly, nlohmann::json::error_handler_t::replace);
}

bool isMethodName(std::string_view s) {
  // One to 64 letters, digits or '_' only, checked before the name is copied into answer.method
  // and so into the log.
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<Credentials> basicCredentials(std::string_view header) {
  // A header without the Basic scheme gives no credentials rather than a refusal; broken base64 or
  // a missing ':' is a 400.
  if (!startsWithNoCase(header, "Basic ")) return std::nullopt;
  Bytes raw;
  if (!base64Decode(trimmed(header.substr(6)), raw)) {
    throw Refusal{400, "Kimlik bilgisi çözülemedi."};
  }
  std::string text(raw.begin(), raw.end());
  auto colon = text.find(':');
  if (colon == std::string::npos) throw Refusal{400, "Kimlik bilgisi çözülemedi."};
  // Split at the first colon, so a password may hold colons: "ali:a:b" gives "ali" and "a:b".
  return Credentials{text.substr(0, colon), text.substr(colon + 1)};
}

std::string bearerToken(std::string_view header) {
  // A missing or other scheme gives an empty token; no session is then looked up and a non-sign-in
  // method gets 401.
  if (!startsWithNoCase(header, "Bearer ")) return {};
  return std::string(trimmed(header.substr(7)));
}

int outParamCount(const MethodDef& m) {
  int n = 0;
  for (const Param& p : m.params) n += p.out ? 1 : 0;
  return n;
}

// Shared by all calls; being atomic, concurrent 500 answers get distinct reference numbers.
std::atomic<unsigned> incidentCounter{0};

}  // namespace

std::string errorBody(std::string_view message) {
  return dumpJson(nlohmann::json{{"error", message}});
}

CallAnswer dispatchCall(const HandlerTable& handlers, Database& db, const CallRequest& request) {
  CallAnswer answer;
  answer.method = "-";
  answer.userName = "-";
  try {
    std::string_view target = request.target;
    if (target.substr(0, kClassPrefix.size()) != kClassPrefix) {
      throw Refusal{404, "Bilinmeyen sunucu sınıfı."};
    }
    std::string_view name = target.substr(kClassPrefix.size());
    if (!isMethodName(name)) throw Refusal{404, "Bilinmeyen sunucu metodu."};
    answer.method = std::string(name);
    const MethodDef* m = findMethod(name);
    if (!m) throw Refusal{404, "Bilinmeyen sunucu metodu: " + answer.method};
    // A method known to the catalogue but without a handler is 501, not 404.
    auto entry = handlers.find(name);
    if (entry == handlers.end()) {
      throw Refusal{501, "Bu metot sunucuda desteklenmiyor: " + answer.method};
    }

    CallArguments arguments = decodeCallArguments(*m, request.body);
    // The body is checked before authorisation, so a malformed body on a protected method is 400
    // even without a session.
    if (!arguments.refusal.empty()) throw Refusal{400, std::move(arguments.refusal)};
    std::vector<nlohmann::json> in = std::move(arguments.in);

    const bool signIn = m->access == Access::SignIn;
    std::optional<Credentials> credentials;
    std::optional<Session> session;
    if (signIn) {
      credentials = basicCredentials(request.authorization);
    } else {
      std::string token = bearerToken(request.authorization);
      if (!token.empty()) session = findSession(db, token);
    }
    // Set before the 401 check so the log names whoever the token belonged to.
    if (session) answer.userName = session->userName;
    if (!signIn && !session) {
      throw Refusal{401, "Oturum geçersiz. Lütfen yeniden giriş yapınız."};
    }

    // The session pointer refers to the local optional and holds only for this handler call.
    CallContext ctx{db, session ? &*session : nullptr, std::move(credentials), request.peerAddress,
                    std::string(request.idempotencyKey)};
    ctx.documentsDir = request.documentsDir;
    CallResult result = entry->second.handler(ctx, in);
    answer.signInFailed = ctx.signInFailed;

    // A handler giving the wrong number of outs ends as a 500 with an incident number.
    if (static_cast<int>(result.outs.size()) != outParamCount(*m)) {
      throw std::logic_error("method " + answer.method + " answered " + std::to_string(result.outs.size()) +
                             " out values");
    }
    if (result.newSession) {
      answer.newSession = *result.newSession;
      // After a sign-in, the log names the user of the token just issued.
      if (auto s = findSession(db, answer.newSession)) answer.userName = s->userName;
    }
    nlohmann::json outs = nlohmann::json::array();
    for (auto& o : result.outs) outs.push_back(std::move(o));

    if (m->result == Kind::Stream) {
      StreamResult stream = result.stream ? std::move(*result.stream) : StreamResult{};
      // A negative size, or a positive size with no reader, is treated as a handler error (500).
      if (stream.size < 0 || (stream.size > 0 && !stream.read)) {
        throw std::logic_error("method " + answer.method + " answered an unreadable stream");
      }
      answer.stream = std::move(stream);
      answer.outHeader = dumpJson(outs, true);
    } else if (!result.resultText.empty()) {
      // The same object as below ("out" sorts before "result"), around a result
      // the method wrote itself.
      const std::string outText = dumpJson(outs);
      // The extra 20 bytes cover the 18 characters of keys and braces added around the two texts.
      answer.body.reserve(outText.size() + result.resultText.size() + 20);
      answer.body += "{\"out\":";
      answer.body += outText;
      answer.body += ",\"result\":";
      answer.body += result.resultText;
      answer.body += '}';
    } else {
      answer.body = dumpJson(nlohmann::json{{"result", std::move(result.result)}, {"out", std::move(outs)}});
    }
    answer.status = 200;
  } catch (const Refusal& r) {
    answer.status = r.status;
    answer.body = errorBody(r.message);
  } catch (const MethodError& e) {
    // A status outside 400–599 becomes 400.
    answer.status = (e.status >= 400 && e.status <= 599) ? e.status : 400;
    answer.body = errorBody(e.what());
  } catch (const DatabaseBusy& e) {
    // Other writers held the database past the wait; nothing was written.
    answer.status = 503;
    answer.detail = e.what();
    answer.body = errorBody("Sunucu şu anda çok yoğun. Lütfen biraz sonra tekrar deneyiniz.");
  } catch (const std::exception& e) {
    // The cause stays in the server's log; the client gets a reference to it.
    unsigned incident = ++incidentCounter;
    answer.status = 500;
    answer.detail = "#" + std::to_string(incident) + " " + e.what();
    answer.body = errorBody("Sunucu hatası: işlem tamamlanamadı (kayıt no: " + std::to_string(incident) + ").");
  } catch (...) {
    unsigned incident = ++incidentCounter;
    answer.status = 500;
    answer.detail = "#" + std::to_string(incident) + " unknown exception";
    answer.body = errorBody("Sunucu hatası: işlem tamamlanamadı (kayıt no: " + std::to_string(incident) + ").");
  }
  // Whatever was prepared before a failure is never sent.
  if (answer.status != 200) {
    answer.stream.reset();
    answer.outHeader.clear();
    answer.newSession.clear();
  }
  return answer;
}

}  // namespace korvena::server
