// Which channel a script channel helper serves: each hears only the channel
// it is attached to, and a helper moved to a new channel from inside the old
// one's closed handler stays with the new one. Real sockets throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_text.h"
#include "script_channel_fixture.h"

namespace bc::test {
namespace {

using bc::engine::LogLevel;

class ChannelAttachmentTest : public ScriptChannelFixture {
 protected:
  void SetUp() override {
    ScriptChannelFixture::SetUp();
    env.Globals().Set("port2", second.Port());
    Run(R"(
      calls = {}
      function record(line) calls[#calls + 1] = line end
      seen = {}
      Event:Subscribe(Framework.NetworkConnectedEventArgs.EventId, function(sender, e)
        seen[#seen + 1] = "connected " .. e.Channel.Name
      end))");
  }

  std::vector<std::string> Calls() { return env.Globals().Get<std::vector<std::string>>("calls"); }
  size_t CallsOf(const std::string& line) {
    auto calls = Calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), line));
  }
  size_t Seen() { return env.DoString("return #seen")[0].As<size_t>(); }
  size_t LogLines(LogLevel level, const std::string& text) {
    size_t n = 0;
    for (const auto& line : log.Lines()) n += line.level == level && line.message.find(text) != std::string::npos;
    return n;
  }
  framework::NetworkChannel* Channel(const char* name) { return network->GetNetworkChannel(name); }

  LoopbackServer second;
};

// The script moves its helper to a new channel while the old one is still
// delivering its closed event; the new channel must be the helper's from then on.
TEST_F(ChannelAttachmentTest, AHelperReattachedInsideTheClosedHandlerServesTheNewChannel) {
  struct Case {
    const char* name;
    const char* script;  // defines `helper` and, on its first close, re-creates channel "game" with it
  };
  const Case cases[] = {
      {"RezuraChannelHelper, its own OnNetworkClosed", R"(
        local M = {}
        function M.OnNetworkConnected() record("connected") end
        function M.OnNetworkClosed()
          record("closed")
          if not moved then
            moved = true
            Network:DestroyNetworkChannel("game")
            channel = Network:CreateNetworkChannel("game", helper)
          end
        end
        helper = RezuraChannelHelper(M))"},
      {"NetworkChannelHelper, a framework closed subscriber", R"(
        helper = NetworkChannelHelper({})
        Event:Subscribe(Framework.NetworkClosedEventArgs.EventId, function(sender, e)
          if not moved then
            moved = true
            Network:DestroyNetworkChannel("game")
            channel = Network:CreateNetworkChannel("game", helper)
          end
        end))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run("calls, seen, moved = {}, {}, false");
    Run(c.script);
    Run(R"(channel = Network:CreateNetworkChannel("game", helper)
           helper:Connect("127.0.0.1", port))");
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(FramesUntil([&] { return Seen() == 1; }));
    server.Close();
    ASSERT_TRUE(FramesUntil([&] { return env.Globals().Get<bool>("moved"); }));
    // A frame later the old channel is gone and the helper must still be the new one's.
    engine.RunFrame();
    Run(R"(assert(helper.m_NetworkChannel ~= nil, "the helper lost its new channel")
           assert(helper.m_NetworkChannel == channel)
           helper:Connect("127.0.0.1", port))");
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(FramesUntil([&] { return Seen() == 2 && Channel("game")->Connected(); }));
    server.Close();
    ASSERT_TRUE(FramesUntil([&] { return !Channel("game")->Connected(); }));
    engine.RunFrame();
    if (std::string(c.name).starts_with("Rezura")) {
      // The script heard the new channel connect and close, exactly once each.
      EXPECT_EQ(Calls(), (std::vector<std::string>{"connected", "closed", "connected", "closed"}));
    } else {
      // The id-framed helper logs each close it hears. The script's subscriber,
      // subscribed first, moved it away before the old channel's close reached
      // it: it heard the new channel's only.
      EXPECT_EQ(LogLines(LogLevel::Warning, "OnNetworkClosed"), 1u) << LogText(log);
    }
    Run(R"(Network:DestroyNetworkChannel("game"))");
    log.Clear();
  }
}

TEST_F(ChannelAttachmentTest, AHelperHandedToASecondChannelStaysWithItWhenTheFirstGoes) {
  Run(R"(
    local M = {}
    function M.OnNetworkConnected() record("connected") end
    function M.OnMessage(id, type, payload) record("message " .. payload) end
    helper = RezuraChannelHelper(M)
    first = Network:CreateNetworkChannel("first", helper)
    helper:Connect("127.0.0.1", port)
    second = Network:CreateNetworkChannel("second", helper)
    assert(helper.m_NetworkChannel == second))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return Channel("first")->Connected(); }));
  // What the channel it left receives is not the helper's any more.
  server.Send({0x04, 0x00, 0x00, 0x03, 0x06, 0x00, 'A'});
  ASSERT_TRUE(FramesUntil([&] { return Channel("first")->ReceivedPacketCount() == 1; }));
  engine.RunFrame();
  Run(R"(Network:DestroyNetworkChannel("first"))");
  engine.RunFrame();
  Run(R"(assert(helper.m_NetworkChannel == second, "the first channel's end detached the helper from the second")
         helper:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return CallsOf("connected") == 1; }));
  server.Send({0x04, 0x00, 0x00, 0x03, 0x06, 0x00, 'B'});
  ASSERT_TRUE(FramesUntil([&] { return CallsOf("message B") == 1; }));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"connected", "message B"}));
}

TEST_F(ChannelAttachmentTest, EachHelperHearsOnlyItsOwnChannel) {
  Run(R"(
    local M = {}
    function M.OnNetworkConnected() record("connected") end
    function M.OnNetworkClosed() record("closed") end
    function M.OnMessage() record("message") end
    rezura = RezuraChannelHelper(M)
    game = Network:CreateNetworkChannel("game", rezura)
    ids = NetworkChannelHelper({ OnMessage = function(id) record("ids message " .. id) end })
    idChannel = Network:CreateNetworkChannel("ids", ids)
    ids:Connect("127.0.0.1", port2))");
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(FramesUntil([&] { return Channel("ids")->Connected(); }));
  engine.RunFrame();
  // The id-framed channel connected; the route-addressed one never did.
  EXPECT_TRUE(Calls().empty()) << Calls().front();
  Run(R"(assert(not game.Connected))");

  // One failed send on each channel: each error is logged once, by its own helper.
  Run(R"(rezura:SendHandACK()
         idChannel:Close())");
  engine.RunFrame();
  Run(R"(ids:Send(1, ""))");
  engine.RunFrame();
  EXPECT_EQ(LogLines(LogLevel::Error, "SendError:channel 'game' is not connected"), 1u) << LogText(log);
  EXPECT_EQ(LogLines(LogLevel::Error, "SendError:channel 'ids' is not connected"), 1u) << LogText(log);
  // Closing the id-framed channel reached its helper only.
  EXPECT_EQ(LogLines(LogLevel::Warning, "OnNetworkClosed"), 1u) << LogText(log);
  EXPECT_TRUE(Calls().empty()) << Calls().front();

  // Now the route-addressed channel connects and closes: only its own script hears it.
  Run(R"(rezura:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return CallsOf("connected") == 1; }));
  server.Close();
  ASSERT_TRUE(FramesUntil([&] { return CallsOf("closed") == 1; }));
  engine.RunFrame();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"connected", "closed"}));
  EXPECT_EQ(LogLines(LogLevel::Warning, "OnNetworkClosed"), 1u) << LogText(log);
}

}  // namespace
}  // namespace bc::test
