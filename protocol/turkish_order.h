// Turkish alphabetical order of names, without a locale of the system:
// A B C Ç D E F G Ğ H I İ J K L M N O Ö P (Q) R S Ş T U Ü V (W X) Y Z, letters
// of either case alike (ı with I, i with İ; â, î, û with a, i, u), digits
// before letters, blanks and punctuation before digits. The order server sorts
// the names of its lists with it (the SQLite file holds no collation of ours,
// and a PostgreSQL server need not have a Turkish one).
#pragma once

#include <string>
#include <string_view>

namespace korvena {

// A byte string whose plain (memcmp) order is the Turkish order of `utf8`;
// texts equal but for case or accents are then ordered by their bytes.
std::string turkishSortKey(std::string_view utf8);

// <0, 0, >0 as `a` sorts before, with or after `b`.
int compareTurkish(std::string_view a, std::string_view b);

}  // namespace korvena
