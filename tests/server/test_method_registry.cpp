// The handlers that register themselves against the method catalogue: the
// server's own table answers it, and a server whose table does not refuses to
// start, naming what is wrong.
#include <gtest/gtest.h>

#include "orderserver/methods/registry.h"
#include "protocol/catalogue.h"
#include "tests/support/test_server.h"

namespace korvena::server::test {
namespace {

TEST(MethodRegistry, EveryCalledMethodHasItsHandlerAndNoneIsUnknown) {
  HandlerTable table;
  registerMethods(table);
  EXPECT_TRUE(checkHandlers(table).empty());
  for (const MethodDef& m : methodCatalogue()) {
    if (m.called) EXPECT_TRUE(table.count(m.name)) << m.name;
  }
  // Registering again is a fault of the program, not a silent overwrite.
  EXPECT_THROW(registerMethods(table), std::logic_error);
}

TEST(MethodRegistry, AServerWhoseHandlersDoNotFitTheCatalogueDoesNotStart) {
  struct Case {
    const char* what;
    std::function<void(HandlerTable&)> change;
    const char* named;
  } cases[] = {
      {"a called method without a handler", [](HandlerTable& t) { t.erase("SepetVer2"); }, "SepetVer2"},
      {"a handler for no method", [](HandlerTable& t) { t["SepetVer9"] = t.at("SepetVer2"); }, "SepetVer9"},
      {"an empty handler", [](HandlerTable& t) { t["TeslimVer"].handler = nullptr; }, "TeslimVer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    korvena::testing::TestServerOptions options;
    options.adjustHandlers = c.change;
    try {
      korvena::testing::TestServer server(options);
      ADD_FAILURE() << "the server started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

TEST(MethodRegistry, OnlyTheSignInMethodTakesCredentials) {
  int signIns = 0;
  for (const MethodDef& m : methodCatalogue()) {
    if (m.access == Access::SignIn) {
      ++signIns;
      EXPECT_EQ(m.name, "BuyukGetir");
    }
  }
  EXPECT_EQ(signIns, 1);
}

}  // namespace
}  // namespace korvena::server::test
