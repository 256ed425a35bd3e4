-- Connects both transports and logs in; hands over to the board once the
-- server has accepted this player.
local config = require("demo.config")
local net = require("demo.net")
local login = require("demo.login")
local session = require("demo.session")

local M = {}

function M.new(procedure)
  return setmetatable({ procedure = procedure }, { __index = M })
end

function M:OnEnter(fsm)
  local cfg = config.Load()
  self.cfg = cfg
  session.cfg = cfg
  session.startedAt = Engine.Time.realtimeSinceStartup
  self.login = Engine.StartCoroutine(function()
    session.name = login.Run(cfg)
    print(string.format("%s logged in as player %d", session.name, cfg.uid))
    self.loggedIn = true
  end)
end

function M:OnUpdate(fsm)
  net.KeepAlive()
  if self.loggedIn then fsm:ChangeState("ProcedureBoard") end
end

return M
