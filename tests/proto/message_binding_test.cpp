// The generic message binding as scripts use it: Ptm.X objects, their
// properties, lists, maps, methods, parsers, descriptors and streams.
#include "proto_lua_fixture.h"

TEST_F(ProtoLua, PropertiesAreFieldNamesWithTheFirstLetterRaised) {
  EXPECT_EQ(Eval("local m = Ptm.UserMainDataNotify(); m.PlayerName = 'ann'; m.Coins = 3; return m.PlayerName .. m.Coins"),
            "ann3");
  EXPECT_EQ(Eval<double>("local r = Ptm.RectInfo(); r.Xmin = -2.5; return r.Xmin"), -2.5);
  EXPECT_EQ(Eval<int>("local s = Ptm.AOISyncUserState(); s.EIDS:Add(7); return s.EIDS[1]"), 7);
  EXPECT_EQ(Eval<double>("return Ptm.DebugAOIResp{Hegith = 4}.Hegith"), 4.0);
  // 0x0a is field 1, length-delimited, with the 2 bytes go; 0x32 is 6 << 3 | 2, so Token is field
  // 6, with the one byte t. That is 4 + 3 = 7 bytes.
  EXPECT_EQ(Eval("return Ptm.DebugCmd{Cmd = 'go', Token = 't'}:ToByteArray()"), std::string("\x0a\x02go\x32\x01t", 7));
  // The lower-case field name is not a property.
  EXPECT_NE(ErrorOf("return Ptm.UserMainDataNotify().playerName").find("has no field or method 'playerName'"),
            std::string::npos);
}

TEST_F(ProtoLua, NewMessagesHoldDefaults) {
  // PayMoney reads 0.0 and the other numbers 0 because Lua prints floats and integers differently,
  // so the text also pins the number kind of the properties. Event, an enumeration, reads as its
  // number.
  EXPECT_EQ(Eval(R"(
    local m = Ptm.IntoNodeResp()
    return table.concat({m.Event, m.NodeID, m.PayMoney, m.OwnerName == '' and 'empty' or '?', m.Time, tostring(m.Owner)}, ','))"),
            "0,0,0.0,empty,0,0");
  // An unset sub-message reads as nil, unlike a scalar, so scripts have to test Pos before they
  // reach into it. An unset list, as in the next line, still reads as a list, with Count 0.
  EXPECT_EQ(Eval("local m = Ptm.MoveReq(); return tostring(m.Pos) .. ' ' .. tostring(m.Stoped)"), "nil false");
  EXPECT_EQ(Eval<int>("return Ptm.RankBoardResp().Items.Count"), 0);
}

TEST_F(ProtoLua, ConstructorTakesPropertiesOrAMessageToCopy) {
  EXPECT_EQ(Eval("local a = Ptm.SetNameReq{PlayerName = 'x'}; local b = Ptm.SetNameReq(a); a.PlayerName = 'y';"
                 " return b.PlayerName .. a.PlayerName"),
            "xy");
  EXPECT_NE(ErrorOf("Ptm.SetNameReq{PlayerName = 5}").find("Ptm.SetNameReq.PlayerName: string expected, got number"),
            std::string::npos);
  EXPECT_NE(ErrorOf("Ptm.SetNameReq(Ptm.SetNameResp())").find("Ptm.SetNameReq expected, got Ptm.SetNameResp"),
            std::string::npos);
}

