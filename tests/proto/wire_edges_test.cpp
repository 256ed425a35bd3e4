// Edge cases of the wire form, through both script paths: the message
// binding (Ptm.X) and the pb module.
#include "proto_lua_fixture.h"

TEST_F(ProtoLua, PVector3WithOnlyZIsFiveBytes) {
  EXPECT_EQ(Hex(Eval("local v = Ptm.PVector3(); v.Z = 1.5; return v:ToByteArray()")), "1d0000c03f");
  EXPECT_EQ(Hex(Eval("return pb.encode('ptm.PVector3', {z = 1.5})")), "1d0000c03f");
  EXPECT_EQ(Eval<int>("local v = Ptm.PVector3(); v.Z = 1.5; return v:CalculateSize()"), 5);
}

TEST_F(ProtoLua, EveryDefaultMessageSerialisesToZeroBytes) {
  // All 115 types, walked through the file descriptors the binding exposes.
  EXPECT_EQ(Eval<int>(R"(
    local n = 0
    for _, r in ipairs{Ptm.BaseMsgReflection, Ptm.CommonReflection, Ptm.GameReflection, Ptm.RpcMsgReflection} do
      for _, d in ipairs(r.Descriptor.MessageTypes) do
        local m = Ptm[d.Name]()
        assert(m:ToByteArray() == "" and m:CalculateSize() == 0, d.Name)
        assert(pb.encode(d.FullName, {}) == "", d.Name)
        n = n + 1
      end
    end
    return n)"),
            115);
  // Fields set to their defaults are not written either.
  EXPECT_EQ(Eval("return Ptm.ClientVertifyReq{Source = 0, UID = 0, Token = ''}:ToByteArray()"), "");
  EXPECT_EQ(Eval("return pb.encode('MoveReq', {Stoped = false, Timestamp = 0})"), "");
  EXPECT_EQ(Eval("local r = Ptm.RankBoardResp(); r.Items:Clear(); return r:ToByteArray()"), "");
  // An origin position is still a present sub-message: two bytes.
  EXPECT_EQ(Hex(Eval("return Ptm.MoveReq{Pos = Ptm.PVector3()}:ToByteArray()")), "0a00");
}

TEST_F(ProtoLua, UnknownEnumerationNumbersAreKept) {
  // ServerError{ErrCode = 7}: 7 is not an ESrvErrCode value.
  EXPECT_EQ(Eval<int>(R"(return Ptm.ServerError.Parser:ParseFrom("\x08\x07").ErrCode)"), 7);
  EXPECT_EQ(Hex(Eval(R"(return Ptm.ServerError.Parser:ParseFrom("\x08\x07"):ToByteArray())")), "0807");
  EXPECT_EQ(Eval<int>(R"(return pb.decode("IntoNodeResp", "\x08\x04").Event)"), 4);
  EXPECT_EQ(Hex(Eval("return Ptm.IntoNodeResp{Event = 4}:ToByteArray()")), "0804");
  EXPECT_EQ(Hex(Eval("return pb.encode('IntoNodeResp', {Event = 'Reward', NodeType = 'Casino'})")), "08074804");
}

TEST_F(ProtoLua, NegativeInt64IsTenVarintBytesBothWays) {
  const char* want = "08ffffffffffffffffff01";
  EXPECT_EQ(Hex(Eval("return Ptm.SrvTimeRes{ServerTime = -1}:ToByteArray()")), want);
  EXPECT_EQ(Hex(Eval("return pb.encode('SrvTimeRes', {serverTime = -1})")), want);
  EXPECT_EQ(Eval<int64_t>("return Ptm.SrvTimeRes.Parser:ParseFrom(pb.encode('SrvTimeRes', {serverTime = -5})).ServerTime"), -5);
  EXPECT_EQ(Eval<int64_t>("return pb.decode('SrvTimeRes', Ptm.SrvTimeRes{ServerTime = math.mininteger}:ToByteArray()).serverTime"),
            INT64_MIN);
  // uint64 at or above 2^63 shows as the negative integer with the same bits.
  EXPECT_EQ(Eval<int64_t>(R"(return pb.decode('LeaveAOI', "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01").EntityID)"), -1);
  EXPECT_EQ(Hex(Eval("return Ptm.LeaveAOI{EntityID = -1}:ToByteArray()")), "08ffffffffffffffffff01");
}

