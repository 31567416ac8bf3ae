// Background work over a database: a thread of its own that runs a round every
// period over its own connection, until stopped. The order spooler, the mail
// relay and the webhook sender are such pollers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "orderserver/storage/database.h"

namespace korvena::server {

class DatabasePoller {
 public:
  // One round of the work, over the poller's connection.
  using Round = std::function<void(Database&)>;
  // A round (or opening the connection) threw `what`; `repeated`: the round
  // before failed with the same text. The connection is opened again for the
  // next round.
  using Fault = std::function<void(const std::string& what, bool repeated)>;

  DatabasePoller(std::string address, Database::Schema schema, std::chrono::milliseconds period, Round round,
                 Fault fault);
  ~DatabasePoller();  // stops
  DatabasePoller(const DatabasePoller&) = delete;
  DatabasePoller& operator=(const DatabasePoller&) = delete;

  // Starts the thread (its first round at once); a running poller is left alone.
  void start();
  // Ends the thread after its current round; start() may run it again.
  void stop();

 private:
  void run();

  const std::string address_;
  const Database::Schema schema_;
  const std::chrono::milliseconds period_;
  const Round round_;
  const Fault fault_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korvena::server
