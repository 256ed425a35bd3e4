#include "platform/engine/threading/worker_pool.h"

#include <algorithm>
#include <exception>

#include "platform/engine/log/log.h"

namespace bc::engine {

struct WorkerPool::Work {
  enum class State { Queued, Running, Done };
  std::function<void()> fn;
  ClientContext::Pin client;  // given back once fn is gone, before anyone learns the work is done
  State state = State::Queued;  // under the pool's mutex
};

WorkerPool::WorkerPool(size_t maxThreads) : maxThreads_(std::max<size_t>(maxThreads, 1)) {}

WorkerPool::~WorkerPool() {
  std::deque<Handle> dropped;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

WorkerPool& WorkerPool::Shared() {
  // Never destroyed: a client may still finish its work while the process exits.
  static WorkerPool* pool = new WorkerPool(std::max<size_t>(16, std::thread::hardware_concurrency()));
  return *pool;
}

WorkerPool::Handle WorkerPool::Post(std::function<void()> fn) {
  auto work = std::make_shared<Work>();
  work->fn = std::move(fn);
  work->client = ClientContext::Pin::Current();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(work);
    // Every queued piece needs an idle thread of its own to start at once.
    if (queue_.size() > idle_ && threads_.size() < maxThreads_) threads_.emplace_back([this] { Run(); });
  }
  wake_.notify_one();
  return work;
}

void WorkerPool::Execute(Work& work) {
  {
    ClientContext::WorkScope in(work.client);
    try {
      work.fn();
    } catch (const std::exception& e) {
      log::Error("worker: {}", e.what());
    }
    work.fn = nullptr;  // what it holds goes before anyone learns it is done
  }
  work.client.Release();
}

void WorkerPool::Finish(const Handle& work) {
  if (!work) return;
  std::unique_lock lock(mutex_);
  if (work->state == Work::State::Queued) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), work));
    work->state = Work::State::Running;
    lock.unlock();
    Execute(*work);
    lock.lock();
    work->state = Work::State::Done;
    return;
  }
  done_.wait(lock, [&] { return work->state == Work::State::Done; });
}

size_t WorkerPool::Threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    --idle_;
    if (stop_) return;
    Handle work = std::move(queue_.front());
    queue_.pop_front();
    work->state = Work::State::Running;
    lock.unlock();
    Execute(*work);
    lock.lock();
    work->state = Work::State::Done;
    done_.notify_all();
  }
}

}  // namespace bc::engine
