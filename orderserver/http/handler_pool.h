// A fixed set of threads running queued jobs, with a bounded queue: a job that
// finds the queue full is refused at once (the caller answers 503), so a flood
// of requests cannot grow memory or latency without bound.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvena::server {

class HandlerPool {
 public:
  HandlerPool(std::size_t threads, std::size_t queueLimit);
  ~HandlerPool();  // runs what is queued, then joins
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Queues the job; false when the queue is full or the pool is stopping.
  bool trySubmit(std::function<void()> job);
  // Runs what is queued and joins the threads; later submits are refused.
  void stop();

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t queueLimit_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace korvena::server
