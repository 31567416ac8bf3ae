/*
 * Turns UTF-8 text into search forms by decoding each code point, upper-casing it and folding the
 * listed Turkish and accented letters to ASCII, then writing it back as UTF-8. Tabs, CR and LF
 * become blanks, as does a no-break space met on the multi-byte path, and other characters below
 * 0x20 are dropped, so no output holds a zero byte. A keep predicate then chooses what is written:
 * every character for text fields, and for code fields all but blank, '-', '.' and '/'.
 */
#include "orderserver/search/text_fold.h"

#include <cstdint>

namespace korvena::search {
namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i.
// Malformed bytes are taken as they stand (Latin-1 reading), one at a time.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  if (b0 < 0x80) { ++i; return b0; }
  // Two-byte example: ş arrives as 0xC5 0x9F, giving (0x05 << 6) | 0x1F = 0x15F.
  if ((b0 & 0xE0) == 0xC0 && cont(1)) {
    char32_t cp = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
    i += 2;
    return cp;
  }
  if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    char32_t cp = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                  (static_cast<unsigned char>(s[i + 2]) & 0x3F);
    i += 3;
    return cp;
  }
  if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    char32_t cp = ((b0 & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                  ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) |
                  (static_cast<unsigned char>(s[i + 3]) & 0x3F);
    i += 4;
    return cp;
  }
  // A lead byte without enough continuation bytes, or a stray continuation byte, is returned as
  // its own value and only one byte is consumed, so decoding picks up again at the next byte. A
  // lone Latin-1 byte 0xE9 thus reads as U+00E9, which foldLetter turns into 'E'.
  ++i;
  return b0;
}

// A lone byte of 0x80 or more that is not folded comes back as two bytes, so 0xB0 is written as
// 0xC2 0xB0.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Upper case under Turkish rules, then the Turkish letters folded to ASCII.
char32_t foldLetter(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  switch (c) {
    case U'ş': case U'Ş': return 'S';
    // Dotless ı and dotted İ both end as plain 'I', the Turkish upper-casing followed by the ASCII
    // fold.
    case U'ı': case U'İ': return 'I';
    case U'ğ': case U'Ğ': return 'G';
    case U'ü': case U'Ü': return 'U';
    case U'ö': case U'Ö': return 'O';
    case U'ç': case U'Ç': return 'C';
    case U'â': case U'Â': return 'A';
    case U'î': case U'Î': return 'I';
    case U'û': case U'Û': return 'U';
    case U'é': case U'É': return 'E';
    default: break;
  }
  return c;
}

template <class Keep>
void fold(std::string& out, std::string_view utf8, Keep keep) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // ASCII bytes skip decoding and foldLetter, because upper-casing a to z is all they need.
    if (b < 0x80) {  // ASCII: the common case
      ++i;
      char32_t c = b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b;
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
      if (c < 0x20) continue;
      if (keep(c)) out += static_cast<char>(c);
      continue;
    }
    char32_t c = foldLetter(nextCodePoint(utf8, i));
    // The blank mapping runs before keep, so with keepCode a tab or a no-break space is removed
    // just like a blank.
    if (c == '\t' || c == '\r' || c == '\n' || c == 0xA0) c = ' ';
    if (c < 0x20) continue;  // control characters never take part in a match
    if (keep(c)) appendUtf8(out, c);
  }
}

bool keepAll(char32_t) { return true; }
bool keepCode(char32_t c) { return c != ' ' && c != '-' && c != '.' && c != '/'; }

}  // namespace

void appendFoldedText(std::string& out, std::string_view utf8) { fold(out, utf8, keepAll); }
void appendNormalisedCode(std::string& out, std::string_view utf8) { fold(out, utf8, keepCode); }

std::string foldText(std::string_view utf8) {
  std::string out;
  // The reserve is only a hint, because stray Latin-1 bytes can make the output longer than the
  // input.
  out.reserve(utf8.size());
  appendFoldedText(out, utf8);
  return out;
}

std::string normaliseCode(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  appendNormalisedCode(out, utf8);
  return out;
}

}  // namespace korvena::search
