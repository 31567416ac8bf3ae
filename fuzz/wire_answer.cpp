// The client's decoding of a server's answer: the body {"result":..,"out":[..]}
// read as the connection reads it, the out values and the result checked
// against the method catalogue as the proxy checks them, and the result read
// as a table packet or a transfer object.
//
// Input: the method's name on the first line (an unknown name picks a method
// by its length), then the answer's body.
// Checked: the documented readers fail only with std::invalid_argument; a
// table read from a packet writes back (tableToJson) as the streaming writer
// writes it (tableJsonText) and reads back the same; a cell value written
// and read again stays the same; a transfer object reads back equal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "method_input.h"
#include "protocol/catalogue.h"
#include "protocol/json_writer.h"
#include "protocol/wire.h"
#include "transfer_objects.h"

namespace {

using nlohmann::json;
using korvena::FieldType;

std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

void decodeTable(const json& j) {
  korvena::Table t;
  try {
    t = korvena::tableFromJson(j);
  } catch (const std::invalid_argument&) {
    return;
  }
  const json written = korvena::tableToJson(t);
  FUZZ_CHECK(korvena::tableJsonText(t) == dumped(written));
  const korvena::Table again = korvena::tableFromJson(json::parse(korvena::tableJsonText(t)));
  FUZZ_CHECK(korvena::tableToJson(again) == written);

  // Loaded over a table the client holds, its filter kept where it still fits.
  korvena::Table held;
  held.addColumn("SEC", FieldType::Integer);
  held.open();
  held.setFilter("SEC=1");
  korvena::loadTable(held, j);
  FUZZ_CHECK(korvena::tableToJson(held) == written);
  FUZZ_CHECK(held.filter() == "SEC=1" || held.filter().empty());
  if (const auto f = j.find("filter"); f != j.end() && f->is_string()) {
    try {
      held.setFilter(f->get<std::string>());
    } catch (const std::invalid_argument&) {
    }
    for (held.first(); !held.eof(); held.next()) FUZZ_CHECK(held.recNo() < held.rowCount());
  }
}

void decodeValue(const json& j) {
  for (FieldType type : {FieldType::Integer, FieldType::Int64, FieldType::Double, FieldType::Currency, FieldType::Text,
                         FieldType::Date, FieldType::DateTime, FieldType::Boolean, FieldType::Blob}) {
    korvena::Value v;
    try {
      v = korvena::valueFromJson(j, type);
    } catch (const std::invalid_argument&) {
      continue;
    }
    // One write settles the form (a date-time read as a date keeps its day);
    // from then on writing and reading change nothing.
    const json once = korvena::valueToJson(v, type);
    const json twice = korvena::valueToJson(korvena::valueFromJson(once, type), type);
    FUZZ_CHECK(once == twice);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvena::fuzz::MethodInput input = korvena::fuzz::methodInput(data, size);
  const korvena::MethodDef& m = input.method;
  const std::string_view body = input.body;

  // As the connection reads a successful answer.
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return 0;
  json result;
  std::vector<json> outs;
  if (auto it = doc.find("result"); it != doc.end()) result = *it;
  if (auto it = doc.find("out"); it != doc.end()) {
    if (!it->is_array()) return 0;
    outs.assign(it->begin(), it->end());
  }

  // As the proxy checks it against the catalogue.
  std::size_t o = 0;
  bool fits = true;
  try {
    for (const korvena::Param& p : m.params) {
      if (!p.out) continue;
      if (o >= outs.size()) throw std::invalid_argument("missing out value");
      korvena::checkArgument(p, outs[o++]);
    }
    if (o != outs.size()) throw std::invalid_argument("extra out value");
    if (m.result != korvena::Kind::None && m.result != korvena::Kind::Stream && m.result != korvena::Kind::RowReader &&
        m.result != korvena::Kind::TablePacket) {
      korvena::checkArgument(korvena::Param{"sonuç", m.result, true, m.resultObjectType}, result);
    }
  } catch (const std::invalid_argument&) {
    fits = false;
  }
  if (fits && m.result == korvena::Kind::Integer) (void)result.get<int>();
  if (fits && m.result == korvena::Kind::Object && !result.is_null()) {
    korvena::fuzz::decodeTransfer(m.resultObjectType, result);
  }

  // Every reader on the result whatever the method, and on the body itself.
  for (const json* j : {&result, &doc}) {
    decodeTable(*j);
    decodeValue(*j);
    if (j->is_object()) {
      for (std::string_view type : korvena::fuzz::kTransferTypes) korvena::fuzz::decodeTransfer(type, *j);
    }
  }
  if (result.is_array()) {
    std::size_t n = 0;
    for (const json& cell : result) {
      if (++n > 64) break;
      decodeValue(cell);
    }
  }
  return 0;
}
