-- Connecting both transports and logging in: the login procedure's and the
-- tests' one way in.
local net = require("demo.net")
local idnet = require("demo.idnet")
local await = require("demo.await")

local login = {}

-- Inside a coroutine: connects to the server GameConfig names, logs in as its
-- player and asks for its name; returns the name the server gave.
function login.Run(cfg)
  net.Connect(cfg.address, cfg.port)
  idnet.Connect(cfg.address, cfg.idPort, net.targets)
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
    print(string.format("%s: name refused (%s), playing as %s", cfg.name, net.EnumName(Ptm.ESrvErrCode, named.Err),
      named.PlayerName))
  end
  return named.PlayerName
end

return login
