// The whole road through a script table: a real loopback server, the network
// component and channel, RezuraChannelHelper and the Lua functions it calls.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/bytes.h"
#include "support/log_text.h"
#include "net/channel/rezura_channel_helper.h"
#include "script_channel_fixture.h"

namespace bc::test {
namespace {

using bc::engine::LogLevel;

// The script under test records every call as one line of text.
constexpr const char* kScript = R"(
  calls = {}
  local function hex(s)
    if s == nil then return "nil" end
    return (s:gsub(".", function(c) return string.format("%02X", c:byte()) end))
  end
  local M = {}
  function M.OnMessage(id, type, payload, err)
    calls[#calls + 1] = string.format("msg %d %d %s %s", id, type, hex(payload), tostring(err))
  end
  function M.OnPacket(type, body) calls[#calls + 1] = string.format("pkt %d %s", type, hex(body)) end
  function M.OnNetworkConnected() calls[#calls + 1] = "connected" end
  function M.OnNetworkClosed() calls[#calls + 1] = "closed" end
  script = M
)";

// The script table is the recorder: its functions append a line of text to the Lua global `calls`,
// and the tests wait for or compare those lines from C++. Base SetUp runs first, then kScript
// fills `calls` and `script`. A test that wants another handler replaces `script` before Connect,
// because the helper binds the table's functions when it is created.
class LuaHelperTest : public ScriptChannelFixture {
 protected:
  void SetUp() override {
    ScriptChannelFixture::SetUp();
    env.DoString(kScript);
  }

  std::vector<std::string> Calls() { return env.Globals().Get<std::vector<std::string>>("calls"); }
  // The whole line must match. A packet with an empty body is recorded as "pkt 3 " with the
  // trailing space, since hex("") adds nothing after it.
  bool Called(const std::string& line) {
    auto calls = Calls();
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }


  // A helper for `script`, its channel "game", connected to the server.
  void Connect() {
    // An existing helper and channel are kept, so a second call reconnects the same objects
    // instead of making new ones.
    Run(R"(
      helper = helper or RezuraChannelHelper(script)
      channel = channel or Network:CreateNetworkChannel("game", helper)
      helper:Connect("127.0.0.1", port))");
    ASSERT_TRUE(server.Accept());
    // This wait looks for the script's own "connected" line. A replacement table must therefore
    // record it too, and a test that connects again must empty `calls` first, or the old line ends
    // the wait at once.
    ASSERT_TRUE(FramesUntil([&] { return Called("connected"); }));
  }
};

TEST_F(LuaHelperTest, HandshakeRequestAndEveryKindOfServerPacket) {
  Connect();
  EXPECT_TRUE(log.Contains(LogLevel::Information, "PrepareForConnecting"));
  Run(R"(helper:SendHandshake("{}"))");
  engine.RunFrame();
  // One type byte, then a three-byte length with the high byte first, then the body: type 1,
  // length 2, "{}".
  EXPECT_EQ(server.Receive(6), Hex("01 00 00 02 7B 7D"));

  server.Send(Concat(Hex("01 00 00 0B"), Bytes(R"({"code":20})")));
  // Two lines, because "connected" from Connect is already the first.
  ASSERT_TRUE(FramesUntil([&] { return Calls().size() == 2; }));
  EXPECT_EQ(Calls()[1], "pkt 1 7B22636F6465223A32307D");

  Run(R"(helper:SendHandACK()
         assert(helper:SendRequest(7, "a.b", "\8\150\1") == nil)
         assert(helper:SendMsg(RezuraClient.EMessageType.Notify, 0, "c", "") == 0))");
  engine.RunFrame();
  // The ack is a bare header. A message body starts with its type shifted left by one: Request is
  // 00, then id 7, route length 3, "a.b" and three payload bytes, 9 in all. Notify is 02 and
  // carries no id, so route length 1 and "c" follow directly, 3 in all.
  EXPECT_EQ(server.Receive(4 + 13 + 7), Hex("02 00 00 00  04 00 00 09 00 07 03 61 2E 62 08 96 01  04 00 00 03 02 01 63"));

  server.Send(Hex("04 00 00 05 04 07 08 96 01"));  // Response 7, payload
  server.Send(Hex("04 00 00 05 24 07 08 96 01"));  // Response 7 with the error flag
  server.Send(Hex("04 00 00 02 06 00"));           // Push, no route text, no payload
  // Push with route "a.b" and payload AB. The recorder's OnMessage takes four parameters, so the
  // route does not show in its line.
  server.Send(Hex("04 00 00 06 06 03 61 2E 62 AB"));
  server.Send(Hex("05 00 00 03 01 02 03"));        // Kick
  server.Send(Hex("03 00 00 00"));                 // heartbeat
  server.Send(Hex("09 00 00 01 EE"));              // a type this client does not know
  // The two lines from before plus one for each of the seven packets.
  ASSERT_TRUE(FramesUntil([&] { return Calls().size() == 9; }));
  // Type 4 packets are decoded and go to OnMessage, the others go raw to OnPacket, even the
  // unknown type 9. An empty message payload arrives as nil, but an empty packet body as an empty
  // string.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"connected", "pkt 1 7B22636F6465223A32307D", "msg 7 2 089601 false",
                                                "msg 7 2 089601 true", "msg 0 3 nil false", "msg 0 3 AB false",
                                                "pkt 5 010203", "pkt 3 ", "pkt 9 EE"}));
  EXPECT_EQ(log.Count(LogLevel::Error), 0u) << LogText(log);
}

TEST_F(LuaHelperTest, MalformedDataBodiesAreLoggedAndKeptFromTheScript) {
  Connect();
  server.Send(Hex("04 00 00 01 06"));        // 1 byte
  server.Send(Hex("04 00 00 00"));           // empty
  server.Send(Hex("04 00 00 03 0A 00 00"));  // type 5
  // The top bit of 80 says that another id byte follows, and none does.
  server.Send(Hex("04 00 00 02 04 80"));     // id runs to the end
  server.Send(Hex("04 00 00 03 06 09 61"));  // route runs past the end
  server.Send(Hex("04 00 00 02 06 00"));     // a good one last
  // Packets are handled in the order sent, so once the good one arrives the five bad ones have
  // been dealt with. The connection outlives them all.
  ASSERT_TRUE(FramesUntil([&] { return Called("msg 0 3 nil false"); }));
  // "connected" and the one good message.
  EXPECT_EQ(Calls().size(), 2u);
  EXPECT_EQ(log.Count(LogLevel::Error), 5u) << LogText(log);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Data packet dropped, body shorter than 2 bytes (message type 3, 1 bytes)"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "invalid message type (message type 5, 3 bytes)"));
}

TEST_F(LuaHelperTest, ConnectionFaultsEndInClosedAndTheScriptConnectsAgain) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool reset;
    // Text the error log must hold, or null where no error line is looked for.
    const char* logged;
  };
  // In the longest case FF FF FF is 16777215, and the 4 header bytes bring it to 16777219. Read as
  // a header, the garbage announces a body of 0x4F0001 = 5177345 bytes with only 7 behind it, so
  // it too ends inside a packet.
  const Case cases[] = {
      {"header cut in half", Hex("04 00"), false, "ReceiveError:connection closed in the middle of a packet"},
      {"body cut short", Hex("04 00 00 08 06 00 01"), false, "ReceiveError:connection closed in the middle of a packet"},
      {"longest length and nothing", Hex("04 FF FF FF"), false, "(4 of 16777219 bytes received)"},
      {"reset in a body", Hex("04 00 00 08 06 00"), true, "ReceiveError:"},
      {"garbage", Hex("9C 4F 00 01 FF 13 37 00 00 AA 42"), false, "ReceiveError:"},
      {"orderly close", {}, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, Connect would be satisfied by the "connected" line of the previous case.
    Run("calls = {}");
    Connect();
    if (!c.bytes.empty()) server.Send(c.bytes);
    // The pause and the frame let the bytes arrive and be taken in before the connection ends; a
    // TCP reset can discard data that has not been read yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.RunFrame();
    if (c.reset) server.Reset();
    else server.Close();
    ASSERT_TRUE(FramesUntil([&] { return Called("closed"); }));
    if (c.logged) {
      EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged)) << LogText(log);
    }
    Run("assert(not channel.Connected)");
  }
  // The same helper and channel connect again.
  Run("calls = {}");
  Connect();
  server.Send(Hex("03 00 00 00"));
  ASSERT_TRUE(FramesUntil([&] { return Called("pkt 3 "); }));
}

