-- Where and as whom this client plays. The values come from the project's text
-- resource "GameConfig" (Resources/GameConfig.txt, one "name<TAB>value" a
-- line), read into the framework's configuration component, so pointing the
-- client at another server is an edit of that file, not of a script. With
-- tables (`boardcore devserver --table-size K`), Players is K: the players a
-- client waits for are those of its table.
local config = {}

local function require_value(ok, what)
  if not ok then error("GameConfig: " .. what, 0) end
end

function config.Load()
  local c = GameEntry.Config
  if not c:HasConfig("GameServerPort") then
    local asset = Engine.Resources.Load("GameConfig")
    if asset == nil then
      error("GameConfig: the resource is missing (Resources/GameConfig.txt names the game server)", 0)
    end
    c:ParseData(asset.text)
  end
  local t = {
    address = c:GetString("GameServerAddress", "127.0.0.1"),
    port = c:GetInt("GameServerPort", 0),
    idPort = c:GetInt("IdServerPort", 0),
    uid = c:GetInt("PlayerUid", 0),
    name = c:GetString("PlayerName", ""),
    token = c:GetString("LoginToken", ""),
    turns = c:GetInt("Turns", 5),
    players = c:GetInt("Players", 1),
  }
  require_value(t.address:match("^[%d%.:a-fA-F]+$"),
    "GameServerAddress must be a numeric address, got '" .. t.address .. "'")
  require_value(t.port >= 1 and t.port <= 65535, "GameServerPort must be 1 to 65535, got " .. t.port)
  require_value(t.idPort >= 1 and t.idPort <= 65535, "IdServerPort must be 1 to 65535, got " .. t.idPort)
  require_value(t.uid > 0, "PlayerUid must be a positive number")
  require_value(#t.name > 0 and #t.name <= 16, "PlayerName must have 1 to 16 characters")
  require_value(#t.token > 0, "LoginToken must not be empty")
  require_value(t.turns >= 1, "Turns must be 1 or more")
  require_value(t.players >= 1, "Players must be 1 or more")
  -- In a swarm each client plays as a player of its own: the configured one
  -- shifted by the client's number, its name ending in the number and cut to
  -- fit. Client 0 (a single `boardcore run`) plays as configured.
  local n = Engine.Application.clientNumber
  if n > 0 then
    t.uid = t.uid + n
    local suffix = tostring(n)
    t.name = t.name:sub(1, 16 - #suffix) .. suffix
  end
  return t
end

return config
