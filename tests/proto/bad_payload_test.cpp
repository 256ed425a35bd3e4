// Payloads that are not valid messages: every reading path gives a clear
// error naming message, field and problem, and no half-filled result.
#include <gtest/gtest.h>

#include "baseMsg.pb.h"
#include "game.pb.h"
#include "platform/lua/pb/codec/payload.h"
#include "proto_lua_fixture.h"

namespace {

// type is the message name without its ptm. prefix, and problem is a part of the expected error
// text. bytes is filled from s literals, so payloads with zero bytes keep their full length.
struct BadCase {
  const char* type;
  std::string bytes;
  const char* problem;
};

// Built once on first use and shared by the native and the script test, so a row added here is
// tried in both. The literal with \x05 and ab is split because a hex escape takes in the hex
// digits that follow it.
const std::vector<BadCase>& BadCases() {
  using namespace std::string_literals;
  // Byte numbers count from the start of the whole payload, also inside sub-messages, and mostly
  // name the place of the field's tag: in the first case 0x08 0x01 is field 1 with value 1, and
  // byte 2 is 0x10, the tag of field 2, with nothing behind it. Bad UTF-8 points at the text
  // instead. Among the limits, a fifth tag byte of 0x10 sets bit 32, one too many, and a fifth
  // length byte of 0x08 gives 8 << 28 = 2 GB.
  static const std::vector<BadCase> cases = {
      {"ThrowDiceResp", "\x08\x01\x10"s, "truncated or malformed varint in field 'Start' at byte 2"},
      {"ThrowDiceResp", "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s, "truncated or malformed varint in field 'EntityID'"},
      {"PVector3", "\x0d\x00\x00"s, "truncated fixed32 value in field 'x' at byte 0"},
      {"RectInfo", "\x09\x00\x00\x00\x00"s, "truncated fixed64 value in field 'xmin'"},
      {"SetNameReq", "\x0a\x05" "ab"s, "length 5 runs past the end (2 bytes left) in field 'PlayerName' at byte 0"},
      {"MoveUpdate", "\x12\x05\x0d\x00\x00\x80\x3f\x1a\x08\x0d"s, "length 8 runs past the end (1 bytes left) in field 'Rota' at byte 7"},
      {"MoveUpdate", "\x12\x03\x0d\x00\x00"s, "truncated fixed32 value in field 'Pos.x' at byte 2"},
      {"PVector3", "\x08\x01"s, "wire type varint does not fit a field of type float (expected fixed32) in field 'x' at byte 0"},
      {"MoveReq", "\x0a\x02\x08\x01"s, "wire type varint does not fit a field of type float (expected fixed32) in field 'Pos.x' at byte 2"},
      {"ThrowDiceResp", "\x1d\x00\x00\x00\x00"s, "wire type fixed32 does not fit a field of type int32 (expected varint) in field 'Steps'"},
      {"SetNameReq", "\x0f"s, "invalid wire type 7 in field 'PlayerName' at byte 0"},
      {"SetNameReq", "\x16"s, "invalid wire type 6 in unknown field 2 at byte 0"},
      {"SetNameReq", "\x0a\x02\xc3\x28"s, "string is not valid UTF-8 in field 'PlayerName' at byte 2"},
      {"RankBoardResp", "\x0a\x04\x1a\x02\xed\xa0"s, "string is not valid UTF-8 in field 'Items.UserName'"},
      {"StockDayHistroyResp", "\x0a\x03\x00\x00\x80"s, "packed fixed32 values do not fill the length in field 'Prices'"},
      {"SyncClock", "\x00"s, "invalid tag: field number 0 at byte 0"},
      {"SyncClock", "\x02\x00"s, "invalid tag: field number 0 at byte 0"},
      {"SyncClock", "\x08\x01\x80"s, "invalid tag: truncated or malformed varint at byte 2"},
      // Tags the runtime reads by dropping high bits, or refuses without a reason.
      {"ThrowDiceResp", "\x88\x80\x80\x80\x80\x00\x06"s, "invalid tag: written in more than five bytes at byte 0"},
      {"ThrowDiceResp", "\x88\x80\x80\x80\x10\x06"s, "invalid tag: value does not fit 32 bits at byte 0"},
      {"MoveUpdate", "\x12\x0a\x8d\x80\x80\x80\x80\x00\x00\x00\x80\x3f"s,
       "invalid tag: written in more than five bytes inside field 'Pos' at byte 2"},
      // Lengths and tags inside skipped groups are held to the same limits.
      {"SetNameReq", "\x0a\x80\x80\x80\x80\x80\x00"s, "length written in more than five bytes in field 'PlayerName' at byte 0"},
      {"SetNameReq", "\x0a\x80\x80\x80\x80\x08"s, "length of 2 GB or more in field 'PlayerName' at byte 0"},
      {"IntoNodeResp", "\x32\x80\x80\x80\x80\x80\x06"s, "length written in more than five bytes in field 'Content' at byte 0"},
      {"SetNameReq", "\x12\x80\x80\x80\x80\x80\x00"s, "length written in more than five bytes in unknown field 2 at byte 0"},
      {"SyncClock", "\x13\x88\x80\x80\x80\x80\x00\x01\x14"s, "malformed or unterminated group in unknown field 2 at byte 0"},
      // Inside a map entry the runtime drops a wrongly typed key or value.
      {"StockPriceResp", "\x0a\x02\x0a\x00"s,
       "wire type length-delimited does not fit a field of type uint64 (expected varint) in field 'Items.key' at byte 2"},
      {"AOISyncUserState", "\x1a\x02\x10\x00"s,
       "wire type varint does not fit a field of type bytes (expected length-delimited) in field 'EDS.value' at byte 2"},
      {"StockPriceResp", "\x0a\x04\x08\x01\x10\x00"s,
       "wire type varint does not fit a field of type float (expected fixed32) in field 'Items.value' at byte 4"},
      {"SyncClock", "\x0c"s, "wire type end-group does not fit a field of type uint32 (expected varint) in field 'TimeStamp'"},
      {"SyncClock", "\x58\x01\x14"s, "end-group tag without a group in unknown field 2 at byte 2"},
      {"SyncClock", "\x13\x08\x01"s, "malformed or unterminated group in unknown field 2 at byte 0"},
  };
  return cases;
}

}  // namespace

TEST(BadPayload, ParsePayloadNamesMessageFieldAndProblem) {
  for (const BadCase& c : BadCases()) {
    const auto* d = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string("ptm.") + c.type);
    ASSERT_NE(d, nullptr) << c.type;
    std::unique_ptr<google::protobuf::Message> m(google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
    try {
      // Returning at all is the failure. An exception of another type is not caught here, and
      // gtest then reports the test as failed.
      bc::lua::pb::ParsePayload(*m, c.bytes);
      ADD_FAILURE() << c.type << " " << Hex(c.bytes) << " parsed";
    } catch (const bc::lua::pb::PayloadError& e) {
      // rfind from position 0 is a prefix test: the text has to start with the message name and a
      // colon, while the problem may stand anywhere.
      EXPECT_EQ(std::string(e.what()).rfind(std::string("ptm.") + c.type + ": ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << Hex(c.bytes) << "\n  gave: " << e.what();
    }
    // In the first case EntityID = 1 is readable before the error, so a half-filled message would
    // measure two bytes here and not 0.
    EXPECT_EQ(m->ByteSizeLong(), 0u) << "half-filled " << c.type;
  }
}

TEST_F(ProtoLua, BadPayloadsRaiseFromEveryScriptPath) {
  for (const BadCase& c : BadCases()) {
    env.Globals().Set("bytes", std::string(c.bytes));
    std::string type = c.type;
    // These three paths have to give identical text; find allows for the script position and
    // method name in front of it.
    for (const std::string& code : {"return Ptm." + type + ".Parser:ParseFrom(bytes)", "return pb.decode('" + type + "', bytes)",
                                    "Ptm." + type + "():MergeFrom(bytes)"}) {
      std::string err = ErrorOf(code);
      EXPECT_NE(err.find("ptm." + type + ": " + c.problem), std::string::npos) << code << " " << Hex(c.bytes) << "\n  gave: " << err;
    }
    // A stream can hold several messages, so this path also says at which byte of the stream the
    // message began, here 0.
    std::string err = ErrorOf("Ptm." + type + "():MergeFrom(Protobuf.CodedInputStream(bytes))");
    EXPECT_NE(err.find("ptm." + type + " at byte 0 of the stream: " + c.problem), std::string::npos)
        << "stream " << Hex(c.bytes) << "\n  gave: " << err;
  }
}

TEST(BadPayload, ValidPayloadsOfEveryShapeStillParse) {
  // The wire-type check must not refuse what the runtime itself accepts.
  ptm::AOISyncUserState s;
  s.add_eids(1);
  s.add_eids(1ull << 63);
  (*s.mutable_eds())[-1] = std::string("\0", 1);
  ptm::DealStockResp deal;
  deal.set_err(ptm::ErrorCount);
  deal.mutable_stock()->set_stockname("\xe6\x9d\x8e");
  deal.mutable_stock()->set_price(-0.0f);
  for (const google::protobuf::Message* m : std::initializer_list<const google::protobuf::Message*>{&s, &deal}) {
    std::unique_ptr<google::protobuf::Message> back(m->New());
    bc::lua::pb::ParsePayload(*back, m->SerializeAsString());
    // The serialized bytes can be compared because the map has one entry; with more, their order
    // would not be fixed.
    EXPECT_EQ(back->SerializeAsString(), m->SerializeAsString());
  }
  // Unknown fields of every wire type, groups included, are fine.
  std::string unknown = std::string("\x08\x01", 2) + "\x59" + std::string(8, '\x01') + "\x62\x01x" + "\x6d" + std::string(4, 'y') +
                        "\x73\x08\x05\x74";
  // The string holds field 1 = 1, then field 11 as fixed64 (0x59 = 11 << 3 | 1), field 12 as one
  // length-delimited byte, field 13 as fixed32 and field 14 as a group, 0x73 to 0x74, with a
  // varint inside.
  ptm::DeleteCellNotify del;
  bc::lua::pb::ParsePayload(del, unknown);
  EXPECT_EQ(del.spaceid(), 1u);
  // Unknown fields are kept and written after the known ones, which gives back the same bytes
  // because field 1 comes first in the input.
  EXPECT_EQ(del.SerializeAsString(), unknown);
  EXPECT_EQ(bc::lua::pb::ExplainBadPayload(del.GetDescriptor(), unknown), "");
  // A tag padded to the full five bytes is still a tag.
  ptm::ThrowDiceResp dice;
  // 0x88 carries the value 8 and says that more follows; the next four bytes add zeros, so this is
  // field 1 as a varint, and 6 is its value. The length is given because of the zero byte.
  bc::lua::pb::ParsePayload(dice, std::string("\x88\x80\x80\x80\x00\x06", 6));
  EXPECT_EQ(dice.entityid(), 6u);
}

TEST_F(ProtoLua, EveryScriptPathReadsAFiveByteTag) {
  // EntityID has the five-byte tag and value 6; Steps has tag 0x18 and a zero padded to five
  // bytes, as values may be padded too. That makes 5 + 1 + 1 + 5 = 12 bytes.
  env.Globals().Set("bytes", std::string("\x88\x80\x80\x80\x00\x06\x18\x80\x80\x80\x80\x00", 12));
  EXPECT_EQ(Eval("local t = pb.decode('ThrowDiceResp', bytes); local m = Ptm.ThrowDiceResp.Parser:ParseFrom(bytes);"
                 " local g = Ptm.ThrowDiceResp(); g:MergeFrom(Protobuf.CodedInputStream(bytes));"
                 " return t.EntityID .. ' ' .. m.EntityID .. ' ' .. g.EntityID .. ' ' .. t.Steps .. m.Steps .. g.Steps"),
            "6 6 6 000");
}
