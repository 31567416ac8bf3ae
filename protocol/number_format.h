// Display of numbers with the picture patterns the program uses for money and
// quantities ("#,###,##0.00", "#,###,##00.00", "#,###,##.00"), and the rounding
// Yuvarla that is defined through them. Separators are given by the caller
// (the user's locale in the client); they may be multibyte UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvena {

struct NumberSeparators {
  std::string thousands = ",";  // empty: no grouping
  std::string decimal = ".";

  static NumberSeparators turkish() { return {".", ","}; }
  static NumberSeparators english() { return {",", "."}; }
};

// Formats `value` with a picture pattern: before the decimal point, a ',' asks
// for grouping by thousands and each '0' for one more mandatory integer digit
// (none: a value below 1 shows no integer digit, 0.5 -> ".50"); after it, '0'
// is a mandatory and '#' an optional decimal. The value is first taken to 15
// significant digits (rounded half up from its 18-digit decimal form), then
// rounded half away from zero to the pattern's decimals; a result that rounds
// to zero has no sign. Infinite and NaN give "INF", "-INF" and "NAN". Throws
// std::invalid_argument on an unknown pattern character.
std::string formatNumber(double value, std::string_view pattern, const NumberSeparators& sep);

// Parses a plain number: optional blanks around, an optional sign, digits with
// at most one decimal separator, at least one digit (".50" and "5." are fine).
// Thousands separators are not accepted.
std::optional<double> parseNumber(std::string_view text, const NumberSeparators& sep);

// As parseNumber, after removing every thousands separator (typed input).
std::optional<double> parseGroupedNumber(std::string_view text, const NumberSeparators& sep);

// Two-decimal rounding of money amounts: format with "#,###,##.00", drop the
// thousands separators, parse the text back. Non-finite values are returned
// unchanged.
double Yuvarla(double x, const NumberSeparators& sep);

}  // namespace korvena
