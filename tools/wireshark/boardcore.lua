-- boardcore packet dissector for Wireshark and tshark (4.0 or later).
--
-- Decodes both transports of the boardcore game client:
--   boardcore     the route-addressed transport: packet type and length, then
--                 for Data packets the message flag bits, id, route (or route
--                 code), error flag and payload
--   boardcore_id  the id-framed transport: little-endian length, flag byte,
--                 command identifier with its ECmd name, payload
-- Payloads are handed to Wireshark's protobuf dissector as ptm messages, so
-- give it the client's .proto folder (src/proto) as its search path and let it
-- show fields as filterable fields:
--   tshark -r run.pcapng -X lua_script:boardcore.lua \
--     -o 'uat:protobuf_search_paths:"/path/to/boardcore/src/proto","TRUE"' \
--     -o protobuf.preload_protos:TRUE -o protobuf.pbf_as_hf:TRUE \
--     -Y 'pbf.ptm.ThrowDiceResp.Steps == 5'
-- (The protobuf dissector names its fields pbf.<package>.<message>.<field>;
-- preload_protos makes them known before a filter is compiled.)
-- Server ports are preferences (boardcore.port, default 7301; boardcore_id.port,
-- default 7302); connections on other ports are recognised by their first packet.
-- Install: copy this one file to ~/.local/lib/wireshark/plugins/.
-- Captures hold payloads, login tokens among them: treat them as secrets.

-- Route-addressed side: which ptm message a route carries. `request` is what
-- the client sends on the route (and what a server push on it holds), `response`
-- what a successful Response to such a request holds; an error Response holds
-- a ServerError. Keep in step with the server's routes.
local routes = {
  ["board.login"] = { request = "ClientVertifyReq", response = "ClientVertifySucceedRet" },
  ["board.heartBeat"] = { request = "HeartBeat", response = "HeartBeat" },
  ["board.throwDice"] = { request = "ThrowDiceReq", response = "ThrowDiceResp" },
  ["board.intoNode"] = { request = "IntoNodeReq", response = "IntoNodeResp" },
  ["board.buyHouse"] = { request = "BuyHouseReq", response = "BuyHouseResp" },
  ["board.stockPrice"] = { request = "StockPriceReq", response = "StockPriceResp" },
  ["board.buyStock"] = { request = "BuyStockReq", response = "DealStockResp" },
  ["board.sellStock"] = { request = "SellStockReq", response = "DealStockResp" },
  ["board.playerStock"] = { request = "PlayerStockReq", response = "PlayerStockResp" },
  ["board.rankBoard"] = { request = "RankBoardReq", response = "RankBoardResp" },
  ["board.mineRank"] = { request = "MineRankReq", response = "MineRankResp" },
  ["board.bet"] = { request = "BetReq", response = "BetResp" },
  ["board.adReward"] = { request = "AdRewardReq", response = "AdRewardResp" },
  ["board.setName"] = { request = "SetNameReq", response = "SetNameResp" },
  ["board.playerRent"] = { request = "PlayerRentReq", response = "PlayerRentResp" },
  -- Server pushes.
  ["board.onUserMainData"] = { request = "UserMainDataNotify" },
  ["board.onTurnState"] = { request = "TurnStateNotify" },
  ["board.onMoneyFromOther"] = { request = "MoneyFromOtherNotify" },
  ["board.onDuplicateLogin"] = { request = "UserDuplicateLoginNotify" },
}
-- Any other "board.on<Message>" push route names its message.
local push_prefix = "board.on"

