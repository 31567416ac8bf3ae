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

// The characters of a UTF-8 text: code points, so that a Turkish letter
// counts once, as in a text box.
constexpr std::size_t utf8Characters(std::string_view utf8) {
  std::size_t characters = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return characters;
}

// Whether a UTF-8 search text has more than kMaxSearchTextLength characters.
constexpr bool searchTextTooLong(std::string_view utf8) {
  return utf8Characters(utf8) > static_cast<std::size_t>(kMaxSearchTextLength);
}

// The most rows a stock search answers (the server's setting "arama_limit"
// unless changed); the client says when a search stopped there.
inline constexpr int kSearchResultLimit = 1000;

// The longest note of an order (SiparisKaydet), in characters.
inline constexpr int kMaxOrderNoteLength = 4000;

// Quick order: the most lines one list may have, the most candidates the
// server offers for a code that several items carry, and the quantity range of
// a basket line.
inline constexpr int kMaxQuickOrderLines = 1000;
inline constexpr int kMaxQuickOrderCandidates = 20;
inline constexpr int kMinLineQuantity = 1;
inline constexpr int kMaxLineQuantity = 10000;

}  // namespace korvena
