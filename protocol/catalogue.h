// The one catalogue of the order server's methods: name, parameters in the
// server's order (out parameters in their place), result. Both the client proxy
// and the server dispatch are driven by it.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvena {

enum class Kind {
  None,
  Text,
  Integer,      // 32-bit signed
  Int64,
  Double,
  Boolean,
  Object,       // a transfer object; objectType names its class ("baglantiu.TSonucBilgisi")
  RowReader,
  TablePacket,
  Stream,
  JsonArray,
  Callback,
};

struct Param {
  std::string_view name;
  Kind kind;
  bool out = false;
  std::string_view objectType = {};
};

// Who may call a method: the holder of a session, or anyone who brings the
// typed credentials of a sign-in (HTTP Basic), which the method checks itself.
enum class Access { Session, SignIn };

struct MethodDef {
  std::string_view name;
  std::span<const Param> params;
  Kind result;
  std::string_view resultObjectType;  // for Kind::Object results
  bool called;                        // used by the desktop program
  Access access = Access::Session;
};

std::string_view kindName(Kind k);

// Every method of the server class, in the server's declaration order.
std::span<const MethodDef> methodCatalogue();
// nullptr when there is no such method (exact, case-sensitive match).
const MethodDef* findMethod(std::string_view name);

// Number of in (non-out) parameters of a method.
int inParamCount(const MethodDef& m);

// Checks that a JSON value fits a parameter or result kind (an object parameter
// may be null). Throws std::invalid_argument with a Turkish message otherwise.
void checkArgument(const Param& p, const nlohmann::json& value);

}  // namespace korvena
