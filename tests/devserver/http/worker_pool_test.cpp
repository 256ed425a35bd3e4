// The HTTP server's workers: a thread for each connection served at once, up
// to the ceiling, and the rest waiting for one, none dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "devserver/http/worker_pool.h"
#include "support/wait_until.h"

namespace bc::test {
namespace {

using devserver::HttpStats;
using devserver::WorkerPool;

// Jobs that hold their worker until released, as a kept-alive connection does.
struct Held {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> running{0}, done{0};
  std::function<void()> Job() {
    return [this] {
      ++running;
      std::unique_lock l(m);
      cv.wait(l, [this] { return released; });
      --running;
      ++done;
    };
  }
  void Release() {
    {
      std::lock_guard l(m);
      released = true;
    }
    cv.notify_all();
  }
};

TEST(WorkerPool, GrowsToTheConnectionsHeldAtOnceUpToItsCeiling) {
  struct Case {
    const char* name;
    size_t ceiling;
    int jobs;
    int atOnce;  // jobs running before any is released
  } cases[] = {
      // More than the fixed 64 workers the server had: all held at once.
      {"under the ceiling", 256, 200, 200},
      {"at the ceiling", 8, 20, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpStats stats;
    Held held;
    {
      WorkerPool pool(c.ceiling, &stats);
      for (int i = 0; i < c.jobs; ++i) pool.enqueue(held.Job());
      ASSERT_TRUE(WaitUntil([&] { return held.running.load() == c.atOnce; })) << held.running.load();
      EXPECT_EQ(pool.Threads(), static_cast<size_t>(c.atOnce));
      EXPECT_EQ(stats.workers.load(), c.atOnce);
      EXPECT_EQ(stats.busy.load(), c.atOnce);
      EXPECT_EQ(stats.queued.load(), c.jobs - c.atOnce) << "the rest wait";
      held.Release();
      ASSERT_TRUE(WaitUntil([&] { return held.done.load() == c.jobs; })) << held.done.load();
      EXPECT_EQ(pool.Threads(), static_cast<size_t>(c.atOnce)) << "no thread beyond what was needed at once";
      // Once released, later jobs are served by the threads there are.
      std::atomic<int> later{0};
      for (int i = 0; i < 3; ++i) pool.enqueue([&] { ++later; });
      ASSERT_TRUE(WaitUntil([&] { return later.load() == 3; }));
      EXPECT_EQ(pool.Threads(), static_cast<size_t>(c.atOnce));
    }
    EXPECT_EQ(stats.workers.load(), 0) << "every thread joined";
    EXPECT_EQ(stats.busy.load(), 0);
    EXPECT_EQ(stats.queued.load(), 0);
  }
}

TEST(WorkerPool, ShutdownRunsWhatWasQueuedAndThenWhatComesOnItsCaller) {
  HttpStats stats;
  Held held;
  std::atomic<int> ran{0};
  WorkerPool pool(1, &stats);
  pool.enqueue(held.Job());
  ASSERT_TRUE(WaitUntil([&] { return held.running.load() == 1; }));
  for (int i = 0; i < 4; ++i) pool.enqueue([&] { ++ran; });
  held.Release();
  pool.shutdown();
  EXPECT_EQ(ran.load(), 4) << "each job closes its connection's socket: none is dropped";
  pool.enqueue([&] { ++ran; });
  EXPECT_EQ(ran.load(), 5);
  EXPECT_THROW(WorkerPool(0, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace bc::test
