// Limits both ends of a call agree on: the server refuses what exceeds them and
// the client's input boxes take no more.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvena {

// The longest search text, in characters, of the stock search (StokAraGetir)
// and the customer search (CariAra).
inline constexpr int kMaxSearchTextLength = 200;

// The server's refusal of a longer text.
inline constexpr std::string_view kSearchTextTooLong = "Arama metni çok uzun.";

// Whether a UTF-8 search text has more than kMaxSearchTextLength characters
// (code points, so that a Turkish letter counts once, as in a text box).
constexpr bool searchTextTooLong(std::string_view utf8) {
  std::size_t characters = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return characters > static_cast<std::size_t>(kMaxSearchTextLength);
}

// Quick order: the most lines one list may have, the most candidates the
// server offers for a code that several items carry, and the quantity range of
// a basket line.
inline constexpr int kMaxQuickOrderLines = 1000;
inline constexpr int kMaxQuickOrderCandidates = 20;
inline constexpr int kMinLineQuantity = 1;
inline constexpr int kMaxLineQuantity = 10000;

}  // namespace korvena
