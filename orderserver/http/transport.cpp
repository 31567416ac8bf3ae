#include "orderserver/http/transport.h"

#include "orderserver/http/request_framing.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>

namespace korvena::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (beast::iequals(n, name)) return v;
  }
  return {};
}

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kReadBytes = 16 * 1024;

// RFC 9110's IMF-fixdate, whatever the process's locale.
std::string httpDate(std::time_t t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void closeNow() = 0;  // on the engine's thread

  // Its place among the idle connections (the engine's mutex guards both).
  bool idle = false;
  std::list<Connection*>::iterator idleAt;
};

}  // namespace

struct Transport::Impl : std::enable_shared_from_this<Transport::Impl> {
  TransportOptions options;
  Route route;
  asio::io_context io{1};
  std::optional<asio::ssl::context> tls;
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  int boundPort = 0;
  std::atomic<bool> serving{false};
  std::atomic<bool> stopping{false};

  // Open connections, counted per peer address; touched from any thread.
  std::mutex mutex;
  std::map<std::string, int> perAddress;
  std::map<Connection*, std::weak_ptr<Connection>> open;
  int total = 0;

  // Idle connections, the longest idle first: a connection waiting for its
  // first request or for the next one on a kept-alive socket.
  std::list<Connection*> idle;

  // Whether a new connection from `address` is served. Past the total the
  // longest idle connection makes room (`evict` is then set to it, for the
  // caller to close); when none is idle the new one is refused.
  bool admit(const std::string& address, std::shared_ptr<Connection>& evict) {
    std::lock_guard lock(mutex);
    int& n = perAddress[address];
    if (n >= options.maxConnectionsPerAddress) {
      if (n == 0) perAddress.erase(address);
      return false;
    }
    while (total >= options.maxConnections && !idle.empty()) {
      Connection* oldest = idle.front();
      idle.pop_front();
      oldest->idle = false;
      auto found = open.find(oldest);
      if (found == open.end()) continue;
      evict = found->second.lock();
      if (evict) break;
    }
    if (total >= options.maxConnections && !evict) {
      if (n == 0) perAddress.erase(address);
      return false;
    }
    ++n;
    ++total;
    return true;
  }

  void setIdle(Connection* c, bool value) {
    std::lock_guard lock(mutex);
    if (c->idle == value) return;
    c->idle = value;
    if (value) {
      c->idleAt = idle.insert(idle.end(), c);
    } else {
      idle.erase(c->idleAt);
    }
  }

  void enter(Connection* c, std::weak_ptr<Connection> w) {
    std::lock_guard lock(mutex);
    open.emplace(c, std::move(w));
  }

  void leave(Connection* c, const std::string& address) {
    std::lock_guard lock(mutex);
    if (c->idle) idle.erase(c->idleAt);
    c->idle = false;
    open.erase(c);
    --total;
    if (--perAddress[address] <= 0) perAddress.erase(address);
  }

  void accept();

  // A connection ended by an exception of its own.
  void fault(const std::string& peer, const std::string& what) {
    if (options.log) options.log("bağlantı hata nedeniyle kapatıldı: " + peer + ": " + what);
  }
};

namespace {

template <class Stream>
class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  template <class... Args>
  HttpSession(std::shared_ptr<Transport::Impl> server, std::string peer, Args&&... args)
      : server_(std::move(server)), stream_(std::forward<Args>(args)...), peer_(std::move(peer)) {}

  ~HttpSession() override { server_->leave(this, peer_); }

