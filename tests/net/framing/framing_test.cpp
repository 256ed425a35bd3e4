#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/log_text.h"
#include "net/framing/rezura_framing.h"
#include "net/framing/varint.h"

namespace bc::net {
namespace {

using bc::framework::InputStream;
using bc::framework::MemoryStream;
using bc::test::Hex;

std::vector<uint8_t> Write(const RezuraPacket& packet) {
  MemoryStream out;
  EXPECT_TRUE(WritePacket(packet, out));
  EXPECT_EQ(out.WriteCount(), 1u);
  return out.Bytes();
}

TEST(Framing, WrittenHeaders) {
  struct Case {
    const char* name;
    RezuraPacketType type;
    std::optional<std::vector<uint8_t>> body;
    std::vector<uint8_t> start;
  };
  const Case cases[] = {
      {"acknowledgement", RezuraPacketType::HandshakeAck, std::nullopt, Hex("02 00 00 00")},
      {"empty body", RezuraPacketType::Data, std::vector<uint8_t>{}, Hex("04 00 00 00")},
      {"300-byte data", RezuraPacketType::Data, std::vector<uint8_t>(300, 0xAB), Hex("04 00 01 2C")},
      {"17-character handshake", RezuraPacketType::Handshake, bc::test::Bytes("{\"sys\":{\"a\":\"b\"}}"),
       Hex("01 00 00 11")},
      {"658188-byte body", RezuraPacketType::Kick, std::vector<uint8_t>(658188, 1), Hex("05 0A 0B 0C")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RezuraPacket packet(c.type, c.body);
    auto bytes = Write(packet);
    size_t n = c.body ? c.body->size() : 0;
    ASSERT_EQ(bytes.size(), 4 + n);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), c.start);
    if (n) {
      EXPECT_TRUE(std::equal(c.body->begin(), c.body->end(), bytes.begin() + 4));
    }
  }
}

TEST(Framing, ParsedHeaders) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint8_t type;
    int32_t length;
  };
  const Case cases[] = {
      {Hex("04 00 00 00"), 4, 0},
      {Hex("FF FF FF FF"), 255, 16777215},
      {Hex("05 0A 0B 0C"), 5, 658188},
      {Hex("00 00 01 00"), 0, 256},
      {Hex("04 00 01 2C"), 4, 300},
  };
  for (const auto& c : cases) {
    InputStream in(c.bytes);
    auto header = ReadPacketHeader(in);
    EXPECT_EQ(header->Type(), c.type);
    EXPECT_EQ(header->PacketLength(), c.length);
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(Framing, RoundTripKeepsTypeLengthAndBody) {
  for (size_t n : {0u, 1u, 3u, 255u, 256u, 65536u}) {
    std::vector<uint8_t> body(n);
    for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 7);
    auto bytes = Write(RezuraPacket(RezuraPacketType::Data, body));
    std::span<const uint8_t> all(bytes);
    InputStream head(all.first(4));
    auto header = ReadPacketHeader(head);
    InputStream rest(all.subspan(4));
    auto packet = ReadPacket(*header, rest);
    EXPECT_EQ(packet->Type, 4);
    EXPECT_EQ(packet->PacketLength, static_cast<int32_t>(n));
    ASSERT_TRUE(packet->Data);
    EXPECT_EQ(packet->Data.ToVector(), body);
  }
}

TEST(Framing, ZeroLengthBodyIsEmptyNotAbsent) {
  RezuraPacketHeader header(3, 0);
  InputStream in({});
  auto packet = ReadPacket(header, in);
  ASSERT_TRUE(packet->Data.has_value());
  EXPECT_TRUE(packet->Data->empty());
  EXPECT_EQ(packet->Id(), 0);
}

TEST(Framing, ShortBodyThrowsInsteadOfInventingBytes) {
  RezuraPacketHeader header(4, 10);
  auto bytes = Hex("01 02 03");
  InputStream in(bytes);
  EXPECT_THROW(ReadPacket(header, in), std::out_of_range);
}

TEST(Framing, PacketConstructors) {
  RezuraPacket typeOnly(RezuraPacketType::HandshakeAck);
  EXPECT_EQ(typeOnly.Type, 2);
  EXPECT_EQ(typeOnly.PacketLength, 0);
  EXPECT_FALSE(typeOnly.Data);
  RezuraPacketHeader header(9, 3);
  RezuraPacket fromHeader(header, Hex("AA BB CC"));
  EXPECT_EQ(fromHeader.Type, 9);
  EXPECT_EQ(fromHeader.PacketLength, 3);
}

TEST(Framing, BodyTooLargeIsRefusedAndNothingWritten) {
  bc::engine::LogCapture log;
  RezuraPacket packet(RezuraPacketType::Data, std::vector<uint8_t>(1 << 24));
  MemoryStream out;
  EXPECT_FALSE(WritePacket(packet, out));
  EXPECT_EQ(out.WriteCount(), 0u);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "16777216 bytes is over the limit"));

  RezuraPacket largest(RezuraPacketType::Data, std::vector<uint8_t>((1 << 24) - 1));
  EXPECT_TRUE(WritePacket(largest, out));
  EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 4), Hex("04 FF FF FF"));
}

TEST(Framing, LengthThatDisagreesWithBodyIsRefused) {
  bc::engine::LogCapture log;
  RezuraPacket packet(RezuraPacketType::Data, Hex("01 02"));
  packet.PacketLength = 5;
  MemoryStream out;
  EXPECT_FALSE(WritePacket(packet, out));
  EXPECT_EQ(out.Length(), 0u);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "PacketLength 5 does not match"));
}

TEST(Framing, IntBytesConversions) {
  EXPECT_EQ(IntToBytes(658188), (std::array<uint8_t, 3>{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(IntToBytes(0x12345678), (std::array<uint8_t, 3>{0x34, 0x56, 0x78}));
  EXPECT_EQ(BytesToInt(Hex("0A 0B 0C")), 658188u);
  EXPECT_EQ(BytesToInt(Hex("FF FF FF")), 16777215u);
  EXPECT_EQ(BytesToInt({}), 0u);
}

TEST(Varint, Examples) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {0, Hex("00")},          {127, Hex("7F")},        {128, Hex("80 01")},
      {300, Hex("AC 02")},     {16384, Hex("80 80 01")}, {4294967295u, Hex("FF FF FF FF 0F")},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    AppendVarint(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    EXPECT_EQ(VarintSize(c.value), c.bytes.size());
    auto read = ReadVarint(c.bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, c.value);
    EXPECT_EQ(read->length, c.bytes.size());
  }
}

TEST(Varint, MalformedInputIsRejected) {
  for (const char* bad : {"", "80", "FF FF", "FF FF FF FF 1F", "FF FF FF FF FF 01"}) {
    EXPECT_FALSE(ReadVarint(Hex(bad))) << bad;
  }
}

}  // namespace
}  // namespace bc::net
