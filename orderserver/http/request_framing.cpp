#include "orderserver/http/request_framing.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>

#include <exception>
#include <functional>
#include <iterator>
#include <optional>

namespace korvena::server {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Whether unread body bytes begin the last chunk ("0", maybe after the CRLF
// that ends the chunk before it): what follows it is the trailer section.
bool startsLastChunk(std::string_view rest) {
  if (rest.substr(0, 2) == "\r\n") rest.remove_prefix(2);
  std::size_t zeros = 0;
  while (zeros < rest.size() && rest[zeros] == '0') ++zeros;
  return zeros > 0 && zeros < rest.size() && (rest[zeros] == '\r' || rest[zeros] == ';');
}

}  // namespace

struct RequestFramer::Parser {
  http::request_parser<http::string_body> parser;
  bool lastChunk = false;
  std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> onChunk;
};

RequestFramer::RequestFramer(FramingLimits limits) : limits_(limits), parser_(std::make_unique<Parser>()) {
  auto& p = parser_->parser;
  // Not eager until the header is done, so that the header's bytes are known
  // apart from the body's.
  p.eager(false);
  p.header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
  p.body_limit(limits_.maxRequestBytes);
  parser_->onChunk = [this](std::uint64_t size, beast::string_view, beast::error_code&) {
    if (size == 0) parser_->lastChunk = true;
  };
  p.on_chunk_header(parser_->onChunk);
}

RequestFramer::~RequestFramer() = default;

std::size_t RequestFramer::inputLimit() const { return limits_.maxHeaderBytes; }

void RequestFramer::refuse(int status) {
  state_ = State::Refused;
  refusal_ = status;
}

std::size_t RequestFramer::feed(std::string_view bytes) {
  if (state_ != State::NeedMore) return 0;
  auto& p = parser_->parser;
  std::size_t used = 0;
  try {
    while (used < bytes.size()) {
      // Beast takes a last chunk it met before as at least five bytes when it
      // comes back to it (and asserts so); a last chunk with the end of its
      // trailer section is never shorter, so fewer wait for more.
      if (headerDone_ && p.chunked() && bytes.size() - used < 5 && startsLastChunk(bytes.substr(used))) break;
      beast::error_code ec;
      const std::size_t n = p.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
      used += n;
      consumed_ += n;
      if (!headerDone_ && p.is_header_done()) {
        headerDone_ = true;
        headerBytes_ = consumed_;
        // Beast bounds the start line and the fields each by the limit, and
        // only what it is offered at once; the whole header is bounded here,
        // so that how its bytes arrived makes no difference.
        if (headerBytes_ > limits_.maxHeaderBytes) return refuse(431), used;
        p.eager(true);
        headerFields_ = static_cast<std::size_t>(std::distance(p.get().begin(), p.get().end()));
      }
      if (ec == http::error::need_more) break;
      if (ec == http::error::header_limit) return refuse(431), used;
      if (ec == http::error::body_limit) return refuse(413), used;
      if (ec) {
        state_ = State::Broken;
        return used;
      }
      if (p.is_done()) break;
      if (n == 0) break;
    }
  } catch (const std::exception&) {
    // Beast throws while storing a field it cannot hold; the limits above keep
    // every section small enough, this is the last guard.
    state_ = State::Broken;
    return used;
  }
  // Chunk lines count with the body: the body limit bounds the whole body as
  // it came over the wire, not only its data.
  if (headerDone_ && consumed_ - headerBytes_ > limits_.maxRequestBytes) {
    refuse(413);
    return used;
  }
  if (p.is_done()) {
    // Fields after the last chunk are trailers: nothing here reads them, and a
    // client that sends them gets a plain refusal.
    if (parser_->lastChunk &&
        static_cast<std::size_t>(std::distance(p.get().begin(), p.get().end())) != headerFields_) {
      refuse(400);
      return used;
    }
    state_ = State::Complete;
    return used;
  }
  // A section the parser can only take whole (a header, trailers, a chunk
  // line) that outgrows the limit is refused before it is held any longer.
  if (bytes.size() - used >= inputLimit()) {
    refuse(!headerDone_ || startsLastChunk(bytes.substr(used)) ? 431 : 400);
  }
  return used;
}

std::string RequestFramer::path() const {
  // The start line is stored as soon as it is read, before the fields.
  const auto target = parser_->parser.get().target();
  return std::string(target.substr(0, target.find('?')));
}

bool RequestFramer::keepAlive() const { return parser_->parser.get().keep_alive(); }

HttpRequest RequestFramer::take() {
  auto& msg = parser_->parser.get();
  HttpRequest req;
  req.method = std::string(msg.method_string());
  const std::string_view target(msg.target().data(), msg.target().size());
  const auto q = target.find('?');
  req.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
  for (const auto& field : msg) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  req.body = std::move(msg.body());
  return req;
}

}  // namespace korvena::server
