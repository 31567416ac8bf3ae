// Stored text made safe for a terminal: what the administration commands
// print from the database (request forms, mail messages, screen titles) may
// have come from anyone, and an ESC, a carriage return or a line break in it
// must not move the cursor, clear the screen or forge a row of a listing.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korvena::server {

// `text` with every control character written as an escape: C0 controls and
// DEL as \r, \n, \t, \e or \xNN, the C1 controls (U+0080..U+009F), the line
// and paragraph separators and the bidirectional overrides as \uNNNN,
// and bytes that are not UTF-8 as \xNN. Line breaks (and tabs) stay only when
// `keepLineBreaks` is set: a multi-line text of the server's own making.
inline std::string printableText(std::string_view text, bool keepLineBreaks = false) {
  std::string out;
  out.reserve(text.size());
  const auto hex = [&out](const char* form, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, form, value);
    out += buf;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      if (keepLineBreaks && (c == '\n' || c == '\t')) out += static_cast<char>(c);
      else if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else if (c == 0x1B) out += "\\e";
      else hex("\\x%02x", c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One UTF-8 sequence: its length from the lead byte, its continuation
    // bytes checked, overlong and surrogate forms refused.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    unsigned code = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    bool valid = n != 0 && i + n <= text.size();
    for (std::size_t k = 1; valid && k < n; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      valid = (cc & 0xC0) == 0x80;
      code = (code << 6) | (cc & 0x3F);
    }
    if (valid) {
      valid = (n == 3 && code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) || (n == 4 && code >= 0x10000 && code <= 0x10FFFF) ||
              n == 2;
    }
    if (!valid) {
      hex("\\x%02x", c);
      ++i;
      continue;
    }
    if ((code >= 0x80 && code <= 0x9F) || (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
      hex("\\u%04x", code);
    else out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace korvena::server
