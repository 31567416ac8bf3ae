// One server call from a view or a service: the main connection is cloned,
// opened with BaglantiAc (with or without its failure message), used, and
// closed on every path, an exception included.
//
//   ServerCall call(session.baglanti(), ServerCall::Message::Show);
//   if (!call) return;                 // not reachable (message already shown)
//   Table t = call->SepetVer2(carino);
//
// Works on any thread; the clone belongs to this object alone.
#pragma once

#include <memory>

namespace korvena {

class Connection;
class TServerMethods1Client;

class ServerCall {
 public:
  enum class Message { Show, Silent };  // BaglantiAc's flag 1 or 0

  ServerCall(const Connection& main, Message message);
  ~ServerCall();
  ServerCall(const ServerCall&) = delete;
  ServerCall& operator=(const ServerCall&) = delete;

  bool isOpen() const;
  explicit operator bool() const { return isOpen(); }

  // Only while open.
  TServerMethods1Client& server();
  TServerMethods1Client* operator->() { return &server(); }
  Connection& connection() { return *connection_; }

 private:
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<TServerMethods1Client> client_;
};

}  // namespace korvena
