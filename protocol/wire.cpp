/*
 * Maps Values and whole Tables to and from JSON through nlohmann::json, and the column type
 * decides each cell's form. Integers travel as JSON integers, Double and Currency as numbers,
 * dates as ISO strings, booleans as booleans and blobs as base64 strings, with null as JSON null
 * for every type. Writing is lenient: the cell is converted to its column type. Reading is strict
 * and throws std::invalid_argument through mismatch or the packet's `bad` wrapper. loadTable
 * parses first, then moves the result into the target with notifications held back, so listeners
 * see a single Reset.
 */
#include "protocol/wire.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace korvena {

namespace {

using nlohmann::json;

// The standard base64 alphabet; base64Digit is its inverse and returns -1 for any other character,
// '=' included.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Being [[noreturn]] lets the callers end a branch or a function with this call.
[[noreturn]] void mismatch(FieldType type, const std::string& why) {
  throw std::invalid_argument(std::string(fieldTypeName(type)) + " değeri beklenirken " + why);
}

std::string describe(const json& j) { return std::string(j.type_name()); }

// Accepts only JSON integers. An unsigned value above the int64 maximum is rejected, and so is a
// float even when whole, such as 3.0, or any non-number.
std::int64_t integerFrom(const json& j, FieldType type) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      mismatch(type, "aralık dışı sayı geldi");
    return static_cast<std::int64_t>(u);
  }
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float()) mismatch(type, "kesirli sayı geldi");
  mismatch(type, describe(j) + " geldi");
}

}  // namespace

// A cell is converted with the value.h readers, so text "12" in an integer column is written as
// 12.
json valueToJson(const Value& v, FieldType type) {
  if (isNull(v)) return nullptr;
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
      return toInt(v);
    case FieldType::Double:
    case FieldType::Currency: {
      const double d = toDouble(v);
      if (!std::isfinite(d)) return nullptr;  // JSON has no NaN or infinity
      return d;
    }
    case FieldType::Text:
      return toText(v);
    case FieldType::Date:
      // dateToIso throws std::invalid_argument for a day count outside years 1..9999.
      return dateToIso(toDouble(v));
    case FieldType::DateTime:
      return dateTimeToIso(toDouble(v));
    case FieldType::Boolean:
      return toBool(v);
    case FieldType::Blob:
      // Bytes are encoded directly; any other cell is encoded from the bytes of its toText form.
      if (const auto* b = std::get_if<Bytes>(&v)) return base64Encode(*b);
      {
        const std::string s = toText(v);
        return base64Encode(Bytes(s.begin(), s.end()));
      }
  }
  // Reached only for a FieldType value outside the listed cases.
  return nullptr;
}

Value valueFromJson(const json& j, FieldType type) {
  if (j.is_null()) return {};
  switch (type) {
    case FieldType::Integer: {
      const std::int64_t i = integerFrom(j, type);
      // Integer columns keep the 32-bit range, so 3000000000 is rejected here even though it would
      // fit an Int64 column.
      if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        mismatch(type, "32 bit aralığı dışında sayı geldi");
      return i;
    }
    case FieldType::Int64:
      return integerFrom(j, type);
    case FieldType::Double:
    case FieldType::Currency:
      if (!j.is_number()) mismatch(type, describe(j) + " geldi");
      // Any JSON number is accepted, so an integer 5 is read as 5.0.
      return j.get<double>();
    case FieldType::Text:
      if (!j.is_string()) mismatch(type, describe(j) + " geldi");
      return j.get<std::string>();
    case FieldType::Date:
    case FieldType::DateTime: {
      if (!j.is_string()) mismatch(type, describe(j) + " geldi");
      const auto& s = j.get_ref<const std::string&>();
      double d = 0;
      // A Date needs exactly "YYYY-MM-DD", while a DateTime also takes that short form as
      // midnight. The message quotes at most 40 characters of the text.
      if ((type == FieldType::Date && s.size() != 10) || !dateFromIso(s, d))
        mismatch(type, "geçersiz tarih geldi: \"" + s.substr(0, 40) + "\"");
      return d;
    }
    case FieldType::Boolean:
      // Only JSON true or false is accepted; 0 and 1 are rejected.
      if (!j.is_boolean()) mismatch(type, describe(j) + " geldi");
      return j.get<bool>();
    case FieldType::Blob: {
      if (!j.is_string()) mismatch(type, describe(j) + " geldi");
      Bytes b;
      if (!base64Decode(j.get_ref<const std::string&>(), b)) mismatch(type, "geçersiz base64 geldi");
      return b;
    }
  }
  mismatch(type, "bilinmeyen tür");
}

