-- Connects both transports and logs in; hands over to the board once the
-- server has accepted this player.
local config = require("demo.config")
local net = require("demo.net")
local idnet = require("demo.idnet")
local await = require("demo.await")

local M = {}

function M.new(procedure)
  return setmetatable({ procedure = procedure }, { __index = M })
end

function M:OnEnter(fsm)
  local cfg = config.Load()
  self.cfg = cfg
  session = { cfg = cfg, startedAt = Engine.Time.realtimeSinceStartup }
  net.Connect(cfg.address, cfg.port)
  idnet.Connect(cfg.address, cfg.idPort, net.targets)
  self.login = Engine.StartCoroutine(function()
    await.Until(function()
      net.CheckOpen("while connecting")
      return net.ready
    end, 5, "the server's handshake on " .. cfg.address .. ":" .. cfg.port)
    await.Until(idnet.Connected, 5, "the id-framed connection on " .. cfg.address .. ":" .. cfg.idPort)
    idnet.KeepAlive()
    local req = Ptm.ClientVertifyReq()
    req.UID = cfg.uid
    req.Token = cfg.token
    req.Source = 1
    local ok = net.Call("board.login", req, Ptm.ClientVertifySucceedRet)
    if ok.UID ~= cfg.uid then error("logged in as " .. ok.UID .. ", not " .. cfg.uid, 0) end
    local rename = Ptm.SetNameReq()
    rename.PlayerName = cfg.name
    local named = net.Call("board.setName", rename, Ptm.SetNameResp)
    if named.Err ~= Ptm.ESrvErrCode.NoneError then
      print(string.format("%s: name refused (%s), playing as %s", cfg.name, net.EnumName(Ptm.ESrvErrCode, named.Err), named.PlayerName))
    end
    session.name = named.PlayerName
    print(string.format("%s logged in as player %d", session.name, cfg.uid))
    self.loggedIn = true
  end)
end

function M:OnUpdate(fsm, elapsed, realElapsed)
  net.KeepAlive()
  if self.loggedIn then fsm:ChangeState("ProcedureBoard") end
end

return M
