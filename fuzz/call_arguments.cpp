// The server's decoding of a call's arguments: the body {"params":[...]}
// checked against the method catalogue (decodeCallArguments, what dispatch
// does before any handler runs), then each in-parameter read as the handlers
// read it.
//
// Input: the method's name on the first line (an unknown name picks a method
// by its length), then the request body.
// Checked: an accepted body gives exactly the method's in-parameters, each of
// its kind, so that the handlers' typed reads cannot fail; a refused one gives
// a reason and no values; a transfer object argument is either refused by its
// reader (std::invalid_argument) or read back equal after writing it; and the
// accepted arguments sent again are accepted again, unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "method_input.h"
#include "orderserver/http/call_arguments.h"
#include "protocol/catalogue.h"
#include "transfer_objects.h"

namespace {

using nlohmann::json;

// Reads one checked argument as a handler would.
void readAsHandler(const korvena::Param& p, const json& value) {
  using korvena::Kind;
  switch (p.kind) {
    case Kind::Integer: (void)value.get<int>(); break;
    case Kind::Int64: (void)value.get<std::int64_t>(); break;
    case Kind::Double: (void)value.get<double>(); break;
    case Kind::Text: (void)value.get<std::string>(); break;
    case Kind::Boolean: (void)value.get<bool>(); break;
    case Kind::Object:
      if (!value.is_null()) {
        FUZZ_CHECK(value.is_object());
        // An object of the kind the catalogue names; "System.TObject" has no reader.
        korvena::fuzz::decodeTransfer(p.objectType, value);
      }
      break;
    default: FUZZ_CHECK(!"an in-parameter of a kind no call may send was accepted");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvena::fuzz::MethodInput input = korvena::fuzz::methodInput(data, size);
  const korvena::MethodDef& m = input.method;
  const std::string_view body = input.body;

  korvena::server::CallArguments args = korvena::server::decodeCallArguments(m, body);
  if (!args.refusal.empty()) {
    FUZZ_CHECK(args.in.empty());
    return 0;
  }
  FUZZ_CHECK(static_cast<int>(args.in.size()) == korvena::inParamCount(m));
  std::size_t i = 0;
  for (const korvena::Param& p : m.params) {
    if (p.out) continue;
    korvena::checkArgument(p, args.in[i]);  // throws (and so fails) if it does not fit
    readAsHandler(p, args.in[i]);
    ++i;
  }

  // The client sends what it decoded in the same form: accepted again, unchanged.
  const std::string again = json{{"params", args.in}}.dump(-1, ' ', false, json::error_handler_t::replace);
  const korvena::server::CallArguments second = korvena::server::decodeCallArguments(m, again);
  FUZZ_CHECK(second.refusal.empty());
  FUZZ_CHECK(second.in == args.in);
  return 0;
}
