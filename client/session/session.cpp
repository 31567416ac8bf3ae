/*
 * Creates the session with a default-constructed main connection and the object name "session".
 */
#include "client/session/session.h"

#include "client/server/connection.h"

namespace korvena {

Session::Session(QObject* parent) : QObject(parent), baglanti_(std::make_unique<Connection>()) {
  setObjectName(QStringLiteral("session"));
}

Session::~Session() = default;

}  // namespace korvena
