-- The id-framed connection: packets carry a command identifier instead of a
-- route, and MsgDef (from the resource "ClientMsgDef") says which message
-- type each identifier holds.
local await = require("demo.await")

local idnet = { sent = 0, received = 0, bytesSent = 0, bytesReceived = 0, roundTrips = 0 }

local helper
local inbox = {}

local script = {}
function script.OnMessage(id, payload)
  idnet.received = idnet.received + 1
  idnet.bytesReceived = idnet.bytesReceived + #(payload or "")
  local type = MsgDef.Instance:GetMsgType(id)
  if type == nil then error("id-framed packet with unknown command " .. id, 0) end
  inbox[#inbox + 1] = { id = id, type = type, message = type.Parser:ParseFrom(payload or "") }
end

function idnet.Connect(address, port, targets)
  targets.ids = address .. ":" .. port
  MsgDef.Instance:Init()
  helper = NetworkChannelHelper(script)
  idnet.channel = GameEntry.Network:CreateNetworkChannel("ids", helper)
  helper:Connect(address, port)
end

function idnet.Connected()
  return idnet.channel ~= nil and idnet.channel.Connected
end

-- A server closes a connection that stays silent (the dev server: one that
-- sends nothing within a few seconds of connecting, or for twice its
-- heartbeat interval). A player waiting for its turn says nothing on this
-- transport, so a heartbeat goes out at once and then every few seconds.
local kKeepAliveSeconds = 4
local lastBeat

-- Returns the seconds until the next heartbeat falls due.
function idnet.KeepAlive()
  if not idnet.Connected() then return kKeepAliveSeconds end
  local now = Engine.Time.realtimeSinceStartup
  if lastBeat ~= nil and now - lastBeat < kKeepAliveSeconds then return lastBeat + kKeepAliveSeconds - now end
  lastBeat = now
  Engine.StartCoroutine(function() idnet.Call("HeartBeat", Ptm.HeartBeat(), "HeartBeat") end)
  return kKeepAliveSeconds
end

-- Sends a message under its command identifier and waits for the packet of
-- the expected type; returns the decoded message and its identifier.
function idnet.Call(cmdName, request, responseName)
  local cmd = Ptm.ECmd["Cmd_" .. cmdName]
  if cmd == nil or MsgDef.Instance:GetMsgType(cmd) == nil then
    error("ClientMsgDef has no command for " .. cmdName, 0)
  end
  local wanted = MsgDef.Instance:GetMsgType(responseName)
  local bytes = request:ToByteArray()
  helper:Send(cmd, bytes)
  idnet.sent = idnet.sent + 1
  idnet.bytesSent = idnet.bytesSent + #bytes
  local got
  await.Until(function()
    for i, entry in ipairs(inbox) do
      if entry.type == wanted then
        got = table.remove(inbox, i)
        return true
      end
    end
    return false
  end, 5, "the id-framed answer to " .. cmdName)
  idnet.roundTrips = idnet.roundTrips + 1
  return got.message, got.id
end

return idnet