TEST_F(ProtoLua, SettingAWrongValueNamesMessageFieldAndProblem) {
  struct Case {
    const char* code;
    const char* error;
  };
  // Values are not rounded or converted from text: 1.5 and '3' are refused, while 2^40, a float
  // with an integer value, passes as an integer and then fails the int32 range. A new list is
  // empty, so index 1, just past its end, is the one place open to writing, and 3 is out of range
  // 1..1.
  for (const Case& c : std::vector<Case>{
           {"Ptm.MoveReq().Stoped = 1", "Ptm.MoveReq.Stoped: boolean expected, got number"},
           {"Ptm.ThrowDiceResp().Start = 2^40", "Ptm.ThrowDiceResp.Start: value 1099511627776 out of range for int32"},
           {"Ptm.ThrowDiceResp().Start = 1 << 40", "value 1099511627776 out of range for int32"},
           {"Ptm.ClientVertifyReq().Source = -1", "value -1 out of range for uint32"},
           {"Ptm.ThrowDiceResp().Steps = 1.5", "integer expected"},
           {"Ptm.ThrowDiceResp().Steps = '3'", "integer expected, got string"},
           {"Ptm.SetNameReq().PlayerName = '\\xff'", "not valid UTF-8"},
           {"Ptm.IntoNodeResp().Event = 'Nope'", "'Nope' is not a value of ptm.ENodeEvent"},
           {"Ptm.MoveReq().Pos = Ptm.RectInfo()", "Ptm.MoveReq.Pos: Ptm.PVector3 expected, got Ptm.RectInfo"},
           {"Ptm.MoveReq().Pos = {x = 1}", "Ptm.PVector3 expected, got table"},
           {"Ptm.MoveReq().Speed = 1", "Ptm.MoveReq has no field 'Speed'"},
           {"local r = Ptm.RankBoardResp(); r.Items:Add(Ptm.PVector3())", "Ptm.RankBoardItem expected, got Ptm.PVector3"},
           {"local r = Ptm.StockPriceResp(); r.Items['a'] = 1", "bad key: integer expected, got string"},
           {"local r = Ptm.StockPriceResp(); r.Items[1] = true", "number expected, got boolean"},
           {"local r = Ptm.StockPriceReq(); r.DBIDs[3] = 1", "index 3 out of range 1..1"},
       }) {
    std::string err = ErrorOf(c.code);
    EXPECT_NE(err.find(c.error), std::string::npos) << c.code << "\n  gave: " << err;
  }
  // A failed assignment leaves the message as it was.
  EXPECT_EQ(Eval("local m = Ptm.StockPriceReq(); m.DBIDs:Add(1); pcall(function() m.DBIDs = {2, 'x'} end);"
                 " return table.concat(m.DBIDs:ToTable(), ',')"),
            "1");
}

TEST_F(ProtoLua, SubMessagesAreCopiedInAndReadAsLiveObjects) {
  // X, Y and Z read 1.0, 2.0 and 3.0, joined without spaces. X would be 9.0 if the message shared
  // v, and Y and Z would stay 0.0 if reading Pos gave a copy.
  EXPECT_EQ(Eval(R"(
    local v = Ptm.PVector3{X = 1}
    local m = Ptm.MoveReq{Pos = v}
    v.X = 9                 -- the message holds its own copy
    m.Pos.Y = 2             -- reading gives the message's own sub-message
    local p = m.Pos
    p.Z = 3
    return m.Pos.X .. m.Pos.Y .. m.Pos.Z)"),
            "1.02.03.0");
  // Assigning nil clears the field rather than storing an empty PVector3, which would still take
  // bytes for its tag and length: the size is 0.
  EXPECT_EQ(Eval("local m = Ptm.MoveReq{Pos = Ptm.PVector3{X = 1}}; m.Pos = nil; return tostring(m.Pos) .. m:CalculateSize()"),
            "nil0");
  // Assigning a message its own field, or a part of itself, is safe.
  EXPECT_EQ(Eval("local m = Ptm.MoveReq{Pos = Ptm.PVector3{X = 1}}; m.Pos = m.Pos; m.Rota = m.Pos; return m.Rota.X"), "1.0");
}

TEST_F(ProtoLua, ReferencesIntoAClearedMessageRaiseInsteadOfDangling) {
  // Clear takes away the sub-message that p refers to, so reading p has to raise. A script must
  // read the field again after its message was cleared or the field replaced.
  std::string err = ErrorOf(R"(
    local m = Ptm.MoveReq{Pos = Ptm.PVector3{X = 1}}
    local p = m.Pos
    m:Clear()
    return p.X)");
  EXPECT_NE(err.find("cleared or changed; read the field again"), std::string::npos) << err;
  // Removing an element ends the reference that Add returned for it, and a write through it must
  // fail as a read does.
  err = ErrorOf(R"(
    local r = Ptm.RankBoardResp()
    local item = r.Items:Add()
    r.Items:RemoveAt(1)
    item.Money = 5)");
  EXPECT_NE(err.find("cleared or changed"), std::string::npos) << err;
  // Replacing the field ends p too, although m has a Pos again, and passing p as a value to assign
  // counts as a use.
  err = ErrorOf(R"(
    local m = Ptm.MoveReq{Pos = Ptm.PVector3{X = 1}}
    local p = m.Pos
    m.Pos = Ptm.PVector3()
    Ptm.MoveReq().Rota = p)");
  EXPECT_NE(err.find("cleared or changed"), std::string::npos) << err;
  err = ErrorOf(R"(
    local r = Ptm.PlayerStockResp()
    local items = r.Items:Add()
    local list = Ptm.DealStockResp{Stock = Ptm.PlayerStockItem()}
    local s = list.Stock
    list:MergeFrom(Ptm.DealStockResp())
    list.Stock = nil
    for k, v in pairs(s) do end)");
  EXPECT_NE(err.find("cleared or changed"), std::string::npos) << err;
  // The root and lists of the root stay usable.
  EXPECT_EQ(Eval<int>("local m = Ptm.StockPriceReq(); local l = m.DBIDs; m:Clear(); l:Add(4); return m.DBIDs[1]"), 4);
}

