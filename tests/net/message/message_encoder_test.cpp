#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/log_text.h"
#include "net/message/message_encoder.h"

namespace bc::net {
namespace {

using bc::test::Concat;
using bc::test::Hex;

const std::vector<uint8_t> P = Hex("08 96 01");

Message Make(EMessageType type, uint32_t id, std::optional<std::string> route,
             std::optional<std::vector<uint8_t>> data, bool err = false) {
  Message m;
  m.Type = type;
  m.ID = id;
  m.Route = std::move(route);
  m.Data = std::move(data);
  m.Err = err;
  return m;
}

struct Layout {
  const char* name;
  Message msg;
  std::vector<uint8_t> body;
};

std::vector<Layout> WorkedLayouts() {
  return {
      {"Request id 1", Make(EMessageType::Request, 1, "a.b", P), Concat(Hex("00 01 03 61 2E 62"), P)},
      {"Request id 300", Make(EMessageType::Request, 300, "a.b", P), Concat(Hex("00 AC 02 03 61 2E 62"), P)},
      {"Notify", Make(EMessageType::Notify, 0, "a.b", P), Concat(Hex("02 03 61 2E 62"), P)},
      {"Response id 300", Make(EMessageType::Response, 300, std::nullopt, P), Concat(Hex("04 AC 02"), P)},
      {"Response id 300 error", Make(EMessageType::Response, 300, std::nullopt, P, true), Concat(Hex("24 AC 02"), P)},
      {"Push", Make(EMessageType::Push, 0, "a.b", P), Concat(Hex("06 03 61 2E 62"), P)},
      {"Notify empty route no payload", Make(EMessageType::Notify, 0, "", std::nullopt), Hex("02 00")},
      {"Request max id", Make(EMessageType::Request, 4294967295u, "r", std::nullopt), Hex("00 FF FF FF FF 0F 01 72")},
  };
}

TEST(MessageEncoder, EncodesWorkedLayouts) {
  MessageEncoder encoder;
  for (const auto& c : WorkedLayouts()) {
    SCOPED_TRACE(c.name);
    auto bytes = encoder.Encode(c.msg);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, c.body);
  }
}

TEST(MessageEncoder, DecodesWorkedLayouts) {
  MessageEncoder encoder;
  for (const auto& c : WorkedLayouts()) {
    SCOPED_TRACE(c.name);
    auto msg = encoder.Decode(c.body);
    ASSERT_TRUE(msg);
    EXPECT_EQ(*msg, c.msg);
  }
}

TEST(MessageEncoder, ResponseNeedsNoRouteAndWritesNone) {
  MessageEncoder encoder;
  // With or without a route text, a Response carries none on the wire.
  EXPECT_EQ(*encoder.Encode(Make(EMessageType::Response, 7, std::nullopt, P)), Concat(Hex("04 07"), P));
  EXPECT_EQ(*encoder.Encode(Make(EMessageType::Response, 7, "x.y", P)), Concat(Hex("04 07"), P));
}

TEST(MessageEncoder, EmptyPayloadIsNotWritten) {
  MessageEncoder encoder;
  EXPECT_EQ(*encoder.Encode(Make(EMessageType::Push, 0, "a", std::vector<uint8_t>{})), Hex("06 01 61"));
}

TEST(MessageEncoder, RefusesWhatCannotBeWritten) {
  struct Case {
    const char* name;
    Message msg;
    const char* log;
  };
  const Case cases[] = {
      {"type 4", Make(static_cast<EMessageType>(4), 1, "a", P), "InvalidType"},
      {"negative type", Make(static_cast<EMessageType>(-1), 1, "a", P), "InvalidType"},
      {"Request without route", Make(EMessageType::Request, 1, std::nullopt, P), "a Request message needs a route"},
      {"Push without route", Make(EMessageType::Push, 0, std::nullopt, P), "a Push message needs a route"},
      {"route of 256", Make(EMessageType::Notify, 0, std::string(256, 'r'), P), "route of 256 characters"},
  };
  MessageEncoder encoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bc::engine::LogCapture log;
    EXPECT_FALSE(encoder.Encode(c.msg));
    EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, c.log)) << bc::test::LogText(log);
  }
  auto longest = encoder.Encode(Make(EMessageType::Notify, 0, std::string(255, 'r'), std::nullopt));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->size(), 257u);
  EXPECT_EQ((*longest)[1], 255);
}

