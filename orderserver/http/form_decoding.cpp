/*
 * Splits form text on '&' and '=' first and decodes each piece afterwards, so an encoded %26 or
 * %3D inside a value stays part of it.
 */
#include "orderserver/http/form_decoding.h"

namespace korvena::server {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string urlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      // Either case works: "%4a" gives 4*16+10 = 74.
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

FormValues parseFormText(std::string_view text) {
  FormValues params;
  while (!text.empty()) {
    auto amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // "a=1&&b" gives a→"1" and b→"".
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    params.emplace(urlDecode(pair.substr(0, eq)),
                   eq == std::string_view::npos ? std::string() : urlDecode(pair.substr(eq + 1)));
  }
  return params;
}

}  // namespace korvena::server
