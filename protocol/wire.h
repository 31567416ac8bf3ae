// JSON wire form of values and tables. One form serves both a row reader and a
// table packet: {"columns":[{"name":"STOKNO","type":"integer"},...],"rows":[[...],...]}.
// Dates travel as ISO texts, blobs as base64, everything else as JSON scalars.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "table.h"

namespace korvena {

nlohmann::json valueToJson(const Value& v, FieldType type);
// Throws std::invalid_argument when the JSON does not fit the column type.
Value valueFromJson(const nlohmann::json& j, FieldType type);

nlohmann::json tableToJson(const Table& t);
// Throws std::invalid_argument on a malformed packet.
Table tableFromJson(const nlohmann::json& j);
// Loads the packet into an existing table (replacing its columns and rows),
// with notifications off while filling; one Reset is reported at the end.
void loadTable(Table& into, const nlohmann::json& j);

std::string base64Encode(const Bytes& data);
bool base64Decode(std::string_view text, Bytes& out);

}  // namespace korvena
