#pragma once
// The HTTP server's workers. The server gives a worker each connection for
// as long as it lives, kept-alive idle time included, so a fixed pool caps
// how many clients are served at once and queues the rest. This pool starts
// a thread whenever a connection arrives and none is free, up to a ceiling;
// threads stay once started (an idle one waits without waking), so the pool
// ends at the size the busiest moment needed.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

#include "devserver/http/http_stats.h"

namespace bc::devserver {

class WorkerPool : public httplib::TaskQueue {
 public:
  // maxWorkers at least 1; stats may be null.
  WorkerPool(size_t maxWorkers, HttpStats* stats);
  ~WorkerPool() override;  // shuts down

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then joins every thread; a later job runs on its caller.
  void shutdown() override;

  size_t Threads() const;

 private:
  void Work();

  const size_t max_;
  HttpStats* stats_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace bc::devserver
