// A channel and the network component belong to the frame thread that made
// them: a call from any other thread stops the process naming the call.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/bytes.h"
#include "support/channel_fixture.h"
#include "platform/engine/core/engine.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/network/network_component.h"

namespace bc::test {
namespace {

using framework::NetworkChannel;
using bc::net::RezuraPacket;
using bc::net::RezuraPacketType;

// The join keeps the caller waiting until the call has returned, so lambdas may capture the test's
// locals by reference. It also orders what the thread wrote before what the test reads afterwards.
void OnOtherThread(const std::function<void()>& call) { std::thread(call).join(); }

class FrameThreadTest : public ChannelTest {
 protected:
  void SetUp() override {
#ifdef NDEBUG
    GTEST_SKIP() << "frame-thread checks are compiled out where NDEBUG is defined";
#endif
    // The channel has an I/O thread, and forking a process with several threads is unreliable. The
    // threadsafe style starts the test binary anew for each death check and runs the test up to
    // that statement, so the style is set before the fixture makes anything.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ChannelTest::SetUp();
  }
};

TEST_F(FrameThreadTest, AChannelMemberCalledOffItsFrameThreadAborts) {
  struct Case {
    const char* member;
    // Takes the owning pointer rather than the channel, so that the destructor can be a case too:
    // it resets the pointer on the wrong thread.
    std::function<void(std::unique_ptr<NetworkChannel>&)> call;
  };
  const Case cases[] = {
      {"NetworkChannel::Update", [](auto& c) { c->Update(0, 0); }},
      {"NetworkChannel::Send",
       [](auto& c) { c->Send(std::make_shared<RezuraPacket>(RezuraPacketType::HandshakeAck)); }},
      {"NetworkChannel::Connect", [](auto& c) { c->Connect("127.0.0.1", 9); }},
      {"NetworkChannel::Close", [](auto& c) { c->Close(); }},
      {"NetworkChannel::FlushSends", [](auto& c) { c->FlushSends(); }},
      {"NetworkChannel::GetState", [](auto& c) { (void)c->GetState(); }},
      {"NetworkChannel::ReceivePacketCount", [](auto& c) { (void)c->ReceivePacketCount(); }},
      {"NetworkChannel::SetDefaultHandler", [](auto& c) { c->SetDefaultHandler(nullptr); }},
      {"NetworkChannel::~NetworkChannel", [](auto& c) { c.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    const std::string expected = std::string(c.member) + " of main called on a thread other than its client's frame thread";
    // The call runs in a child process, so closing or resetting the channel there leaves the one
    // here intact for the next case. "main" in the expected text is the channel's name.
    EXPECT_DEATH(OnOtherThread([&] { c.call(channel); }), expected);
  }
}

TEST_F(FrameThreadTest, TheFrameThreadIsTheOneThatMadeTheChannel) {
  // As a swarm worker makes and runs its clients' channels: none of it on the test's thread.
  bool delivered = false;
  // Construction, connecting, updates and destruction all happen inside this lambda, the last when
  // own goes out of scope. A failing ASSERT leaves only the lambda, not the test.
  OnOtherThread([&] {
    auto own = std::make_unique<NetworkChannel>("worker", std::make_shared<FramingHelper>(), events);
    own->SetDefaultHandler([&](NetworkChannel&, const auto&) { delivered = true; });
    own->Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitUntil([&] {
      own->Update(0, 0);
      return own->Connected();
    }));
    server.Send(Hex("03 00 00 00"));
    ASSERT_TRUE(WaitUntil([&] {
      own->Update(0, 0);
      return delivered;
    }));
  });
  EXPECT_TRUE(delivered);
}

TEST_F(FrameThreadTest, ANetworkComponentMemberCalledOffItsFrameThreadAborts) {
  bc::engine::Engine engine;
  auto* root = engine.CreateGameObject("root");
  root->AddComponent<framework::EventComponent>();
  auto* network = root->AddComponent<framework::NetworkComponent>();
  struct Case {
    const char* member;
    std::function<void()> call;
  };
  // No channel named "game" is ever made in this process, since each call dies in its own child.
  // The lookups must therefore abort on the thread check alone, whether or not the name is known.
  const Case cases[] = {
      {"NetworkComponent::CreateNetworkChannel",
       [&] { network->CreateNetworkChannel("game", std::make_shared<FramingHelper>()); }},
      {"NetworkComponent::GetNetworkChannel", [&] { (void)network->GetNetworkChannel("game"); }},
      {"NetworkComponent::DestroyNetworkChannel", [&] { network->DestroyNetworkChannel("game"); }},
      {"NetworkComponent::GetAllNetworkChannels", [&] { (void)network->GetAllNetworkChannels(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_DEATH(OnOtherThread(c.call), std::string(c.member) + " called on a thread other than its client's frame thread");
  }
}

}  // namespace
}  // namespace bc::test
