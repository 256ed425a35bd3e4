// Bytes written from Lua against protoc on the project's own .proto files:
// protoc --encode of the same message in text form, and protoc --decode back.
#include "proto_lua_fixture.h"
#include "run_process.h"

namespace {

// Takes the type name without its package. A failed run is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the caller still gets whatever was
// written to the output.
std::string ProtocEncode(const std::string& type, const std::string& text) {
  auto r = RunProcess("protoc -I '" + ProtoDir() + "' --encode=ptm." + type + " game.proto baseMsg.proto rpcMsg.proto", text);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

std::string ProtocDecode(const std::string& type, const std::string& bytes) {
  auto r = RunProcess("protoc -I '" + ProtoDir() + "' --decode=ptm." + type + " game.proto baseMsg.proto rpcMsg.proto", bytes);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

}  // namespace

// Each case states one message three ways: protoc text, a binding expression and a plain table.
// Both Lua paths must give protoc's bytes exactly, and those bytes must read back to the same
// message.
TEST_F(ProtoLua, LuaBytesMatchProtocEncodeAndDecode) {
  struct Case {
    const char* type;
    const char* text;  // protoc's text form, as protoc --decode prints it
    const char* binding;
    const char* table;
  };
  // The texts are compared verbatim with protoc's output, so field order, spacing and escapes
  // matter. 18446744073709551615 is 2^64 - 1, which Lua writes as -1, and the octal bytes 346 235
  // 216 are the UTF-8 form of U+674E. Binding fields start with a capital (X, ServerTime), while
  // pb tables use the .proto spelling (x, serverTime).
  const Case cases[] = {
      {"MoveUpdate",
       "EntityID: 123456789\nPos {\n  x: 1.5\n  y: -2\n  z: 0.25\n}\nRota {\n  y: 90\n}\nStoped: true\nTimestamp: 12.5\n",
       "Ptm.MoveUpdate{EntityID = 123456789, Pos = Ptm.PVector3{X = 1.5, Y = -2, Z = 0.25}, Rota = Ptm.PVector3{Y = 90},"
       " Stoped = true, Timestamp = 12.5}",
       "{EntityID = 123456789, Pos = {x = 1.5, y = -2, z = 0.25}, Rota = {y = 90}, Stoped = true, Timestamp = 12.5}"},
      {"RankBoardResp",
       "Items {\n  Index: 1\n  Money: -20\n  UserName: \"\\346\\235\\216\"\n  EntityID: 18446744073709551615\n}\n"
       "Items {\n  Index: 2\n}\n",
       "Ptm.RankBoardResp{Items = {Ptm.RankBoardItem{Index = 1, Money = -20, UserName = '\\u{674E}', EntityID = -1},"
       " Ptm.RankBoardItem{Index = 2}}}",
       "{Items = {{Index = 1, Money = -20, UserName = '\\u{674E}', EntityID = -1}, {Index = 2}}}"},
      {"AOISyncUserState", "Num: 2\nEIDS: 7\nEIDS: 300\nEDS {\n  key: -3\n  value: \"a\\000b\"\n}\n",
       "Ptm.AOISyncUserState{Num = 2, EIDS = {7, 300}, EDS = {[-3] = 'a\\0b'}}",
       "{Num = 2, EIDS = {7, 300}, EDS = {[-3] = 'a\\0b'}}"},
      {"SrvTimeRes", "serverTime: -1234567890123\n", "Ptm.SrvTimeRes{ServerTime = -1234567890123}",
       "{serverTime = -1234567890123}"},
      {"IntoNodeResp", "Event: Fine\nNodeID: 17\nOwnerName: \"bob\"\nTime: -5\nNodeType: Casino\nReward: 0.5\n",
       "Ptm.IntoNodeResp{Event = 5, NodeID = 17, OwnerName = 'bob', Time = -5, NodeType = 4, Reward = 0.5}",
       "{Event = 'Fine', NodeID = 17, OwnerName = 'bob', Time = -5, NodeType = 4, Reward = 0.5}"},
  };
  for (const Case& c : cases) {
    std::string want = ProtocEncode(c.type, c.text);
    // Every case sets some field, so empty output means that protoc failed and the comparisons
    // below would tell nothing.
    ASSERT_FALSE(want.empty()) << c.type;
    std::string fromBinding = Eval(std::string("return ") + c.binding + ":ToByteArray()");
    std::string fromPb = Eval(std::string("return pb.encode('ptm.") + c.type + "', " + c.table + ")");
    EXPECT_EQ(Hex(fromBinding), Hex(want)) << c.type << " (binding)";
    EXPECT_EQ(Hex(fromPb), Hex(want)) << c.type << " (pb.encode)";
    EXPECT_EQ(ProtocDecode(c.type, fromBinding), c.text) << c.type;
    // And protoc's bytes read back into the same message.
    env.Globals().Set("wire", want);
    // The two sides are separate objects, so == has to compare their contents.
    EXPECT_EQ(Eval(std::string("return tostring(Ptm.") + c.type + ".Parser:ParseFrom(wire) == " + c.binding + ")"), "true")
        << c.type;
    // Decoding fills in defaults, such as x = 0 in Rota, and encoding must drop them again for the
    // bytes to match.
    EXPECT_EQ(Eval(std::string("return pb.encode('") + c.type + "', pb.decode('" + c.type + "', wire))"), want) << c.type;
  }
}
