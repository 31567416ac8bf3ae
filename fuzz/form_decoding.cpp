// The public pages' form decoding: application/x-www-form-urlencoded bodies
// and address queries (parseFormText, urlDecode).
//
// Input: the body or query as sent.
// Checked: decoding never lengthens a text; the fields found are at most the
// '&'-separated pairs and hold no more bytes than the input; every field
// written back encoded (each byte as %XX) decodes to the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "orderserver/http/form_decoding.h"

namespace {

std::string encoded(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using korvena::server::parseFormText;
  using korvena::server::urlDecode;

  FUZZ_CHECK(urlDecode(text).size() <= text.size());
  const korvena::server::FormValues values = parseFormText(text);
  std::size_t pairs = 1, bytes = 0;
  for (char c : text) pairs += c == '&';
  FUZZ_CHECK(values.size() <= pairs);
  for (const auto& [name, value] : values) bytes += name.size() + value.size();
  FUZZ_CHECK(bytes <= text.size());

  std::string again;
  for (const auto& [name, value] : values) {
    if (!again.empty()) again += '&';
    again += encoded(name) + '=' + encoded(value);
  }
  const korvena::server::FormValues back = parseFormText(again);
  FUZZ_CHECK(back == values);
  return 0;
}
