// The network trace: packet kinds and sizes in the engine log, bytes only when asked for.
#include "support/bytes.h"
#include "support/channel_fixture.h"
#include "platform/engine/log/log.h"

namespace bc::test {
namespace {

using bc::engine::LogLevel;
using framework::NetworkChannel;
using bc::net::RezuraPacketType;

class NetworkTraceTest : public ChannelTest {
 protected:
  // Sends a Data packet and receives a Kick with the given trace; returns the log.
  std::vector<std::string> Exchange(NetworkChannel::Trace trace) {
    // Starts before the trace is switched on, so no line can be missed, and its lines are copied
    // out before it goes out of scope.
    bc::engine::LogCapture capture;
    channel->SetTrace(trace);
    ConnectTo(server);
    SendPacket(RezuraPacketType::Data, Hex("06 01 61 FF"));
    channel->Update(0, 0);
    // Waiting for the server to have the sent packet before it answers fixes the order of the log:
    // the sent line first, then the received one.
    EXPECT_EQ(server.Receive(8), Hex("04 00 00 04 06 01 61 FF"));
    server.Send(Hex("05 00 00 02 AB CD"));
    EXPECT_TRUE(PumpUntil([&] { return received.size() == 1; }));
    std::vector<std::string> lines;
    // Keeps only the lines of this channel, whose name is "main", so other messages in the engine
    // log do not disturb the counts.
    for (const auto& l : capture.Lines())
      if (l.message.find("net main") != std::string::npos) lines.push_back(l.message);
    return lines;
  }
};

TEST_F(NetworkTraceTest, HeadersShowKindAndSizeButNoBytes) {
  auto lines = Exchange(NetworkChannel::Trace::Headers);
  ASSERT_EQ(lines.size(), 2u);
  // The 8 bytes written are the 4-byte header plus the body. The received line gives the body
  // alone.
  EXPECT_EQ(lines[0], "net main sent Data (type 4), 4-byte body, 8 bytes written");
  EXPECT_EQ(lines[1], "net main received Kick (type 5), 2-byte body");
}

TEST_F(NetworkTraceTest, PayloadAddsTheBytes) {
  auto lines = Exchange(NetworkChannel::Trace::Payload);
  ASSERT_EQ(lines.size(), 2u);
  // The sent bytes include the header, 04000004, while the received ones start at the body.
  EXPECT_EQ(lines[0], "net main sent Data (type 4), 4-byte body, 8 bytes written: 04000004060161ff");
  EXPECT_EQ(lines[1], "net main received Kick (type 5), 2-byte body: abcd");
}

TEST_F(NetworkTraceTest, OffLogsNothing) { EXPECT_TRUE(Exchange(NetworkChannel::Trace::Off).empty()); }

TEST(NetworkTraceDefault, NewChannelsStartWithTheDefault) {
  framework::EventManager events;
  // The default is shared by the whole process and read when a channel is constructed, so the
  // later change to Off leaves the first channel tracing headers. Off then stays in force for
  // channels made afterwards.
  NetworkChannel::SetDefaultTrace(NetworkChannel::Trace::Headers);
  NetworkChannel traced("a", std::make_shared<FramingHelper>(), events);
  NetworkChannel::SetDefaultTrace(NetworkChannel::Trace::Off);
  NetworkChannel quiet("b", std::make_shared<FramingHelper>(), events);
  EXPECT_EQ(traced.GetTrace(), NetworkChannel::Trace::Headers);
  EXPECT_EQ(quiet.GetTrace(), NetworkChannel::Trace::Off);
}

}  // namespace
}  // namespace bc::test