// Writes every stored row in load order, ignoring the filter and the cursor. Display formats are
// not sent.
json tableToJson(const Table& t) {
  json columns = json::array();
  const int cc = t.columnCount();
  for (int c = 0; c < cc; ++c) {
    const Column& col = t.column(c);
    columns.push_back({{"name", col.name}, {"type", std::string(fieldTypeName(col.type))}});
  }
  json rows = json::array();
  const int n = t.totalRowCount();
  rows.get_ref<json::array_t&>().reserve(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) {
    json row = json::array();
    auto& cells = row.get_ref<json::array_t&>();
    cells.reserve(static_cast<std::size_t>(cc));
    for (int c = 0; c < cc; ++c) cells.push_back(valueToJson(t.storedValue(r, c), t.column(c).type));
    rows.get_ref<json::array_t&>().push_back(std::move(row));
  }
  return {{"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

// Builds a fresh table from a packet of the form tableToJson writes. Row numbers in the messages
// count from 1.
Table tableFromJson(const json& j) {
  auto bad = [](const std::string& why) { return std::invalid_argument("Geçersiz tablo paketi: " + why); };
  if (!j.is_object()) throw bad("nesne bekleniyordu");
  const auto columns = j.find("columns");
  const auto rows = j.find("rows");
  if (columns == j.end() || !columns->is_array()) throw bad("\"columns\" dizisi yok");
  if (rows == j.end() || !rows->is_array()) throw bad("\"rows\" dizisi yok");

  Table t;
  std::vector<FieldType> types;
  for (const auto& col : *columns) {
    if (!col.is_object()) throw bad("sütun tanımı nesne değil");
    const auto name = col.find("name");
    const auto type = col.find("type");
    if (name == col.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
      throw bad("sütun adı eksik");
    FieldType ft;
    if (type == col.end() || !type->is_string() || !fieldTypeFromName(type->get_ref<const std::string&>(), ft))
      throw bad("sütun türü geçersiz: " + name->get<std::string>());
    // addColumn rejects empty and duplicate names; its message is rewrapped so every failure
    // carries the packet prefix.
    try {
      t.addColumn(name->get<std::string>(), ft);
    } catch (const std::invalid_argument& e) {
      throw bad(e.what());
    }
    types.push_back(ft);
  }

  // The table must be opened before appendRow, which throws on a closed table. The capacity hint
  // is clamped to int.
  t.open();
  t.reserveRows(static_cast<int>(std::min<std::size_t>(rows->size(), std::numeric_limits<int>::max())));
  std::size_t r = 0;
  for (const auto& row : *rows) {
    if (!row.is_array()) throw bad(std::to_string(r + 1) + ". satır dizi değil");
    // A row must have exactly one cell per column, although appendRow alone would pad missing
    // trailing cells with null.
    if (row.size() != types.size())
      throw bad(std::to_string(r + 1) + ". satırda " + std::to_string(row.size()) + " hücre var, " +
                std::to_string(types.size()) + " bekleniyordu");
    std::vector<Value> cells;
    cells.reserve(types.size());
    for (std::size_t c = 0; c < types.size(); ++c) {
      try {
        cells.push_back(valueFromJson(row[c], types[c]));
      } catch (const std::invalid_argument& e) {
        throw bad(std::to_string(r + 1) + ". satır, " + t.column(static_cast<int>(c)).name + ": " + e.what());
      }
    }
    t.appendRow(std::move(cells));
    ++r;
  }
  // Puts the cursor on the first row; with no rows recNo() stays -1.
  t.first();
  return t;
}

void loadTable(Table& into, const json& j) {
  // Column display formats are then carried over by name, and columnIndex ignores ASCII case.
  Table loaded = tableFromJson(j);  // a bad packet leaves `into` as it was
  for (int c = 0; c < loaded.columnCount(); ++c) {
    const int old = into.columnIndex(loaded.column(c).name);
    if (old >= 0 && !into.column(old).displayFormat.empty())
      loaded.setDisplayFormat(c, into.column(old).displayFormat);
  }
  // The filter is copied before the move replaces it, then applied again to the new rows.
  const std::string filter = into.filter();
  // Notifications are disabled before the move, so the Resets from the move and from setFilter are
  // held back, and the enable reports one Reset. The move keeps `into`'s listeners.
  into.disableNotifications();
  into = std::move(loaded);
  try {
    into.setFilter(filter);
  } catch (const std::invalid_argument&) {
    into.setFilter("");  // the new columns no longer fit the filter
  }
  into.enableNotifications();
}

// Pads with '=' to a multiple of four characters. Example: the bytes "Ma" (0x4D 0x61) give "TWE=".
std::string base64Encode(const Bytes& data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == data.size()) {
    const unsigned v = data[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

bool base64Decode(std::string_view text, Bytes& out) {
  // Padding counts only in the last group of four; an '=' anywhere else fails as an invalid digit.
  // Padded positions count as zero bits, so "TWE=" decodes to two bytes, and empty text decodes to
  // no bytes.
  if (text.size() % 4 != 0) return false;
  Bytes result;
  result.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      int digit = 0;
      if (k < 4 - pad) {
        digit = base64Digit(text[i + static_cast<std::size_t>(k)]);
        if (digit < 0) return false;
      }
      v = (v << 6) | static_cast<unsigned>(digit);
    }
    result.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) result.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    if (pad < 1) result.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  // `out` is assigned only on success, so a failed decode leaves it as it was.
  out = std::move(result);
  return true;
}

}  // namespace korvena
