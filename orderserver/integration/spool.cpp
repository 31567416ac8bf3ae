/*
 * Polls the database once a second and writes new orders into the folder `dir` through
 * spoolNewOrders. When a round writes any orders, it logs how many. Each kind of fault is logged
 * as a warning once. start and stop pass straight to the DatabasePoller held in Impl, which is
 * built in the constructor.
 */
#include <chrono>

#include "orderserver/integration/integration.h"
#include "orderserver/storage/database_poller.h"

namespace korvena::server::integration {

struct OrderSpooler::Impl {
  DatabasePoller poller;
};

OrderSpooler::OrderSpooler(std::string address, std::string dir,
                           std::function<void(bool warning, const std::string&)> log) {
  auto round = [dir, log](Database& db) {
    const int n = spoolNewOrders(db, dir);
    // A round that writes nothing logs nothing. The log callback may be empty, so each use checks
    // it first.
    if (n > 0 && log) log(false, "sipariş klasörüne " + std::to_string(n) + " sipariş yazıldı: " + dir);
  };
  // Said once per kind of fault; tried again on the next round.
  auto fault = [log](const std::string& what, bool repeated) {
    if (log && !repeated) log(true, "sipariş klasörüne yazılamadı: " + what);
  };
  // The poller takes the address, the as-is schema, the one-second period and both lambdas.
  // `round` receives the poller's Database& on every period.
  impl_.reset(new Impl{DatabasePoller(std::move(address), Database::Schema::AsItIs, std::chrono::seconds(1),
                                      std::move(round), std::move(fault))});
}

OrderSpooler::~OrderSpooler() = default;

void OrderSpooler::start() { impl_->poller.start(); }

void OrderSpooler::stop() { impl_->poller.stop(); }

}  // namespace korvena::server::integration
