// What the channel helpers tell an inspector's watch: each message as the
// scripts send it and as it arrives, refused ones with the reason, and
// nothing at all while no watch is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "platform/framework/network/capture/packet_watch.h"
#include "platform/framework/network/network_channel.h"
#include "script_channel_fixture.h"

namespace bc::test {
namespace {

using bc::framework::WatchedMessage;

// One line per message: channel, direction, packet and message type, id, route, payload hex, problem.
class RecordingWatch : public framework::PacketWatch {
 public:
  // Id and route are optional values, so they print whenever they are set, even to zero or empty.
  // The message type and the problem print only when they have text. Brackets are written in every
  // case, so an empty payload shows as []. Response 7 with its error flag becomes "game < Data
  // Response #7 refused [08 96 01]".
  void Message(const framework::NetworkChannel& channel, const WatchedMessage& m) override {
    std::string line = channel.Name() + (m.sent ? " > " : " < ") + std::string(m.packetType);
    if (!m.messageType.empty()) line += " " + std::string(m.messageType);
    if (m.id) line += " #" + std::to_string(*m.id);
    if (m.route) line += " '" + std::string(*m.route) + "'";
    if (m.error) line += " refused";
    line += " [" + HexText(m.payload) + "]";
    if (!m.problem.empty()) line += " (" + std::string(m.problem) + ")";
    lines.push_back(line);
  }
  static std::string HexText(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
      // The space goes before each byte except the first, so no bytes give an empty string. 0x7B
      // splits into 7 and 11 and prints as 7B.
      if (!s.empty()) s += ' ';
      s += kDigits[b >> 4];
      s += kDigits[b & 15];
    }
    return s;
  }
  std::vector<std::string> lines;
};

class PacketWatchTest : public ScriptChannelFixture {
 protected:
  void SetUp() override {
    ScriptChannelFixture::SetUp();
    // What is registered is the address of a member, so TearDown has to clear it before the
    // fixture's members are destroyed.
    framework::PacketWatch::SetCurrent(&watch);
    // Both callbacks raise the same counter, so a test can see that a message arrived without
    // relying on the watch.
    Run("received = 0\nscript = { OnMessage = function() received = received + 1 end, OnPacket = function() received = received + 1 end }");
  }
  void TearDown() override { framework::PacketWatch::SetCurrent(nullptr); }

  RecordingWatch watch;
};

TEST_F(PacketWatchTest, TheRouteAddressedHelperReportsEveryMessageBothWays) {
  Run(R"(
    helper = RezuraChannelHelper(script)
    Network:CreateNetworkChannel("game", helper)
    helper:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return network->GetNetworkChannel("game")->Connected(); }));
  // Lua's escapes are decimal: \8\150\1 is the bytes 08 96 01. The Notify has id 0 and an empty
  // payload, and its expected line shows no id.
  Run(R"(helper:SendHandshake("{}")
         helper:SendHandACK()
         helper:SendRequest(7, "a.b", "\8\150\1")
         helper:SendMsg(RezuraClient.EMessageType.Notify, 0, "c", ""))");
  // A packet starts with a type byte and a three-byte big-endian body length: 01, then 00 00 02
  // for the two bytes of "{}".
  server.Send(Concat(Hex("01 00 00 02"), Bytes("{}")));
  server.Send(Hex("04 00 00 05 24 07 08 96 01"));  // Response 7 with the error flag
  server.Send(Hex("04 00 00 06 06 03 61 2E 62 AB"));  // Push on a.b
  server.Send(Hex("04 00 00 03 0A 00 00"));           // type 5: the message layer refuses it
  // Four messages sent and four received make eight lines. The server writes only after the
  // script's calls, so the sends are expected first.
  ASSERT_TRUE(FramesUntil([&] { return watch.lines.size() == 8; })) << watch.lines.size();
  // The refused message is reported with its whole body, 0A 00 00, because it could not be split
  // into route and payload.
  const std::vector<std::string> expected = {
      "game > Handshake [7B 7D]",
      "game > HandshakeAck []",
      "game > Data Request #7 'a.b' [08 96 01]",
      "game > Data Notify 'c' []",
      "game < Handshake [7B 7D]",
      "game < Data Response #7 refused [08 96 01]",
      "game < Data Push 'a.b' [AB]",
      "game < Data [0A 00 00] (invalid message type)",
  };
  EXPECT_EQ(watch.lines, expected);
}

TEST_F(PacketWatchTest, TheIdFramedHelperReportsCommandsAndNothingIsReportedWithoutAWatch) {
  Run(R"(
    helper = NetworkChannelHelper(script)
    Network:CreateNetworkChannel("ids", helper)
    helper:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return network->GetNetworkChannel("ids")->Connected(); }));
  Run(R"(helper:Send(10003, "\8\1"))");
  // The length 3 covers the two identifier bytes and the one payload byte. 13 27 read low byte
  // first is 0x2713, which is 10003.
  server.Send(Hex("03 00 00 00 13 27 AB"));  // command 10003, one payload byte
  ASSERT_TRUE(FramesUntil([&] { return watch.lines.size() == 2; }));
  EXPECT_EQ(watch.lines, (std::vector<std::string>{"ids > Packet #10003 [08 01]", "ids < Packet #10003 [AB]"}));

  framework::PacketWatch::SetCurrent(nullptr);
  Run(R"(helper:Send(10003, ""))");
  server.Send(Hex("02 00 00 00 13 27"));
  // Without a watch there are no new lines to wait for, so the script's counter is used: the first
  // command made it 1, this one makes it 2. The line count checked next then covers both the send
  // and the arrival.
  ASSERT_TRUE(FramesUntil([&] { return env.Globals().Get<int>("received") == 2; }));
  EXPECT_EQ(watch.lines.size(), 2u);
}

}  // namespace
}  // namespace bc::test
