// The route as OnMessage's fifth argument, what a send that goes nowhere gives
// back and reports, and which message a failing handler was given: through a
// real loopback connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/bytes.h"
#include "support/log_text.h"
#include "platform/lua/lua_error.h"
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

TEST_F(HelperRouteSendTest, SendMsgReturnsTheIdAndEverySendErrorNamesTheScriptLineThatSent) {
  Connect("script");
  // Connected: the id comes back, also for a message that cannot be encoded.
  EXPECT_EQ(Eval<int64_t>("helper:SendMsg(RezuraClient.EMessageType.Request, 5, 'a.b', 'x')"), 5);
  EXPECT_EQ(Eval<int64_t>("helper:SendMsg(9, 6, 'a.b', nil)"), 6);
  engine.RunFrame();
  EXPECT_EQ(server.Receive(4 + 7), Hex("04 00 00 07 00 05 03 61 2E 62 78"));

  server.Close();
  ASSERT_TRUE(FramesUntil([&] { return Eval<bool>("closed == true"); }));
  // Not connected: still the id, so a script's table of pending requests keeps working.
  env.DoString(R"(errors = {}
    pending = {}
    pending[helper:SendMsg(RezuraClient.EMessageType.Request, 8, "a.b", "x")] = "eight"
    helper:SendRequest(9, "a.b", "x")
    local function later() helper:SendHandACK() end
    later()
    channel:Send(helper:BuildPack(RezuraClient.Message())))",
               "@sender.lua");
  EXPECT_EQ(Eval<std::string>("pending[8]"), "eight");
  engine.RunFrame();
  EXPECT_EQ(Eval<int>("#errors"), 4);
  const std::string notSent = "channel 'game' is not connected; packet not sent (sent by sender.lua:";
  EXPECT_EQ(Eval<std::string>("errors[1]"), "SendError " + notSent + "3)");
  EXPECT_EQ(Eval<std::string>("errors[2]"), "SendError " + notSent + "4)");
  EXPECT_EQ(Eval<std::string>("errors[3]"), "SendError " + notSent + "5)");  // the line inside the script function
  EXPECT_EQ(Eval<std::string>("errors[4]"), "SendError no packet to send on channel 'game' (sent by sender.lua:7)");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "SendError:" + notSent + "3)")) << LogText(log);
  EXPECT_EQ(channel()->SendPacketCount(), 0u);

  // Native code sending names no script line.
  Run("errors = {}");
  channel()->Send(nullptr);
  engine.RunFrame();
  EXPECT_EQ(Eval<std::string>("errors[1]"), "SendError no packet to send on channel 'game'");
}

TEST_F(HelperRouteSendTest, AnErrorInAMessageHandlerNamesTheMessage) {
  Run(R"(
    local Failing = {}
    function Failing.OnMessage(id, type, payload, err, route) error("handler broke") end
    failing = Failing)");
  Connect("failing");
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    const char* names;
  };
  const Case cases[] = {
      {"push", Concat(Hex("04 00 00 0D 06 0A"), Bytes("area.enterP")), "OnMessage for push 'area.enter': "},
      {"response", Hex("04 00 00 03 04 07 51"), "OnMessage for response to request 7: "},
      {"notify", Concat(Hex("04 00 00 05 02 03"), Bytes("a.b")), "OnMessage for notify 'a.b': "},
      // A route is the server's text: a terminal escape in it is shown, not written.
      {"push, escape in the route", Hex("04 00 00 05 06 03 1B 5B 41"), "OnMessage for push '\\x1B[A': "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Send(c.packet);
    const std::string error = FramesUntilAScriptError();
    EXPECT_EQ(error.rfind(c.names, 0), 0u) << error;
    EXPECT_NE(error.find("handler broke"), std::string::npos) << error;
  }
}
}  // namespace
}  // namespace bc::test
