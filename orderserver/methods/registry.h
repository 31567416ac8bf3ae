// Handlers register themselves beside their definitions:
//
//   KORVENA_METHOD(SepetVer2, sepetVer2);
//
// registerMethods (service.h) copies every registration into a handler table,
// and checkHandlers tells whether a table answers the method catalogue: every
// method the program calls has its handler, and no handler is for a method the
// catalogue does not know. Who may call a method (a session, or the typed
// credentials of a sign-in) is the catalogue's to say, not the handler's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orderserver/service.h"

namespace korvena::server {

struct MethodRegistration {
  MethodRegistration(std::string_view name, Handler handler);
};

// What is wrong with a handler table, one Turkish line each; empty when it
// answers the catalogue.
std::vector<std::string> checkHandlers(const HandlerTable& table);

}  // namespace korvena::server

#define KORVENA_METHOD(name, handler) \
  static const ::korvena::server::MethodRegistration korvenaMethod_##name{#name, handler}
