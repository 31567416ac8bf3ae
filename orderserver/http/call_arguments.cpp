/*
 * Checks a call body in stages and stops at the first failure: a cheap bracket-depth scan before
 * any parsing, then the JSON parse, then the shape and size of "params", then each in-parameter
 * against its catalogue entry, so a refusal carries exactly one reason.
 */
#include "orderserver/http/call_arguments.h"

#include <algorithm>
#include <stdexcept>

namespace korvena::server {

namespace {

constexpr int kMaxJsonDepth = 32;

// Deepest bracket nesting outside strings; bounds the work hostile bodies cause.
int jsonDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Brackets inside strings are skipped, and so are escaped quotes: `[{"a":"]\"["}]` gives 2.
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

CallArguments refused(std::string reason) {
  CallArguments a;
  a.refusal = std::move(reason);
  return a;
}

}  // namespace

CallArguments decodeCallArguments(const MethodDef& m, std::string_view body) {
  if (jsonDepth(body) > kMaxJsonDepth) return refused("İstek çözülemedi: JSON gövdesi çok derin.");
  // Parsed with exceptions off, so a bad body comes back as a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) return refused("İstek çözülemedi: geçerli bir JSON gövdesi bekleniyor.");
  if (!doc.is_object() || !doc.contains("params") || !doc["params"].is_array()) {
    return refused("İstek çözülemedi: \"params\" dizisi bekleniyor.");
  }
  auto& params = doc["params"];
  const int expected = inParamCount(m);
  // Only in-parameters are sent: a method with three params, one of them out, needs exactly two
  // values.
  if (static_cast<int>(params.size()) != expected) {
    return refused("Parametre sayısı hatalı: " + std::string(m.name) + " " + std::to_string(expected) +
                   " parametre bekliyor, " + std::to_string(params.size()) + " geldi.");
  }
  CallArguments args;
  args.in.reserve(params.size());
  std::size_t i = 0;
  // `i` advances only for in-parameters; the count check above keeps it inside `params`.
  for (const Param& p : m.params) {
    if (p.out) continue;
    try {
      checkArgument(p, params[i]);
    } catch (const std::invalid_argument& e) {
      return refused(e.what());
    }
    // Moves each value out of `doc`, which is dropped on return.
    args.in.push_back(std::move(params[i]));
    ++i;
  }
  return args;
}

}  // namespace korvena::server
