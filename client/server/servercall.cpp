/*
 * Clones the main connection, opens it with BaglantiAc and creates the server client only on
 * success; isOpen reports that.
 */
#include "client/server/servercall.h"

#include <cassert>

#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/server/utils_ui.h"

namespace korvena {

ServerCall::ServerCall(const Connection& main, Message message) : connection_(main.clone()) {
  if (BaglantiAc(*connection_, message == Message::Show ? 1 : 0))
    client_ = std::make_unique<TServerMethods1Client>(*connection_);
}

ServerCall::~ServerCall() {
  // The client goes before the connection it was built on is closed.
  client_.reset();
  connection_->close();
}

bool ServerCall::isOpen() const { return client_ != nullptr; }

TServerMethods1Client& ServerCall::server() {
  assert(client_);
  return *client_;
}

}  // namespace korvena
