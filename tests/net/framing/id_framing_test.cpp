// The id-framed packet format, byte for byte, and how a channel copes with a
// packet too short to hold its identifier.
#include <gtest/gtest.h>

#include <optional>

#include "support/bytes.h"
#include "support/channel_fixture.h"
#include "net/framing/id_framing.h"
#include "net/channel/network_channel_helper.h"
#include "platform/engine/log/log.h"

namespace idframe = bc::net::idframe;

using bc::net::NetworkChannelHelper;
using bc::net::PacketHeader;
using bc::net::ProtoPacket;

namespace bc::test {
namespace {

using bc::engine::LogLevel;

std::vector<uint8_t> Write(int32_t id, std::vector<uint8_t> payload) {
  framework::MemoryStream out;
  EXPECT_TRUE(idframe::WritePacket(ProtoPacket(id, std::move(payload)), out));
  EXPECT_EQ(out.WriteCount(), 1u);  // header and body in one write
  return out.Bytes();
}

TEST(IdFraming, WritesLengthFlagAndLowSixteenBitsOfTheIdentifier) {
  struct Case {
    const char* what;
    int32_t id;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"ThrowDiceReq, empty payload", 10059, {}, Hex("02 00 00 00 4B 27")},
      {"identifier above 16 bits", 65536 + 10059, {}, Hex("02 00 00 00 4B 27")},
      {"negative identifier", -1, Hex("AA"), Hex("03 00 00 00 FF FF AA")},
      {"payload", 10060, Hex("08 05 10 01"), Hex("06 00 00 00 4C 27 08 05 10 01")},
  };
  for (const auto& c : cases) EXPECT_EQ(Write(c.id, c.payload), c.expected) << c.what;

  // A length that needs all three bytes.
  auto big = Write(7, std::vector<uint8_t>(0x012345 - 2, 0x5A));
  EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + 6), Hex("45 23 01 00 07 00"));
  EXPECT_EQ(big.size(), 4u + 0x012345);
}

TEST(IdFraming, ThePayloadLimitOfTheLengthFieldIsRefusedWithNothingWritten) {
  bc::engine::LogCapture log;
  framework::MemoryStream out;
  EXPECT_TRUE(idframe::WritePacket(ProtoPacket(1, std::vector<uint8_t>(idframe::kMaxPayload)), out));
  EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 4), Hex("FF FF FF 00"));
  out.Reset();
  EXPECT_FALSE(idframe::WritePacket(ProtoPacket(1, std::vector<uint8_t>(idframe::kMaxPayload + 1)), out));
  EXPECT_EQ(out.WriteCount(), 0u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "16777214 payload bytes"));
}

TEST(IdFraming, ReadsHeaderThenIdentifierAndPayload) {
  struct Case {
    const char* what;
    std::vector<uint8_t> header;
    int32_t length;
    int flag;
    std::optional<std::vector<uint8_t>> body;  // none: only the header is read
    int32_t id;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"identifier and payload", Hex("05 00 00 07"), 5, 7, Hex("4B 27 01 02 03"), 10059, Hex("01 02 03")},
      {"largest length and flag", Hex("FF FF FF FF"), 0xFFFFFF, 255, std::nullopt, 0, {}},
      {"identifier only, all sixteen bits", Hex("02 00 00 00"), 2, 0, Hex("FF FF"), 65535, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    framework::InputStream hs(c.header);
    auto h = idframe::ReadHeader(hs);
    EXPECT_EQ(h->PacketLength(), c.length);
    EXPECT_EQ(h->Flag(), c.flag);
    if (!c.body) continue;
    framework::InputStream bs(*c.body);
    auto p = idframe::ReadPacket(*h, bs);
    EXPECT_EQ(p->Id(), c.id);
    EXPECT_EQ(p->Data, c.data);
  }
}

TEST(IdFraming, ALengthBelowTwoCannotHoldTheIdentifier) {
  for (int32_t length : {0, 1}) {
    std::vector<uint8_t> body(static_cast<size_t>(length), 0x4B);
    framework::InputStream in(body);
    try {
      idframe::ReadPacket(PacketHeader(length, 0), in);
      ADD_FAILURE() << "length " << length << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("length " + std::to_string(length)), std::string::npos) << e.what();
    }
  }
}

// A real connection: the helper on a channel, a loopback server on the other end.
class IdChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel = std::make_unique<framework::NetworkChannel>("ids", helper, events);
  }
  bool PumpUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      channel->Update(0.016f, 0.016f);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  bc::engine::LogCapture log;
  lua::Env env;
  framework::EventManager events;
  EventLog eventLog{events};
  std::shared_ptr<framework::EventManager> sharedEvents{std::shared_ptr<framework::EventManager>(), &events};
  std::shared_ptr<NetworkChannelHelper> helper =
      std::make_shared<NetworkChannelHelper>(env.NewTable(), sharedEvents);
  LoopbackServer server;
  std::unique_ptr<framework::NetworkChannel> channel;
};

TEST_F(IdChannelTest, AShortLengthIsAMalformedPacketThatClosesTheConnection) {
  channel->Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(PumpUntil([&] { return channel->Connected(); }));
  server.Send(Hex("02 00 00 00 4B 27  01 00 00 00 4B"));
  ASSERT_TRUE(PumpUntil([&] { return !channel->Connected(); }));
  EXPECT_TRUE(eventLog.Has("error DeserializePacketError")) << ::testing::PrintToString(eventLog.lines);
  EXPECT_TRUE(server.WaitForClientClose());
  // The helper logged the channel's error as "<code>:<message>".
  EXPECT_TRUE(log.Contains(LogLevel::Error, "DeserializePacketError:malformed id-framed packet: length 1"));
  // The channel serves the next connection.
  LoopbackServer second;
  channel->Connect("127.0.0.1", second.Port());
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(PumpUntil([&] { return channel->Connected(); }));
}

TEST_F(IdChannelTest, NetworkEventsAreLoggedAndShutdownStopsListening) {
  channel->Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(PumpUntil([&] { return channel->Connected(); }));
  EXPECT_TRUE(log.Contains(LogLevel::Information, "PrepareForConnecting"));
  server.Close();
  ASSERT_TRUE(PumpUntil([&] { return eventLog.Has("closed"); }));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "OnNetworkClosed"));

  // Delivery clears the arguments: each firing fills them again.
  auto custom = std::make_shared<framework::NetworkCustomErrorEventArgs>();
  const auto fire = [&] {
    custom->Channel = channel.get();
    custom->CustomErrorData = "odd header";
    events.FireNow(framework::EventSender{}, custom);
  };
  fire();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "[OnNetworkCustomError] odd header"));

  helper->Shutdown();
  EXPECT_EQ(helper->m_NetworkChannel, nullptr);
  log.Clear();
  fire();
  EXPECT_FALSE(log.Contains(LogLevel::Error, "[OnNetworkCustomError]"));
}

TEST_F(IdChannelTest, SerializeRefusesPacketsOfAnotherFraming) {
  framework::MemoryStream out;
  EXPECT_FALSE(helper->Serialize(bc::net::RezuraPacket(bc::net::RezuraPacketType::Data), out));
  EXPECT_EQ(out.WriteCount(), 0u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "not a ProtoPacket"));
  EXPECT_THROW(helper->Connect("localhost", server.Port()), std::invalid_argument);
}

}  // namespace
}  // namespace bc::test
