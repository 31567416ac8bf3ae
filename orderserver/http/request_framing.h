// How the transport cuts one request out of a connection's bytes: Beast's
// request parser under the engine's limits. Every byte of a request counts:
// the header against the header limit, the body with its chunk lines against
// the body limit, and chunked trailers are refused. Nothing in here throws, so
// no byte sequence can take more than its own connection down.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "orderserver/http/transport.h"

namespace korvena::server {

struct FramingLimits {
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxRequestBytes = 1 << 20;
};

class RequestFramer {
 public:
  enum class State {
    NeedMore,  // feed more bytes
    Complete,  // take() the request
    Refused,   // answer `refusal()` and end the connection
    Broken,    // not HTTP: end the connection without an answer
  };

  explicit RequestFramer(FramingLimits limits);
  ~RequestFramer();
  RequestFramer(const RequestFramer&) = delete;
  RequestFramer& operator=(const RequestFramer&) = delete;

  // Offers the connection's unread bytes; returns how many were used (the
  // caller drops those and offers the rest, with more, next time). After
  // Complete, Refused or Broken the framer takes nothing more.
  std::size_t feed(std::string_view bytes);
  State state() const { return state_; }

  // The most unread bytes the framer may need at once before it can move on
  // (a whole header or trailer section, a chunk line): a connection holding
  // this many unused bytes is refused.
  std::size_t inputLimit() const;

  // 413 (body), 431 (header) or 400 (malformed framing, trailers): the status
  // to answer once state() is Refused.
  int refusal() const { return refusal_; }
  // The request's path, once its first line is read (for the error answer).
  std::string path() const;
  // The request once Complete: method, path, query, headers and body (the
  // peer address is the caller's to fill in).
  HttpRequest take();
  bool keepAlive() const;
  // Bytes of this request taken so far.
  std::size_t consumed() const { return consumed_; }

 private:
  struct Parser;
  void refuse(int status);
  FramingLimits limits_;
  std::unique_ptr<Parser> parser_;
  State state_ = State::NeedMore;
  int refusal_ = 0;
  std::size_t consumed_ = 0;
  std::size_t headerBytes_ = 0;
  std::size_t headerFields_ = 0;
  bool headerDone_ = false;
};

}  // namespace korvena::server
