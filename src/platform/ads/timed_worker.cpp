#include "platform/ads/timed_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/log/log.h"

namespace bc::ads {
namespace {

using Clock = TimedWorker::Clock;

struct Task {
  Clock::time_point due;
  uint64_t seq;
  const TimedWorker* owner;
  bc::engine::ClientContext::Pin client;  // given back once fn is gone
  std::function<void()> fn;
};

// std heap functions keep the greatest on top: "greater" puts the earliest there.
bool Later(const Task& a, const Task& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }

// The one thread of every worker, with one heap of everyone's tasks.
class TimerThread {
 public:
  // Never destroyed: a worker may go while the process exits. The thread
  // itself stops before the log does: a task still running then (an SDK
  // callback that logs) would write to a logger already gone.
  static TimerThread& Get() {
    static TimerThread* timer = [] {
      bc::engine::log::Level();  // made before the exit handler below, so destroyed after it runs
      auto* t = new TimerThread;
      std::atexit([] { Get().Stop(); });
      return t;
    }();
    return *timer;
  }

  void Post(const TimedWorker* owner, Clock::duration delay, std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;  // the process is ending
      tasks_.push_back({Clock::now() + std::max(delay, Clock::duration::zero()), nextSeq_++, owner,
                        bc::engine::ClientContext::Pin::Current(), std::move(fn)});
      std::push_heap(tasks_.begin(), tasks_.end(), Later);
      ++queued_[owner];
    }
    wake_.notify_one();
  }

  size_t Pending(const TimedWorker* owner) const {
    std::lock_guard lock(mutex_);
    auto it = queued_.find(owner);
    return (it == queued_.end() ? 0 : it->second) + (running_ == owner ? 1 : 0);
  }

  // Drops the owner's tasks and waits for the one running, unless that is the caller itself.
  void Forget(const TimedWorker* owner) {
    std::vector<Task> dropped;  // destroyed outside the lock: a task's captures may post
    std::unique_lock lock(mutex_);
    auto mine = std::partition(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.owner != owner; });
    dropped.assign(std::make_move_iterator(mine), std::make_move_iterator(tasks_.end()));
    tasks_.erase(mine, tasks_.end());
    std::make_heap(tasks_.begin(), tasks_.end(), Later);
    queued_.erase(owner);
    if (!OnThread()) idle_.wait(lock, [&] { return running_ != owner; });
  }

  bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // As the process ends: what has not started never will, the task running
  // is waited for. The dropped tasks are left as they are; their captures may
  // reach what the exit is tearing down.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      abandoned_ = std::move(tasks_);  // kept, never run or destroyed: this object is never freed
      tasks_.clear();
      queued_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable() && !OnThread()) thread_.join();
  }

 private:
  TimerThread() : thread_([this] { Run(); }) {}

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopping_) return;
      if (tasks_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto due = tasks_.front().due;
      if (Clock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      std::pop_heap(tasks_.begin(), tasks_.end(), Later);
      Task task = std::move(tasks_.back());
      tasks_.pop_back();
      if (auto it = queued_.find(task.owner); it != queued_.end() && --it->second == 0) queued_.erase(it);
      running_ = task.owner;
      lock.unlock();
      {
        bc::engine::ClientContext::WorkScope in(task.client);
        try {
          task.fn();
        } catch (const std::exception& e) {
          // A task's failure must not end the SDKs' thread.
          bc::engine::log::Error("ad SDK task failed: {}", e.what());
        }
        task.fn = nullptr;  // its captures go before its worker may
      }
      task.client.Release();
      lock.lock();
      running_ = nullptr;
      idle_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a task posted
  std::condition_variable idle_;  // a task finished
  std::vector<Task> tasks_;       // a heap, earliest first
  std::vector<Task> abandoned_;   // what was due when the process ended
  std::unordered_map<const TimedWorker*, size_t> queued_;  // tasks_ by owner
  uint64_t nextSeq_ = 0;
  const TimedWorker* running_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

TimedWorker::TimedWorker() { TimerThread::Get(); }

TimedWorker::~TimedWorker() { TimerThread::Get().Forget(this); }

void TimedWorker::Post(Clock::duration delay, std::function<void()> task) {
  TimerThread::Get().Post(this, delay, std::move(task));
}

size_t TimedWorker::Pending() const { return TimerThread::Get().Pending(this); }

bool TimedWorker::OnWorkerThread() const { return TimerThread::Get().OnThread(); }

}  // namespace bc::ads
