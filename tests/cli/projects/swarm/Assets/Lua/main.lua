-- A swarm client: logs in under its number, exchanges echoes, and writes what
-- it sees of the process-wide instances to its own read-write folder.
-- Resources/swarm_server.txt (written by the test) holds
-- "port=N echoes=N fail=N kick=N": the client numbered `fail` raises an error
-- on its second echo, the one numbered `kick` asks the server to kick it.
local n = Engine.Application.clientNumber
local config = Engine.Resources.Load("swarm_server").text
local port = tonumber(config:match("port=(%d+)"))
local echoes = tonumber(config:match("echoes=(%d+)"))
local failAt = tonumber(config:match("fail=(%d+)"))
local kickAt = tonumber(config:match("kick=(%d+)"))
local Type = RezuraClient.EMessageType

-- Each client sets its own values; a static shared between clients would show another's.
local grid = GridMaster.GridBase.instance
grid.offsetX = n
local dict = {}
dict[1000 + n] = Ptm.HeartBeat
MsgDef.Instance.MsgDict = dict
GameEntry.Setting:SetString("swarm.who", tostring(n))

local net, helper = {}, nil
local nextId, answered, done = 1, 0, false

local function Request(route, payload)
  helper:SendRequest(nextId, route, payload)
  nextId = nextId + 1
end

function net.OnNetworkConnected()
  Request("swarm.login", tostring(n))
end

function net.OnMessage(id, type, payload, err, route)
  if type == Type.Push then
    print(string.format("client %d push %s: %s", n, route, payload))
    return
  end
  if id == 1 then
    assert(payload == "welcome " .. n, payload)
    if n == kickAt then return Request("swarm.kick", "") end
  else
    answered = answered + 1
    if n == failAt and answered == 2 then error("client " .. n .. " trips on purpose") end
  end
  if answered < echoes then
    Request("swarm.echo", "ping " .. n .. " " .. nextId)
  elseif not done then
    helper:SendMsg(Type.Notify, 0, "swarm.done", tostring(n))
    done = true
  end
end

helper = RezuraChannelHelper(net)
GameEntry.Network:CreateNetworkChannel("swarm", helper)
helper:Connect("127.0.0.1", port)

Engine.StartCoroutine(function()
  while not done do coroutine.yield() end
  -- Long enough for every other client to have started and set its values
  -- too (the test starts them within a second), and none has ended yet.
  while Engine.Time.unscaledTime < 2.5 do coroutine.yield() end
  local seen = GridMaster.GridBase.instance
  local keys = {}
  for k in pairs(MsgDef.Instance.MsgDict) do keys[#keys + 1] = tostring(k) end
  local f = assert(io.open(GameEntry.Resource.ReadWritePath .. "/seen.txt", "w"))
  local function name(object) return (tostring(object):gsub(" ", "")) end
  f:write(string.format("grid=%s offsetX=%d msgdef=%s keys=%s setting=%s\n", name(seen), seen.offsetX,
    name(MsgDef.Instance), table.concat(keys, ","), GameEntry.Setting:GetString("swarm.who")))
  f:close()
  Engine.Application.Quit(0)
end)
