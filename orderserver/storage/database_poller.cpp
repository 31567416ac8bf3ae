/*
 * Runs a poller's thread: start launches run, which opens a connection when it has none, runs one
 * round, reports any failure and drops the connection, then sleeps on wake_ for the period. stop
 * sets stopping_ under mutex_ and joins.
 */
#include "orderserver/storage/database_poller.h"

#include <exception>
#include <memory>
#include <utility>

namespace korvena::server {

DatabasePoller::DatabasePoller(std::string address, Database::Schema schema, std::chrono::milliseconds period,
                               Round round, Fault fault)
    : address_(std::move(address)),
      schema_(schema),
      period_(period),
      round_(std::move(round)),
      fault_(std::move(fault)) {}

DatabasePoller::~DatabasePoller() { stop(); }

void DatabasePoller::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared so a poller stopped before can run again; left set, run would end after its first
    // round.
    stopping_ = false;
  }
  thread_ = std::thread([this] { run(); });
}

void DatabasePoller::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DatabasePoller::run() {
  std::unique_ptr<Database> db;
  std::string lastFault;
  for (;;) {
    try {
      if (!db) db = std::make_unique<Database>(address_, schema_);
      round_(*db);
      lastFault.clear();
    } catch (const std::exception& e) {
      // Compared with the previous round's text, which a successful round clears.
      if (fault_) fault_(e.what(), lastFault == e.what());
      lastFault = e.what();
      db.reset();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns true once stopping_ is set, ending the thread; a stop during a round takes effect
    // here, after it.
    if (wake_.wait_for(lock, period_, [this] { return stopping_; })) return;
  }
}

}  // namespace korvena::server
