// The built-in "pb" module: plain tables to and from bytes, enumerations,
// errors, and schemas loaded at run time.
#include "proto_lua_fixture.h"
#include "run_process.h"
#include "support/temp_folder.h"

// Reads back messages that were written with few fields or none, to fix what a script finds in the
// fields nobody set.
TEST_F(ProtoLua, DecodeFillsDefaultsAndShapesTables) {
  env.DoString(R"(
    t = pb.decode('ptm.DealStockResp', pb.encode('DealStockResp', {StockID = 3, Stock = {StockName = 'x'}}))
    u = pb.decode('StockPriceResp', pb.encode('StockPriceResp', {Items = {[5] = 1.5, [-1] = 2}}))
    e = pb.decode('RankBoardResp', '')
  )");
  // tostring wraps the booleans because table.concat takes only strings and numbers. Just StockID
  // and StockName were set. ResultMoney reads 0.0 while the integer fields read 0, so a default
  // carries its field's Lua number subtype too.
  EXPECT_EQ(Eval("return table.concat({t.Err, t.StockID, t.ChangeCount, tostring(t.IsBuy), t.ResultMoney,"
                 " t.Stock.StockName, t.Stock.Count, tostring(t.Stock.IsBroken)}, ',')"),
            "0,3,0,false,0.0,x,0,false");
  // The value 2 went in as an integer and comes back as 2.0, since the field's type decides the
  // subtype. next() yields a key first, and that must be an integer, or lookups and printed keys
  // would differ.
  EXPECT_EQ(Eval("return u.Items[5] .. ' ' .. u.Items[-1] .. ' ' .. math.type(next(u.Items))"), "1.5 2.0 integer");
  EXPECT_EQ(Eval("return type(e.Items) .. #e.Items"), "table0");
  // An unset sub-message stays nil: presence is information.
  EXPECT_EQ(Eval("return tostring(pb.decode('MoveReq', '').Pos)"), "nil");
  // 1 << 40 does not fit in 32 bits, so this catches narrowing as well as a detour through a
  // float.
  EXPECT_EQ(Eval("return math.type(pb.decode('SrvTimeRes', pb.encode('SrvTimeRes', {serverTime = 1 << 40})).serverTime)"),
            "integer");
}

