// Typed cell values shared by the in-memory table, the wire form and the method calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvena {

// Column types of the in-memory table. Date and DateTime values are held as
// day counts since 1899-12-30 (time of day as the fraction), the form the
// server methods use for their date parameters.
enum class FieldType { Integer, Int64, Double, Currency, Text, Date, DateTime, Boolean, Blob };

using Bytes = std::vector<std::uint8_t>;

// A cell: null, an integer (Integer, Int64), a double (Double, Currency, Date,
// DateTime), a boolean, a UTF-8 text or a blob.
using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string, Bytes>;

std::string_view fieldTypeName(FieldType t);           // "integer", "int64", "double", ...
bool fieldTypeFromName(std::string_view name, FieldType& out);

bool isNull(const Value& v);
// Lenient readers: numbers convert between each other (doubles round half away
// from zero), text parses ("true"/"false" for booleans, unparsable text gives 0),
// null gives 0/"". toText writes the shortest exact form of a double and
// "true"/"false" for a boolean.
std::int64_t toInt(const Value& v);
double toDouble(const Value& v);
bool toBool(const Value& v);
std::string toText(const Value& v);

// Day-count date values (days since 1899-12-30, time as the fraction; before
// day 0 the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00).
// Years 1..9999. encode* and decode* throw std::invalid_argument on an
// impossible date or time, or a value outside that range; decoding rounds to
// the millisecond and drops it.
double encodeDate(int year, int month, int day);
double encodeDateTime(int year, int month, int day, int hour, int minute, int second);
void decodeDateTime(double value, int& year, int& month, int& day, int& hour, int& minute, int& second);
std::string dateToIso(double value);           // "2026-12-12"
std::string dateTimeToIso(double value);       // "2026-12-12T09:30:00"
bool dateFromIso(std::string_view text, double& out);  // accepts both forms (also ' ' for 'T')

}  // namespace korvena
