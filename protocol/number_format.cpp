/*
 * Turns a double into text through a picture pattern of 0, #, comma and point, using the caller's
 * separators, and reads such text back. formatNumber parses the pattern, rounds through a decimal
 * digit string taken to 15 significant digits, then pads, trims and groups. parseNumber accepts
 * only a sign, digits and one decimal separator, and parseGroupedNumber strips thousands
 * separators first. Yuvarla chains the formatting and parsing to round a value to two decimals.
 */
#include "protocol/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace korvena {

namespace {

struct Picture {
  bool grouping = false;
  int minIntegerDigits = 0;
  int minDecimals = 0;
  int maxDecimals = 0;
};

// "#,##0.00#" gives grouping, one minimum integer digit, two required decimals and three possible
// ones. A comma before the point sets grouping wherever it stands, and groups are always of three.
// A '#' before the point adds nothing. Any other character, a second point or a comma after the
// point throws.
Picture parsePicture(std::string_view pattern) {
  Picture pic;
  bool fraction = false;
  for (char c : pattern) {
    if (c == '.' && !fraction) {
      fraction = true;
    } else if (c == ',' && !fraction) {
      pic.grouping = true;
    } else if (c == '0') {
      if (fraction) {
        ++pic.minDecimals;
        ++pic.maxDecimals;
      } else {
        ++pic.minIntegerDigits;
      }
    } else if (c == '#') {
      if (fraction) ++pic.maxDecimals;
    } else {
      throw std::invalid_argument("Geçersiz sayı biçimi: " + std::string(pattern));
    }
  }
  return pic;
}

// Keeps the first `keep` digits, rounding half up on the next one. Returns true
// when the carry ran out of the front (the digits then gained a leading '1').
bool roundDigits(std::string& digits, std::size_t keep) {
  if (digits.size() <= keep) {
    digits.append(keep - digits.size(), '0');
    return false;
  }
  // "1995" kept to 3 becomes "200". "999" kept to 2 becomes "100" and returns true, one digit
  // longer than asked. "12" kept to 4 is padded to "1200".
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  std::size_t i = keep;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i > 0) {
    ++digits[i - 1];
    return false;
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// |value| as a digit string and the position of the decimal point in it: taken
// to 15 significant digits from an 18-digit rendering, then rounded half away
// from zero to `decimals`.
struct Decimal {
  std::string digits;  // no leading zeros except a lone "0" integer part
  int pointPos = 0;    // digits before the point
};

Decimal roundedDecimal(double value, int decimals) {
  char buf[64];
  // This gives eighteen significant digits, one before the point and 17 after it; the exponent
  // plus one is the integer digit count.
  std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));  // d.ddddddddddddddddde±x
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int intDigits = ((*p == 'e') ? std::atoi(p + 1) : 0) + 1;
  // A carry out of the front leaves 16 digits, so the last is dropped and the point moves one
  // place right.
  if (roundDigits(digits, 15)) {
    digits.pop_back();
    ++intDigits;
  }

  // 0.05 gives digits "500000000000000" with intDigits -1. Two leading zeros make
  // "00500000000000000" with the point after the first digit, and rounding to one decimal gives
  // "01", so 0.05 becomes 0.1.
  if (intDigits <= 0) {
    digits.insert(0, static_cast<std::size_t>(1 - intDigits), '0');
    intDigits = 1;
  }
  if (roundDigits(digits, static_cast<std::size_t>(intDigits + decimals))) ++intDigits;

  std::size_t lead = 0;
  while (static_cast<int>(lead) < intDigits - 1 && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  return {digits, intDigits - static_cast<int>(lead)};
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string formatNumber(double value, std::string_view pattern, const NumberSeparators& sep) {
  const Picture pic = parsePicture(pattern);
  // The pattern is checked first, so a bad pattern throws even for NaN or infinity.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  const Decimal d = roundedDecimal(value, pic.maxDecimals);
  std::string integer = d.digits.substr(0, d.pointPos);
  std::string fraction = d.digits.substr(d.pointPos);
  while (static_cast<int>(fraction.size()) > pic.minDecimals && fraction.back() == '0') fraction.pop_back();

  // A value that rounds to all zeros gets no minus sign, so -0.001 with "0.00" gives 0.00.
  const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
  // A lone zero integer part is dropped and comes back only through '0' digits in the pattern. So
  // 0.5 with "#.##" gives ".5", and 0 with the same pattern gives an empty string.
  if (integer == "0") integer.clear();
  if (static_cast<int>(integer.size()) < pic.minIntegerDigits)
    integer.insert(0, pic.minIntegerDigits - integer.size(), '0');

  std::string out;
  if (value < 0 && !zero) out.push_back('-');
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits after it, so
    // "1234567" becomes 1,234,567 with a comma.
    if (pic.grouping && i > 0 && (integer.size() - i) % 3 == 0) out += sep.thousands;
    out.push_back(integer[i]);
  }
  if (!fraction.empty()) {
    out += sep.decimal;
    out += fraction;
  }
  return out;
}

std::optional<double> parseNumber(std::string_view text, const NumberSeparators& sep) {
  text = trimBlanks(text);
  std::string ascii;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') ascii.push_back('-');
    text.remove_prefix(1);
  }
  bool point = false;
  bool digit = false;
  // An empty decimal separator falls back to a point.
  const std::string_view decimal = sep.decimal.empty() ? std::string_view(".") : std::string_view(sep.decimal);
  while (!text.empty()) {
    const char c = text.front();
    if (c >= '0' && c <= '9') {
      ascii.push_back(c);
      digit = true;
      text.remove_prefix(1);
    } else if (!point && text.starts_with(decimal)) {
      ascii.push_back('.');
      point = true;
      text.remove_prefix(decimal.size());
    } else {
      // Any other character makes the text invalid, including a thousands separator, a second
      // decimal separator or an exponent.
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  double result = 0;
  const char* first = ascii.data();
  // A '+' was dropped earlier. A '-' stays in ascii, but from_chars gets only the unsigned part,
  // and the result is negated afterwards.
  if (*first == '-') ++first;
  auto [end, ec] = std::from_chars(first, ascii.data() + ascii.size(), result);
  if (ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return ascii.front() == '-' ? -result : result;
}

std::optional<double> parseGroupedNumber(std::string_view text, const NumberSeparators& sep) {
  if (sep.thousands.empty()) return parseNumber(text, sep);
  std::string plain(text);
  // Every occurrence is removed wherever it stands, so "1.2.3,5" with '.' thousands and ','
  // decimal reads as 123.5.
  for (std::size_t at = plain.find(sep.thousands); at != std::string::npos; at = plain.find(sep.thousands, at))
    plain.erase(at, sep.thousands.size());
  return parseNumber(plain, sep);
}

double Yuvarla(double x, const NumberSeparators& sep) {
  if (!std::isfinite(x)) return x;
  // parseGroupedNumber is exactly "drop every thousands separator, parse back".
  std::optional<double> v = parseGroupedNumber(formatNumber(x, "#,###,##.00", sep), sep);
  // When the text does not parse back, x is returned unchanged.
  return v ? *v : x;
}

}  // namespace korvena
