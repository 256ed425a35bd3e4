-- What a script author writes without the native core: lua-socket reads the
-- stream in large chunks, plain Lua splits the frames and decodes the message
-- layer (flag byte, varint id, route), and each message goes to a Lua function.
-- Usage: lua5.4 lua_socket_receive.lua PORT COUNT; exits 0 once COUNT messages arrived.
local socket = require("socket")

local port, want = tonumber(arg[1]), tonumber(arg[2])
assert(port and want, "usage: lua_socket_receive.lua PORT COUNT")

local received = 0
local function OnMessage(id, type, payload, err, route)
  received = received + 1
end

local byte, sub = string.byte, string.sub

-- Decodes one Data body; false for a body that cannot be a message.
local function Dispatch(body)
  local n = #body
  if n < 2 then return false end
  local flag = byte(body, 1)
  local mtype = (flag >> 1) & 7
  if mtype > 3 then return false end
  local pos, id = 2, 0
  if mtype == 0 or mtype == 2 then
    local shift = 0
    repeat
      local b = byte(body, pos)
      if not b then return false end
      id = id | ((b & 0x7F) << shift)
      shift = shift + 7
      pos = pos + 1
    until b < 0x80
  end
  local route
  if mtype ~= 2 then
    if flag & 1 ~= 0 then
      pos = pos + 2  -- a 2-byte route code: no text to hand over
      if pos > n + 1 then return false end
    else
      local len = byte(body, pos)
      if not len or pos + len > n then return false end
      route = sub(body, pos + 1, pos + len)
      pos = pos + 1 + len
    end
  end
  local payload
  if pos <= n then payload = sub(body, pos) end
  OnMessage(id, mtype, payload, flag & 0x20 ~= 0, route)
  return true
end

local conn = assert(socket.connect("127.0.0.1", port))
conn:setoption("tcp-nodelay", true)
local pending = ""
while received < want do
  local chunk, err, partial = conn:receive(65536)
  chunk = chunk or partial
  if chunk == nil or (err and #chunk == 0) then
    io.stderr:write("stream ended after ", received, " of ", want, " messages: ", tostring(err), "\n")
    os.exit(1)
  end
  local data = pending .. chunk
  local pos, n = 1, #data
  while n - pos + 1 >= 4 do
    local t, l1, l2, l3 = byte(data, pos, pos + 3)
    local length = (l1 << 16) | (l2 << 8) | l3
    if n - pos + 1 < 4 + length then break end
    if t == 4 then
      if not Dispatch(sub(data, pos + 4, pos + 3 + length)) then
        io.stderr:write("undecodable message at message ", received, "\n")
        os.exit(1)
      end
    end
    pos = pos + 4 + length
  end
  pending = sub(data, pos)
end
conn:close()
