/*
 * Implements Connection over cpp-httplib. open() builds an HTTP client from the description and
 * keeps it only after the server's health request answers 200. call() posts the in-parameters as
 * JSON to the method's path and reads either a JSON object, with result and out members, or a
 * streamed body whose out parameters arrive in a header. Every failure is thrown as a ServerError
 * typed Connection, Server or Protocol. A sign-in call also replaces sessionToken, which later
 * calls send as a bearer token.
 */
#include "client/server/connection.h"

#include <httplib.h>

#include <charconv>
#include <optional>

#include "client/server/call_reply.h"
#include "protocol/wire.h"

namespace korvena {

namespace {

// Turkish text for each transport error; any value not listed gets the generic message.
std::string errorText(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection: return "sunucuya ulaşılamıyor";
    case httplib::Error::BindIPAddress: return "yerel adres kullanılamadı";
    case httplib::Error::Read: return "sunucunun yanıtı okunamadı";
    case httplib::Error::Write: return "istek gönderilemedi";
    case httplib::Error::ExceedRedirectCount: return "çok fazla yönlendirme";
    case httplib::Error::Canceled: return "işlem iptal edildi";
    case httplib::Error::SSLConnection: return "güvenli bağlantı kurulamadı";
    case httplib::Error::SSLLoadingCerts: return "güvenilen sertifikalar yüklenemedi";
    case httplib::Error::SSLServerVerification: return "sunucu sertifikası doğrulanamadı";
    case httplib::Error::Compression: return "yanıt açılamadı";
    case httplib::Error::ConnectionTimeout: return "bağlantı zaman aşımına uğradı";
    default: return "bilinmeyen hata";
  }
}

// Transport failures carry no HTTP status, so httpStatus stays 0.
ServerError transportError(httplib::Error e) {
  return ServerError(ServerError::Type::Connection, "Sunucuya bağlanılamadı: " + errorText(e));
}

// The server's own message of a refused call, or a plain one when the body has none.
ServerError serverError(int status, const std::string& body) {
  // Parsed without exceptions; a malformed or non-object body falls through to the plain message.
  // For example, status 409 with body {"error":"x"} gives the message "x" and httpStatus 409.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_object() && doc.contains("error") && doc["error"].is_string()) {
    return ServerError(ServerError::Type::Server, doc["error"].get<std::string>(), status);
  }
  return ServerError(ServerError::Type::Server, "Sunucu hatası (HTTP " + std::to_string(status) + ").", status);
}

ServerError protocolError(const std::string& what) {
  return ServerError(ServerError::Type::Protocol, "Sunucu yanıtı çözülemedi: " + what);
}

// Only 2xx counts as success: 204 does, 304 does not.
bool isSuccess(int status) { return status >= 200 && status < 300; }

// Splits milliseconds into seconds and microseconds, clamping negatives to 0. For example, 2500 ms
// gives 2 s and 500000 µs.
void setTimeout(int ms, const std::function<void(time_t, time_t)>& set) {
  if (ms < 0) ms = 0;
  set(ms / 1000, static_cast<time_t>(ms % 1000) * 1000);
}

std::vector<nlohmann::json> outsFrom(const nlohmann::json& j) {
  if (!j.is_array()) throw protocolError("çıkış parametreleri dizi değil");
  return std::vector<nlohmann::json>(j.begin(), j.end());
}

}  // namespace

// Hides httplib from the header. A null http means closed.
struct Connection::Impl {
  std::unique_ptr<httplib::Client> http;
};

Connection::Connection() : d(std::make_unique<Impl>()) {}
Connection::~Connection() = default;
// A moved-from Connection has a null d, which isOpen() treats as closed.
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

// The description and session token are copied but not the HTTP client, so the copy must be opened
// before calls.
std::unique_ptr<Connection> Connection::clone() const {
  auto c = std::make_unique<Connection>();
  c->hostName = hostName;
  c->port = port;
  c->context = context;
  c->tls = tls;
  c->connectTimeoutMs = connectTimeoutMs;
  c->readTimeoutMs = readTimeoutMs;
  c->sessionToken = sessionToken;
  c->signInUser = signInUser;
  c->signInPassword = signInPassword;
  return c;
}

// Closing first means any failure below leaves the connection closed, not on the previous client.
void Connection::open() {
  close();
  if (hostName.empty()) {
    throw ServerError(ServerError::Type::Connection, "Sunucuya bağlanılamadı: sunucu adresi boş");
  }
  if (port <= 0 || port > 65535) {
    throw ServerError(ServerError::Type::Connection, "Sunucuya bağlanılamadı: geçersiz port " + std::to_string(port));
  }
  auto http = std::make_unique<httplib::Client>(scheme() + "://" + hostName + ":" + std::to_string(port));
  if (!http->is_valid()) {
    throw ServerError(ServerError::Type::Connection, "Sunucuya bağlanılamadı: geçersiz sunucu adresi");
  }
  setTimeout(connectTimeoutMs, [&](time_t s, time_t us) { http->set_connection_timeout(s, us); });
  // The read timeout also serves as the write timeout.
  setTimeout(readTimeoutMs, [&](time_t s, time_t us) {
    http->set_read_timeout(s, us);
    http->set_write_timeout(s, us);
  });
  http->set_keep_alive(true);
  http->set_tcp_nodelay(true);  // small requests and answers: no Nagle / delayed-ACK stalls
  // Redirects are not followed: a 3xx answer is judged by its status like any other.
  http->set_follow_location(false);
  if (tls.enabled) {
    http->enable_server_certificate_verification(tls.verifyPeer);
    if (!tls.caCertFile.empty()) http->set_ca_cert_path(tls.caCertFile);
  }
  // With the default context this is "/datasnap/health".
  auto res = http->Get("/" + context + "health");
  if (!res) throw transportError(res.error());
  if (res->status != 200) {
    throw ServerError(ServerError::Type::Connection,
                      "Sunucuya bağlanılamadı: sunucu hazır değil (HTTP " + std::to_string(res->status) + ")",
                      res->status);
  }
  // Stored only after a 200, so isOpen() is true only for a server that answered.
  d->http = std::move(http);
}

