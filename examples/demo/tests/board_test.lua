-- The board's rules as the dev server plays them, through the game's own
-- modules: one player logged in for the file, its pawn on the scene's grid.
local config = require("demo.config")
local login = require("demo.login")
local net = require("demo.net")
local board = require("demo.board")
local pb = require("pb")

local me = { myTurn = false }

local function log_in_once()
  if me.name then return end
  local cfg = config.Load()
  net.OnPush("board.onUserMainData", function(payload)
    local data = pb.decode("ptm.UserMainDataNotify", payload)
    if data.UID == cfg.uid then me.coins = data.coins end
  end)
  net.OnPush("board.onTurnState", function(payload)
    me.myTurn = Ptm.TurnStateNotify.Parser:ParseFrom(payload).IsTurn
  end)
  me.name = login.Run(cfg)
  board.SetUp()
  board.MakePawn(me.name)
end

-- Throws the dice and walks the pawn along the route the path jobs find.
local function throw_and_walk()
  wait_until(function()
    net.CheckOpen("while waiting for a turn")
    return me.myTurn
  end, 5, "this player's turn")
  local dice = net.Call("board.throwDice", Ptm.ThrowDiceReq(), Ptm.ThrowDiceResp)
  board.PlacePawn(dice.Start)
  local target = (dice.Start + dice.Steps) % board.size
  local steps = board.FindRoute(target)
  board.Walk(steps)
  return dice, steps, target
end

-- Entering the node ends the turn; the server hands the next one out.
local function enter(index)
  local req = Ptm.IntoNodeReq()
  req.NodeID = index
  me.myTurn = false
  return net.Call("board.intoNode", req, Ptm.IntoNodeResp)
end

describe("a turn", function()
  before_each(log_in_once)

  it("moves the pawn the dice's steps along the board", function()
    local dice, steps, target = throw_and_walk()
    assert.are.equal(dice.Steps, #steps)
    for i, node in ipairs(steps) do
      assert.are.equal((dice.Start + i) % board.size, node, "step " .. i .. " is not the next node of the ring")
    end
    assert.are.equal(target, board.IndexOf(board.grid:GetNodeFromVector3(board.pawn.transform.position)))
    enter(target)
  end)

  it("buying a house lowers the coins by its price", function()
    for _ = 1, 20 do
      local _, _, target = throw_and_walk()
      local into = enter(target)
      local price = math.floor(into.BuyPrice)
      if into.Event == Ptm.ENodeEvent.ForSaleBuild and me.coins >= price then
        local before = me.coins
        local buy = Ptm.BuyHouseReq()
        buy.NodeID = target
        local bought = net.Call("board.buyHouse", buy, Ptm.BuyHouseResp)
        assert.are.equal(Ptm.ESrvErrCode.NoneError, bought.Err)
        wait_until(function() return me.coins ~= before end, 2, "the coins after buying the house on node " .. target)
        assert.are.equal(before - price, me.coins)
        return
      end
    end
    error("no house for sale within 20 turns", 0)
  end)
end)
