// A machine's message watch hears every message its scripts encode or decode,
// with the type they used, and nothing once it is taken away.
#include <string>
#include <vector>

#include "platform/lua/pb/message/message_watch.h"
#include "proto_lua_fixture.h"

namespace {

// Each event is flattened to a string of direction, full type name and byte count, so the log
// keeps nothing of the descriptor or the bytes once a callback returns.
struct Heard : bc::lua::pb::MessageWatch {
  std::vector<std::string> events;
  void Encoded(const google::protobuf::Descriptor& type, std::string_view bytes) override {
    events.push_back("encoded " + type.full_name() + " " + std::to_string(bytes.size()));
  }
  void Decoded(const google::protobuf::Descriptor& type, std::string_view bytes) override {
    events.push_back("decoded " + type.full_name() + " " + std::to_string(bytes.size()));
  }
};

using MessageWatchTest = ProtoLua;

// UID 1001 takes a tag and two varint bytes, Token 'abc' a tag, a length and three bytes: 3 + 5 =
// 8 in both events.
TEST_F(MessageWatchTest, HearsEncodesAndDecodesWithTheirTypesUntilTakenAway) {
  Heard heard;
  bc::lua::pb::SetMessageWatch(env.State(), &heard);
  env.DoString(R"(
    local bytes = Ptm.ClientVertifyReq{UID = 1001, Token = 'abc'}:ToByteArray()
    local back = Ptm.ClientVertifyReq.Parser:ParseFrom(bytes)
    assert(back.UID == 1001)
    pcall(Ptm.ThrowDiceResp.Parser.ParseFrom, Ptm.ThrowDiceResp.Parser, '\255\255')  -- refused: not heard
  )");
  EXPECT_EQ(heard.events, (std::vector<std::string>{"encoded ptm.ClientVertifyReq 8", "decoded ptm.ClientVertifyReq 8"}));
  // heard dies with this body while env belongs to the fixture and lives on, so the pointer has to
  // be withdrawn before the end.
  bc::lua::pb::SetMessageWatch(env.State(), nullptr);
  env.DoString("Ptm.HeartBeat.Parser:ParseFrom(Ptm.ClientVertifyReq{UID = 5}:ToByteArray())");
  EXPECT_EQ(heard.events.size(), 2u);
}

}  // namespace
