// What a channel tells a load run's traffic recorder, and what it keeps in
// memory once a burst is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/channel_fixture.h"
#include "platform/framework/network/capture/traffic_recorder.h"

namespace bc::test {
namespace {

using bc::net::RezuraPacketType;

struct RecordingRecorder : framework::TrafficRecorder {
  void PacketSent(size_t bytes) override { sent.push_back(bytes); }
  void PacketReceived(size_t bytes) override { received.push_back(bytes); }
  void MessageSent(std::string_view, size_t) override {}
  void MessageReceived(std::string_view, size_t) override {}
  void RequestSent(std::string_view, uint64_t) override {}
  void ResponseReceived(uint64_t, bool) override {}
  void ChannelError(std::string_view what) override { errors.emplace_back(what); }
  void Kicked(std::string_view) override {}

  std::vector<size_t> sent, received;
  std::vector<std::string> errors;
};

class TrafficTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    framework::TrafficRecorder::SetCurrent(&recorder);
  }
  void TearDown() override { framework::TrafficRecorder::SetCurrent(nullptr); }

  RecordingRecorder recorder;
};

TEST_F(TrafficTest, PacketsEachWayAreCountedWithTheirFramingAndErrorsByWhatWentWrong) {
  ConnectTo(server);
  SendPacket(RezuraPacketType::Handshake, Hex("7B 7D"));
  SendPacket(RezuraPacketType::HandshakeAck);
  channel->Update(0, 0);
  ASSERT_TRUE(server.Receive(10));
  EXPECT_EQ(recorder.sent, (std::vector<size_t>{6, 4}));

  server.Send(Hex("04 00 00 03 01 02 03  03 00 00 00"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(recorder.received, (std::vector<size_t>{7, 4}));
  EXPECT_TRUE(recorder.errors.empty());

  // A body over the 24-bit limit cannot be framed: an error, and nothing counted as sent.
  SendPacket(RezuraPacketType::Data, std::vector<uint8_t>(1 << 24, 0));
  channel->Update(0, 0);
  channel->Update(0, 0);
  EXPECT_EQ(recorder.sent.size(), 2u);
  ASSERT_EQ(recorder.errors.size(), 1u);
  EXPECT_NE(recorder.errors[0].find("not serialized"), std::string::npos) << recorder.errors[0];

  // A refused connection.
  int port = 0;
  {
    LoopbackServer closed;
    port = closed.Port();
  }
  channel->Connect("127.0.0.1", port);
  ASSERT_TRUE(PumpUntil([&] { return recorder.errors.size() == 2; }));
  EXPECT_TRUE(log.Has("error ConnectError"));
}

TEST_F(TrafficTest, NothingIsRecordedForAnotherClient) {
  framework::TrafficRecorder::SetCurrent(nullptr);
  ConnectTo(server);
  SendPacket(RezuraPacketType::HandshakeAck);
  channel->Update(0, 0);
  ASSERT_TRUE(server.Receive(4));
  EXPECT_TRUE(recorder.sent.empty());
}

// After a burst the channel gives back what the burst made it hold: the
// queues' capacity and the spare read blocks, once a second passes without packets.
TEST_F(ChannelTest, AnIdleChannelHoldsLittleAfterABurst) {
  ConnectTo(server);
  const size_t idle = channel->HeldBytes();
  EXPECT_LE(idle, 256u * 1024);
  // Sent while nobody updates, so the inbox grows to the whole burst.
  std::vector<uint8_t> burst;
  const int kPackets = 20000;
  for (int i = 0; i < kPackets; ++i) {
    const auto packet = Hex("04 00 00 04 0A 0B 0C 0D");
    burst.insert(burst.end(), packet.begin(), packet.end());
  }
  server.Send(burst);
  ASSERT_TRUE(WaitUntil([&] { return channel->ReceivePacketCount() == kPackets; }));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == kPackets; }));
  received.clear();
  EXPECT_GT(channel->HeldBytes(), 256u * 1024);
  channel->Update(0.6f, 0.6f);
  channel->Update(0.6f, 0.6f);
  channel->Update(0.6f, 0.6f);
  EXPECT_LE(channel->HeldBytes(), 256u * 1024);
  // And it still works.
  server.Send(Hex("04 00 00 01 07"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0]->Data.ToVector(), Hex("07"));
}

}  // namespace
}  // namespace bc::test
