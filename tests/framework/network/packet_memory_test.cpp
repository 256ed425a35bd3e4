// Packets built in the memory the channel provides for them (PacketMemory):
// the bytes and values handlers see, and packets kept past their read, past
// the memory's reuse and past the channel itself.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/channel_fixture.h"

namespace bc::test {
namespace {

using bc::net::RezuraPacket;

// A burst of packets whose bodies differ in length (none empty of meaning:
// length 0 included) and content, so a packet showing another's bytes shows.
std::vector<std::vector<uint8_t>> Bodies(int count) {
  std::vector<std::vector<uint8_t>> bodies;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> body(static_cast<size_t>((i * 37) % 301));
    for (size_t k = 0; k < body.size(); ++k) body[k] = static_cast<uint8_t>(i + k * 7);
    bodies.push_back(std::move(body));
  }
  return bodies;
}

std::vector<uint8_t> Frame(const std::vector<std::vector<uint8_t>>& bodies) {
  std::vector<uint8_t> wire;
  for (const auto& b : bodies) {
    wire.push_back(4);
    wire.push_back(static_cast<uint8_t>(b.size() >> 16));
    wire.push_back(static_cast<uint8_t>(b.size() >> 8));
    wire.push_back(static_cast<uint8_t>(b.size()));
    wire.insert(wire.end(), b.begin(), b.end());
  }
  return wire;
}

class PacketMemoryTest : public ChannelTest, public ::testing::WithParamInterface<bool> {};

// Several bursts, each far more than one packet block holds, with every
// 50th packet kept: kept packets must survive the blocks being reused for
// later bursts and the channel going away.
TEST_P(PacketMemoryTest, PacketsKeepTheirBytesAcrossReuseAndTheChannelsEnd) {
  helper->useChannelMemory = GetParam();
  ConnectTo(server);
  const auto bodies = Bodies(6000);
  const auto wire = Frame(bodies);
  std::vector<std::shared_ptr<RezuraPacket>> kept;
  std::vector<size_t> keptIndex;
  for (int burst = 0; burst < 3; ++burst) {
    received.clear();
    server.Send(wire);
    ASSERT_TRUE(PumpUntil([&] { return received.size() == bodies.size(); }));
    for (size_t i = 0; i < bodies.size(); ++i) {
      ASSERT_TRUE(received[i]->Data.has_value()) << i;
      ASSERT_EQ(received[i]->Data.ToVector(), bodies[i]) << "burst " << burst << ", packet " << i;
      ASSERT_EQ(received[i]->PacketLength, static_cast<int32_t>(bodies[i].size()));
      ASSERT_EQ(received[i]->Type, 4);
      if (i % 50 == 0) {
        kept.push_back(received[i]);
        keptIndex.push_back(i);
      }
    }
  }
  received.clear();
  channel.reset();
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k]->Data.ToVector(), bodies[keptIndex[k]]) << k;
}

INSTANTIATE_TEST_SUITE_P(ChannelMemoryOnAndOff, PacketMemoryTest, ::testing::Bool());

// A packet type larger than a shared slot: it gets memory of its own.
struct LargePacket final : framework::Packet {
  explicit LargePacket(uint8_t fill, int& alive) : alive(alive) {
    std::memset(payload, fill, sizeof payload);
    ++alive;
  }
  ~LargePacket() override { --alive; }
  void Clear() override {}
  int32_t Id() const override { return payload[0]; }
  uint8_t payload[4096];
  int& alive;
};

template <class T>
struct MemoryAllocator {
  using value_type = T;
  framework::PacketMemory* memory;
  explicit MemoryAllocator(framework::PacketMemory* m) : memory(m) {}
  template <class U>
  MemoryAllocator(const MemoryAllocator<U>& o) : memory(o.memory) {}
  T* allocate(size_t n) { return static_cast<T*>(memory->Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t) { framework::PacketMemory::Free(p); }
  template <class U>
  bool operator==(const MemoryAllocator<U>&) const {
    return true;
  }
};

class LargePacketHelper : public FramingHelper {
 public:
  std::shared_ptr<framework::Packet> DeserializePacketIn(const framework::PacketHeader&, framework::InputStream& source,
                                                         framework::CustomErrorData&,
                                                         framework::PacketMemory& memory) override {
    const auto bytes = source.Read(source.Remaining());
    return std::allocate_shared<LargePacket>(MemoryAllocator<LargePacket>(&memory), bytes.empty() ? 0 : bytes[0],
                                             alive);
  }
  int alive = 0;
};

TEST(PacketMemory, LargePacketsGetMemoryOfTheirOwnAndAreFreedWithTheirLastReference) {
  framework::EventManager events;
  LoopbackServer server;
  auto helper = std::make_shared<LargePacketHelper>();
  auto channel = std::make_unique<framework::NetworkChannel>("large", helper, events);
  std::vector<std::shared_ptr<framework::Packet>> received;
  channel->SetDefaultHandler([&](framework::NetworkChannel&, const std::shared_ptr<framework::Packet>& p) {
    received.push_back(p);
  });
  channel->Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(server.Accept());
  std::vector<std::vector<uint8_t>> bodies;
  for (int i = 0; i < 200; ++i) bodies.push_back({static_cast<uint8_t>(i)});
  server.Send(Frame(bodies));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.size() < bodies.size() && std::chrono::steady_clock::now() < deadline) {
    channel->Update(0.016f, 0.016f);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(received.size(), bodies.size());
  EXPECT_EQ(helper->alive, 200);
  for (size_t i = 0; i < received.size(); ++i) {
    const auto& p = static_cast<const LargePacket&>(*received[i]);
    EXPECT_EQ(p.payload[0], i);
    EXPECT_EQ(p.payload[sizeof p.payload - 1], i);
  }
  received.resize(100);
  channel->Update(0.016f, 0.016f);  // lets go of the delivered batch
  EXPECT_EQ(helper->alive, 100);
  channel.reset();
  EXPECT_EQ(helper->alive, 100);
  received.clear();
  EXPECT_EQ(helper->alive, 0);
}

}  // namespace
}  // namespace bc::test
