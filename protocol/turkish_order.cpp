#include "protocol/turkish_order.h"

#include <cstdint>

namespace korvena {

namespace {

// The next code point of `s` from `i` (an invalid byte stands for itself).
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  char32_t cp = b & (0x3F >> extra);
  std::size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    const auto c = static_cast<unsigned char>(s[j]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i = j;
  return cp;
}

// Position of a letter in the Turkish alphabet (with Q, W, X where the Latin
// alphabet has them), or -1 for anything else.
int letterRank(char32_t c) {
  static constexpr char32_t kUpper[] = {U'A', U'B', U'C', U'Ç', U'D', U'E', U'F', U'G', U'Ğ', U'H', U'I',
                                        U'İ', U'J', U'K', U'L', U'M', U'N', U'O', U'Ö', U'P', U'Q', U'R',
                                        U'S', U'Ş', U'T', U'U', U'Ü', U'V', U'W', U'X', U'Y', U'Z'};
  static constexpr char32_t kLower[] = {U'a', U'b', U'c', U'ç', U'd', U'e', U'f', U'g', U'ğ', U'h', U'ı',
                                        U'i', U'j', U'k', U'l', U'm', U'n', U'o', U'ö', U'p', U'q', U'r',
                                        U's', U'ş', U't', U'u', U'ü', U'v', U'w', U'x', U'y', U'z'};
  switch (c) {  // the circumflexed vowels of loanwords
    case U'â': case U'Â': return 0;
    case U'î': case U'Î': return 11;
    case U'û': case U'Û': return 25;
    default: break;
  }
  for (int k = 0; k < 32; ++k)
    if (kUpper[k] == c || kLower[k] == c) return k;
  return -1;
}

std::uint32_t weight(char32_t c) {
  if (c >= U'0' && c <= U'9') return 0x200 + (c - U'0');
  if (const int r = letterRank(c); r >= 0) return 0x300 + static_cast<std::uint32_t>(r);
  if (c < 0x80) return 0x100 + c;          // blanks and punctuation
  return 0x1000 + static_cast<std::uint32_t>(c);  // any other character, by code point
}

}  // namespace

std::string turkishSortKey(std::string_view utf8) {
  std::string key;
  key.reserve(utf8.size() * 3 + 1 + utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint32_t w = weight(nextCodePoint(utf8, i));
    key.push_back(static_cast<char>((w >> 16) & 0xFF));
    key.push_back(static_cast<char>((w >> 8) & 0xFF));
    key.push_back(static_cast<char>(w & 0xFF));
  }
  // Every weight is above zero: a shorter name that is a prefix comes first,
  // and equal weights fall back to the bytes.
  key.push_back('\0');
  key.append(utf8);
  return key;
}

int compareTurkish(std::string_view a, std::string_view b) { return turkishSortKey(a).compare(turkishSortKey(b)); }

}  // namespace korvena
