// The answer of one method call as the connection reads it.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace korvena {

struct CallReply {
  nlohmann::json result;
  std::vector<nlohmann::json> outs;
};

}  // namespace korvena
