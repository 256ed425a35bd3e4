#include "devserver/http/worker_pool.h"

#include <stdexcept>

namespace bc::devserver {

WorkerPool::WorkerPool(size_t maxWorkers, HttpStats* stats) : max_(maxWorkers), stats_(stats) {
  if (maxWorkers == 0) throw std::invalid_argument("the HTTP server needs at least 1 worker");
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> fn) {
  {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      // Only the job closes its connection's socket: run rather than drop it.
      lock.unlock();
      fn();
      return;
    }
    jobs_.push_back(std::move(fn));
    if (stats_) stats_->queued.fetch_add(1);
    // A thread that has been woken but has not taken its job yet is not idle.
    if (idle_ < jobs_.size() && threads_.size() < max_) {
      threads_.emplace_back([this] { Work(); });
      if (stats_) stats_->workers.fetch_add(1);
      return;
    }
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
  if (stats_) stats_->workers.fetch_sub(static_cast<int64_t>(threads.size()));
}

size_t WorkerPool::Threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (stats_) {
      stats_->queued.fetch_sub(1);
      stats_->busy.fetch_add(1);
    }
    job();
    if (stats_) stats_->busy.fetch_sub(1);
  }
}

}  // namespace bc::devserver
