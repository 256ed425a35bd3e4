/*
 * Exercises the event manager by itself, with no engine or frames: a test subscribes handlers,
 * fires arguments and checks what was called. Fire puts arguments in a queue that Update delivers
 * on the calling thread, while FireNow delivers before it returns. TestArgs counts how often it is
 * cleared and Recorder keeps the calls in order, so together they show both delivery and clean-up.
 * The last test needs no manager and checks the network argument types alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/framework/event/event_manager.h"

namespace bc::framework {
namespace {

class TestArgs : public GameEventArgs {
 public:
  explicit TestArgs(int32_t id, std::string text = "") : id_(id), text(std::move(text)) {}
  int32_t Id() const override { return id_; }
  // Counts instead of wiping the text, so a test can see that the manager cleared the arguments
  // once delivery was over.
  void Clear() override { ++clears; }
  int32_t id_;
  std::string text;
  int clears = 0;
};

struct Recorder {
  std::vector<std::string> calls;
  // The handler keeps a pointer to this recorder, which must outlive every delivery, and casts
  // unchecked, so it may only receive TestArgs. Each call makes a handler with an identity of its
  // own.
  EventHandler Handler(std::string name) {
    return EventHandler([this, name](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
      calls.push_back(name + ":" + static_cast<TestArgs&>(*e).text);
    });
  }
};

TEST(EventManager, FireIsQueuedUntilUpdateAndFireNowIsImmediate) {
  EventManager events;
  Recorder r;
  events.Subscribe(1, r.Handler("a"));
  auto queued = std::make_shared<TestArgs>(1, "later");
  events.Fire({}, queued);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(events.QueuedCount(), 1u);
  auto now = std::make_shared<TestArgs>(1, "now");
  // Overtakes the event already queued: "now" is recorded before "later", and the queue is left as
  // it was.
  events.FireNow({}, now);
  EXPECT_EQ(r.calls, std::vector<std::string>{"a:now"});
  EXPECT_EQ(now->clears, 1);
  events.Update();
  EXPECT_EQ(r.calls, (std::vector<std::string>{"a:now", "a:later"}));
  EXPECT_EQ(queued->clears, 1);
  EXPECT_EQ(events.QueuedCount(), 0u);
}

TEST(EventManager, HandlersRunInSubscriptionOrderAndOnlyForTheirId) {
  EventManager events;
  Recorder r;
  events.Subscribe(1, r.Handler("a"));
  events.Subscribe(1, r.Handler("b"));
  events.Subscribe(2, r.Handler("c"));
  events.FireNow({}, std::make_shared<TestArgs>(1, "x"));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"a:x", "b:x"}));
  auto unheard = std::make_shared<TestArgs>(3);
  events.FireNow({}, unheard);
  EXPECT_EQ(unheard->clears, 1);  // cleared even when nobody listened
}

TEST(EventManager, IdentityDecidesDuplicatesAndUnsubscribe) {
  EventManager events;
  int calls = 0;
  int owner = 0;
  auto fn = [&](const EventSender&, const std::shared_ptr<GameEventArgs>&) { ++calls; };
  // A handler's identity is its owner together with the number. The same function is used
  // throughout to show that it plays no part.
  EventHandler member(&owner, 7, fn);
  events.Subscribe(1, member);
  EXPECT_THROW(events.Subscribe(1, EventHandler(&owner, 7, fn)), std::invalid_argument);
  events.Subscribe(1, EventHandler(&owner, 8, fn));
  events.Subscribe(2, EventHandler(&owner, 7, fn));
  EventHandler anonymous(fn);
  events.Subscribe(1, anonymous);
  events.Subscribe(1, EventHandler(fn));  // another anonymous handler is another identity
  // The four are owner with 7, owner with 8, and the two anonymous ones.
  EXPECT_EQ(events.Count(1), 4u);
  EXPECT_TRUE(events.Check(1, EventHandler(&owner, 7, fn)));
  // A newly built handler with the same owner and number matches the subscribed one. An anonymous
  // handler can only be removed through the object that was kept, or a copy of it.
  EXPECT_TRUE(events.Unsubscribe(1, EventHandler(&owner, 7, fn)));
  EXPECT_FALSE(events.Unsubscribe(1, EventHandler(&owner, 7, fn)));
  EXPECT_TRUE(events.Unsubscribe(1, anonymous));
  EXPECT_FALSE(events.Unsubscribe(5, anonymous));
  EXPECT_EQ(events.Count(1), 2u);
  EXPECT_THROW(events.Subscribe(1, EventHandler()), std::invalid_argument);
}

TEST(EventManager, HandlerUnsubscribedDuringDeliveryIsNotCalled) {
  EventManager events;
  Recorder r;
  EventHandler second = r.Handler("second");
  events.Subscribe(1, EventHandler([&](const EventSender&, const auto&) {
    r.calls.push_back("first");
    events.Unsubscribe(1, second);
    // A handler added during a delivery does not receive the event being delivered, so "added" is
    // missing from the calls too.
    events.Subscribe(1, r.Handler("added"));
  }));
  events.Subscribe(1, second);
  events.FireNow({}, std::make_shared<TestArgs>(1));
  EXPECT_EQ(r.calls, std::vector<std::string>{"first"});
}

TEST(EventManager, ThrowingHandlerKeepsTheRestQueued) {
  EventManager events;
  Recorder r;
  events.Subscribe(1, EventHandler([](const EventSender&, const auto&) { throw std::runtime_error("boom"); }));
  events.Subscribe(2, r.Handler("b"));
  auto failing = std::make_shared<TestArgs>(1);
  events.Fire({}, failing);
  events.Fire({}, std::make_shared<TestArgs>(2, "kept"));
  // The exception leaves Update, but the failing event has already been cleared and taken off the
  // queue. It is not delivered again, and the next Update carries on with the one behind it.
  EXPECT_THROW(events.Update(), std::runtime_error);
  EXPECT_EQ(failing->clears, 1);
  EXPECT_EQ(events.QueuedCount(), 1u);
  events.Update();
  EXPECT_EQ(r.calls, std::vector<std::string>{"b:kept"});
}

TEST(EventManager, FireFromOtherThreadsArrivesInUpdate) {
  EventManager events;
  int calls = 0;
  events.Subscribe(1, EventHandler([&](const EventSender&, const auto&) { ++calls; }));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) events.Fire({}, std::make_shared<TestArgs>(1));
    });
  }
  // All threads must have finished before Update, or events could arrive after it: 4 x 250 = 1000.
  // The counter needs no lock because the handler runs only here, inside Update.
  for (auto& t : threads) t.join();
  events.Update();
  EXPECT_EQ(calls, 1000);
}

TEST(EventManager, SenderReachesTheHandler) {
  EventManager events;
  lua::WeakObject object;
  const lua::WeakObject* seen = nullptr;
  // std::get throws if the sender holds another type, so this checks the kind of sender as well as
  // its address.
  events.Subscribe(1, EventHandler([&](const EventSender& s, const auto&) { seen = std::get<lua::WeakObject*>(s); }));
  events.FireNow(EventSender{&object}, std::make_shared<TestArgs>(1));
  EXPECT_EQ(seen, &object);
}

TEST(EventArgs, NetworkEventIdsAreDistinctAndClearResets) {
  std::vector<int32_t> ids = {NetworkConnectedEventArgs::EventId, NetworkClosedEventArgs::EventId,
                              NetworkErrorEventArgs::EventId, NetworkCustomErrorEventArgs::EventId,
                              NetworkMissHeartBeatEventArgs::EventId};
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_GT(ids[i], 0);
    // Starting at i + 1 compares each pair once: five ids make ten comparisons.
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
  }
  NetworkErrorEventArgs e;
  // Both fields get values other than their defaults first; otherwise a Clear that did nothing
  // would pass.
  e.ErrorCode = NetworkErrorCode::SendError;
  e.ErrorMessage = "x";
  e.Clear();
  EXPECT_EQ(e.ErrorCode, NetworkErrorCode::Unknown);
  EXPECT_TRUE(e.ErrorMessage.empty());
  EXPECT_STREQ(NetworkErrorCodeName(NetworkErrorCode::DeserializePacketHeaderError), "DeserializePacketHeaderError");
}

}  // namespace
}  // namespace bc::framework
