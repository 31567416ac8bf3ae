// The transport's request framing (RequestFramer) fed a connection's bytes in
// pieces, as the network delivers them.
//
// Input: 4 control bytes, then the bytes of the connection.
//   byte 0: the limits; below 128 the engine's own (16 KiB header, 1 MiB
//           body), otherwise small ones so that every limit is reached
//           (header 128..2048 bytes, body 0..448 bytes);
//   bytes 1-3: the seed of the piece sizes (1..256 bytes, or 1..16 when
//           byte 1 is odd).
// As the transport does, the framer is offered everything not yet used; after
// a Complete request the next one is framed from what is left (pipelining).
// Checked: feed never uses more than offered; after Complete, Refused or
// Broken it takes nothing; what stays unused while it needs more is less than
// inputLimit(); a Complete request's body is within the limit; a Refused one
// is answered 400, 413 or 431; and the requests served do not depend on how
// the bytes were cut (all at once gives the same ones).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "orderserver/http/request_framing.h"

namespace ks = korvena::server;

namespace {

struct Outcome {
  std::vector<ks::HttpRequest> requests;
  ks::RequestFramer::State end = ks::RequestFramer::State::NeedMore;
  int refusal = 0;
};

constexpr int kMostRequests = 8;

// KORVENA_FUZZ_VERBOSE=1 prints every feed (when a kept input is looked into).
bool verbose() {
  static const bool on = std::getenv("KORVENA_FUZZ_VERBOSE") != nullptr;
  return on;
}

bool sameRequest(const ks::HttpRequest& a, const ks::HttpRequest& b) {
  return a.method == b.method && a.path == b.path && a.query == b.query && a.body == b.body && a.headers == b.headers;
}

// Frames `bytes` delivered in pieces of the sizes `pieceSize` gives.
template <class PieceSize>
Outcome frame(std::string_view bytes, const ks::FramingLimits& limits, PieceSize pieceSize) {
  using State = ks::RequestFramer::State;
  Outcome out;
  std::string unread;
  std::size_t delivered = 0;
  auto framer = std::make_unique<ks::RequestFramer>(limits);
  std::size_t framerUsed = 0;
  bool deliver = true;
  while (true) {
    // As the transport does, the next request is framed first from the bytes
    // already held, before more are read; a framer is never offered the same
    // bytes again without more.
    if (deliver && delivered < bytes.size()) {
      const std::size_t n = std::min(pieceSize(), bytes.size() - delivered);
      unread.append(bytes.substr(delivered, n));
      delivered += n;
    }
    const bool more = delivered < bytes.size();
    deliver = true;
    const std::size_t offered = unread.size();
    const std::size_t used = framer->feed(unread);
    if (verbose()) std::fprintf(stderr, "offered %zu, used %zu, state %d\n", offered, used, static_cast<int>(framer->state()));
    FUZZ_CHECK(used <= offered);
    framerUsed += used;
    FUZZ_CHECK(framer->consumed() == framerUsed);
    unread.erase(0, used);
    const State state = framer->state();
    if (state == State::NeedMore) {
      FUZZ_CHECK(unread.size() < framer->inputLimit());
      if (!more) break;
      continue;
    }
    // Finished: it takes nothing more, whatever is offered.
    FUZZ_CHECK(framer->feed(unread) == 0);
    FUZZ_CHECK(framer->feed("GET / HTTP/1.1\r\n\r\n") == 0);
    FUZZ_CHECK(framer->state() == state);
    if (state == State::Refused) {
      const int status = framer->refusal();
      FUZZ_CHECK(status == 400 || status == 413 || status == 431);
      out.end = state;
      out.refusal = status;
      break;
    }
    if (state == State::Broken) {
      out.end = state;
      break;
    }
    FUZZ_CHECK(state == State::Complete);
    (void)framer->keepAlive();
    const std::string path = framer->path();
    ks::HttpRequest request = framer->take();
    FUZZ_CHECK(request.body.size() <= limits.maxRequestBytes);
    FUZZ_CHECK(request.path == path);
    FUZZ_CHECK(request.path.find('?') == std::string::npos);
    out.requests.push_back(std::move(request));
    if (static_cast<int>(out.requests.size()) == kMostRequests) break;
    framer = std::make_unique<ks::RequestFramer>(limits);
    framerUsed = 0;
    deliver = unread.empty();
    if (unread.empty() && !more) break;
  }
  if (out.end == State::NeedMore && static_cast<int>(out.requests.size()) < kMostRequests) out.end = framer->state();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  ks::FramingLimits limits;
  if (data[0] >= 128) {
    limits.maxHeaderBytes = 128 * (1 + (data[0] & 0x0f));
    limits.maxRequestBytes = 64 * ((data[0] >> 4) & 0x07);
  }
  const std::uint32_t seed = data[1] | (data[2] << 8) | (data[3] << 16);
  const std::size_t largestPiece = (data[1] & 1) ? 16 : 256;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

  std::uint32_t state = seed * 2654435761u + 1;
  auto pieces = [&]() -> std::size_t {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return 1 + state % largestPiece;
  };
  const Outcome cut = frame(bytes, limits, pieces);
  const Outcome whole = frame(bytes, limits, [&] { return bytes.size() + 1; });

  if (verbose()) {
    std::fprintf(stderr, "in pieces: %zu requests, end %d (%d); whole: %zu requests, end %d (%d)\n", cut.requests.size(),
                 static_cast<int>(cut.end), cut.refusal, whole.requests.size(), static_cast<int>(whole.end), whole.refusal);
  }
  FUZZ_CHECK(cut.requests.size() == whole.requests.size());
  for (std::size_t i = 0; i < cut.requests.size(); ++i) FUZZ_CHECK(sameRequest(cut.requests[i], whole.requests[i]));
  // How a connection ends may differ: Beast looks at a start line again
  // only once its header is whole, so bytes in pieces can leave it waiting
  // where all at once it is found broken, and a header that outgrows the
  // limit is refused as too large rather than found broken. Both end the
  // connection; what must not differ is which requests are served.
  return 0;
}