-- Id-framed side: ECmd, whose value Cmd_<Message> carries that message.
local ecmd = {
  [0] = "Cmd_None", [10000] = "Cmd_ClientVertifyReq", [10001] = "Cmd_VersionInfo",
  [10002] = "Cmd_ClientVertifySucceedRet", [10003] = "Cmd_HeartBeat", [10004] = "Cmd_MRolePropsSyncClient",
  [10005] = "Cmd_CreateEntityReq", [10006] = "Cmd_DestroyEntityReq", [10007] = "Cmd_EntityMsgTransport",
  [10008] = "Cmd_SrvMsgTransport", [10009] = "Cmd_RPCMsg", [10010] = "Cmd_PropsSync",
  [10011] = "Cmd_PropsSyncClient", [10012] = "Cmd_EntitySrvInfoNotify",
  [10013] = "Cmd_UserDuplicateLoginNotify", [10014] = "Cmd_CellEntityMsg", [10015] = "Cmd_EnterCellReq",
  [10016] = "Cmd_ServerError", [10017] = "Cmd_DebugAOIReq", [10018] = "Cmd_DebugAOIResp",
  [10019] = "Cmd_DebugCmd", [10020] = "Cmd_PVector3", [10021] = "Cmd_PVector2", [10022] = "Cmd_Vector2Int",
  [10023] = "Cmd_UserMainDataNotify", [10024] = "Cmd_PlayerRegister", [10025] = "Cmd_PlayerLogin",
  [10026] = "Cmd_PlayerLogout", [10027] = "Cmd_AnnuonceInfo", [10028] = "Cmd_InitAnnuonceInfoRet",
  [10029] = "Cmd_FriendApplyInfo", [10030] = "Cmd_SyncFriendApplyList", [10031] = "Cmd_GameSvrState",
  [10032] = "Cmd_RectInfo", [10033] = "Cmd_CreateSpaceReq", [10034] = "Cmd_CreateSpaceRet",
  [10035] = "Cmd_ReportCellLoad", [10036] = "Cmd_CellInfoReq", [10037] = "Cmd_CellInfoRet",
  [10038] = "Cmd_CellBorderChangeNotify", [10039] = "Cmd_CellInfoNotify", [10040] = "Cmd_CreateCellNotify",
  [10041] = "Cmd_DeleteCellNotify", [10042] = "Cmd_MoveReq", [10043] = "Cmd_MoveUpdate",
  [10044] = "Cmd_DetectCell", [10045] = "Cmd_EnterCellOk", [10046] = "Cmd_EntityAOIS",
  [10047] = "Cmd_AOISyncUserState", [10048] = "Cmd_CreateGhostReq", [10049] = "Cmd_DeleteGhostReq",
  [10050] = "Cmd_TransferRealReq", [10051] = "Cmd_EnterAOI", [10052] = "Cmd_LeaveAOI",
  [10053] = "Cmd_LeaveCell", [10054] = "Cmd_SyncClock", [10055] = "Cmd_EntityEvent",
  [10056] = "Cmd_NewRealNotify", [10057] = "Cmd_ExitCellReq", [10058] = "Cmd_ExitCellResp",
  [10059] = "Cmd_ThrowDiceReq", [10060] = "Cmd_ThrowDiceResp", [10061] = "Cmd_RankBoardReq",
  [10062] = "Cmd_RankBoardResp", [10063] = "Cmd_RankBoardItem", [10064] = "Cmd_MineRankReq",
  [10065] = "Cmd_MineRankResp", [10066] = "Cmd_OwnerStockReq", [10067] = "Cmd_OwnerStockResp",
  [10068] = "Cmd_StockPriceReq", [10069] = "Cmd_StockPriceResp", [10070] = "Cmd_SetNameReq",
  [10071] = "Cmd_SetNameResp", [10072] = "Cmd_StockHourHistroyReq", [10073] = "Cmd_StockHourHistroyResp",
  [10074] = "Cmd_StockDayHistroyReq", [10075] = "Cmd_StockDayHistroyResp", [10076] = "Cmd_BuyStockReq",
  [10077] = "Cmd_SellStockReq", [10078] = "Cmd_DealStockResp", [10079] = "Cmd_PlayerStockReq",
  [10080] = "Cmd_PlayerStockResp", [10081] = "Cmd_PlayerStockItem", [10082] = "Cmd_IntoNodeReq",
  [10083] = "Cmd_IntoNodeResp", [10084] = "Cmd_MoneyFromOtherNotify", [10085] = "Cmd_EventDoneNotify",
  [10086] = "Cmd_BuyHouseReq", [10087] = "Cmd_BuyHouseResp", [10088] = "Cmd_BetReq", [10089] = "Cmd_BetResp",
  [10090] = "Cmd_AdRewardReq", [10091] = "Cmd_AdRewardResp", [10092] = "Cmd_BrokenReq",
  [10093] = "Cmd_BrokenNotify", [10094] = "Cmd_SearchReq", [10095] = "Cmd_SearchResp",
  [10096] = "Cmd_PlayerRentReq", [10097] = "Cmd_PlayerRentResp", [10098] = "Cmd_UpdateMoveStateReq",
  [10099] = "Cmd_UpdateMoveStateResp", [10100] = "Cmd_UpdateRotationReq", [10101] = "Cmd_UpdateRotationResp",
  [10102] = "Cmd_TurnStateNotify", [10103] = "Cmd_WinNotify", [10104] = "Cmd_DeadNotify",
  [10105] = "Cmd_FakeDeadNotify", [10106] = "Cmd_RestartReq", [10107] = "Cmd_RestartResp",
  [10108] = "Cmd_BrakeReq", [10109] = "Cmd_BrakeResp", [10110] = "Cmd_InvincibilityReq",
  [10111] = "Cmd_InvincibilityResp", [10112] = "Cmd_ReliveReq", [10113] = "Cmd_ReliveResp",
  [10114] = "Cmd_SrvTimeRes",
}

