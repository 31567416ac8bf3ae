// The HTTP(S) engine of the order server, event-driven (Boost.Beast on Asio):
// idle and slow connections hold a socket, never a thread; one deadline covers
// a request's whole header and body; connections per peer address are capped.
// What a request means is decided by the route, which answers at once or later
// from any thread (typically a HandlerPool worker).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orderserver/service.h"

namespace korvena::server {

struct HttpRequest {
  std::string method;   // "GET", "POST", ...
  std::string path;     // target before '?'
  std::string query;    // target after '?', still encoded
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string peerAddress;
  // The value of a header (names compared without case); empty when missing.
  std::string header(std::string_view name) const;
};

struct HttpAnswer {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is this stream with its exact Content-Length, sent in
  // blocks; a source that ends early aborts the connection.
  std::optional<StreamResult> stream;
};

struct TransportOptions {
  std::string certFile, keyFile;       // both: HTTPS
  std::size_t maxRequestBytes = 1 << 20;
  std::size_t maxHeaderBytes = 16 * 1024;
  int requestSeconds = 20;             // whole header and body of one request
  int keepAliveSeconds = 5;            // idle wait for the next request
  int writeSeconds = 30;               // each block of an answer
  int maxConnectionsPerAddress = 256;
  // Open connections in all; past it the longest idle one is closed for a new one.
  int maxConnections = 8000;
  // Headers every answer carries unless it sets them itself (a Date is always
  // added).
  std::vector<std::pair<std::string, std::string>> defaultHeaders;
  // Where the engine reports a connection it ended after an unexpected error.
  std::function<void(const std::string& message)> log;
  // Statuses the engine answers itself (413, 400, ...): the answer for `path`.
  std::function<HttpAnswer(int status, const std::string& path)> errorAnswer;
};

class Transport {
 public:
  using Reply = std::function<void(HttpAnswer)>;
  // Called on the engine's thread for every complete request; `reply` must be
  // called exactly once, from any thread.
  using Route = std::function<void(HttpRequest, Reply)>;

  Transport(TransportOptions options, Route route);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Loads the certificate (when given) and binds; port 0 takes a free one.
  // Throws std::runtime_error with a Turkish message.
  void bind(const std::string& address, int port);
  int port() const;
  // Serves until stop(); blocks the calling thread.
  void run();
  // Closes the listener and every connection; run() returns. Any thread.
  void stop();
  bool running() const;

  struct Impl;  // the engine's state, shared with its connections

 private:
  std::shared_ptr<Impl> d;
};

}  // namespace korvena::server
