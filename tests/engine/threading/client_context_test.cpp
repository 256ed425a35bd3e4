#include "platform/engine/threading/client_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using bc::engine::ClientContext;
using bc::engine::ClientLocal;

namespace {

ClientLocal<int> counter;
ClientLocal<std::string> name;

// Records its own destruction, to check the order values are dropped in.
struct Recorder {
  std::vector<std::string>* log = nullptr;
  std::string label;
  ~Recorder() {
    if (log) log->push_back(label);
  }
};
ClientLocal<Recorder> first;
ClientLocal<Recorder> second;

// Records, as it goes, the client it sees and that client's counter.
int droppedIn = -1, counterAtDrop = -1;
struct Witness {
  bool armed = false;
  ~Witness() {
    if (!armed) return;
    droppedIn = ClientContext::Current().Number();
    counterAtDrop = *counter;
  }
};
ClientLocal<Witness> witness;

}  // namespace

TEST(ClientContext, EachContextHasItsOwnValuesAndTheProcessKeepsItsOwn) {
  *counter = 5;
  ClientContext a(1), b(2);
  {
    ClientContext::Scope in(a);
    EXPECT_EQ(ClientContext::Current().Number(), 1);
    EXPECT_EQ(*counter, 0);  // value-initialised on first use
    *counter = 11;
    *name = "a";
    {
      ClientContext::Scope nested(b);
      EXPECT_EQ(ClientContext::Current().Number(), 2);
      EXPECT_EQ(*counter, 0);
      *counter = 22;
    }
    EXPECT_EQ(*counter, 11);  // the scope put a back
    EXPECT_EQ(*name, "a");
  }
  EXPECT_EQ(&ClientContext::Current(), &ClientContext::Process());
  EXPECT_EQ(ClientContext::Current().Number(), 0);
  EXPECT_EQ(*counter, 5);
  EXPECT_EQ(*name, "");
}

TEST(ClientContext, ThreadsSeeOnlyTheContextTheyMadeCurrent) {
  ClientContext a(1);
  ClientContext::Scope in(a);
  *counter = 7;
  int seenWithout = -1, seenWith = -1;
  std::thread([&] { seenWithout = ClientContext::Current().Number(); }).join();
  std::thread([&, pin = ClientContext::Pin::Current()] {
    ClientContext::WorkScope carried(pin);
    seenWith = *counter;
  }).join();
  EXPECT_EQ(seenWithout, 0);
  EXPECT_EQ(seenWith, 7);
}

TEST(ClientContext, ValuesAreDroppedNewestFirst) {
  std::vector<std::string> log;
  {
    ClientContext c(3);
    ClientContext::Scope in(c);
    second->log = &log;  // made first, so dropped last
    second->label = "second";
    first->log = &log;
    first->label = "first";
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

// Threads of no client (an SDK's, a library's) all reach the process's own
// values, and may be the first to use one.
ClientLocal<std::string> firstUsed[8];

TEST(ClientContext, ThreadsOfNoClientFirstUsingTheProcesssValuesAtOnceGetTheSameOnes) {
  constexpr int kThreads = 8;
  std::vector<std::vector<const std::string*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) seen[t].push_back(&*firstUsed[(i + t) % 8]);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[t][i], &*firstUsed[(i + t) % 8]) << "thread " << t << ", value " << i;
  // A scope on the process's own reaches the very same values.
  ClientContext::Scope in(ClientContext::Process());
  EXPECT_EQ(&*firstUsed[3], seen[0][3]);
}

TEST(ClientContext, ValuesAreDroppedWithTheirOwnContextCurrent) {
  *counter = 1;  // the process's own
  {
    auto c = std::make_unique<ClientContext>(4);
    {
      ClientContext::Scope in(*c);
      *counter = 44;
      witness->armed = true;  // made after counter: dropped before it
    }
    ClientContext other(5);
    ClientContext::Scope elsewhere(other);  // the thread is in another client when c goes
    c.reset();
    EXPECT_EQ(ClientContext::Current().Number(), 5);
  }
  EXPECT_EQ(droppedIn, 4);
  EXPECT_EQ(counterAtDrop, 44);
  EXPECT_EQ(*counter, 1);
}

// A thread working for a client reads values its frame made while the frame
// makes more: made values never move.
TEST(ClientContext, AWorkingThreadReadsMadeValuesWhileTheFrameMakesMore) {
  constexpr int kMore = 200;
  std::vector<std::unique_ptr<ClientLocal<int>>> more;
  for (int i = 0; i < kMore; ++i) more.push_back(std::make_unique<ClientLocal<int>>());
  ClientContext c(9);
  ClientContext::Scope in(c);
  *counter = 9;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, reads{0};
  std::thread reader([&, pin = ClientContext::Pin::Current()] {
    ClientContext::WorkScope carried(pin);
    while (!stop.load(std::memory_order_relaxed) || reads == 0) {
      if (*counter != 9) ++wrong;
      ++reads;
    }
  });
  for (int i = 0; i < kMore; ++i) **more[size_t(i)] = i;
  stop = true;
  reader.join();
  EXPECT_EQ(wrong, 0);
  for (int i = 0; i < kMore; ++i) EXPECT_EQ(**more[size_t(i)], i);
}

TEST(ClientContext, AFrameScopeMayMoveToAnotherThreadOnceTheFirstHasLeftIt) {
  ClientContext c(10);
  {
    ClientContext::Scope in(c);
    ClientContext::Scope again(c);  // nested on the same thread
    EXPECT_TRUE(c.OnFrameThread());
    *counter = 1;
  }
  EXPECT_FALSE(c.OnFrameThread());
  bool frameThere = false;
  std::thread([&] {
    ClientContext::Scope in(c);
    frameThere = c.OnFrameThread();
    *name = "made on the second thread";
  }).join();
  EXPECT_TRUE(frameThere);
  ClientContext::Scope in(c);
  EXPECT_EQ(*counter, 1);
  EXPECT_EQ(*name, "made on the second thread");
}

// Each rule a thread can break, and the message that names it.
TEST(ClientContextDeathTest, BrokenThreadRulesAbortNamingTheRuleAndTheClient) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* rule;
    void (*breakIt)();
    const char* message;
  };
  const Case cases[] = {
      {"a working thread makes a value",
       [] {
         ClientContext c(3);
         ClientContext::Scope in(c);
         std::thread([pin = ClientContext::Pin::Current()] {
           ClientContext::WorkScope carried(pin);
           *name = "x";
         }).join();
       },
       "a value of std::(__cxx11::)?basic_string.* of client 3 made outside its frame thread"},
      {"a second thread enters a frame scope",
       [] {
         ClientContext c(4);
         ClientContext::Scope in(c);
         std::thread([&] { ClientContext::Scope second(c); }).join();
       },
       "client 4's frame scope opened on a second thread while another is inside it"},
      {"a client goes while pinned",
       [] {
         auto c = std::make_unique<ClientContext>(5);
         ClientContext::Pin pin;
         {
           ClientContext::Scope in(*c);
           pin = ClientContext::Pin::Current();
         }
         c.reset();
       },
       "client 5 destroyed while 1 piece\\(s\\) of work handed to other threads are outstanding"},
      {"work runs on a pin given back",
       [] {
         ClientContext c(6);
         ClientContext::Scope in(c);
         auto pin = ClientContext::Pin::Current();
         pin.Release();
         ClientContext::WorkScope carried(pin);
       },
       "WorkScope: opened with an empty pin"},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.breakIt(), c.message) << c.rule;
}
