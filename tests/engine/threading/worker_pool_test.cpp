#include "platform/engine/threading/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using bc::engine::ClientContext;
using bc::engine::ClientLocal;
using bc::engine::WorkerPool;

namespace {

ClientLocal<int> seen;

// Holds work until opened, so a test can know what is running.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace

TEST(WorkerPool, WorkRunsInThePostersClientAndItsResultReachesThatClientOnly) {
  WorkerPool pool(4);
  ClientContext a(1), b(2);
  WorkerPool::Handle wa, wb;
  {
    ClientContext::Scope in(a);
    wa = pool.Post([] { *seen = ClientContext::Current().Number() * 10; });
  }
  {
    ClientContext::Scope in(b);
    wb = pool.Post([] { *seen = ClientContext::Current().Number() * 10; });
  }
  pool.Finish(wa);
  pool.Finish(wb);
  EXPECT_EQ(*seen, 0);  // the process's own was not touched
  {
    ClientContext::Scope in(a);
    EXPECT_EQ(*seen, 10);
  }
  {
    ClientContext::Scope in(b);
    EXPECT_EQ(*seen, 20);
  }
}

TEST(WorkerPool, FinishWaitsForRunningWorkAndItsFunctionIsGoneAfter) {
  WorkerPool pool(2);
  Gate started, release;
  auto token = std::make_shared<int>(7);
  std::weak_ptr<int> watch = token;
  auto work = pool.Post([&, token = std::move(token)] {
    started.Open();
    release.Wait();
  });
  started.Wait();
  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    pool.Finish(work);
    finished = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(finished);  // still held at the gate
  release.Open();
  waiter.join();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(watch.expired());  // what the function held went before Finish returned
}

TEST(WorkerPool, WorkNoThreadHasTakenRunsOnTheFinishingThread) {
  WorkerPool pool(1);
  Gate release;
  auto blocker = pool.Post([&] { release.Wait(); });
  std::thread::id ranOn;
  ClientContext client(5);
  int number = -1;
  WorkerPool::Handle queued;
  {
    ClientContext::Scope in(client);
    queued = pool.Post([&] {
      ranOn = std::this_thread::get_id();
      number = ClientContext::Current().Number();
    });
  }
  pool.Finish(queued);  // the only thread is held: it runs here, in its own client
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(number, 5);
  release.Open();
  pool.Finish(blocker);
}

TEST(WorkerPool, ThreadsStartAsWorkArrivesUpToTheLimitAndEveryPieceRuns) {
  constexpr size_t kLimit = 3;
  WorkerPool pool(kLimit);
  EXPECT_EQ(pool.Threads(), 0u);
  Gate release;
  std::atomic<int> running{0}, peak{0}, done{0};
  std::vector<WorkerPool::Handle> works;
  for (int i = 0; i < 12; ++i)
    works.push_back(pool.Post([&] {
      int now = ++running;
      for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {
      }
      release.Wait();
      --running;
      ++done;
    }));
  EXPECT_LE(pool.Threads(), kLimit);
  release.Open();
  for (auto& w : works) pool.Finish(w);
  EXPECT_EQ(done, 12);
  EXPECT_LE(peak, int(kLimit) + 1);  // the pool's threads, and at most one Finish running a piece itself
  EXPECT_EQ(pool.Threads(), kLimit);
}

TEST(WorkerPool, AFailingPieceIsLoggedAndTheThreadGoesOn) {
  WorkerPool pool(1);
  pool.Finish(pool.Post([] { throw std::runtime_error("no path"); }));
  std::atomic<bool> ran{false};
  pool.Finish(pool.Post([&] { ran = true; }));
  EXPECT_TRUE(ran);
}