TEST_F(LuaHelperTest, FloodFasterThanTheFrameRateArrivesInOrder) {
  // `last` starts at -1, so the first number must be 0, and any gap, repeat or swap turns
  // `ordered` false for good.
  Run(R"(
    count, last, ordered = 0, -1, true
    local M = {}
    function M.OnMessage(id, type, payload)
      local n = payload:byte(1) * 65536 + payload:byte(2) * 256 + payload:byte(3)
      if n ~= last + 1 then ordered = false end
      last, count = n, count + 1
    end
    function M.OnNetworkConnected() calls[#calls + 1] = "connected" end
    script = M)");
  Connect();
  // Each message is 9 bytes on the wire, 450000 for the whole flood, so both limits are well below
  // it. A small queue must cost neither messages nor their order.
  Run("channel:SetReceiveQueueLimit(256, 65536)");
  constexpr int kMessages = 50000;
  std::vector<uint8_t> flood;
  for (int i = 0; i < kMessages; ++i) {
    auto m = Hex("04 00 00 05 06 00");
    // The three bytes after 06 00 are the counter, high byte first, as the script reads them: 300
    // goes out as 00 01 2C, and 1 * 256 + 44 gives 300 again.
    m.push_back(static_cast<uint8_t>(i >> 16));
    m.push_back(static_cast<uint8_t>(i >> 8));
    m.push_back(static_cast<uint8_t>(i));
    flood.insert(flood.end(), m.begin(), m.end());
  }
  // Sent from the test's own thread, the flood could block on full socket buffers while no frame
  // ran to take messages off the other end.
  std::thread sender([&] { server.Send(flood); });
  bool done = FramesUntil([&] { return env.Globals().Get<int>("count") == kMessages; }, std::chrono::seconds(30));
  // Joined before the assertion, which returns on failure: destroying a thread that is still
  // joinable ends the process.
  sender.join();
  ASSERT_TRUE(done) << env.Globals().Get<int>("count");
  EXPECT_TRUE(env.Globals().Get<bool>("ordered"));
}

TEST_F(LuaHelperTest, SendingFailuresAreReportedNotSent) {
  // Two kinds of failure: using a helper without a channel, or connecting to a host name, raises a
  // Lua error at the call. Sending on a channel that is not connected returns normally and is
  // reported through the log.
  Run(R"(
    helper = RezuraChannelHelper(script)
    local ok, err = pcall(helper.SendHandACK, helper)
    assert(not ok and err:find("not attached to a network channel"), err)
    channel = Network:CreateNetworkChannel("game", helper)
    assert(helper.m_NetworkChannel == channel)
    helper:SendHandACK()
    -- Not connected, and not encodable either: nothing went out, and the id still comes back.
    assert(helper:SendMsg(9, 42, "a", nil) == 42)
    ok, err = pcall(helper.Connect, helper, "localhost", port)
    assert(not ok and err:find("not a numeric IPv4 or IPv6 address"), err))");
  engine.RunFrame();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "SendError:channel 'game' is not connected; packet not sent"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "InvalidType"));
  // The message of type 9 could not be encoded, so there was no packet to send. That is reported
  // in addition to the InvalidType line.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "SendError:no packet to send on channel 'game'"));
  // Shutdown detaches the helper, so sending raises the same error as before it had a channel.
  Run(R"(
    helper:Shutdown()
    assert(helper.m_NetworkChannel == nil)
    local ok, err = pcall(helper.SendRequest, helper, 1, "a.b", "")
    assert(not ok and err:find("not attached"), err))");
}

