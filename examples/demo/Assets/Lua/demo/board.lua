-- The board: twenty nodes on the rim of a 6 x 6 grid, the pawn and the houses
-- as scene objects, routes found by the path scheduler and walked through an
-- interpolation buffer.
local await = require("demo.await")

local board = {
  size = 20,
  kinds = {},     -- node index -> letter of its kind, once seen
  houses = {},    -- node index -> owner name
  pathsFound = 0,
  stepsWalked = 0,
}

local kKindLetters = { [0] = "S", [1] = "B", [2] = "T", [3] = "O", [4] = "C" }
local kStepSeconds = 0.06

-- Node index -> grid cell, clockwise from the corner (0, 0).
function board.Cell(i)
  if i <= 5 then return i, 0 end
  if i <= 10 then return 5, i - 5 end
  if i <= 15 then return 15 - i, 5 end
  return 0, 20 - i
end

local indexOfCell = {}
for i = 0, board.size - 1 do
  local x, y = board.Cell(i)
  indexOfCell[x * 100 + y] = i
end

function board.IndexOf(node)
  return indexOfCell[node.x * 100 + node.y]
end

function board.Position(i)
  local x, y = board.Cell(i)
  return Engine.Vector3(x, y, 0)
end

function board.SetUp()
  board.grid = GridMaster.GridBase.instance
  if board.grid == nil then error("the scene has no GridMaster.GridBase", 0) end
  local size = board.grid:GetSize()
  if size.x ~= 6 or size.y ~= 6 then
    error("the board grid must be 6 x 6, the scene has " .. size.x .. " x " .. size.y, 0)
  end
  -- Only the rim is walkable, so every route runs along the ring.
  for x = 1, 4 do
    for y = 1, 4 do board.grid:SetNodeWalkable(x, y, false) end
  end
  board.paths = Pathfinding.PathfindMaster.instance
  if board.paths == nil then error("the scene has no Pathfinding.PathfindMaster", 0) end
end

function board.SeeNode(index, nodeType)
  board.kinds[index] = kKindLetters[nodeType] or "?"
end

-- The pawn and the houses are Lua entities of the entity manager: each table
-- hears its entity's lifecycle and, for the pawn, pointer presses.
local function entity_table(label)
  local t = { label = label, clicks = 0 }
  function t:SetLuaEntityLogic(logic) self.logic = logic end
  function t:OnShow(userData)
    self.object = self.logic.gameObject
    local text = self.object:GetComponentInChildren("Engine.Label")
    if text then text.text = self.label end
  end
  function t:OnMouseDown() self.clicks = self.clicks + 1 end
  return t
end

local function show(id, prefab, group, label, position)
  local t = entity_table(label)
  GameEntry.Entity:ShowEntity(id, prefab, group, t)
  t.object.transform.position = position
  return t
end

local kPawnId = 1
local kHouseIdBase = 100

function board.MakePawn(name)
  local t = show(kPawnId, "Prefabs/Pawn", "Pawns", name, board.Position(0))
  local pawn = t.object
  pawn:GetComponentInChildren("UIPawnTop"):SetHeight(7)
  local camera = Engine.Camera.main
  if camera == nil then error("the scene has no main camera", 0) end
  camera.gameObject:GetComponent("CameraFollower"):SetPlayerTransform(pawn)
  board.pawn, board.pawnTable = pawn, t
  return pawn
end

function board.AddHouse(index, owner)
  if board.houses[index] == owner then return end
  if board.houses[index] ~= nil then GameEntry.Entity:HideEntity(kHouseIdBase + index) end
  board.houses[index] = owner
  show(kHouseIdBase + index, "Prefabs/House", "Houses", owner, board.Position(index) + Engine.Vector3(0, 0, 1))
end

function board.PlacePawn(index)
  local node = board.grid:GetNodeFromVector3(board.pawn.transform.position)
  if board.IndexOf(node) ~= index then board.pawn.transform.position = board.Position(index) end
end

-- Presses and releases the pointer on the pawn as the main camera sees it;
-- the entity's table counts the press.
function board.ClickPawn()
  local camera = Engine.Camera.main
  local at = camera:WorldToScreenPoint(board.pawn.transform.position)
  Engine.Input.PointerDown(at.x, at.y)
  await.Seconds(0.02)
  Engine.Input.PointerUp(at.x, at.y)
  await.Seconds(0.02)
end

-- Finds the route from the pawn's node to the target node on a worker thread
-- and returns the node indices of its steps.
function board.FindRoute(target)
  local from = board.grid:GetNodeFromVector3(board.pawn.transform.position)
  local tx, ty = board.Cell(target)
  local to = board.grid:GetNode(tx, ty)
  local route
  board.paths:RequestPathfind(from, to, function(path) route = path end)
  await.Until(function() return route ~= nil end, 5, "a path to node " .. target)
  if #route == 0 and from ~= to then error("no path from node " .. board.IndexOf(from) .. " to node " .. target, 0) end
  board.pathsFound = board.pathsFound + 1
  local steps = {}
  for _, node in ipairs(route) do steps[#steps + 1] = board.IndexOf(node) end
  return steps
end

-- Walks the pawn along the steps: keyframes into a SyncBuffer, played back
-- frame by frame while the camera follows.
function board.Walk(steps)
  local buffer = SyncBuffer()
  buffer.DisableExtrapolation = true
  buffer:AddKeyframe(0, board.pawn.transform.position)
  for _, i in ipairs(steps) do buffer:AddKeyframe(kStepSeconds, board.Position(i)) end
  local target = board.Position(steps[#steps])
  local Time = Engine.Time
  local started = Time.realtimeSinceStartup
  local latest = started + kStepSeconds * #steps + 1
  local transform = board.pawn.transform
  -- Looked at every frame of the walk: each value is fetched once.
  await.Until(function()
    buffer:UpdatePlayback(Time.deltaTime)
    local at = buffer:Position()
    transform.position = at
    return (at - target).magnitude < 0.02 or Time.realtimeSinceStartup > latest
  end, 5, "the pawn to reach node " .. steps[#steps])
  transform.position = target
  board.stepsWalked = board.stepsWalked + #steps
end

function board.KindsText()
  local parts = {}
  for i = 0, board.size - 1 do
    if board.kinds[i] then parts[#parts + 1] = i .. board.kinds[i] end
  end
  return table.concat(parts, ",")
end

function board.HousesText(ownName)
  local parts = {}
  for i = 0, board.size - 1 do
    if board.houses[i] == ownName then parts[#parts + 1] = tostring(i) end
  end
  return table.concat(parts, ",")
end

return board
