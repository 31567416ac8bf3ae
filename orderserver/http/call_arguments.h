// The in-parameters of one server method call, decoded from the request body
// {"params":[...]} against the method's catalogue entry. Kept apart from the
// dispatcher (no session, no database) so that it can be exercised alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/catalogue.h"

namespace korvena::server {

struct CallArguments {
  std::vector<nlohmann::json> in;  // the in-parameters in declaration order, each checked against its kind
  std::string refusal;             // when not empty: the Turkish reason, answered with 400; `in` is empty
};

// A body nested too deeply, not JSON, without a "params" array, with the
// wrong count of values or a value of the wrong kind is refused; nothing of it
// reaches a handler then.
CallArguments decodeCallArguments(const MethodDef& m, std::string_view body);

}  // namespace korvena::server
