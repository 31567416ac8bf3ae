// A connection to the order server: a description (scheme, host, port, context,
// TLS settings, credentials for sign-in, the session once signed in) that can be
// cloned, plus its open state. Plain C++; used by the UI thread and by workers,
// each on its own clone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "protocol/catalogue.h"

namespace korvena {

struct TlsSettings {
  bool enabled = false;
  std::string caCertFile;   // PEM file of trusted certificates; empty: system store
  bool verifyPeer = true;
};

// An error of the transport or of the server method; what() is the text to show
// (the server's own Turkish message when the server answered).
struct ServerError : std::runtime_error {
  enum class Type { Connection, Server, Protocol };
  Type type;
  int httpStatus;
  ServerError(Type type, const std::string& message, int httpStatus = 0)
      : std::runtime_error(message), type(type), httpStatus(httpStatus) {}
};

// Receives a stream result as it arrives: first the exact size, then blocks.
struct StreamSink {
  std::function<void(std::int64_t size)> begin;
  std::function<bool(const char* data, std::size_t length)> block;  // false aborts
};

// The answer of one call: its result and out parameters (client/server/call_reply.h;
// only the proxy and the connection read it, so the JSON library stays out of
// every other file that talks to the server).
struct CallReply;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;

  // Description.
  std::string hostName;
  int port = 9090;
  std::string context = "datasnap/";
  TlsSettings tls;
  int connectTimeoutMs = 5000;
  int readTimeoutMs = 30000;
  std::string sessionToken;     // set by a successful sign-in (BuyukGetir)
  std::string signInUser;       // typed credentials, sent with BuyukGetir only
  std::string signInPassword;

  std::string scheme() const { return tls.enabled ? "https" : "http"; }

  // A closed connection with the same description (and session).
  std::unique_ptr<Connection> clone() const;

  // Opening really reaches the server (a health request); throws ServerError.
  void open();
  void close();
  bool isOpen() const;

  // One method call: in-parameters in catalogue order (objects as JSON, null
  // allowed). Stream results go to `sink`: begin() with the exact size before
  // any block, then the blocks as they arrive.
  // A non-empty idempotency key lets the server answer a repeated call with its
  // first answer. Throws ServerError. Used by the proxy.
  //
  // A Connection is used by one thread at a time; each thread works on its own
  // clone().
  CallReply call(const MethodDef& method, const nlohmann::json& inArgs, StreamSink* sink = nullptr,
                 const std::string& idempotencyKey = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace korvena
