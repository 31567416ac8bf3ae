#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "orderserver/integration/integration.h"
#include "orderserver/storage/database.h"

namespace korvena::server::integration {

struct OrderSpooler::Impl {
  std::string address, dir;
  std::function<void(bool, const std::string&)> log;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;

  void run() {
    std::unique_ptr<Database> db;
    std::string lastError;
    for (;;) {
      try {
        if (!db) db = std::make_unique<Database>(address, Database::Schema::AsItIs);
        const int n = spoolNewOrders(*db, dir);
        if (n > 0 && log) log(false, "sipariş klasörüne " + std::to_string(n) + " sipariş yazıldı: " + dir);
        lastError.clear();
      } catch (const std::exception& e) {
        // Said once per kind of fault; tried again on the next round.
        if (log && lastError != e.what()) log(true, std::string("sipariş klasörüne yazılamadı: ") + e.what());
        lastError = e.what();
        db.reset();
      }
      std::unique_lock<std::mutex> lock(mutex);
      if (wake.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) return;
    }
  }
};

OrderSpooler::OrderSpooler(std::string address, std::string dir,
                           std::function<void(bool warning, const std::string&)> log)
    : impl_(std::make_unique<Impl>()) {
  impl_->address = std::move(address);
  impl_->dir = std::move(dir);
  impl_->log = std::move(log);
}

OrderSpooler::~OrderSpooler() { stop(); }

void OrderSpooler::start() {
  if (impl_->thread.joinable()) return;
  impl_->thread = std::thread([this] { impl_->run(); });
}

void OrderSpooler::stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace korvena::server::integration