TEST(MessageEncoder, NonAsciiRouteCharactersBecomeOneQuestionMarkEach) {
  MessageEncoder encoder;
  // "é" (2 UTF-8 bytes), "中" (3), "😀" (4) and a stray continuation byte.
  auto bytes = encoder.Encode(Make(EMessageType::Notify, 0, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x80z", std::nullopt));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, Concat(Hex("02 06"), bc::test::Bytes("a????z")));
}

TEST(MessageEncoder, DecodeEdgeCases) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    Message expected;
  };
  const Case cases[] = {
      {"exactly 2 bytes", Hex("06 00"), Make(EMessageType::Push, 0, "", std::nullopt)},
      {"Response has no route", Hex("04 07 03 61 2E 62"), Make(EMessageType::Response, 7, std::nullopt, Hex("03 61 2E 62"))},
      {"Response id only", Hex("04 05"), Make(EMessageType::Response, 5, std::nullopt, std::nullopt)},
      {"gzip bit ignored", Concat(Hex("16 03 61 2E 62"), P), Make(EMessageType::Push, 0, "a.b", P)},
      {"bits 6 and 7 ignored", Concat(Hex("C6 03 61 2E 62"), P), Make(EMessageType::Push, 0, "a.b", P)},
      {"route code skipped", Concat(Hex("07 12 34"), P), Make(EMessageType::Push, 0, std::nullopt, P)},
      {"route code, Request", Concat(Hex("01 2A 12 34"), P), Make(EMessageType::Request, 42, std::nullopt, P)},
      {"high route bytes", Hex("06 02 61 E9"), Make(EMessageType::Push, 0, "a?", std::nullopt)},
      {"error flag on Push", Hex("26 00 FF"), Make(EMessageType::Push, 0, "", Hex("FF"), true)},
  };
  MessageEncoder encoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto msg = encoder.Decode(c.body);
    ASSERT_TRUE(msg);
    EXPECT_EQ(*msg, c.expected);
    EXPECT_FALSE(msg->Compressed);
  }
}

TEST(MessageEncoder, DecodeRejectsMalformedBodies) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "shorter than 2 bytes"},
      {"one byte", Hex("06"), "shorter than 2 bytes"},
      {"type 4", Hex("08 00 00"), "invalid message type"},
      {"type 7", Hex("0E 00 00"), "invalid message type"},
      {"id runs to the end", Hex("04 80"), "message id runs past"},
      {"id runs to the end, longer", Hex("00 FF FF FF"), "message id runs past"},
      {"id beyond 32 bits", Hex("04 FF FF FF FF 7F 00"), "beyond 32 bits"},
      {"route length missing", Hex("00 01"), "route length byte missing"},
      {"route past the end", Hex("06 05 61 62"), "route of 5 bytes runs past"},
      {"route code cut", Hex("07 12"), "route code runs past"},
  };
  MessageEncoder encoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(encoder.TryDecode(c.body, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    bc::engine::LogCapture log;
    EXPECT_FALSE(encoder.Decode(c.body));
    EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, std::to_string(c.body.size()) + " bytes")) << bc::test::LogText(log);
  }
}

TEST(MessageEncoder, RoundTripOfEveryType) {
  MessageEncoder encoder;
  for (auto type : {EMessageType::Request, EMessageType::Notify, EMessageType::Response, EMessageType::Push}) {
    for (bool err : {false, true}) {
      for (uint32_t id : {0u, 1u, 128u, 99999u, 4294967295u}) {
        const bool hasId = type == EMessageType::Request || type == EMessageType::Response;
        auto msg = Make(type, hasId ? id : 0, MessageEncoder::Routable(type) ? std::optional<std::string>("area.enter") : std::nullopt,
                        id ? std::optional(std::vector<uint8_t>(id % 97 + 1, 0x5A)) : std::nullopt, err);
        auto bytes = encoder.Encode(msg);
        ASSERT_TRUE(bytes);
        auto back = encoder.Decode(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, msg);
      }
    }
  }
}

TEST(MessageEncoder, TypeClassification) {
  EXPECT_TRUE(MessageEncoder::Routable(EMessageType::Request));
  EXPECT_TRUE(MessageEncoder::Routable(EMessageType::Notify));
  EXPECT_FALSE(MessageEncoder::Routable(EMessageType::Response));
  EXPECT_TRUE(MessageEncoder::Routable(EMessageType::Push));
  EXPECT_FALSE(MessageEncoder::IsInvalidType(EMessageType::Push));
  EXPECT_TRUE(MessageEncoder::IsInvalidType(static_cast<EMessageType>(4)));
  EXPECT_TRUE(MessageEncoder::IsInvalidType(static_cast<EMessageType>(-1)));
}

}  // namespace
}  // namespace bc::net
