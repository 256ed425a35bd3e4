/*
 * Checks a reader that walks once through a byte buffer, each read starting where the last one
 * stopped. Values are little-endian, and strings and byte blocks carry a two-byte length in front.
 * Reads that run past the end give zeros and leave the position at the end instead of failing.
 * Only a nonzero offset or a negative length given to Read throws.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/bytes.h"
#include "net/framing/byte_parser.h"

using bc::net::ByteParser;

namespace bc::test {
namespace {

TEST(ByteParser, ReadsLittleEndianValuesInOrder) {
  // The 24 bytes are used up as 1, 1, 2, 4, 4, 4 and 8. 00 00 C0 3F is 0x3FC00000, the float 1.5,
  // and the final 81 sets the top bit of the unsigned 64-bit value.
  ByteParser p(Hex("01 FF 34 12 78 56 34 12 FE FF FF FF 00 00 C0 3F 08 07 06 05 04 03 02 81"));
  EXPECT_TRUE(p.ReadBool());
  EXPECT_EQ(p.ReadUInt8(), 0xFF);
  EXPECT_EQ(p.ReadUInt16(), 0x1234);
  EXPECT_EQ(p.ReadUInt32(), 0x12345678u);
  EXPECT_EQ(p.ReadInt32(), -2);
  EXPECT_EQ(p.ReadFloat32(), 1.5f);
  EXPECT_EQ(p.ReadUInt64(), 0x8102030405060708ull);
  EXPECT_EQ(p.Position(), p.Len());
}

TEST(ByteParser, BoolIsAnyNonZeroByte) {
  for (auto [byte, expected] : {std::pair{"00", false}, {"01", true}, {"02", true}, {"80", true}}) {
    ByteParser p(Hex(byte));
    EXPECT_EQ(p.ReadBool(), expected) << byte;
  }
}

TEST(ByteParser, ReadsPastTheEndFillZerosAndStopAtTheEnd) {
  ByteParser p(Hex("34 12 AA"));
  EXPECT_EQ(p.ReadUInt16(), 0x1234);
  EXPECT_EQ(p.ReadUInt32(), 0xAAu);  // the last byte low, zeros above
  EXPECT_EQ(p.Position(), 3);
  EXPECT_EQ(p.ReadUInt64(), 0u);
  EXPECT_FALSE(p.ReadBool());
  EXPECT_EQ(p.Len(), 3);

  // Length 5 with two bytes left gives A, B and three zeros. The expected string needs its
  // explicit size, or it would end at the first zero.
  ByteParser s(Hex("05 00 41 42"));
  EXPECT_EQ(s.ReadStr(), std::string("AB\0\0\0", 5));

  ByteParser empty({});
  EXPECT_EQ(empty.ReadStr(), "");
  EXPECT_EQ(empty.ReadInt32(), 0);
}

TEST(ByteParser, StringsDecodeUtf8WithReplacementForBadSequences) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::string expected;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // The first two bytes are the length in bytes, not characters. E2 82 is a valid beginning and
  // becomes one replacement, while in ED A0 80 the second byte may not follow the first, so each
  // byte is replaced separately.
  const Case cases[] = {
      {"two-byte character", Hex("02 00 C3 A9"), "\xC3\xA9"},
      {"empty", Hex("00 00"), ""},
      {"four-byte character", Hex("04 00 F0 9F 8E B2"), "\xF0\x9F\x8E\xB2"},
      {"lone continuation byte", Hex("03 00 41 80 42"), "A" + fffd + "B"},
      {"truncated three-byte sequence is one replacement", Hex("03 00 E2 82 41"), fffd + "A"},
      {"overlong form", Hex("02 00 C0 AF"), fffd + fffd},
      {"surrogate", Hex("03 00 ED A0 80"), fffd + fffd + fffd},
      {"above U+10FFFF", Hex("04 00 F4 90 80 80"), fffd + fffd + fffd + fffd},
      {"invalid lead bytes", Hex("02 00 FE FF"), fffd + fffd},
      {"sequence cut by the length", Hex("01 00 C3 A9"), fffd},
  };
  for (const auto& c : cases) {
    ByteParser p(c.data);
    EXPECT_EQ(p.ReadStr(), c.expected) << c.what;
  }
}

TEST(ByteParser, ReadBytesReturnsNothingForZeroOrOverlongLengths) {
  ByteParser none(Hex("00 00 41"));
  EXPECT_EQ(none.ReadBytes(), std::nullopt);
  EXPECT_EQ(none.Position(), 2);

  ByteParser three(Hex("03 00 41 42 43"));
  EXPECT_EQ(three.ReadBytes(), Hex("41 42 43"));

  // Longer than the whole data: only the length is consumed.
  ByteParser overlong(Hex("09 00 41 42"));
  EXPECT_EQ(overlong.ReadBytes(), std::nullopt);
  EXPECT_EQ(overlong.Position(), 2);
  EXPECT_EQ(overlong.ReadUInt16(), 0x4241);

  // Within the whole length but past what is left: zeros fill the rest.
  ByteParser partial(Hex("01 02 03 00 04 05"));
  // The length is compared with the whole buffer, not with what is left: 3 is within 6, but only
  // 04 and 05 remain after it, so one zero is added.
  EXPECT_EQ(partial.ReadUInt16(), 0x0201);
  EXPECT_EQ(partial.ReadBytes(), Hex("04 05 00"));
}

TEST(ByteParser, ReadTakesLengthBytesAndOnlyOffsetZero) {
  ByteParser p(Hex("01 02 03"));
  EXPECT_EQ(p.Read(0, 2), Hex("01 02"));
  // Offset 0 does not mean the start of the buffer: this read goes on after the first two bytes,
  // finds 03 and fills up with zeros.
  EXPECT_EQ(p.Read(0, 3), Hex("03 00 00"));
  EXPECT_EQ(p.Read(0, 0), Hex(""));
  EXPECT_THROW(p.Read(1, 2), std::invalid_argument);
  EXPECT_THROW(p.Read(0, -1), std::invalid_argument);
  EXPECT_EQ(p.Len(), 3);
}

}  // namespace
}  // namespace bc::test
