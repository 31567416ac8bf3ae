// Decoding of application/x-www-form-urlencoded text: the bodies the public
// pages' forms post and the queries of their addresses.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvena::server {

// Field name -> value, every occurrence of a name kept.
using FormValues = std::multimap<std::string, std::string>;

// '+' is a blank, %XX a byte (hex digits of either case); a '%' without two
// hex digits after it stays as it is. The result is never longer than `s`.
std::string urlDecode(std::string_view s);

// "a=1&b=2": pairs split on '&', name and value on the first '='; a pair
// without '=' has an empty value, empty pairs are skipped.
FormValues parseFormText(std::string_view text);

}  // namespace korvena::server
