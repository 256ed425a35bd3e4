// The framework components over the engine: channels by name, updates every
// frame, events through the event component.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

#include "support/bytes.h"
#include "support/channel_fixture.h"
#include "platform/engine/core/engine.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/network/network_component.h"

namespace bc::test {
namespace {

using framework::EventComponent;
using framework::NetworkComponent;

// Event arguments that count how often they are cleared. The id 77 is what handlers subscribe to.
class TestArgs : public framework::GameEventArgs {
 public:
  int32_t Id() const override { return 77; }
  void Clear() override { ++clears; }
  int clears = 0;
};

struct Scene {
  // Must stay above root, whose initializer calls it: members are initialized in the order they
  // are declared.
  bc::engine::Engine engine;
  bc::engine::GameObject* root = engine.CreateGameObject("root");
};

TEST(NetworkComponent, ChannelsByName) {
  Scene scene;
  scene.root->AddComponent<EventComponent>();
  auto* network = scene.root->AddComponent<NetworkComponent>();
  auto helper = std::make_shared<FramingHelper>();
  auto* channel = network->CreateNetworkChannel("game", helper);
  EXPECT_EQ(helper->initialized, channel);
  EXPECT_EQ(network->GetNetworkChannel("game"), channel);
  EXPECT_TRUE(network->HasNetworkChannel("game"));
  EXPECT_EQ(network->GetNetworkChannel("chat"), nullptr);
  // A name already taken and a missing helper are both refused with an exception, and neither
  // attempt leaves a channel behind: the count below is still 1.
  EXPECT_THROW(network->CreateNetworkChannel("game", std::make_shared<FramingHelper>()), std::invalid_argument);
  EXPECT_THROW(network->CreateNetworkChannel("other", nullptr), std::invalid_argument);
  EXPECT_EQ(network->NetworkChannelCount(), 1u);
  EXPECT_TRUE(network->DestroyNetworkChannel("game"));
  EXPECT_EQ(helper->shutdowns, 1);
  // Destroying an unknown name is not an error. It returns false, and the helper is not shut down
  // a second time.
  EXPECT_FALSE(network->DestroyNetworkChannel("game"));
  EXPECT_EQ(network->NetworkChannelCount(), 0u);
}

TEST(NetworkComponent, NeedsTheEventComponent) {
  Scene scene;
  auto* network = scene.root->AddComponent<NetworkComponent>();
  // Adding the component without an event component succeeds. The dependency is checked only when
  // a channel is created, so the two components may be added in either order before that.
  EXPECT_THROW(network->CreateNetworkChannel("game", std::make_shared<FramingHelper>()), std::logic_error);
}

TEST(NetworkComponent, FramesDeliverPacketsAndAHandlerMayDestroyItsChannel) {
  Scene scene;
  auto* events = scene.root->AddComponent<EventComponent>();
  auto* network = scene.root->AddComponent<NetworkComponent>();
  EventLog log(events->Manager());
  LoopbackServer server;
  auto helper = std::make_shared<FramingHelper>();
  auto* channel = network->CreateNetworkChannel("game", helper);
  int packets = 0;
  channel->SetDefaultHandler([&](framework::NetworkChannel& c, const auto&) {
    ++packets;
    // Destroys the channel while it is delivering this very packet. The second packet of the same
    // send must then be dropped, which is why the count stays at 1. The channel pointer above must
    // not be used from here on.
    network->DestroyNetworkChannel(c.Name());
  });
  channel->Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(server.Accept());
  server.Send(Hex("03 00 00 00  03 00 00 00"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The frames drive everything here: the component updates its channels, so the test never
  // updates one itself. The deadline turns a lost packet into a failed check instead of an endless
  // loop.
  while (packets == 0 && std::chrono::steady_clock::now() < deadline) {
    scene.engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(packets, 1);
  EXPECT_TRUE(log.Has("connected"));
  EXPECT_EQ(network->NetworkChannelCount(), 0u);
  EXPECT_EQ(helper->shutdowns, 1);
  // One more frame shows that the component carries on after a channel vanished during its update.
  scene.engine.RunFrame();
  EXPECT_TRUE(server.WaitForClientClose());
}

// Stands for a script: updated after the network component, it sends once when told to.
class LateSender : public bc::engine::Component {
 public:
  // Not owned. It must be set before sendNow is, because Update uses it without a check.
  framework::NetworkChannel* channel = nullptr;
  bool sendNow = false;

 protected:
  void Update() override {
    // Reads and clears the flag in one step, so one request sends one packet however many frames
    // follow.
    if (!std::exchange(sendNow, false)) return;
    channel->Send(std::make_shared<bc::net::RezuraPacket>(bc::net::RezuraPacketType::Data,
                                                          std::vector<uint8_t>{0x0a, 0x0b, 0x0c}));
  }
};

TEST(NetworkComponent, WhatIsSentAfterItsUpdateLeavesInTheSameFrame) {
  Scene scene;
  scene.root->AddComponent<EventComponent>();
  auto* network = scene.root->AddComponent<NetworkComponent>();
  // Added after the network component so that it is updated after it. Its packet is queued when
  // that component's update is already over, so something later in the frame has to write the
  // queue.
  auto* sender = scene.root->AddComponent<LateSender>();
  LoopbackServer server;
  sender->channel = network->CreateNetworkChannel("game", std::make_shared<FramingHelper>());
  sender->channel->Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(server.Accept());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!sender->channel->Connected() && std::chrono::steady_clock::now() < deadline) {
    scene.engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(sender->channel->Connected());
  sender->sendNow = true;
  scene.engine.RunFrame();  // no frame after this one: the packet must already be on its way
  // 7 bytes: the four-byte header and the three bytes of the body. Since no further frame runs,
  // waiting longer could not help a packet that was still in the queue.
  auto bytes = server.Receive(7, std::chrono::seconds(3));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, Hex("04 00 00 03  0a 0b 0c"));
}

TEST(EventComponent, FiredEventsArriveInItsUpdate) {
  Scene scene;
  auto* events = scene.root->AddComponent<EventComponent>();
  int calls = 0;
  events->Subscribe(77, framework::EventHandler([&](const framework::EventSender&, const auto&) { ++calls; }));
  auto e = std::make_shared<TestArgs>();
  // Fire only queues the event; the handler runs in a later update of the component. The arguments
  // are cleared once, after being handled, so a handler that needs their values must copy them.
  events->Fire({}, e);
  EXPECT_EQ(events->QueuedCount(), 1u);
  scene.engine.RunFrame();  // the component starts
  scene.engine.RunFrame();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e->clears, 1);
  // Destroying the component drops handlers and queue; the manager itself stays usable by holders.
  auto manager = events->SharedManager();
  scene.engine.DestroyImmediate(events);
  EXPECT_EQ(manager->Count(77), 0u);
}

}  // namespace
}  // namespace bc::test
