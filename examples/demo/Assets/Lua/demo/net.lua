-- The route-addressed connection to the game server: handshake, requests that
-- a coroutine waits for, pushes by route, and what went over the wire.
local await = require("demo.await")

local net = {
  ready = false,
  closed = false,
  sent = 0, received = 0,            -- messages
  bytesSent = 0, bytesReceived = 0,  -- payload bytes
  heartbeat = 10,                    -- seconds, as the server's handshake says
  unheardDropped = 0,                -- pushes no handler came for in time
}

local kAnswerSeconds = 5
-- Pushes kept for routes without a handler yet: enough for what follows the
-- login answer, not for a server that keeps pushing where nobody listens.
local kUnheardLimit = 64
local helper
local pending = {}
local pushHandlers = {}
local unheard = {}
local nextId = 1
local lastSend = 0
-- Bells of waits that a closed or failed connection must end at once.
local closeBells = {}

local function ring_close_bells()
  for _, bell in ipairs(closeBells) do bell:Ring() end
end

local function enum_name(enum, value)
  for k, v in pairs(enum) do
    if v == value then return k end
  end
  return tostring(value)
end
net.EnumName = enum_name

local script = {}

-- The helper hears the connected and closed events of every channel (the
-- id-framed one too), so both look at this connection's own state.
function script.OnNetworkConnected()
  if net.handshakeSent or not (net.channel and net.channel.Connected) then return end
  net.handshakeSent = true
  local hello = RezuraClient.HandshakeData()
  hello.Sys.Platform = Engine.Application.platform
  hello.Sys.LibVersion = "boardcore"
  hello.Sys.Version = "demo-1"
  hello.User = { game = "boardcore-demo" }
  helper:SendHandshake(hello:ToJson())
end

function script.OnPacket(type, body)
  local T = RezuraClient.RezuraPacketType
  if type == T.Handshake then
    local hb = tonumber((body or ""):match('"heartbeat"%s*:%s*([%d%.]+)'))
    if hb and hb > 0 then net.heartbeat = hb end
    helper:SendHandACK()
    net.ready = true
  elseif type == T.Kick then
    net.kicked = body or ""
    net.closed = true
    ring_close_bells()
  end
end

function script.OnMessage(id, type, payload, err, route)
  net.received = net.received + 1
  net.bytesReceived = net.bytesReceived + #(payload or "")
  local E = RezuraClient.EMessageType
  if type == E.Response then
    local slot = pending[id]
    if slot then
      pending[id] = nil
      slot.payload, slot.err, slot.done = payload or "", err, true
    end
  elseif type == E.Push then
    local handler = pushHandlers[route]
    if handler then
      handler(payload or "")
    else
      -- Kept until a handler is set: the first pushes follow the login answer
      -- before the board has subscribed.
      if #unheard >= kUnheardLimit then
        table.remove(unheard, 1)
        net.unheardDropped = net.unheardDropped + 1
      end
      unheard[#unheard + 1] = { route = route, payload = payload or "" }
    end
  end
end

function script.OnNetworkClosed()
  if net.handshakeSent and not net.channel.Connected then
    net.closed = true
    ring_close_bells()
  end
end

-- Channel name -> "address:port", so a failure names where it went wrong.
net.targets = {}

function net.Connect(address, port)
  net.targets.game = address .. ":" .. port
  GameEntry.Event:Subscribe(Framework.NetworkErrorEventArgs.EventId, function(_, e)
    local name = e.Channel and e.Channel.Name or "?"
    net.failure = string.format("on channel %s (%s): %s: %s", name, net.targets[name] or "?", e.ErrorCodeName,
      e.ErrorMessage)
    ring_close_bells()
  end)
  helper = RezuraChannelHelper(script)
  net.channel = GameEntry.Network:CreateNetworkChannel("game", helper)
  helper:Connect(address, port)
end

-- The bell (await.Bell) rings when the connection closes, is kicked or fails:
-- a wait that looks at net.CheckOpen only when rung hears of it at once.
function net.RingOnClose(bell)
  closeBells[#closeBells + 1] = bell
end

function net.OnPush(route, handler)
  pushHandlers[route] = handler
  local rest = {}
  for _, push in ipairs(unheard) do
    if push.route == route then handler(push.payload) else rest[#rest + 1] = push end
  end
  unheard = rest
end

local function check_open(what)
  if net.kicked then error("the server closed the connection (" .. net.kicked .. ") " .. what, 0) end
  if net.failure then error("network failure " .. net.failure .. ", " .. what, 0) end
  if net.closed then error("the connection closed " .. what, 0) end
end

-- Sends a request and waits for its answer, decoded as responseType. A refusal
-- (the error flag) is raised with the server's error code.
function net.Call(route, request, responseType)
  check_open("before " .. route)
  local id = nextId
  nextId = nextId + 1
  local bytes = request:ToByteArray()
  local slot = {}
  pending[id] = slot
  if helper:SendMsg(RezuraClient.EMessageType.Request, id, route, bytes) == nil then
    pending[id] = nil
    error("could not send " .. route .. ": not connected", 0)
  end
  lastSend = Engine.Time.realtimeSinceStartup
  net.sent = net.sent + 1
  net.bytesSent = net.bytesSent + #bytes
  await.Until(function()
    check_open("while waiting for " .. route)
    return slot.done
  end, kAnswerSeconds, "the answer to " .. route)
  if slot.err then
    local e = Ptm.ServerError.Parser:ParseFrom(slot.payload)
    error(route .. " refused: " .. enum_name(Ptm.ESrvErrCode, e.ErrCode), 0)
  end
  return responseType.Parser:ParseFrom(slot.payload)
end

-- The server drops a client it has not heard from for two heartbeats.
-- Returns the seconds until a heartbeat falls due (any send puts it off).
function net.KeepAlive()
  if not net.ready or net.closed then return net.heartbeat / 2 end
  local now = Engine.Time.realtimeSinceStartup
  if now - lastSend > net.heartbeat / 2 then
    lastSend = now
    Engine.StartCoroutine(function() net.Call("board.heartBeat", Ptm.HeartBeat(), Ptm.HeartBeat) end)
  end
  return lastSend + net.heartbeat / 2 - now
end

function net.CheckOpen(what) check_open(what) end

return net
