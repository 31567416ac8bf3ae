// The input of the targets that fuzz one method's JSON: the method's name on the
// first line (an unknown name picks a method by its length, so every input
// reaches one), the JSON text after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/catalogue.h"

namespace korvena::fuzz {

struct MethodInput {
  const MethodDef& method;
  std::string_view body;
};

inline MethodInput methodInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string_view name = input.substr(0, eol == std::string_view::npos ? input.size() : eol);
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  if (const MethodDef* m = findMethod(name)) return {*m, body};
  const auto all = methodCatalogue();
  return {all[name.size() % all.size()], body};
}

}  // namespace korvena::fuzz
