#include "platform/engine/threading/client_context.h"

#include <gtest/gtest.h>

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
  std::thread([&, &context = ClientContext::Current()] {
    ClientContext::Scope carried(context);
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
