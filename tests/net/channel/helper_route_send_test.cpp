// The route as OnMessage's fifth argument, and what a send on a channel that
// is not connected gives back: through a real loopback connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/bytes.h"
#include "support/log_text.h"
#include "script_channel_fixture.h"

namespace bc::test {
namespace {

using bc::engine::LogLevel;

constexpr const char* kScript = R"(
  calls = {}
  local M = {}
  function M.OnMessage(id, type, payload, err, route)
    calls[#calls + 1] = string.format("%d %d %s %s %s", id, type, tostring(payload), tostring(err), tostring(route))
  end
  -- Written for four arguments, as handlers were before the route came.
  local Old = {}
  function Old.OnMessage(id, type, payload, err, ...)
    calls[#calls + 1] = string.format("old %d %d %s %d", id, type, tostring(payload), select("#", ...))
  end
  function M.OnNetworkConnected() connected = true end
  function M.OnNetworkClosed() closed = true end
  script, oldScript = M, Old
  errors = {}
  Event:Subscribe(Framework.NetworkErrorEventArgs.EventId, function(sender, e)
    errors[#errors + 1] = e.ErrorCodeName .. " " .. e.ErrorMessage
  end)
)";

class HelperRouteSendTest : public ScriptChannelFixture {
 protected:
  void SetUp() override {
    ScriptChannelFixture::SetUp();
    env.DoString(kScript);
  }

  template <class T>
  T Eval(const std::string& code) {
    return env.DoString("return " + code).at(0).As<T>();
  }
  void Connect(const char* table) {
    Run(std::string("helper = RezuraChannelHelper(") + table + R"()
      channel = Network:CreateNetworkChannel("game", helper)
      helper:Connect("127.0.0.1", port))");
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(FramesUntil([&] { return channel()->Connected(); }));
  }
  framework::NetworkChannel* channel() { return network->GetNetworkChannel("game"); }
  size_t CallCount() { return Eval<size_t>("#calls"); }
};

TEST_F(HelperRouteSendTest, OnMessageReceivesTheRouteAsItsFifthArgument) {
  Connect("script");
  // Push "area.enter" with payload "P"; Response id 7 (no route); Push with an empty route;
  // Push whose route has a byte above 127, read as Decode reads it.
  server.Send(Concat(Hex("04 00 00 0D 06 0A"), Bytes("area.enterP")));
  server.Send(Hex("04 00 00 03 04 07 51"));
  server.Send(Hex("04 00 00 02 06 00"));
  server.Send(Hex("04 00 00 04 06 02 61 E9"));
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 4; }));
  EXPECT_EQ(Eval<std::string>("calls[1]"), "0 3 P false area.enter");
  EXPECT_EQ(Eval<std::string>("calls[2]"), "7 2 Q false nil");
  EXPECT_EQ(Eval<std::string>("calls[3]"), "0 3 nil false ");
  EXPECT_EQ(Eval<std::string>("calls[4]"), "0 3 nil false a?");
}

TEST_F(HelperRouteSendTest, HandlersWrittenForFourArgumentsStillWork) {
  Connect("oldScript");
  server.Send(Concat(Hex("04 00 00 0D 06 0A"), Bytes("area.enterP")));
  ASSERT_TRUE(FramesUntil([&] { return CallCount() == 1; }));
  EXPECT_EQ(Eval<std::string>("calls[1]"), "old 0 3 P 1");
}

TEST_F(HelperRouteSendTest, SendingOnAChannelThatIsNotConnectedReturnsNothingAndRaisesASendError) {
  Connect("script");
  // Connected: the id comes back, also for a message that cannot be encoded.
  EXPECT_EQ(Eval<int64_t>("helper:SendMsg(RezuraClient.EMessageType.Request, 5, 'a.b', 'x')"), 5);
  EXPECT_EQ(Eval<int64_t>("helper:SendMsg(9, 6, 'a.b', nil)"), 6);
  engine.RunFrame();
  EXPECT_EQ(server.Receive(4 + 7), Hex("04 00 00 07 00 05 03 61 2E 62 78"));

  server.Close();
  ASSERT_TRUE(FramesUntil([&] { return Eval<bool>("closed == true"); }));
  Run(R"(errors = {}
         sent = helper:SendMsg(RezuraClient.EMessageType.Request, 8, "a.b", "x")
         helper:SendRequest(9, "a.b", "x")
         helper:SendHandACK())");
  EXPECT_TRUE(Eval<bool>("sent == nil"));
  engine.RunFrame();
  ASSERT_EQ(Eval<int>("#errors"), 3);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(Eval<std::string>("errors[" + std::to_string(i) + "]"),
              "SendError channel 'game' is not connected; packet not sent");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "SendError:channel 'game' is not connected; packet not sent"));
  EXPECT_EQ(channel()->SendPacketCount(), 0u);
  // The framework channel's own Send says whether it queued.
  EXPECT_FALSE(Eval<bool>("channel:Send(helper:BuildPack(RezuraClient.Message()))"));
}

}  // namespace
}  // namespace bc::test
