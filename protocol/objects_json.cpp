/*
 * Implements the per-type conversions between transfer-object field values and JSON that the
 * header's templates call for each field, plus the envelope check that object and list reading
 * share. Writing hands the value straight to nlohmann::json, with dates turned into ISO text.
 * Reading checks the JSON type before taking the value and throws std::invalid_argument with the
 * field's path in the message, so `out` is left as it was when a field is rejected.
 */
#include "protocol/objects_json.h"

#include <cmath>
#include <limits>

#include "protocol/value.h"

namespace korvena::detail {

using nlohmann::json;

json fieldToJson(const std::string& v) { return v; }
json fieldToJson(int v) { return v; }
json fieldToJson(double v) { return v; }
json fieldToJson(bool v) { return v; }
// TDate holds its date as a day count, and dateToIso turns it into "YYYY-MM-DD" text.
json fieldToJson(const TDate& v) { return dateToIso(v.days); }

void fieldFromJson(const json& j, std::string& out, const std::string& where) {
  if (!j.is_string()) throw std::invalid_argument(where + " alanı metin olmalı.");
  out = j.get<std::string>();
}

// An unsigned JSON number is checked first. A float such as 2.0 passes neither test and throws.
void fieldFromJson(const json& j, int& out, const std::string& where) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    // 3000000000 exceeds the int maximum, so it falls through to the throw instead of being
    // truncated.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      out = static_cast<int>(u);
      return;
    }
  } else if (j.is_number_integer()) {
    const auto i = j.get<std::int64_t>();
    if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) {
      out = static_cast<int>(i);
      return;
    }
  }
  throw std::invalid_argument(where + " alanı 32 bit tamsayı olmalı.");
}

// is_number also accepts integer JSON values, which are converted to double.
void fieldFromJson(const json& j, double& out, const std::string& where) {
  if (!j.is_number()) throw std::invalid_argument(where + " alanı sayı olmalı.");
  out = j.get<double>();
}

void fieldFromJson(const json& j, bool& out, const std::string& where) {
  if (!j.is_boolean()) throw std::invalid_argument(where + " alanı true/false olmalı.");
  out = j.get<bool>();
}

void fieldFromJson(const json& j, TDate& out, const std::string& where) {
  double days = 0;
  // The short-circuit makes get_ref run only when the value is known to be a string.
  if (!j.is_string() || !dateFromIso(j.get_ref<const std::string&>(), days))
    throw std::invalid_argument(where + " alanı YYYY-AA-GG biçiminde tarih olmalı.");
  out.days = days;
}

// The checks run in order: object, then a string "type", then an exact and case-sensitive name
// match, then the member's kind. The returned reference points into `j` and lives only as long as
// `j`.
const json& checkEnvelope(const json& j, std::string_view typeName, const char* member, bool memberIsArray) {
  if (!j.is_object()) throw std::invalid_argument(std::string(typeName) + " nesnesi beklenirken " + j.type_name() + " geldi.");
  const auto type = j.find("type");
  if (type == j.end() || !type->is_string())
    throw std::invalid_argument(std::string(typeName) + " nesnesinde \"type\" yok.");
  if (type->get_ref<const std::string&>() != typeName)
    throw std::invalid_argument(std::string(typeName) + " beklenirken " + type->get<std::string>() + " geldi.");
  const auto body = j.find(member);
  if (body == j.end() || (memberIsArray ? !body->is_array() : !body->is_object()))
    throw std::invalid_argument(std::string(typeName) + " nesnesinde \"" + member + "\" " +
                                (memberIsArray ? "dizisi" : "nesnesi") + " yok.");
  return *body;
}

}  // namespace korvena::detail
