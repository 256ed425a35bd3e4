// Framework components are used on the thread running their client's frames:
// a call from any other thread aborts naming the class and member.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/framework/core/base_component.h"
#include "platform/framework/data/config_component.h"
#include "platform/framework/data/data_node_component.h"
#include "platform/framework/debugger/debugger_component.h"
#include "platform/framework/event/event_args.h"
#include "platform/framework/event/event_component.h"

namespace {

using namespace bc::framework;

TEST(FrameThreadDeathTest, FrameworkMembersCalledOffTheFrameThreadAbortNamingClassAndMember) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Made outside any engine, on this thread: it is their frame thread.
  EventComponent events;
  ConfigComponent config;
  DataNodeComponent nodes;
  DebuggerComponent debugger;
  BaseComponent base;
  struct Case {
    const char* member;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"bc::framework::EventComponent::Subscribe", [&] { events.Subscribe(1, EventHandler()); }},
      {"bc::framework::EventComponent::FireNow", [&] { events.FireNow(EventSender(), nullptr); }},
      {"bc::framework::ConfigComponent::AddConfig", [&] { config.AddConfig("a", "1"); }},
      {"bc::framework::DataNodeComponent::SetData", [&] { nodes.SetData("a.b", "c"); }},
      {"bc::framework::DebuggerComponent::AddLine", [&] { debugger.AddLine("line"); }},
      {"bc::framework::BaseComponent::SetFrameRate", [&] { base.SetFrameRate(20); }},
  };
  for (const Case& c : cases)
    EXPECT_DEATH(std::thread(c.call).join(),
                 std::string(c.member) + " called on a thread other than its client's frame thread")
        << c.member;
  // On their own thread the same calls go through; events may be fired from anywhere.
  config.AddConfig("a", "1");
  EXPECT_TRUE(config.HasConfig("a"));
  std::thread([&] { events.Fire(EventSender(), std::make_shared<NetworkClosedEventArgs>()); }).join();
  EXPECT_EQ(events.QueuedCount(), 1u);
}

}  // namespace