  void start() {
    server_->enter(this, this->weak_from_this());
    server_->setIdle(this, true);
    if constexpr (isTls) {
      lowest().expires_after(std::chrono::seconds(server_->options.requestSeconds));
      stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->close();
        self->waitForRequest();
      });
    } else {
      waitForRequest();
    }
  }

  void closeNow() override {
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().close();
  }

  void close() {
    asio::post(lowest().get_executor(), [self = this->shared_from_this()] { self->closeNow(); });
  }

 private:
  static constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  // The idle wait: the first bytes of the next request within the keep-alive
  // time (the request time for a connection's first request).
  void waitForRequest() {
    if (buffer_.size() > 0) {
      server_->setIdle(this, false);
      return readRequest();
    }
    server_->setIdle(this, true);
    const int seconds = first_ ? server_->options.requestSeconds : server_->options.keepAliveSeconds;
    lowest().expires_after(std::chrono::seconds(seconds));
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->server_->setIdle(self.get(), false);
                              self->guarded([&] { self->readRequest(); });
                            });
  }

  // One deadline for the whole header and body.
  void readRequest() {
    framer_.emplace(FramingLimits{server_->options.maxHeaderBytes, server_->options.maxRequestBytes});
    lowest().expires_after(std::chrono::seconds(server_->options.requestSeconds));
    frame();
  }

  // Offers what has arrived to the framer; reads more while it needs more.
  void frame() {
    const auto input = buffer_.data();
    const std::size_t used =
        framer_->feed(std::string_view(static_cast<const char*>(input.data()), input.size()));
    buffer_.consume(used);
    switch (framer_->state()) {
      case RequestFramer::State::NeedMore: break;
      case RequestFramer::State::Complete: return onRequest();
      case RequestFramer::State::Broken: return close();
      case RequestFramer::State::Refused: {
        keepAlive_ = false;
        return write(server_->options.errorAnswer(framer_->refusal(), framer_->path()));
      }
    }
    stream_.async_read_some(buffer_.prepare(kReadBytes), [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->buffer_.commit(n);
      self->guarded([&] { self->frame(); });
    });
  }

  void onRequest() {
    lowest().expires_never();
    HttpRequest req = framer_->take();
    req.peerAddress = peer_;
    keepAlive_ = framer_->keepAlive();
    framer_.reset();
    auto self = this->shared_from_this();
    server_->route(std::move(req), [self](HttpAnswer answer) {
      asio::post(self->lowest().get_executor(), [self, answer = std::move(answer)]() mutable {
        self->guarded([&] { self->write(std::move(answer)); });
      });
    });
  }

  // No exception leaves a connection's step: one that escapes ends this
  // connection alone, and the engine goes on serving the others.
  template <class Step>
  void guarded(Step step) {
    try {
      step();
    } catch (const std::exception& e) {
      server_->fault(peer_, e.what());
      closeNow();
    } catch (...) {
      server_->fault(peer_, "bilinmeyen hata");
      closeNow();
    }
  }

  template <class Message>
  void fillHeader(Message& m, const HttpAnswer& a) {
    m.version(11);
    m.result(static_cast<unsigned>(a.status));
    m.set(http::field::content_type, a.contentType);
    m.set(http::field::date, httpDate(std::time(nullptr)));
    for (const auto& [name, value] : server_->options.defaultHeaders) m.set(name, value);
    for (const auto& [name, value] : a.headers) m.set(name, value);
    m.keep_alive(keepAlive_);
  }

  void write(HttpAnswer a) {
    lowest().expires_after(std::chrono::seconds(server_->options.writeSeconds));
    if (a.stream && a.stream->size > 0) {
      source_ = std::move(*a.stream);
      sent_ = 0;
      head_.emplace();
      fillHeader(*head_, a);
      head_->content_length(static_cast<std::uint64_t>(source_.size));
      headWriter_.emplace(*head_);
      http::async_write_header(stream_, *headWriter_,
                               [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 self->sendBlock();
                               });
      return;
    }
    answer_.emplace();
    fillHeader(*answer_, a);
    answer_->body() = std::move(a.body);
    answer_->prepare_payload();
    http::async_write(stream_, *answer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->answered(ec);
    });
  }

  // A stream's body in blocks, each block under its own write deadline.
  void sendBlock() {
    if (sent_ == source_.size) return answered({});
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kBlockBytes, source_.size - sent_));
    block_.resize(kBlockBytes);
    std::size_t n = 0;
    try {
      n = source_.read(sent_, block_.data(), want);
    } catch (...) {
      n = 0;
    }
    // A source that ends early aborts the answer: the client must never take a
    // short body for the whole stream.
    if (n == 0 || n > want) return close();
    lowest().expires_after(std::chrono::seconds(server_->options.writeSeconds));
    asio::async_write(stream_, asio::buffer(block_.data(), n),
                      [self = this->shared_from_this(), n](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        self->sent_ += static_cast<std::int64_t>(n);
                        self->sendBlock();
                      });
  }

  void answered(beast::error_code ec) {
    answer_.reset();
    headWriter_.reset();
    head_.reset();
    source_ = {};
    if (ec || server_->stopping) return close();
    if (!keepAlive_) return linger();
    first_ = false;
    waitForRequest();
  }

  // Ends a connection after its last answer: the sending side first, then
  // what the client still sends is read and dropped for a moment, so that the
  // answer is not lost to a reset (a refused oversized body is still arriving).
  void linger() {
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    lowest().expires_after(std::chrono::seconds(2));
    drain();
  }

  void drain() {
    block_.resize(kBlockBytes);
    lowest().async_read_some(asio::buffer(block_), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->closeNow();
      self->drain();
    });
  }

  std::shared_ptr<Transport::Impl> server_;
  Stream stream_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<RequestFramer> framer_;
  std::optional<http::response<http::string_body>> answer_;
  std::optional<http::response<http::empty_body>> head_;
  std::optional<http::response_serializer<http::empty_body>> headWriter_;
  StreamResult source_;
  std::int64_t sent_ = 0;
  std::vector<char> block_;
  bool keepAlive_ = true;
  bool first_ = true;
};

}  // namespace

