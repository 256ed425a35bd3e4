// The id-addressed side as scripts use it: NetworkChannelHelper against a real
// loopback server, MsgDef handing out the Ptm types, ByteParser and EntityIDMap.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/bytes.h"
#include "game.pb.h"
#include "platform/lua/lua_error.h"
#include "proto/lua_proto.h"
#include "script_channel_fixture.h"

using bc::proto::RegisterProtoBindings;

namespace bc::test {
namespace {


// Each test runs a Lua script against the fixture's network and loopback server, then reads the
// outcome back through Eval. A chunk's locals end with it, so the scripts leave whatever C++ must
// check in globals such as `received`, `ok` and `err`.
class IdHelperLuaTest : public ScriptChannelFixture {
 protected:
  void RegisterMoreBindings() override { RegisterProtoBindings(env); }
  // The value goes through tostring, so numbers, booleans and nil all compare as text: one
  // received message gives "1", a failed pcall gives "false".
  std::string Eval(const std::string& expr) { return env.DoString("return tostring(" + expr + ")")[0].As<std::string>(); }
};

TEST_F(IdHelperLuaTest, AScriptSendsThroughTheHelperAndReceivesTheServersAnswer) {
  Run(R"(
    received = {}
    local M = {}
    function M.OnMessage(id, payload)
      local def = MsgDef.Instance
      local type = def:GetMsgType(id)
      local msg = type.Parser:ParseFrom(payload)
      received[#received + 1] = string.format("%d %s %d %d", id, type.Descriptor.Name, msg.Start, msg.Steps)
    end
    MsgDef.Instance.MsgDict = { [10060] = Ptm.ThrowDiceResp }
    helper = NetworkChannelHelper(M)
    channel = Network:CreateNetworkChannel("ids", helper)
    assert(helper.m_NetworkChannel == channel)
    helper:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return network->GetNetworkChannel("ids")->Connected(); }));

  Run(R"(
    helper:Send(10059, "")
    helper:Send(10082, Ptm.IntoNodeReq{ NodeID = 12 }:ToByteArray()))");
  engine.RunFrame();
  // A packet is a three-byte length, low byte first, a flag byte, a two-byte id, low byte first,
  // and the payload; the length counts id and payload. 4B 27 is 0x274B = 10059 with nothing after
  // it, so length 2. 62 27 is 10082 and NodeID 12 encodes as 08 0C, so length 4.
  EXPECT_EQ(server.Receive(6 + 8), Hex("02 00 00 00 4B 27  04 00 00 00 62 27 08 0C"));

