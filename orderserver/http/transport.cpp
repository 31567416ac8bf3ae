#include "orderserver/http/transport.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <cctype>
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

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void closeNow() = 0;  // on the engine's thread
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

  bool admit(const std::string& address) {
    std::lock_guard lock(mutex);
    int& n = perAddress[address];
    if (n >= options.maxConnectionsPerAddress || total >= options.maxConnections) {
      if (n == 0) perAddress.erase(address);
      return false;
    }
    ++n;
    ++total;
    return true;
  }

  void enter(Connection* c, std::weak_ptr<Connection> w) {
    std::lock_guard lock(mutex);
    open.emplace(c, std::move(w));
  }

  void leave(Connection* c, const std::string& address) {
    std::lock_guard lock(mutex);
    open.erase(c);
    --total;
    if (--perAddress[address] <= 0) perAddress.erase(address);
  }

  void accept();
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
    if (buffer_.size() > 0) return readRequest();
    const int seconds = first_ ? server_->options.requestSeconds : server_->options.keepAliveSeconds;
    lowest().expires_after(std::chrono::seconds(seconds));
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readRequest();
                            });
  }

  // One deadline for the whole header and body.
  void readRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->options.maxHeaderBytes));
    parser_->body_limit(server_->options.maxRequestBytes);
    lowest().expires_after(std::chrono::seconds(server_->options.requestSeconds));
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->onRequest(ec);
    });
  }

  void onRequest(beast::error_code ec) {
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      keepAlive_ = false;
      const int status = ec == http::error::body_limit ? 413 : 431;
      std::string path(parser_->get().target().substr(0, parser_->get().target().find('?')));
      return write(server_->options.errorAnswer(status, path));
    }
    if (ec) return close();
    lowest().expires_never();
    auto& msg = parser_->get();
    HttpRequest req;
    req.method = std::string(msg.method_string());
    std::string_view target(msg.target().data(), msg.target().size());
    auto q = target.find('?');
    req.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
    for (const auto& field : msg) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    req.body = std::move(msg.body());
    req.peerAddress = peer_;
    keepAlive_ = msg.keep_alive();
    auto self = this->shared_from_this();
    server_->route(std::move(req), [self](HttpAnswer answer) {
      asio::post(self->lowest().get_executor(),
                 [self, answer = std::move(answer)]() mutable { self->write(std::move(answer)); });
    });
  }

  template <class Message>
  void fillHeader(Message& m, const HttpAnswer& a) {
    m.version(11);
    m.result(static_cast<unsigned>(a.status));
    m.set(http::field::content_type, a.contentType);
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
  std::optional<http::request_parser<http::string_body>> parser_;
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
    if (peerError || !self->admit(peer)) {
      socket.close(peerError);
      return self->accept();
    }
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
  d->io.run();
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
