#include "platform/ads/timed_worker.h"

#include <algorithm>

#include "platform/engine/log.h"

namespace bc::ads {
namespace {
// std heap functions keep the greatest on top: "greater" puts the earliest there.
bool Later(const auto& a, const auto& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
}  // namespace

TimedWorker::TimedWorker() : thread_([this] { Run(); }) {}

TimedWorker::~TimedWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TimedWorker::Post(Clock::duration delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({Clock::now() + std::max(delay, Clock::duration::zero()), nextSeq_++, std::move(task)});
    std::push_heap(tasks_.begin(), tasks_.end(), Later<Task, Task>);
  }
  wake_.notify_all();
}

size_t TimedWorker::Pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size() + running_;
}

void TimedWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stop_) return;
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto due = tasks_.front().due;
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    std::pop_heap(tasks_.begin(), tasks_.end(), Later<Task, Task>);
    Task task = std::move(tasks_.back());
    tasks_.pop_back();
    ++running_;
    lock.unlock();
    try {
      task.fn();
    } catch (const std::exception& e) {
      // A task's failure must not end the SDK's thread.
      bc::engine::log::Error("ad SDK task failed: {}", e.what());
    }
    lock.lock();
    --running_;
  }
}

}  // namespace bc::ads