TEST_F(ProtoLua, UnknownFieldsAreKeptAndWrittenBack) {
  // DeleteCellNotify has no field 2; CellID is field 3.
  env.DoString(R"(bytes = "\x08\x01\x10\x63\x18\x05")");
  EXPECT_EQ(Eval<int>("return Ptm.DeleteCellNotify.Parser:ParseFrom(bytes).CellID"), 5);
  // The runtime writes unknown fields after the known ones.
  EXPECT_EQ(Hex(Eval("return Ptm.DeleteCellNotify.Parser:ParseFrom(bytes):ToByteArray()")), "080118051063");
  EXPECT_EQ(Eval<int>("local m = Ptm.DeleteCellNotify.Parser:ParseFrom(bytes); m.CellID = 6; return m:CalculateSize()"), 6);
  // DealStockResp has no field 3 (ChangeCount is 4); a length-delimited unknown survives a clone too.
  env.DoString(R"(deal = "\x1a\x03abc\x20\x02")");
  EXPECT_EQ(Eval<int>("return Ptm.DealStockResp.Parser:ParseFrom(deal).ChangeCount"), 2);
  EXPECT_EQ(Hex(Eval("return Ptm.DealStockResp.Parser:ParseFrom(deal):Clone():ToByteArray()")), "20021a03616263");
  // The plain table has only declared fields.
  EXPECT_EQ(Eval("local t = pb.decode('DealStockResp', deal); local n = 0; for k in pairs(t) do n = n + 1 end; return n"
                 " .. ' ' .. t.ChangeCount"),
            "5 2");
}

TEST_F(ProtoLua, RepeatedMapKeyKeepsTheLastEntry) {
  // EntityAOIS.data: entries {1:"a"}, {0:""}, {1:"b"}.
  env.DoString(R"(aois = "\x12\x05\x08\x01\x12\x01a" .. "\x12\x00" .. "\x12\x05\x08\x01\x12\x01b")");
  EXPECT_EQ(Eval("local m = Ptm.EntityAOIS.Parser:ParseFrom(aois); return m.Data.Count .. m.Data:Get(1) .. '|' .. m.Data[0]"),
            "2b|");
  EXPECT_EQ(Eval("local t = pb.decode('EntityAOIS', aois).data; return t[1] .. '|' .. t[0]"), "b|");
  // StockPriceResp.Items: stock 9 priced 1.0 then 2.0.
  env.DoString(R"(prices = "\x0a\x07\x08\x09\x15\x00\x00\x80\x3f" .. "\x0a\x07\x08\x09\x15\x00\x00\x00\x40")");
  EXPECT_EQ(Eval<double>("return Ptm.StockPriceResp.Parser:ParseFrom(prices).Items[9]"), 2.0);
  EXPECT_EQ(Eval<double>("return pb.decode('StockPriceResp', prices).Items[9]"), 2.0);
  EXPECT_EQ(Eval<int>("return Ptm.StockPriceResp.Parser:ParseFrom(prices).Items.Count"), 1);
}

TEST_F(ProtoLua, PackedAndUnpackedRepeatedFieldsBothRead) {
  // AOISyncUserState.EIDS: packed (tag 0x12) then unpacked elements (tag 0x10).
  env.DoString(R"(eids = "\x12\x02\x01\x02" .. "\x10\x03" .. "\x10\x04")");
  EXPECT_EQ(Eval("local l = Ptm.AOISyncUserState.Parser:ParseFrom(eids).EIDS; return table.concat(l:ToTable(), ',')"),
            "1,2,3,4");
  EXPECT_EQ(Eval("return table.concat(pb.decode('AOISyncUserState', eids).EIDS, ',')"), "1,2,3,4");
  // Output is packed.
  EXPECT_EQ(Hex(Eval("return pb.encode('AOISyncUserState', {EIDS = {1, 2, 3, 4}})")), "120401020304");
  EXPECT_EQ(Hex(Eval("local m = Ptm.AOISyncUserState(); m.EIDS:AddRange{1, 2}; return m:ToByteArray()")), "12020102");
  // Packed floats (StockDayHistroyResp.Prices) read unpacked as well.
  EXPECT_EQ(Eval("return table.concat(pb.decode('StockDayHistroyResp', '\\x0d\\x00\\x00\\x80\\x3f\\x0a\\x04\\x00\\x00\\x00\\x40').Prices, ',')"),
            "1.0,2.0");
}

TEST_F(ProtoLua, FieldNumbersWithGapsUseTheirOwnNumbers) {
  EXPECT_EQ(Hex(Eval("return Ptm.DeleteCellNotify{SpaceID = 1, CellID = 2}:ToByteArray()")), "08011802");
  EXPECT_EQ(Hex(Eval("return pb.encode('DealStockResp', {ChangeCount = 1, IsBuy = true})")), "20012801");
  EXPECT_EQ(Hex(Eval("return Ptm.MoveUpdate{Pos = Ptm.PVector3()}:ToByteArray()")), "1200");
  EXPECT_EQ(Hex(Eval("return Ptm.MoveReq{Pos = Ptm.PVector3()}:ToByteArray()")), "0a00");
  EXPECT_EQ(Hex(Eval("return Ptm.PlayerLogout{Level = 1, TelecomOper = 'x'}:ToByteArray()")), "4001620178");
}
