// The I/O thread's moments a load run asks for: when a flushed request went to
// the socket and when the packets of a read arrived, so the network's share of
// a request's wait can be told from the frames'.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "support/bytes.h"
#include "support/channel_fixture.h"
#include "platform/framework/network/capture/traffic_recorder.h"

namespace bc::test {
namespace {

using bc::net::RezuraPacketType;
using Clock = std::chrono::steady_clock;

struct TimingRecorder : framework::TrafficRecorder {
  void PacketSent(size_t) override {}
  void PacketReceived(size_t) override { readAtDelivery.push_back(lastRead); }
  void MessageSent(std::string_view, size_t) override {}
  void MessageReceived(std::string_view, size_t) override {}
  void RequestSent(std::string_view, uint64_t) override {}
  void ResponseReceived(uint64_t, bool) override {}
  void ChannelError(std::string_view) override {}
  void Kicked(std::string_view) override {}
  void ReadAt(Clock::time_point t) override { lastRead = t; ++reads; }
  std::shared_ptr<framework::WriteStamp> StampNextWrite() override {
    if (!wantStamp) return nullptr;
    wantStamp = false;
    stamps.push_back(std::make_shared<framework::WriteStamp>());
    return stamps.back();
  }

  bool wantStamp = false;
  std::vector<std::shared_ptr<framework::WriteStamp>> stamps;
  Clock::time_point lastRead{};
  std::vector<Clock::time_point> readAtDelivery;  // the read time each delivered packet was announced with
  int reads = 0;
};

// The recorder is current before the channel is made, as in a load run.
class TimingTest : public ChannelTest {
 protected:
  void SetUp() override {
    framework::TrafficRecorder::SetCurrent(&recorder);
    ChannelTest::SetUp();
  }
  void TearDown() override { framework::TrafficRecorder::SetCurrent(nullptr); }

  TimingRecorder recorder;
};

TEST_F(TimingTest, AFlushedRequestIsStampedAsWrittenAndItsAnswerCarriesItsReadTime) {
  ConnectTo(server);
  recorder.wantStamp = true;
  const auto beforeFlush = Clock::now();
  SendPacket(RezuraPacketType::Data, Hex("01 02"));
  channel->Update(0, 0);
  ASSERT_EQ(recorder.stamps.size(), 1u);
  ASSERT_TRUE(server.Receive(6));
  const auto serverHasIt = Clock::now();
  // Set on the I/O thread before the bytes could reach the server.
  const auto written = recorder.stamps[0]->Get();
  ASSERT_TRUE(written);
  EXPECT_GE(*written, beforeFlush);
  EXPECT_LE(*written, serverHasIt);

  // The answer, read after the server sent it, is announced with that read's time before delivery.
  const auto serverSends = Clock::now();
  server.Send(Hex("04 00 00 01 07"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
  ASSERT_EQ(recorder.readAtDelivery.size(), 1u);
  EXPECT_GE(recorder.readAtDelivery[0], serverSends);
  EXPECT_LE(recorder.readAtDelivery[0], Clock::now());
  EXPECT_GT(recorder.readAtDelivery[0], *written);

  // A flush nobody asked a stamp for carries none.
  SendPacket(RezuraPacketType::Data, Hex("03"));
  channel->Update(0, 0);
  EXPECT_EQ(recorder.stamps.size(), 1u);
  ASSERT_TRUE(server.Receive(5));
}

TEST_F(ChannelTest, AChannelMadeWithoutARecorderReadsNoClock) {
  // Set only after the channel exists: an ordinary run's channel never stamps its reads.
  TimingRecorder recorder;
  framework::TrafficRecorder::SetCurrent(&recorder);
  ConnectTo(server);
  server.Send(Hex("04 00 00 01 07"));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
  framework::TrafficRecorder::SetCurrent(nullptr);
  EXPECT_EQ(recorder.reads, 0);
  ASSERT_EQ(recorder.readAtDelivery.size(), 1u);
}

}  // namespace
}  // namespace bc::test