local DEFAULT_ROUTE_PORT = 7301
local DEFAULT_ID_PORT = 7302

local rz = Proto("boardcore", "boardcore route-addressed transport")
local idp = Proto("boardcore_id", "boardcore id-framed transport")

local packet_types = { [1] = "Handshake", [2] = "HandshakeAck", [3] = "Hearbeat", [4] = "Data", [5] = "Kick" }
local message_types = { [0] = "Request", [1] = "Notify", [2] = "Response", [3] = "Push" }

local f = {
  type = ProtoField.uint8("boardcore.type", "Packet type", base.DEC, packet_types),
  length = ProtoField.uint24("boardcore.length", "Body length", base.DEC),
  body = ProtoField.bytes("boardcore.body", "Body"),
  text = ProtoField.string("boardcore.text", "Body text"),
  flags = ProtoField.uint8("boardcore.flags", "Message flags", base.HEX),
  route_compressed = ProtoField.bool("boardcore.flags.route_code", "Route as code", 8, nil, 0x01),
  msg_type = ProtoField.uint8("boardcore.flags.type", "Message type", base.DEC, message_types, 0x0E),
  gzip = ProtoField.bool("boardcore.flags.gzip", "Compressed", 8, nil, 0x10),
  error = ProtoField.bool("boardcore.flags.error", "Error", 8, nil, 0x20),
  reserved = ProtoField.uint8("boardcore.flags.reserved", "Reserved bits", base.HEX, nil, 0xC0),
  id = ProtoField.uint32("boardcore.id", "Message id", base.DEC),
  route_length = ProtoField.uint8("boardcore.route_length", "Route length", base.DEC),
  route = ProtoField.string("boardcore.route", "Route"),
  route_code = ProtoField.uint16("boardcore.route_code", "Route code", base.HEX),
  request_frame = ProtoField.framenum("boardcore.request_in", "Request in frame", base.NONE, frametype.REQUEST),
  message = ProtoField.string("boardcore.message", "ptm message"),
  payload = ProtoField.bytes("boardcore.payload", "Payload"),
}
rz.fields = f

local fi = {
  length = ProtoField.uint24("boardcore_id.length", "Length", base.DEC),
  flag = ProtoField.uint8("boardcore_id.flag", "Flag", base.HEX),
  cmd = ProtoField.uint16("boardcore_id.cmd", "Command", base.DEC, ecmd),
  message = ProtoField.string("boardcore_id.message", "ptm message"),
  payload = ProtoField.bytes("boardcore_id.payload", "Payload"),
}
idp.fields = fi

