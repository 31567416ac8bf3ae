#include "protocol/value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace korvena {

namespace {

// The order must match the FieldType enum, because fieldTypeName and fieldTypeFromName convert
// between the two by casting the index.
constexpr std::array<std::string_view, 9> kTypeNames = {
    "integer", "int64", "double", "currency", "text", "date", "datetime", "boolean", "blob"};

// decodeDateTime rounds the time fraction to this millisecond grid before splitting it into hours,
// minutes and seconds.
constexpr std::int64_t kMsPerDay = 86'400'000;
// Day 0 is 1899-12-30; 1970-01-01 is day 25569.
constexpr std::int64_t kUnixEpochDay = 25569;
// 0001-01-01 and 9999-12-31 as day counts: the representable calendar.
constexpr double kMinDay = -693593;
// decodeDateTime accepts values from kMinDay - 1 up to just below kMaxDay + 1, so the fraction on
// either end day still decodes.
constexpr double kMaxDay = 2958465;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Strips only ASCII space, tab, CR and LF at both ends; the text readers call it first, so " 12\n"
// reads as 12.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Compares case-insensitively for ASCII only; bytes of non-ASCII UTF-8 letters must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// 2000 is a leap year, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12; encodeDate checks the month before calling this, so the index stays in range.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && isLeap(y)) ? 29 : kDays[m - 1];
}

// Proleptic Gregorian calendar <-> days since 1970-01-01.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so a leap day is the last day of its year, and splits them into
  // 400-year eras of 146097 days. The final subtraction puts 1970-01-01 at 0. Example: 1970-03-01
  // gives era 4, yoe 370, doy 0, doe 135139; then 584388 + 135139 - 719468 = 59.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February are the last months of a March-based year, so they belong to the next
  // calendar year.
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Reads exactly `count` digits at `pos`; on short text or a non-digit it returns false and leaves
// `out` unchanged.
bool parseDigits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool parseInt64(std::string_view s, std::int64_t& out) {
  // from_chars rejects a leading '+', so it is dropped first. The whole text must be consumed, so
  // "12abc" and a lone "+" both fail.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
}

bool parseDouble(std::string_view s, double& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
}

// Values at or beyond plus or minus 2^63 saturate to the int64 limits and NaN gives 0. llround
// rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return std::llround(d);
}

}  // namespace

// at() throws std::out_of_range for a value beyond the nine listed names.
std::string_view fieldTypeName(FieldType t) { return kTypeNames.at(static_cast<std::size_t>(t)); }

// Matches the name ignoring ASCII case, so "INT64" gives Int64; `out` is untouched when no name
// matches.
bool fieldTypeFromName(std::string_view name, FieldType& out) {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
    if (iequals(name, kTypeNames[i])) {
      out = static_cast<FieldType>(i);
      return true;
    }
  }
  return false;
}

bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Text is tried as an integer first, then as a double: "2.7" stops the integer parse at '.', so it
// reads 2.7 and rounds to 3. Blobs and null give 0.
std::int64_t toInt(const Value& v) {
  if (auto p = std::get_if<std::int64_t>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return roundToInt64(*p);
  if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
  if (auto p = std::get_if<std::string>(&v)) {
    std::string_view s = trim(*p);
    std::int64_t i = 0;
    if (parseInt64(s, i)) return i;
    double d = 0;
    if (parseDouble(s, d)) return roundToInt64(d);
  }
  return 0;
}

double toDouble(const Value& v) {
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
  if (auto p = std::get_if<bool>(&v)) return *p ? 1.0 : 0.0;
  if (auto p = std::get_if<std::string>(&v)) {
    double d = 0;
    if (parseDouble(trim(*p), d)) return d;
  }
  return 0.0;
}

// Text other than true/false falls back to its number, so "yes" reads as 0 and gives false; a blob
// gives false.
bool toBool(const Value& v) {
  if (auto p = std::get_if<bool>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return *p != 0;
  if (auto p = std::get_if<double>(&v)) return *p != 0.0;
  if (auto p = std::get_if<std::string>(&v)) {
    std::string_view s = trim(*p);
    if (iequals(s, "true")) return true;
    if (iequals(s, "false")) return false;
    return toDouble(v) != 0.0;
  }
  return false;
}

// to_chars without a precision writes the shortest form that reads back exactly, so 0.1 gives
// "0.1". A blob's bytes are copied as they are.
std::string toText(const Value& v) {
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<double>(&v)) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *p);
    return ec == std::errc() ? std::string(buf, end) : std::string();
  }
  if (auto p = std::get_if<bool>(&v)) return *p ? "true" : "false";
  if (auto p = std::get_if<Bytes>(&v)) return std::string(p->begin(), p->end());
  return {};
}

// Example: 1970-01-01 is day 0 since 1970, so the result is 0 + 25569 = 25569. A 29 February
// outside a leap year throws.
double encodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    throw std::invalid_argument("Geçersiz tarih: " + std::to_string(year) + "-" + std::to_string(month) +
                                "-" + std::to_string(day));
  return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             kUnixEpochDay);
}

double encodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    throw std::invalid_argument("Geçersiz saat: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                                std::to_string(second));
  const double date = encodeDate(year, month, day);
  // The time of day becomes a fraction: 06:00 gives 0.25, and on day -1 the result is -1.25.
  const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before day 0 the time of day is subtracted: the integer part stays the date.
  return date < 0 ? date - time : date + time;
}

void decodeDateTime(double value, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  if (!std::isfinite(value) || value < kMinDay - 1 || value >= kMaxDay + 1)
    throw std::invalid_argument("Tarih değeri aralık dışında.");
  // trunc rounds toward zero, so a negative value keeps its date, and fabs makes the fraction
  // count forward. Example: -1.25 gives date -1 and 0.25 of a day, which is 06:00:00.
  std::int64_t date = static_cast<std::int64_t>(std::trunc(value));
  std::int64_t ms = std::llround(std::fabs(value - static_cast<double>(date)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounding reached midnight of the next day
    ms = 0;
    ++date;
  }
  // Shifts the day count from the 1899-12-30 base to the 1970-01-01 base that civilFromDays
  // expects.
  civilFromDays(date - kUnixEpochDay, year, month, day);
  // The millisecond remainder is dropped.
  const std::int64_t secs = ms / 1000;
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>(secs / 60 % 60);
  second = static_cast<int>(secs % 60);
}

std::string dateToIso(double value) {
  int y, mo, d, h, mi, s;
  decodeDateTime(value, y, mo, d, h, mi, s);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  return buf;
}

std::string dateTimeToIso(double value) {
  int y, mo, d, h, mi, s;
  decodeDateTime(value, y, mo, d, h, mi, s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

// Accepts exactly 10 or 19 characters. parseDigits checks bounds itself, so the first read is safe
// on short text. Calendar and clock limits are left to encodeDateTime, and its exception becomes
// false, so "2026-02-30" fails with `out` unchanged.
bool dateFromIso(std::string_view text, double& out) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  if (!parseDigits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !parseDigits(text, 5, 2, mo) ||
      text[7] != '-' || !parseDigits(text, 8, 2, d))
    return false;
  if (text.size() != 10) {
    if (text.size() != 19 || (text[10] != 'T' && text[10] != ' ') || !parseDigits(text, 11, 2, h) ||
        text[13] != ':' || !parseDigits(text, 14, 2, mi) || text[16] != ':' || !parseDigits(text, 17, 2, s))
      return false;
  }
  try {
    out = encodeDateTime(y, mo, d, h, mi, s);
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

}  // namespace korvena
