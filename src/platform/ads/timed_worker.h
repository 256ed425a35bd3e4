#pragma once
#include <chrono>
#include <cstddef>
#include <functional>

namespace bc::ads {

// Runs posted tasks when they fall due, in order of due time and, for equal
// times, of posting. Tasks run outside any lock, so a task may post more.
// Destruction drops what has not started and waits for a task running.
//
// Every worker of the process shares one thread (the SDKs' thread), so the
// many clients of one process do not start one each; a task runs with the
// client context of the thread that posted it made current, and pins it (the
// context must outlive the worker). A task reads its client's values but
// makes none: the client's frame thread makes them.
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
  // True when the calling thread is the one running the tasks.
  bool OnWorkerThread() const;
};

}  // namespace bc::ads