local ef_malformed = ProtoExpert.new("boardcore.malformed", "Malformed boardcore packet", expert.group.MALFORMED,
  expert.severity.ERROR)
local ef_unknown = ProtoExpert.new("boardcore.unknown", "Unknown to the dissector", expert.group.UNDECODED,
  expert.severity.WARN)
rz.experts = { ef_malformed, ef_unknown }
local efi_malformed = ProtoExpert.new("boardcore_id.malformed", "Malformed boardcore id-framed packet",
  expert.group.MALFORMED, expert.severity.ERROR)
local efi_unknown = ProtoExpert.new("boardcore_id.unknown", "Unknown command", expert.group.UNDECODED,
  expert.severity.WARN)
idp.experts = { efi_malformed, efi_unknown }

rz.prefs.port = Pref.uint("TCP port", DEFAULT_ROUTE_PORT, "Server port of the route-addressed transport")
idp.prefs.port = Pref.uint("TCP port", DEFAULT_ID_PORT, "Server port of the id-framed transport")

local protobuf = Dissector.get("protobuf")

-- Decodes `tvb` as ptm.<name> under `tree`; a protobuf failure stays a note.
local function dissect_ptm(name, tvb, pinfo, tree, expert_field)
  if not name or tvb:len() == 0 then return end
  pinfo.private["pb_msg_type"] = "message,ptm." .. name
  local ok, err = pcall(function() protobuf:call(tvb, pinfo, tree) end)
  pinfo.private["pb_msg_type"] = nil
  if not ok then tree:add_proto_expert_info(expert_field, "payload does not decode as ptm." .. name .. ": " .. tostring(err)) end
end

-- Request id -> route, per client endpoint, so a Response finds its message.
-- Only clients send requests and receive responses, so the client is the
-- source of one and the destination of the other. Frame results are kept so
-- that a second pass shows the same.
local pending = {}
local answered = {}

local function client_key(pinfo, client_is_source, id)
  if client_is_source then return tostring(pinfo.src) .. ":" .. pinfo.src_port .. "#" .. id end
  return tostring(pinfo.dst) .. ":" .. pinfo.dst_port .. "#" .. id
end

function rz.init()
  pending = {}
  answered = {}
end

