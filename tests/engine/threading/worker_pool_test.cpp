#include "platform/engine/threading/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/log/log.h"
#include "support/log_text.h"
#include "support/wait_until.h"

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
  // Made by each client's frame: a worker may write a client's value, not make one.
  {
    ClientContext::Scope in(a);
    *seen = -1;
    wa = pool.Post([] { *seen = ClientContext::Current().Number() * 10; });
  }
  {
    ClientContext::Scope in(b);
    *seen = -1;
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
  std::atomic<bool> workEnded{false};
  auto work = pool.Post([&, token = std::move(token)] {
    started.Open();
    release.Wait();
    workEnded = true;
  });
  started.Wait();  // on a pool thread now, so Finish has to wait rather than run it
  std::atomic<bool> calling{false}, returned{false};
  bool endedFirst = false, functionGone = false;
  std::thread waiter([&] {
    calling = true;
    pool.Finish(work);
    endedFirst = workEnded;
    functionGone = watch.expired();
    returned = true;
  });
  ASSERT_TRUE(bc::test::WaitUntil([&] { return calling.load(); }));
  // A Finish that does not wait returns meanwhile; the verdict is the order below.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.Open();
  waiter.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(endedFirst) << "Finish returned while the work was still running";
  EXPECT_TRUE(functionGone) << "what the function held outlived Finish";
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
  constexpr int kLimit = 3;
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
  // Nobody finishes anything yet: the limit's worth run at once on threads of the pool alone.
  ASSERT_TRUE(bc::test::WaitUntil([&] { return running == kLimit; })) << running << " running";
  EXPECT_EQ(pool.Threads(), size_t(kLimit));
  release.Open();
  for (auto& w : works) pool.Finish(w);
  EXPECT_EQ(done, 12);
  EXPECT_LE(peak, kLimit + 1);  // the pool's threads, and at most one Finish running a piece itself
  EXPECT_EQ(pool.Threads(), size_t(kLimit));
}

TEST(WorkerPool, AFailingPieceIsLoggedAndItsThreadGoesOnWithTheNext) {
  bc::engine::LogCapture log;
  WorkerPool pool(1);
  std::atomic<bool> thrown{false}, ranAfter{false};
  std::thread::id failedOn, nextOn;
  // Neither is Finished until it has run: Finish would run a piece no thread has taken on the test's own.
  auto failing = pool.Post([&] {
    failedOn = std::this_thread::get_id();
    thrown = true;
    throw std::runtime_error("no path");
  });
  ASSERT_TRUE(bc::test::WaitUntil([&] { return thrown.load(); }));
  auto next = pool.Post([&] {
    nextOn = std::this_thread::get_id();
    ranAfter = true;
  });
  ASSERT_TRUE(bc::test::WaitUntil([&] { return ranAfter.load(); })) << "the pool's only thread did not go on";
  pool.Finish(failing);
  pool.Finish(next);
  EXPECT_EQ(nextOn, failedOn);
  EXPECT_NE(failedOn, std::this_thread::get_id());
  EXPECT_EQ(pool.Threads(), 1u);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "worker: no path")) << bc::test::LogText(log);
}

// A piece of work keeps its client pinned from Post until it is over, and
// a client that goes with work of its outstanding aborts rather than leave a
// worker on a dead client.
TEST(WorkerPool, WorkPinsItsClientUntilItIsOver) {
  WorkerPool pool(1);
  ClientContext client(6);
  Gate release;
  WorkerPool::Handle work;
  {
    ClientContext::Scope in(client);
    work = pool.Post([&] { release.Wait(); });
  }
  EXPECT_EQ(client.Outstanding(), 1u);
  release.Open();
  pool.Finish(work);
  EXPECT_EQ(client.Outstanding(), 0u);  // given back before Finish returns, though the handle is still held
}

using WorkerPoolDeathTest = ::testing::Test;

TEST_F(WorkerPoolDeathTest, AClientGoingWithWorkOfItsQueuedAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        WorkerPool pool(1);
        Gate release;
        auto blocker = pool.Post([&] { release.Wait(); });
        auto client = std::make_unique<ClientContext>(7);
        {
          ClientContext::Scope in(*client);
          pool.Post([] {});  // queued behind the blocker, never Finished
        }
        client.reset();
      },
      "ClientContext: client 7 destroyed while 1 piece\\(s\\) of work handed to other threads are outstanding");
}

TEST_F(WorkerPoolDeathTest, WorkMakingAValueOfItsClientAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        WorkerPool pool(1);
        ClientContext client(8);
        ClientContext::Scope in(client);
        std::atomic<bool> started{false};
        auto work = pool.Post([&] {
          started = true;
          *seen = 1;  // no value of this client yet: only its frame thread makes one
        });
        bc::test::WaitUntil([&] { return started.load(); });
        pool.Finish(work);
      },
      "a value of int of client 8 made outside its frame thread");
}