void Transport::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (ec) {
      // Out of descriptors and the like: pause instead of spinning.
      self->acceptPause.expires_after(std::chrono::milliseconds(50));
      self->acceptPause.async_wait([self](beast::error_code) {
        if (!self->stopping) self->accept();
      });
      return;
    }
    beast::error_code peerError;
    const std::string peer = socket.remote_endpoint(peerError).address().to_string();
    std::shared_ptr<Connection> evicted;
    if (peerError || !self->admit(peer, evicted)) {
      socket.close(peerError);
      return self->accept();
    }
    if (evicted) evicted->closeNow();
    socket.set_option(tcp::no_delay(true), peerError);
    if (self->tls) {
      std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(self, peer, std::move(socket), *self->tls)
          ->start();
    } else {
      std::make_shared<HttpSession<beast::tcp_stream>>(self, peer, std::move(socket))->start();
    }
    self->accept();
  });
}

Transport::Transport(TransportOptions options, Route route) : d(std::make_shared<Impl>()) {
  d->options = std::move(options);
  d->route = std::move(route);
  if (!d->options.errorAnswer) {
    d->options.errorAnswer = [](int status, const std::string&) {
      HttpAnswer a;
      a.status = status;
      return a;
    };
  }
}

Transport::~Transport() { stop(); }

void Transport::bind(const std::string& address, int port) {
  if (!d->options.certFile.empty() || !d->options.keyFile.empty()) {
    if (d->options.certFile.empty() || d->options.keyFile.empty()) {
      throw std::runtime_error("HTTPS için sertifika ve anahtar dosyası birlikte verilmelidir.");
    }
    try {
      d->tls.emplace(asio::ssl::context::tls_server);
      d->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                          asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
      d->tls->use_certificate_chain_file(d->options.certFile);
      d->tls->use_private_key_file(d->options.keyFile, asio::ssl::context::pem);
    } catch (const std::exception&) {
      d->tls.reset();
      throw std::runtime_error("Sertifika veya anahtar dosyası yüklenemedi: " + d->options.certFile);
    }
  }
  beast::error_code ec;
  const auto ip = asio::ip::make_address(address, ec);
  if (ec) throw std::runtime_error("Geçersiz sunucu adresi: " + address);
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  d->acceptor.open(endpoint.protocol(), ec);
  if (!ec) d->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) d->acceptor.bind(endpoint, ec);
  if (!ec) d->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    d->acceptor.close(ignored);
    throw std::runtime_error("Sunucu adresine bağlanılamadı: " + address + ":" + std::to_string(port) +
                             " (port kullanımda olabilir)");
  }
  d->boundPort = d->acceptor.local_endpoint().port();
}

int Transport::port() const { return d->boundPort; }

bool Transport::running() const { return d->serving; }

void Transport::run() {
  if (d->stopping) return;
  d->accept();
  d->serving = true;
  // The last guard: an exception out of a handler the connections do not wrap
  // themselves (inside an Asio or Beast operation) unwinds that operation,
  // which drops and so closes its connection; the loop then goes on.
  for (;;) {
    try {
      d->io.run();
      break;
    } catch (const std::exception& e) {
      if (d->options.log) d->options.log(std::string("bağlantı işleminde beklenmeyen hata: ") + e.what());
    } catch (...) {
      if (d->options.log) d->options.log("bağlantı işleminde beklenmeyen hata");
    }
  }
  d->serving = false;
}

void Transport::stop() {
  if (d->stopping.exchange(true)) return;
  asio::post(d->io, [impl = d] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    impl->acceptPause.cancel();
    std::vector<std::shared_ptr<Connection>> live;
    {
      std::lock_guard lock(impl->mutex);
      for (auto& [raw, weak] : impl->open) {
        if (auto c = weak.lock()) live.push_back(std::move(c));
      }
    }
    for (auto& c : live) c->closeNow();
    // After the aborted operations queued by the closes.
    asio::post(impl->io, [impl] { impl->io.stop(); });
  });
  // Nobody runs the loop yet (or any more): close here.
  if (!d->serving) {
    beast::error_code ignored;
    d->acceptor.close(ignored);
  }
}

}  // namespace korvena::server
