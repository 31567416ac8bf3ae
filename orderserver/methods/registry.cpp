/*
 * Collects method registrations made by static objects into one list, copies them into a handler
 * table on request, and compares a table against the method catalogue, reporting each mismatch as
 * one Turkish line.
 */
#include "orderserver/methods/registry.h"

#include <stdexcept>
#include <utility>

#include "protocol/catalogue.h"

namespace korvena::server {

namespace {

// Filled by the static registrations before main() runs; read afterwards.
std::vector<std::pair<std::string, Handler>>& registrations() {
  // A function-local static is built on first use, so a registration running from another file's
  // static initialiser never finds the list unconstructed.
  static std::vector<std::pair<std::string, Handler>> all;
  return all;
}

}  // namespace

MethodRegistration::MethodRegistration(std::string_view name, Handler handler) {
  registrations().emplace_back(std::string(name), std::move(handler));
}

void registerMethods(HandlerTable& table) {
  for (const auto& [name, handler] : registrations()) {
    // emplace keeps an existing entry and returns false, so a second registration of one name
    // throws instead of replacing the first.
    if (!table.emplace(name, HandlerEntry{handler}).second) {
      throw std::logic_error("server method registered twice: " + name);
    }
  }
}

std::vector<std::string> checkHandlers(const HandlerTable& table) {
  std::vector<std::string> problems;
  for (const auto& [name, entry] : table) {
    if (!findMethod(name)) problems.push_back("Katalogda olmayan metodun işleyicisi var: " + name);
    if (!entry.handler) problems.push_back("Metodun işleyicisi boş: " + name);
  }
  for (const MethodDef& m : methodCatalogue()) {
    // Only catalogue methods marked as called must have a handler; others may lack one.
    if (m.called && table.find(m.name) == table.end()) {
      problems.push_back("Programın çağırdığı metodun işleyicisi yok: " + std::string(m.name));
    }
  }
  return problems;
}

}  // namespace korvena::server
