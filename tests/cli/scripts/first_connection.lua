-- A first connected script, written from `boardcore api` alone: the
-- "Connecting to the server" section and the RezuraChannelHelper entries.
-- The test writes `local port = N` above this text.
local net = {}
local helper
local rollId = 7

function net.OnNetworkConnected()
  print("connected")
  local hello = RezuraClient.HandshakeData()
  hello.Sys.Platform = "headless"
  hello.Sys.Version = "0.1"
  helper:SendHandshake(hello:ToJson())
end

function net.OnPacket(type, body)
  if type == RezuraClient.RezuraPacketType.Handshake then
    print("handshake answered: " .. body)
    helper:SendHandACK()
    local sent = helper:SendMsg(RezuraClient.EMessageType.Request, rollId, "game.throwDice", Ptm.ThrowDiceReq():ToByteArray())
    print("request sent with id " .. tostring(sent))
  elseif type == RezuraClient.RezuraPacketType.Kick then
    print("kicked: " .. body)
    Engine.Application.Quit(3)
  end
end

function net.OnMessage(id, type, payload, err, route)
  if type == RezuraClient.EMessageType.Response then
    local dice = Ptm.ThrowDiceResp.Parser:ParseFrom(payload)
    print(string.format("response %d err=%s start=%d steps=%d", id, tostring(err), dice.Start, dice.Steps))
  elseif type == RezuraClient.EMessageType.Push then
    local dice = Ptm.ThrowDiceResp.Parser:ParseFrom(payload)
    print(string.format("push on %s: entity %d moves %d", route, dice.EntityID, dice.Steps))
    Engine.Application.Quit(0)
  end
end

function net.OnNetworkClosed()
  print("closed")
end

GameEntry.Event:Subscribe(Framework.NetworkErrorEventArgs.EventId, function(sender, e)
  print("network error " .. e.ErrorCodeName .. ": " .. e.ErrorMessage)
  Engine.Application.Quit(4)
end)

helper = RezuraChannelHelper(net)
GameEntry.Network:CreateNetworkChannel("game", helper)
helper:Connect("127.0.0.1", port)