TEST_F(ProtoLua, ListsCountIndexAddClearAndIterate) {
  // Add() without an argument appends an empty item and returns it live, so setting UserName
  // afterwards fills the item in the list. Insert(1, ...) moves the others to 2 and 3.
  EXPECT_EQ(Eval(R"(
    local r = Ptm.RankBoardResp()
    local a = r.Items:Add()
    a.UserName = 'a'
    r.Items:Add(Ptm.RankBoardItem{UserName = 'b', Index = 2})
    r.Items:Insert(1, Ptm.RankBoardItem{UserName = 'first'})
    local names = {}
    for i, item in ipairs(r.Items) do names[#names + 1] = i .. item.UserName end
    for i, item in pairs(r.Items) do names[#names + 1] = i end
    return table.concat(names, ' ') .. ' #' .. #r.Items .. ' c' .. r.Items.Count)"),
            "1first 2a 3b 1 2 3 #3 c3");
  // The list goes from 5,6,7 to 5,6,7,8 by a write one past the end, then to 4,6,7,8, and
  // RemoveAt(2) takes out the 6. IndexOf gives 3 for 8 and nil for the missing 6. Reading past the
  // end gives nil and does not raise.
  EXPECT_EQ(Eval(R"(
    local m = Ptm.StockPriceReq()
    m.DBIDs:AddRange{5, 6, 7}
    m.DBIDs[#m.DBIDs + 1] = 8
    m.DBIDs[1] = 4
    m.DBIDs:RemoveAt(2)
    local found = tostring(m.DBIDs:Contains(7)) .. m.DBIDs:IndexOf(8) .. tostring(m.DBIDs:IndexOf(6))
    local out = table.concat(m.DBIDs:ToTable(), ',') .. ' ' .. found
    m.DBIDs:Clear()
    return out .. ' ' .. m.DBIDs.Count .. tostring(m.DBIDs[1]))"),
            "4,7,8 true3nil 0nil");
  EXPECT_EQ(Eval("local m = Ptm.StockHourHistroyResp{Prices = {1.5, 2.5}}; return m.Prices[2]"), "2.5");
}

TEST_F(ProtoLua, MapsGetSetContainsRemoveCountAndPairs) {
  // After the third write the map holds 10 = 3 and 20 = 2, so Count is 2 and the sum is 10 * 3 +
  // 20 * 2 = 70. Reading the missing key 30 does not add it. Remove tells whether the key was
  // there, hence true, then false, and assigning nil removes a key too.
  EXPECT_EQ(Eval(R"(
    local m = Ptm.ReportCellLoad()
    m.Cellload:Set(10, 1)
    m.Cellload[20] = 2
    m.Cellload[10] = 3              -- replaces
    local parts = {m.Cellload.Count, m.Cellload:Get(10), tostring(m.Cellload:ContainsKey(20)), tostring(m.Cellload[30])}
    local sum = 0
    for k, v in pairs(m.Cellload) do sum = sum + k * v end
    parts[#parts + 1] = sum
    parts[#parts + 1] = tostring(m.Cellload:Remove(20)) .. tostring(m.Cellload:Remove(20))
    m.Cellload[10] = nil
    parts[#parts + 1] = #m.Cellload
    return table.concat(parts, ' '))"),
            "2 3 true nil 70 truefalse 0");
  // Round trip through bytes, bytes values included.
  EXPECT_EQ(Eval(R"(
    local a = Ptm.AOISyncUserState{EDS = {[1] = 'x\0y', [-2] = ''}}
    local b = Ptm.AOISyncUserState.Parser:ParseFrom(a:ToByteArray())
    return #b.EDS[1] .. '|' .. b.EDS[-2] .. '|' .. b.EDS.Count)"),
            "3||2");
}

TEST_F(ProtoLua, CloneEqualityHashAndText) {
  // Equality goes by content, and the hash agrees with it. A clone shares no parts with its
  // original: changing b.Pos.X leaves a at 1.0. Messages of different types compare as unequal and
  // raise no error.
  EXPECT_EQ(Eval(R"(
    local a = Ptm.MoveUpdate{EntityID = 5, Pos = Ptm.PVector3{X = 1}}
    local b = a:Clone()
    local same = tostring(a == b) .. tostring(a:Equals(b)) .. tostring(a:GetHashCode() == b:GetHashCode())
    b.Pos.X = 2
    return same .. ' ' .. tostring(a == b) .. tostring(a.Pos.X) .. ' ' .. tostring(a == Ptm.MoveReq()))"),
            "truetruetrue false1.0 false");
  EXPECT_EQ(Eval("return tostring(Ptm.MoveUpdate{EntityID = 5, Pos = Ptm.PVector3{X = 1}})"),
            "EntityID: 5\nPos {\n  x: 1\n}\n");
  EXPECT_EQ(Eval("return Ptm.ServerError{ErrCode = 11}:ToString()"), "ErrCode: NameAlreadyExist\n");
}

TEST_F(ProtoLua, MergeFromMessagesBytesAndStreams) {
  // Merging appends to a list: 1, then 1,2 after b, then 1,2,2 after b's bytes. Merging a into
  // itself must stop at the items it had at the start, which gives those three twice.
  EXPECT_EQ(Eval(R"(
    local a = Ptm.InitAnnuonceInfoRet()
    a.Item:Add(Ptm.AnnuonceInfo{Id = 1})
    local b = Ptm.InitAnnuonceInfoRet()
    b.Item:Add(Ptm.AnnuonceInfo{Id = 2, Content = 'hi'})
    a:MergeFrom(b)
    a:MergeFrom(b:ToByteArray())
    a:MergeFrom(a)                 -- merging a message into itself doubles it
    local ids = {}
    for _, it in ipairs(a.Item) do ids[#ids + 1] = it.Id end
    return table.concat(ids, ','))"),
            "1,2,2,1,2,2");
  // A bad payload leaves the message untouched.
  EXPECT_EQ(Eval(R"(
    local m = Ptm.ThrowDiceResp{Steps = 3}
    local ok, err = pcall(m.MergeFrom, m, "\x10\x05\x18")
    return tostring(ok) .. m.Steps .. m.Start .. ' ' .. err)"),
            "false30 [string \"chunk\"]:3: Ptm.ThrowDiceResp:MergeFrom: ptm.ThrowDiceResp: truncated or malformed varint in "
            "field 'Steps' at byte 2");
}

TEST_F(ProtoLua, CodedStreamsCarrySeveralMessages) {
  // WriteMessage puts a length in front, so the dice message takes 1 + 2 = 3 bytes, while WriteTo
  // writes the bare 2 bytes of the clock: 5 in all. ReadMessage stops by that length; ParseFrom
  // has none to go by and reads to the end, so the bare message has to come last.
  EXPECT_EQ(Eval(R"(
    local out = Protobuf.CodedOutputStream()
    out:WriteMessage(Ptm.ThrowDiceResp{Steps = 4})
    Ptm.SyncClock{TimeStamp = 9}:WriteTo(out)
    local bytes = out:ToByteArray()
    local inp = Protobuf.CodedInputStream(bytes)
    local dice = Ptm.ThrowDiceResp()
    inp:ReadMessage(dice)
    local clock = Ptm.SyncClock.Parser:ParseFrom(inp)
    return dice.Steps .. ' ' .. clock.TimeStamp .. ' ' .. tostring(inp:IsAtEnd()) .. ' ' .. #bytes)"),
            "4 9 true 5");
  // A tag is the field number << 3 | the wire type: 1 and 0 give 8, 2 and 2 give 18. ReadTag
  // returns 0 at the end of the input, which cannot be a real tag because field numbers start at
  // 1.
  EXPECT_EQ(Eval(R"(
    local out = Protobuf.CodedOutputStream()
    out:WriteTag(1, 0); out:WriteInt64(-1); out:WriteTag(2, 2); out:WriteString('ok')
    local inp = Protobuf.CodedInputStream(out:ToByteArray())
    local t1 = inp:ReadTag(); local v = inp:ReadInt64(); local t2 = inp:ReadTag(); local s = inp:ReadString()
    return table.concat({t1, v, t2, s, inp:ReadTag()}, ' '))"),
            "8 -1 18 ok 0");
  std::string err = ErrorOf(R"(Ptm.ThrowDiceResp():MergeFrom(Protobuf.CodedInputStream("\x08\x01\x22\x09")))");
  EXPECT_NE(err.find("Ptm.ThrowDiceResp:MergeFrom: ptm.ThrowDiceResp at byte 0 of the stream: length 9 runs past the end "
                     "(0 bytes left) in unknown field 4 at byte 2"),
            std::string::npos)
      << err;
  err = ErrorOf(R"(Protobuf.CodedInputStream("\x80"):ReadInt32())");
  EXPECT_NE(err.find("truncated or malformed input at byte"), std::string::npos) << err;
  // ReadTag takes only what the parser would: five bytes, 32 bits, a field number.
  for (const auto& [bytes, problem] : std::vector<std::pair<std::string, std::string>>{
           {R"(\x08\x01\x88\x80\x80\x80\x80\x00)", "written in more than five bytes at byte 2"},
           {R"(\x08\x01\x88\x80\x80\x80\x10)", "value does not fit 32 bits at byte 2"},
           {R"(\x08\x01\x02)", "field number 0 at byte 2"},
           {R"(\x08\x01\x00)", "field number 0 at byte 2"},
           {R"(\x08\x01\x88)", "truncated or malformed varint at byte 2"},
       }) {
    // The good field 0x08 0x01 is read first, so the bad tag starts at byte 2, and the error must
    // name that place and not the one where reading stopped.
    err = ErrorOf("local inp = Protobuf.CodedInputStream(\"" + bytes + "\"); inp:ReadTag(); inp:ReadInt32(); inp:ReadTag()");
    EXPECT_NE(err.find("CodedInputStream:ReadTag: invalid tag: " + problem), std::string::npos) << bytes << "\n  gave: " << err;
  }
  EXPECT_EQ(Eval<int>(R"(return Protobuf.CodedInputStream("\x88\x80\x80\x80\x00"):ReadTag())"), 8);
  // The length is written in six bytes, one over the limit, though its value is 0. The error gives
  // the position behind the bytes already read, hence byte 6, whereas ReadTag names the start of
  // the tag.
  for (const char* read : {"ReadLength", "ReadBytes", "ReadString"}) {
    err = ErrorOf(std::string(R"(Protobuf.CodedInputStream("\x80\x80\x80\x80\x80\x00"):)") + read + "()");
    EXPECT_NE(err.find(std::string("CodedInputStream:") + read + ": truncated or malformed input at byte 6"), std::string::npos)
        << err;
  }
}

TEST_F(ProtoLua, ParserDescriptorAndReflectionHolders) {
  EXPECT_EQ(Eval<int>(R"(return Ptm.ThrowDiceResp.Parser:ParseFrom("\x18\x06").Steps)"), 6);
  EXPECT_EQ(Eval<int>(R"(return Ptm.ThrowDiceResp.Parser.ParseFrom("\x18\x06").Steps)"), 6);
  EXPECT_EQ(Eval("local d = Ptm.MoveUpdate.Descriptor; return d.FullName .. ' ' .. #d.Fields .. ' ' .."
                 " d:FindFieldByName('Pos').FieldNumber .. ' ' .. d:FindFieldByNumber(4).PropertyName .. ' ' .. d.File.Name"),
            "ptm.MoveUpdate 6 2 Stoped game.proto");
  EXPECT_EQ(Eval("return tostring(Ptm.MoveUpdate().Descriptor == Ptm.MoveUpdate.Descriptor)"), "true");
  // The counts are those of the schema: a message added to game.proto or a value added to the
  // command enumeration changes 91 or 116, and this check has to follow.
  EXPECT_EQ(Eval("local f = Ptm.GameReflection.Descriptor; return f.Name .. ' ' .. f.Package .. ' ' .. #f.MessageTypes .. ' '"
                 " .. f.Dependencies[1].Name .. ' ' .. #Ptm.CmdReflection.Descriptor.EnumTypes[1].Values"),
            "game.proto ptm 91 common.proto 116");
  EXPECT_EQ(Eval("local f = Ptm.ReportCellLoad.Descriptor:FindFieldByName('cellload'); return tostring(f.IsMap) .. "
                 "f.MessageType.Name .. f.FieldType"),
            "trueCellloadEntrymessage");
  EXPECT_EQ(Eval("return Ptm.CommonReflection.Descriptor.EnumTypes[7]:FindValueByNumber(7).Name"), "Reward");
  // getmetatable gives a name and not a table, so scripts cannot reach the metatable through it.
  EXPECT_EQ(Eval("return getmetatable(Ptm.MoveReq())"), "Ptm.MoveReq");
}

TEST_F(ProtoLua, PairsOverAMessageListsEveryProperty) {
  // Start and EntityID were not set and are still listed, with their default 0, so a script cannot
  // tell from pairs which scalars were assigned.
  EXPECT_EQ(Eval("local names = {}; for k, v in pairs(Ptm.ThrowDiceResp{Steps = 2}) do names[#names + 1] = k .. '=' .. v end;"
                 " return table.concat(names, ' ')"),
            "EntityID=0 Start=0 Steps=2");
}
