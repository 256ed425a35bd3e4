#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bc::ads {

// One thread that runs posted tasks when they fall due, in order of due time
// and, for equal times, of posting. Tasks run outside the lock, so a task may
// post more. Destruction drops what has not started and joins the thread.
class TimedWorker {
 public:
  using Clock = std::chrono::steady_clock;

  TimedWorker();
  ~TimedWorker();
  TimedWorker(const TimedWorker&) = delete;
  TimedWorker& operator=(const TimedWorker&) = delete;

  void Post(Clock::duration delay, std::function<void()> task);
  // Tasks posted and not yet finished.
  size_t Pending() const;
  // True when the calling thread is this worker's.
  bool OnWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  struct Task {
    Clock::time_point due;
    uint64_t seq;
    std::function<void()> fn;
  };
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Task> tasks_;  // a heap, earliest first
  uint64_t nextSeq_ = 0;
  size_t running_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace bc::ads
