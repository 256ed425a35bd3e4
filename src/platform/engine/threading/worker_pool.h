#pragma once
// Threads that run work handed over by a client's frame (path searches), so
// that many clients in one process share a few threads instead of each
// starting its own. Threads are started as work arrives, up to a limit, and
// kept. Each piece of work runs with the client context of the thread that
// posted it made current, and pins that context until it is over: a context
// that goes with work of its still queued or running aborts.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/threading/client_context.h"

namespace bc::engine {

class WorkerPool {
 public:
  struct Work;
  using Handle = std::shared_ptr<Work>;

  explicit WorkerPool(size_t maxThreads);
  // Drops work not yet started, waits for the rest.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's pool: at least 16 threads, or one per core where there
  // are more. Never destroyed.
  static WorkerPool& Shared();

  // Runs `fn` on a pool thread, which starts at once when fewer than the
  // limit are busy. An exception from `fn` is logged. The poster's client
  // context must outlive the work (Finish it first); `fn` may read that
  // client's values but not make new ones.
  Handle Post(std::function<void()> fn);
  // Returns once the work has run and its function is destroyed: waits for
  // it when it is running, runs it on the calling thread when no pool thread
  // has taken it yet. Afterwards the pool holds nothing of it.
  void Finish(const Handle& work);

  size_t Threads() const;
  size_t MaxThreads() const { return maxThreads_; }

 private:
  void Run();
  static void Execute(Work& work);

  const size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // work queued, or stop
  std::condition_variable done_;  // some work finished
  std::deque<Handle> queue_;
  size_t idle_ = 0;  // threads waiting for work
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace bc::engine
