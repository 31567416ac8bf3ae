// One server call from a view or a service: the main connection is cloned,
// opened, used, and closed on every path, an exception included.
//
//   ServerCall call(session.baglanti(), ServerCall::Message::Show);
//   if (!call) return;                 // not reachable (message already shown)
//   Table t = call->SepetVer2(carino);
//
// The forms with an Opening never show anything themselves: a clone that does
// not open raises ServerError (Type::Connection), which the one error adapter
// (reportErrors / showErrorReport, client/ui/async.h) shows as
// "Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!". They are what the
// asynchronous call (korvena::call, client/ui/call.h) is built on:
//
//   ServerCall call(bagim, Opening::Once);     // throws when not reachable
//   Table t = call->BakiyelerVer2(carino);
//
// A stop token ends the opening's retries early (the call's context is gone);
// the opening then raises CallCancelled.
//
// Works on any thread; the clone belongs to this object alone.
#pragma once

#include <memory>
#include <stdexcept>
#include <stop_token>

namespace korvena {

class Connection;
class TServerMethods1Client;

// How a call opens its clone: BaglantiAc's retries, or one plain open (the
// windows whose commands open once and report the failure at once).
enum class Opening { Retries, Once };

// Raised by an opening whose stop was requested: nobody waits for the answer.
struct CallCancelled : std::runtime_error {
  CallCancelled() : std::runtime_error("Çağrı iptal edildi.") {}
};

class ServerCall {
 public:
  enum class Message { Show, Silent };  // BaglantiAc's flag 1 or 0

  // Opens with BaglantiAc; not open afterwards when the server is unreachable
  // or `stop` was requested (then without the message).
  ServerCall(const Connection& main, Message message, std::stop_token stop = {});
  // Opens or raises: ServerError (Type::Connection) when the server is not
  // reachable, CallCancelled when `stop` was requested first.
  ServerCall(const Connection& main, Opening opening, std::stop_token stop = {});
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