TEST_F(LuaHelperTest, MissingFunctionsAreSkippedAndBoundOnce) {
  Run(R"(
    local M = {}
    function M.OnNetworkConnected() calls[#calls + 1] = "connected" end
    bare = M
    helper = RezuraChannelHelper(bare)
    channel = Network:CreateNetworkChannel("game", helper)
    -- Added after creation: never called.
    function M.OnMessage() calls[#calls + 1] = "late" end
    function M.OnPacket() calls[#calls + 1] = "late" end
    helper:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return Called("connected"); }));
  // One message and one Kick, which would call OnMessage and OnPacket if those had been bound.
  server.Send(Hex("04 00 00 02 06 00  05 00 00 00"));
  server.Close();
  // This table has no OnNetworkClosed to record the end, so the wait watches the channel itself.
  ASSERT_TRUE(FramesUntil([&] { return !network->GetNetworkChannel("game")->Connected(); }));
  EXPECT_EQ(Calls(), std::vector<std::string>{"connected"});
}

TEST_F(LuaHelperTest, NetworkEventsReachScriptsThroughTheEventComponent) {
  Run(R"(
    seen = {}
    function onMiss(sender, e) seen[#seen + 1] = string.format("miss %d %s", e.MissCount, tostring(sender == channel)) end
    function onError(sender, e) seen[#seen + 1] = "error " .. e.ErrorCodeName end
    Event:Subscribe(Framework.NetworkMissHeartBeatEventArgs.EventId, onMiss)
    Event:Subscribe(Framework.NetworkErrorEventArgs.EventId, onError)
    local ok = pcall(Event.Subscribe, Event, Framework.NetworkErrorEventArgs.EventId, onError)
    assert(not ok, "a second subscription of one function is refused"))");
  Connect();
  Run("channel.HeartBeatInterval = 0.05");
  // At 0.02 s a frame, the third one passes the 0.05 s interval and gives the first miss.
  for (int i = 0; i < 3; ++i) engine.RunFrame();  // 0.06 s without a packet
  Run(R"(
    assert(seen[1] == "miss 1 true", seen[1])
    assert(Event:Unsubscribe(Framework.NetworkMissHeartBeatEventArgs.EventId, onMiss))
    channel:Close()
    channel:Send(RezuraClient.RezuraPacket(RezuraClient.RezuraPacketType.HandshakeAck)))");
  // The failed send reaches onError during a frame, not inside Send, so one has to run before
  // `seen` is checked.
  engine.RunFrame();
  Run(R"(assert(seen[#seen] == "error SendError", seen[#seen]))");

  auto custom = std::make_shared<framework::NetworkCustomErrorEventArgs>();
  custom->Channel = network->GetNetworkChannel("game");
  custom->CustomErrorData = "bad frame";
  // FireNow delivers within the call, so the log line is there without another frame.
  events->FireNow({}, custom);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "[OnNetworkCustomError] bad frame"));
}

TEST_F(LuaHelperTest, ScriptErrorInOnMessageEndsTheFrameAndLosesNothing) {
  // Only the first call fails, and `n` is raised before the error, so it counts the failing call
  // as well.
  Run(R"(
    n = 0
    local M = {}
    function M.OnMessage() n = n + 1; if n == 1 then error("script broke") end end
    function M.OnNetworkConnected() calls[#calls + 1] = "connected" end
    script = M)");
  Connect();
  server.Send(Hex("04 00 00 02 06 00  04 00 00 02 06 00"));
  // Time for both messages to arrive, so that the single frame below finds the first one and
  // raises its error.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  try {
    engine.RunFrame();
    FAIL() << "the Lua error should propagate";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("script broke"), std::string::npos);
  }
  // The second message was not lost with the frame that the error ended; a later frame delivers
  // it.
  ASSERT_TRUE(FramesUntil([&] { return env.Globals().Get<int>("n") == 2; }));
}