local function push_message(route)
  local def = routes[route]
  if def then return def.request end
  if route:sub(1, #push_prefix) == push_prefix and #route > #push_prefix then return route:sub(#push_prefix + 1) end
  return nil
end

-- (value >> shift) & mask, in arithmetic: Wireshark builds on Lua 5.2 or later.
local function bit(value, shift, mask)
  return math.floor(value / 2 ^ shift) % (mask + 1)
end

-- One Data packet body; returns a short summary for the Info column.
local function dissect_message(body, pinfo, tree)
  local len = body:len()
  if len < 2 then
    tree:add_proto_expert_info(ef_malformed, "message body of " .. len .. " bytes, at least 2 expected")
    return "malformed message"
  end
  local flag = body(0, 1):uint()
  local ftree = tree:add(f.flags, body(0, 1))
  ftree:add(f.route_compressed, body(0, 1))
  ftree:add(f.msg_type, body(0, 1))
  ftree:add(f.gzip, body(0, 1))
  ftree:add(f.error, body(0, 1))
  ftree:add(f.reserved, body(0, 1))
  local mtype = bit(flag, 1, 7)
  local is_error = bit(flag, 5, 1) == 1
  if mtype > 3 then
    tree:add_proto_expert_info(ef_malformed, "message type " .. mtype .. " is not one of 0 to 3")
    return "malformed message"
  end
  local pos = 1
  local id = nil
  if mtype == 0 or mtype == 2 then
    local value, shift, start = 0, 0, pos
    while true do
      if pos >= len then
        tree:add_proto_expert_info(ef_malformed, "message id runs past the end of the body")
        return "malformed message"
      end
      local b = body(pos, 1):uint()
      pos = pos + 1
      value = value + (b % 128) * 2 ^ shift
      shift = shift + 7
      if b < 0x80 then break end
      if shift >= 35 then
        tree:add_proto_expert_info(ef_malformed, "message id longer than 5 bytes")
        return "malformed message"
      end
    end
    id = math.floor(value % 2 ^ 32)
    tree:add(f.id, body(start, pos - start), id)
  end
  local route = nil
  if mtype ~= 2 then
    if bit(flag, 0, 1) == 1 then
      if pos + 2 > len then
        tree:add_proto_expert_info(ef_malformed, "route code runs past the end of the body")
        return "malformed message"
      end
      tree:add(f.route_code, body(pos, 2))
      pos = pos + 2
    else
      if pos >= len then
        tree:add_proto_expert_info(ef_malformed, "route length byte missing")
        return "malformed message"
      end
      local rlen = body(pos, 1):uint()
      tree:add(f.route_length, body(pos, 1))
      if pos + 1 + rlen > len then
        tree:add_proto_expert_info(ef_malformed, "route of " .. rlen .. " bytes runs past the end of the body")
        return "malformed message"
      end
      if rlen > 0 then
        route = body(pos + 1, rlen):string()
        tree:add(f.route, body(pos + 1, rlen))
      else
        route = ""
      end
      pos = pos + 1 + rlen
    end
  end

  -- Which ptm message the payload holds.
  local message = nil
  if mtype == 0 or mtype == 1 then
    if route and routes[route] then message = routes[route].request end
    if mtype == 0 and route and not pinfo.visited then
      pending[client_key(pinfo, true, id)] = { route = route, frame = pinfo.number }
    end
  elseif mtype == 3 then
    if route then message = push_message(route) end
  else
    local key = client_key(pinfo, false, id)
    local known = answered[pinfo.number .. "#" .. id]
    if not known and not pinfo.visited then
      known = pending[key]
      if known then answered[pinfo.number .. "#" .. id] = known end
    end
    if known then
      tree:add(f.request_frame, known.frame)
      local def = routes[known.route]
      if is_error then message = "ServerError" elseif def then message = def.response end
    elseif is_error then
      message = "ServerError"
    end
  end

  if message then tree:add(f.message, message):set_generated() end
  if pos < len then
    local payload = body(pos, len - pos)
    local ptree = tree:add(f.payload, payload)
    if message then
      dissect_ptm(message, payload:tvb(), pinfo, ptree, ef_malformed)
    elseif route and route ~= "" then
      ptree:add_proto_expert_info(ef_unknown, "no ptm message known for route " .. route)
    end
  end

  local summary = message_types[mtype]
  if id then summary = summary .. " id=" .. id end
  if route and route ~= "" then summary = summary .. " " .. route end
  if message then summary = summary .. " " .. message end
  if is_error then summary = summary .. " [error]" end
  return summary
end

-- One whole packet (header and body) of the route-addressed transport.
local function dissect_route_packet(tvb, pinfo, tree)
  local body_len = tvb(1, 3):uint()
  local subtree = tree:add(rz, tvb())
  local ptype = tvb(0, 1):uint()
  subtree:add(f.type, tvb(0, 1))
  subtree:add(f.length, tvb(1, 3))
  local name = packet_types[ptype]
  if not name then
    subtree:add_proto_expert_info(ef_unknown, "packet type " .. ptype .. " is not one of 1 to 5")
    name = "type " .. ptype
  end
  local summary = name
  if ptype == 4 then
    if body_len == 0 then
      subtree:add_proto_expert_info(ef_malformed, "Data packet without a message")
      summary = "malformed message"
    else
      summary = dissect_message(tvb(4, body_len):tvb(), pinfo, subtree)
    end
  elseif body_len > 0 then
    local body = tvb(4, body_len)
    subtree:add(f.body, body)
    if ptype == 1 or ptype == 5 then subtree:add(f.text, body) end
  end
  subtree:append_text(": " .. summary)
  return summary
end

-- Splits a TCP payload into whole packets, asking TCP for more where one is cut.
local function dissect_stream(tvb, pinfo, tree, header_len, length_of, one, proto_name)
  local total = tvb:len()
  local offset = 0
  local summaries = {}
  while offset < total do
    local remaining = total - offset
    if remaining < header_len then
      pinfo.desegment_offset = offset
      pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
      break
    end
    local need = header_len + length_of(tvb, offset)
    if remaining < need then
      pinfo.desegment_offset = offset
      pinfo.desegment_len = need - remaining
      break
    end
    summaries[#summaries + 1] = one(tvb(offset, need):tvb(), pinfo, tree)
    offset = offset + need
  end
  if #summaries > 0 then
    pinfo.cols.protocol = proto_name
    pinfo.cols.info = table.concat(summaries, "; ")
  end
  return total
end

function rz.dissector(tvb, pinfo, tree)
  return dissect_stream(tvb, pinfo, tree, 4, function(t, o) return t(o + 1, 3):uint() end, dissect_route_packet,
    "boardcore")
end

-- One whole packet of the id-framed transport.
local function dissect_id_packet(tvb, pinfo, tree)
  local subtree = tree:add(idp, tvb())
  local len = tvb(0, 3):le_uint()
  subtree:add_le(fi.length, tvb(0, 3))
  subtree:add(fi.flag, tvb(3, 1))
  if len < 2 then
    subtree:add_proto_expert_info(efi_malformed, "length " .. len .. " is below the 2 bytes of the command")
    subtree:append_text(": malformed")
    return "malformed packet"
  end
  local cmd = tvb(4, 2):le_uint()
  subtree:add_le(fi.cmd, tvb(4, 2))
  local name = ecmd[cmd]
  local message = nil
  if name and cmd ~= 0 then
    message = name:sub(5)
    subtree:add(fi.message, message):set_generated()
  elseif not name then
    subtree:add_proto_expert_info(efi_unknown, "command " .. cmd .. " is not an ECmd value")
  end
  if len > 2 then
    local payload = tvb(6, len - 2)
    local ptree = subtree:add(fi.payload, payload)
    dissect_ptm(message, payload:tvb(), pinfo, ptree, efi_malformed)
  end
  local summary = (name or ("command " .. cmd))
  subtree:append_text(": " .. summary)
  return summary
end

function idp.dissector(tvb, pinfo, tree)
  return dissect_stream(tvb, pinfo, tree, 4, function(t, o)
    return t(o, 3):le_uint()
  end, dissect_id_packet, "boardcore_id")
end

local tcp_port = DissectorTable.get("tcp.port")
local registered = {}
local function register_ports()
  for proto, port in pairs(registered) do tcp_port:remove(port, proto) end
  registered = {}
  tcp_port:add(rz.prefs.port, rz)
  registered[rz] = rz.prefs.port
  tcp_port:add(idp.prefs.port, idp)
  registered[idp] = idp.prefs.port
end
rz.prefs_changed = register_ports
idp.prefs_changed = register_ports
register_ports()

-- Servers on other ports (the dev server picks free ones) are recognised by
-- how their connections begin: the client's handshake, a packet of type 1
-- whose body is a JSON object; or one whole id-framed packet with flag 0 and
-- a known command. The rest of that connection then goes to the same dissector.
local function route_heuristic(tvb, pinfo, tree)
  if tvb:len() < 5 then return false end
  if tvb(0, 1):uint() ~= 1 or tvb(4, 1):uint() ~= 0x7B then return false end
  if tvb(1, 3):uint() + 4 > tvb:len() then return false end
  pinfo.conversation = rz
  rz.dissector(tvb, pinfo, tree)
  return true
end

local function id_heuristic(tvb, pinfo, tree)
  if tvb:len() < 6 then return false end
  local n = tvb(0, 3):le_uint()
  if n < 2 or n + 4 ~= tvb:len() or tvb(3, 1):uint() ~= 0 then return false end
  local cmd = tvb(4, 2):le_uint()
  if cmd == 0 or not ecmd[cmd] then return false end
  pinfo.conversation = idp
  idp.dissector(tvb, pinfo, tree)
  return true
end

rz:register_heuristic("tcp", route_heuristic)
idp:register_heuristic("tcp", id_heuristic)