// Uses the ends of the ranges: the largest uint32, the largest Lua integer, -1 in a uint64 field,
// and map keys 0 and 2147483647. The byte values are compared by length, 0 and 3, so a value cut
// at its leading NUL would show.
TEST_F(ProtoLua, EncodeDecodeRoundTripKeepsEveryValue) {
  EXPECT_EQ(Eval(R"(
    local src = {Num = 4294967295, EIDS = {1, math.maxinteger, -1}, EDS = {[0] = '', [2147483647] = '\0\1\2'}}
    local t = pb.decode('AOISyncUserState', pb.encode('AOISyncUserState', src))
    return table.concat({t.Num, t.EIDS[1], t.EIDS[2], t.EIDS[3], #t.EDS[0], #t.EDS[2147483647]}, ' '))"),
            "4294967295 1 9223372036854775807 -1 0 3");
  // The pieces are 'a', -7 and the item count 2, joined to "a-72". Encoding uses the qualified
  // name and decoding the bare one, so both have to reach the same type.
  EXPECT_EQ(Eval(R"(
    local t = pb.decode('InitAnnuonceInfoRet', pb.encode('ptm.InitAnnuonceInfoRet',
        {item = {{id = 1, content = 'a'}, {id = 2, startTime = -7}}}))
    return t.item[1].content .. t.item[2].startTime .. #t.item)"),
            "a-72");
}

// The type of the second argument picks the direction: a name gives its number, a number gives its
// name. An unknown value of a known enumeration gives nil, but an unknown enumeration raises an
// error.
TEST_F(ProtoLua, EnumConvertsBothWays) {
  EXPECT_EQ(Eval<int>("return pb.enum('ptm.ESrvErrCode', 'NameAlreadyExist')"), 11);
  EXPECT_EQ(Eval("return pb.enum('ENodeEvent', 7)"), "Reward");
  EXPECT_EQ(Eval("return pb.enum('ECmd', 10043)"), "Cmd_MoveUpdate");
  EXPECT_EQ(Eval("return tostring(pb.enum('ENodeEvent', 4)) .. tostring(pb.enum('ENodeEvent', 'Nope'))"), "nilnil");
  EXPECT_NE(ErrorOf("pb.enum('ENope', 1)").find("pb.enum: unknown enumeration 'ENope'"), std::string::npos);
  EXPECT_EQ(Eval("return pb.type('MoveUpdate') .. ' ' .. tostring(pb.type('Nope'))"), "ptm.MoveUpdate nil");
}

// Each case is a chunk that must fail and a part of the message it must give. The expected path
// leads to the exact field, with list positions counted from 1 as in Lua: in {{}, {Money = 'x'}}
// the fault is at Items[2].Money. 2^31 is a float in Lua, yet it is reported as out of range and
// not as a non-integer, because its value is whole; 0.5 gets "integer expected".
TEST_F(ProtoLua, EncodeErrorsNameMessageFieldAndProblem) {
  struct Case {
    const char* code;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"pb.encode('Nope', {})", "pb.encode: unknown message type 'Nope'"},
           {"pb.encode('MoveReq', {Speed = 1})", "pb.encode: ptm.MoveReq: ptm.MoveReq has no field 'Speed'"},
           {"pb.encode('MoveReq', {Pos = {w = 1}})", "pb.encode: ptm.MoveReq.Pos: ptm.PVector3 has no field 'w'"},
           {"pb.encode('MoveReq', {Pos = {x = 'a'}})", "pb.encode: ptm.MoveReq.Pos.x: number expected, got string"},
           {"pb.encode('MoveReq', {Pos = 3})", "pb.encode: ptm.MoveReq.Pos: table expected, got number"},
           {"pb.encode('MoveReq', {Stoped = 'yes'})", "ptm.MoveReq.Stoped: boolean expected, got string"},
           {"pb.encode('ThrowDiceResp', {Steps = 2^31})", "ptm.ThrowDiceResp.Steps: value 2147483648 out of range for int32"},
           {"pb.encode('SyncClock', {TimeStamp = -1})", "ptm.SyncClock.TimeStamp: value -1 out of range for uint32"},
           {"pb.encode('ThrowDiceResp', {Steps = 0.5})", "ptm.ThrowDiceResp.Steps: integer expected"},
           {"pb.encode('RankBoardResp', {Items = {{}, {Money = 'x'}}})", "ptm.RankBoardResp.Items[2].Money: integer expected, got string"},
           {"pb.encode('StockPriceReq', {DBIDs = {1, 'b'}})", "ptm.StockPriceReq.DBIDs[2]: integer expected, got string"},
           {"pb.encode('StockPriceReq', {DBIDs = {a = 1}})", "ptm.StockPriceReq.DBIDs: a sequence expected (keys 1 to n), got a table with key \"a\""},
           {"pb.encode('StockPriceReq', {DBIDs = {[1] = 1, [3] = 3}})", "ptm.StockPriceReq.DBIDs: a sequence expected"},
           {"pb.encode('StockPriceResp', {Items = {x = 1}})", "ptm.StockPriceResp.Items: bad key: integer expected, got string"},
           {"pb.encode('StockPriceResp', {Items = {[1] = 'x'}})", "ptm.StockPriceResp.Items[1]: number expected, got string"},
           {"pb.encode('SetNameReq', {PlayerName = '\\xc3'})", "ptm.SetNameReq.PlayerName: string is not valid UTF-8"},
           {"pb.encode('IntoNodeResp', {Event = 'Big'})", "ptm.IntoNodeResp.Event: 'Big' is not a value of ptm.ENodeEvent"},
           {"pb.encode('MoveReq', {[1] = 2})", "pb.encode: ptm.MoveReq: field names are strings, got a number key"},
           {"pb.encode('MoveReq', 'x')", "bad argument #2 to 'encode' (table expected, got string)"},
       }) {
    // ErrorOf gives "" when the chunk succeeds, and no expected text is found in that, so an
    // encode that wrongly passes fails here too.
    std::string err = ErrorOf(c.code);
    EXPECT_NE(err.find(c.error), std::string::npos) << c.code << "\n  gave: " << err;
  }
}

// Builds a descriptor set with protoc at test time, so protoc must be on the path.
// --include_imports puts common.proto into the set beside extra.proto; that file is already known
// to the machine, and loading must accept it because its content is the same.
TEST_F(ProtoLua, LoadedSchemasEncodeAndDecodeAndMayImportPtm) {
  namespace fs = std::filesystem;
  bc::test::TempFolder dir{"pb_load"};
  dir.Write("extra.proto", "syntax = \"proto3\";\npackage extra;\nimport \"common.proto\";\n"
                                        "message Team { string name = 1; repeated ptm.PVector3 spots = 2;"
                                        " map<string, Team> subs = 3; oneof pick { int32 a = 4; string b = 5; } }\n");
  auto r = RunProcess("protoc -I '" + dir.Path().string() + "' -I '" + ProtoDir() +
                          "' --include_imports --descriptor_set_out='" + (dir / "set.pb").string() + "' extra.proto",
                      "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The set goes in as a global because it is binary and would need escaping inside a chunk.
  env.Globals().Set("set", bc::test::ReadFile(dir / "set.pb"));
  EXPECT_EQ(Eval("return tostring(pb.load(set)) .. tostring(pb.load(set))"), "truetrue");  // loading twice is harmless
  // Team contains itself through the subs map, so the type has to resolve while it is still being
  // defined. In the oneof only b is set; a still reads as its default 0, which is the last
  // character of "red1.0bz0". The leading dot in '.extra.Team' is accepted as part of a fully
  // qualified name.
  EXPECT_EQ(Eval(R"(
    local bytes = pb.encode('extra.Team', {name = 'red', spots = {{x = 1}}, subs = {blue = {name = 'b'}}, b = 'z'})
    local t = pb.decode('.extra.Team', bytes)
    return t.name .. t.spots[1].x .. t.subs.blue.name .. t.b .. t.a)"),
            "red1.0bz0");
  // A file of the same name with other content is refused.
  std::string err = ErrorOf(R"(
    return pb.load('\10\17\10\12common.proto\18\1x'))");
  EXPECT_NE(err.find("pb.load: file 'common.proto' is already loaded with different content"), std::string::npos) << err;
  // The doubled backslash leaves the escape to Lua, which turns it into a single byte that cannot
  // be parsed as a set.
  EXPECT_NE(ErrorOf("pb.load('\\255')").find("pb.load: not a serialised FileDescriptorSet"), std::string::npos);
}

// Each round leaves one unreachable object whose finaliser decodes the same type, and the
// allocations of the outer decode can set the collector off at any point. The assert catches an
// outer result disturbed by an inner decode, for instance through shared scratch state. The
// closing collectgarbage() runs the finalisers still pending, so hits is above 0 even if none ran
// during the loop.
TEST_F(ProtoLua, DecodeOfTheSameTypeIsReentrantFromFinalisers) {
  // A finaliser that decodes runs while another decode allocates tables.
  EXPECT_EQ(Eval<int>(R"(
    local bytes = pb.encode('RankBoardResp', {Items = {{Index = 1}, {Index = 2}}})
    local hits = 0
    for i = 1, 200 do
      setmetatable({}, {__gc = function() hits = hits + #pb.decode('RankBoardResp', bytes).Items end})
      assert(#pb.decode('RankBoardResp', bytes).Items == 2)
    end
    collectgarbage()
    return hits > 0 and 1 or 0)"),
            1);
}