void Connection::close() { d->http.reset(); }

bool Connection::isOpen() const { return d && d->http != nullptr; }

CallReply Connection::call(const MethodDef& method, const nlohmann::json& inArgs, StreamSink* sink,
                           const std::string& idempotencyKey) {
  if (!isOpen()) throw ServerError(ServerError::Type::Connection, "Sunucu bağlantısı açık değil.");
  if (!inArgs.is_array()) throw ServerError(ServerError::Type::Protocol, "Parametreler dizi olarak verilmelidir.");

  // Sign-in methods send the typed credentials as Basic; other methods send the session token as
  // Bearer, when there is one.
  const bool signIn = method.access == Access::SignIn;
  const bool streamed = method.result == Kind::Stream;

  httplib::Request req;
  req.method = "POST";
  // For example, "/datasnap/TServerMethods1.BuyukGetir".
  req.path = "/" + context + "TServerMethods1." + std::string(method.name);
  // The replace handler substitutes invalid UTF-8 instead of throwing. The body is
  // {"params":[...]}.
  req.body = nlohmann::json{{"params", inArgs}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  req.set_header("Content-Type", "application/json; charset=utf-8");
  req.set_header("Accept", "application/json, application/octet-stream");
  if (signIn) {
    const std::string pair = signInUser + ":" + signInPassword;
    req.set_header("Authorization", "Basic " + base64Encode(Bytes(pair.begin(), pair.end())));
  } else if (!sessionToken.empty()) {
    req.set_header("Authorization", "Bearer " + sessionToken);
  }
  if (!idempotencyKey.empty()) req.set_header("X-Korvena-Idempotency-Key", idempotencyKey);

  CallReply reply;
  std::string errorBody;
  int status = 0;
  bool aborted = false;
  std::optional<ServerError> failure;
  std::int64_t expected = 0, received = 0;

  if (streamed) {
    // The size must be the body's own length; no content coding may change it.
    req.set_header("Accept-Encoding", "identity");
    // Runs once the headers arrive, before any body. For an error status the body passes on to be
    // collected as the error text. Returning false stops the transfer, and failure records why.
    req.response_handler = [&](const httplib::Response& res) {
      status = res.status;
      if (!isSuccess(status)) return true;
      try {
        auto outs = nlohmann::json::parse(res.get_header_value("X-Korvena-Out"), nullptr, false);
        if (outs.is_discarded()) throw protocolError("çıkış parametreleri okunamadı");
        reply.outs = outsFrom(outs);
        const std::string length = res.get_header_value("Content-Length");
        // The whole header must be a non-negative number: an empty or missing Content-Length, or
        // "12a", is rejected.
        auto [ptr, ec] = std::from_chars(length.data(), length.data() + length.size(), expected);
        if (ec != std::errc() || ptr != length.data() + length.size() || expected < 0) {
          throw protocolError("akış uzunluğu bilinmiyor");
        }
        if (sink && sink->begin) sink->begin(expected);
      } catch (const ServerError& e) {
        failure = e;
        return false;
      }
      return true;
    };
    req.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      if (!isSuccess(status)) {
        // Error text is collected only while under 64 KiB, so a long error body cannot grow
        // without bound.
        if (errorBody.size() < 64 * 1024) errorBody.append(data, length);
        return true;
      }
      received += static_cast<std::int64_t>(length);
      // Checked before the sink sees the block, so the sink never receives more than the size it
      // was given.
      if (received > expected) {
        failure = protocolError("akış bildirilen uzunluktan uzun");
        return false;
      }
      if (sink && sink->block && !sink->block(data, length)) {
        aborted = true;
        return false;
      }
      return true;
    };
  }

  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  const bool sent = d->http->send(req, res, error);

  // A handler that returned false also makes send() fail. Checking its recorded failure and the
  // abort first reports the real cause rather than a generic transport error.
  if (failure) throw *failure;
  if (aborted) throw ServerError(ServerError::Type::Connection, "Aktarım iptal edildi.");
  if (!sent) throw transportError(error);
  // For streamed calls, the status was already taken in the response handler.
  if (!streamed) status = res.status;
  if (!isSuccess(status)) throw serverError(status, streamed ? errorBody : res.body);

  // A missing header leaves the token empty.
  if (signIn) sessionToken = res.get_header_value("X-Korvena-Session");

  if (streamed) {
    // A body shorter than its announced size is an error even though the transfer ended.
    if (received != expected) throw protocolError("akış eksik geldi");
    return reply;
  }
  // The body must be a JSON object. Both result and out are optional; a missing result stays null.
  auto doc = nlohmann::json::parse(res.body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw protocolError("geçerli bir JSON yanıtı bekleniyor");
  if (auto it = doc.find("result"); it != doc.end()) reply.result = std::move(*it);
  if (auto it = doc.find("out"); it != doc.end()) reply.outs = outsFrom(*it);
  return reply;
}

}  // namespace korvena