  ptm::ThrowDiceResp answer;
  answer.set_start(3);
  answer.set_steps(5);
  std::string body = answer.SerializeAsString();
  // Framed by hand: 2 is added for the id, and 4C 27 is 10060. The flag of 9 shows that a nonzero
  // flag does not keep a packet from the handler. Only the lowest length byte is filled in, so the
  // body may have at most 253 bytes.
  std::vector<uint8_t> packet = {static_cast<uint8_t>(body.size() + 2), 0, 0, 9, 0x4C, 0x27};
  packet.insert(packet.end(), body.begin(), body.end());
  server.Send(packet);
  ASSERT_TRUE(FramesUntil([&] { return Eval("#received") == "1"; }));
  EXPECT_EQ(Eval("received[1]"), "10060 ThrowDiceResp 3 5");
}

TEST_F(IdHelperLuaTest, AnErrorInTheHandlerNamesTheCommandItWasGiven) {
  Run(R"(
    helper = NetworkChannelHelper({ OnMessage = function(id, payload) error("handler broke") end })
    Network:CreateNetworkChannel("ids", helper)
    helper:Connect("127.0.0.1", port))");
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(FramesUntil([&] { return network->GetNetworkChannel("ids")->Connected(); }));
  server.Send(Hex("02 00 00 00 4C 27"));  // command 10060, no payload
  const std::string error = FramesUntilAScriptError();
  // With position 0, rfind can match only at the start, so this is a prefix test.
  EXPECT_EQ(error.rfind("OnMessage for cmd 10060: ", 0), 0u) << error;
  EXPECT_NE(error.find("handler broke"), std::string::npos) << error;
}

TEST_F(IdHelperLuaTest, PacketsHeadersAndTheHelpersFramingFromScripts) {
  // No channel is attached: framing works on the helper alone. Only the low 16 bits of an id are
  // written, so 65536 + 10059 goes out as the bytes 75 and 39, which is 10059. Reading back,
  // length 5 covers the two id bytes and "abc"; length 1 is refused because it cannot even hold
  // the id.
  Run(R"(
    calls = {}
    local M = { OnMessage = function(id, payload) calls[#calls + 1] = id .. ":" .. payload end }
    helper = NetworkChannelHelper(M)
    local out = Framework.MemoryStream()
    assert(helper:Serialize(ProtoPacket(65536 + 10059), out))
    assert(out:ToBytes() == "\2\0\0\0\75\39")
    local h = helper:DeserializePacketHeader("\5\0\0\7")
    assert(h.PacketLength == 5 and h.Flag == 7)
    local p = helper:DeserializePacket(h, "\75\39abc")
    assert(p.Id == 10059 and p.Data == "abc")
    helper:OnMessage(nil, p)
    p.Data = "xy"
    assert(p.Data == "xy")
    local e = PacketHeader()
    e.PacketLength = 1
    ok, err = pcall(helper.DeserializePacket, helper, e, "\75")
    assert(not ok)
    assert(NetworkChannelHelper.msgIDSize == 2 and NetworkChannelHelper.packetSizeBit == 3)
    assert(helper.PacketHeaderLength == 4 and helper:SendHeartBeat() == true))");
  EXPECT_EQ(Eval("calls[1]"), "10059:abc");
  EXPECT_NE(Eval("err").find("length 1 cannot hold"), std::string::npos) << Eval("err");
  // Without an attached channel there is nowhere to send to.
  EXPECT_THROW(Run("helper:Send(1, '')"), bc::lua::LuaError);
  EXPECT_THROW(Run("NetworkChannelHelper({}):Send(1)"), bc::lua::LuaError);  // payload required
}

TEST_F(IdHelperLuaTest, MsgDefHandsOutTheTypeObjectsScriptsReachByName) {
  // An instance without a dictionary raises an error for an id, while one that has it gives nil
  // for an id it lacks. Names resolve without an entry: IntoNodeResp is not in the dictionary. A
  // refused assignment leaves the old dictionary in place.
  Run(R"(
    local def = MsgDef.Instance
    assert(def == MsgDef.Instance)
    assert(MsgDef() ~= def)
    ok, before = pcall(def.GetMsgType, MsgDef(), 10059)
    def.MsgDict = { [10059] = Ptm.ThrowDiceReq, [10060] = Ptm.ThrowDiceResp }
    assert(def:GetMsgType(10059) == Ptm.ThrowDiceReq)
    assert(def:GetMsgType(1) == nil)
    assert(def:GetMsgType("IntoNodeResp") == Ptm.IntoNodeResp)
    assert(def:GetMsgType("Nope") == nil)
    local dict = def.MsgDict
    assert(dict[10060] == Ptm.ThrowDiceResp)
    badOk, bad = pcall(function() def.MsgDict = { [1] = "ThrowDiceReq" } end)
    assert(def:GetMsgType(10059) == Ptm.ThrowDiceReq))");
  EXPECT_EQ(Eval("ok"), "false");
  EXPECT_NE(Eval("before").find("call Init first"), std::string::npos) << Eval("before");
  EXPECT_EQ(Eval("badOk"), "false");
  EXPECT_NE(Eval("bad").find("message type"), std::string::npos) << Eval("bad");
}

TEST_F(IdHelperLuaTest, ByteParserAndEntityIDMapFromScripts) {
  // The buffer is a two-byte length 3 and "ABC", a two-byte length 2 and one letter in UTF-8, then
  // eight bytes of 255: 2 + 3 + 2 + 2 + 8 = 17. Len still gives 17 after the reads, so it is not
  // the number of bytes left.
  Run(R"(
    local p = ByteParser("\3\0ABC\2\0\195\169\255\255\255\255\255\255\255\255")
    a = p:ReadBytes()
    s = p:ReadStr()
    big = p:ReadUInt64()
    len = p:Len()
    ok, err = pcall(p.Read, p, 1, 2)
    assert(p:Read(0, 2) == "\0\0")
    assert(ByteParser.INT64LEN == 8 and ByteParser.STRLEN == 2)

    EntityIDMap.Init()
    c1 = EntityIDMap.GetNewID(500)
    c2 = EntityIDMap.GetNewID()
    srv = EntityIDMap.GetID(c1)
    cl = EntityIDMap.GetClientID(500)
    assert(EntityIDMap.GetServerID(c1) == 500)
    huge = EntityIDMap.GetNewID(-1)  -- the server identifier 2^64 - 1
    assert(EntityIDMap.GetClientID(-1) == huge and EntityIDMap.GetID(huge) == -1))");
  EXPECT_EQ(Eval("a"), "ABC");
  EXPECT_EQ(Eval("s"), "\xC3\xA9");
  // Lua integers are signed 64-bit, so eight bytes of 255 read as -1.
  EXPECT_EQ(Eval("big"), "-1");
  EXPECT_EQ(Eval("len"), "17");
  EXPECT_NE(Eval("err").find("bad argument #1 to 'ByteParser:Read' (offset must be 0"), std::string::npos)
      << Eval("err");
  EXPECT_EQ(Eval("c1 .. ' ' .. c2 .. ' ' .. srv .. ' ' .. cl"), "1 2 500 1");
}

TEST_F(IdHelperLuaTest, TheHelpersScriptTableAndSignaturesAreInTheReference) {
  const auto& table = env.Docs().at("NetworkChannelHelper").scriptTable;
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].name, "OnMessage");
  EXPECT_EQ(table[0].params, "id, payload");
  // The handler is called without its table in front, so scripts define it with a dot and not a
  // colon.
  EXPECT_FALSE(table[0].receivesTable);
  std::string ref = env.ApiReference();
  for (const char* text : {"`(cmd: integer) -> Ptm message type`", "`(offset: integer, length: integer) -> bytes`"})
    EXPECT_NE(ref.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace bc::test