TEST_F(LuaHelperTest, ScriptsUseTheCodecClassesDirectly) {
  // An id is written seven bits at a time, low bits first: 300 becomes 172, which is 44 plus the
  // continuation bit 128, then 2, for 2 * 128 + 44. With type byte, route length, "a.b" and "P"
  // that makes 8 bytes, the length in `wire`. wire:sub(5) skips the 4-byte header, which
  // DeserializePacket takes separately as an object.
  Run(R"(
    local E = RezuraClient.EMessageType
    local m = RezuraClient.Message()
    m.Type, m.ID, m.Route, m.Data = E.Request, 300, "a.b", "P"
    local enc = RezuraClient.MessageEncoder()
    local bytes = enc:Encode(m)
    assert(bytes == "\0\172\2\3a.bP", bytes)
    local back = enc:Decode(bytes)
    assert(back.Type == E.Request and back.ID == 300 and back.Route == "a.b" and back.Data == "P" and not back.Err)
    assert(enc:Decode("\6") == nil)
    assert(RezuraClient.MessageEncoder.Routable(E.Push) and not RezuraClient.MessageEncoder.Routable(E.Response))
    assert(RezuraClient.MessageEncoder.IsInvalidType(4))
    assert(RezuraClient.EMessageMask.GzipMaks == 16 and RezuraClient.RezuraPacketType.Hearbeat == 3)

    helper = RezuraChannelHelper(script)
    assert(helper.PacketHeaderLength == 4)
    local pack = helper:BuildPack(m)
    assert(pack.Type == 4 and pack.PacketLength == #bytes and pack.Data == bytes and pack.Id == 0)
    local stream = Framework.MemoryStream()
    assert(helper:Serialize(pack, stream))
    local wire = stream:ToBytes()
    assert(wire == "\4\0\0\8" .. bytes)
    local header = helper:DeserializePacketHeader(wire)
    assert(header.Type == 4 and header.PacketLength == 8)
    local again = helper:DeserializePacket(header, wire:sub(5))
    assert(again.Data == bytes)
    local ack = RezuraClient.RezuraPacket(RezuraClient.RezuraPacketType.HandshakeAck)
    assert(ack.Data == nil and ack.PacketLength == 0)
    local fromHeader = RezuraClient.RezuraPacket(RezuraClient.RezuraPacketHeader(5, 3), "abc")
    assert(fromHeader.Type == 5 and fromHeader.PacketLength == 3)
    local ok, err = pcall(helper.DeserializePacketHeader, helper, "\4\0")
    assert(not ok and err:find("a packet header needs 4 bytes, the stream holds 2"), err)
    assert(helper:BuildPack(RezuraClient.Message()) == nil) -- a Request without a route

    local hs = RezuraClient.HandshakeData()
    hs.Sys.Platform = "linux"
    hs.Sys.Version = "1.0"
    hs.User = {token = "t"}
    assert(hs:ToJson() == '{"Sys":{"Platform":"linux","Version":"1.0"},"User":{"token":"t"}}', hs:ToJson())
    assert(RezuraClient.HandshakeData.FromJson(hs:ToJson()).Sys.Platform == "linux"))");
}

}  // namespace
}  // namespace bc::test
