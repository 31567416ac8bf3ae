/*
 * Holds one connection clone per call. The constructors open the clone and create the client only
 * when opening succeeds; the destructor drops the client before closing the clone.
 */
#include "client/ui/server_call.h"

#include <cassert>

#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"

namespace korvena {

ServerCall::ServerCall(const Connection& main, Message message, std::stop_token stop) : connection_(main.clone()) {
  // Show passes 1 to BaglantiAc and Silent passes 0. On failure client_ stays null, so isOpen is
  // false.
  if (BaglantiAc(*connection_, message == Message::Show ? 1 : 0, stop))
    client_ = std::make_unique<TServerMethods1Client>(*connection_);
}

ServerCall::ServerCall(const Connection& main, Opening opening, std::stop_token stop) : connection_(main.clone()) {
  if (stop.stop_requested()) throw CallCancelled();
  if (opening == Opening::Once) {
    connection_->open();  // raises ServerError (Type::Connection) with the failure's text
  } else if (!BaglantiAc(*connection_, 0, stop)) {
    // A failure after a stop request is raised as CallCancelled, not as a connection error.
    if (stop.stop_requested()) throw CallCancelled();
    throw ServerError(ServerError::Type::Connection, kConnectionFailedMessage.toStdString());
  }
  client_ = std::make_unique<TServerMethods1Client>(*connection_);
}

ServerCall::~ServerCall() {
  // The client is released before its connection is closed.
  client_.reset();
  try {
    connection_->close();
  } catch (...) {
    // Closing a clone never fails the caller.
  }
}

bool ServerCall::isOpen() const { return client_ != nullptr; }

TServerMethods1Client& ServerCall::server() {
  assert(client_);
  return *client_;
}

}  // namespace korvena
