// Search forms of stock texts. The search box sends plain upper-case ASCII, so
// both forms fold Turkish letters (Ş→S, İ/ı→I, Ğ→G, Ü→U, Ö→O, Ç→C) after Turkish
// upper-casing; other non-ASCII letters are kept as their UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace korvena::search {

// Text fields (names, brand, model, group): upper case, folded, blanks kept.
std::string foldText(std::string_view utf8);

// Code fields (finish code, OEM numbers, barcode, maker's code): as foldText,
// then blanks, '-', '.' and '/' removed, so "0 986-452.041" gives "0986452041".
std::string normaliseCode(std::string_view utf8);

// The same forms appended to `out` (no allocation once `out` has room).
void appendFoldedText(std::string& out, std::string_view utf8);
void appendNormalisedCode(std::string& out, std::string_view utf8);

}  // namespace korvena::search
