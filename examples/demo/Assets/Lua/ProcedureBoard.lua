-- The game itself: waits until every player is online, then plays this
-- player's turns as the server hands them out, and ends with the rank board.
local net = require("demo.net")
local idnet = require("demo.idnet")
local board = require("demo.board")
local ads = require("demo.ads")
local hud = require("demo.hud")
local await = require("demo.await")
local session = require("demo.session")
local pb = require("pb")

local M = {}

local kTurnWaitSeconds = 30
local kBetStake = 40

function M.new(procedure)
  return setmetatable({ procedure = procedure }, { __index = M })
end

local me = { coins = 0, turns = 0, myTurn = false, sounds = 0, messages = {} }
-- Rung by the push that hands this player the turn, and by the connection
-- closing or failing.
local turnBell = await.Bell()

local function sound(name)
  GameEntry.Sound:PlayUISound(name)
  me.sounds = me.sounds + 1
end

local function subscribe_pushes()
  net.OnPush("board.onUserMainData", function(payload)
    local data = pb.decode("ptm.UserMainDataNotify", payload)
    if data.UID == session.cfg.uid then me.coins = data.coins end
  end)
  net.OnPush("board.onTurnState", function(payload)
    local turn = Ptm.TurnStateNotify.Parser:ParseFrom(payload)
    me.myTurn = turn.IsTurn
    if me.myTurn then turnBell:Ring() end
  end)
  net.OnPush("board.onMoneyFromOther", function(payload)
    local paid = pb.decode("ptm.MoneyFromOtherNotify", payload)
    me.messages[#me.messages + 1] = string.format("%s paid %d rent", paid.OtherName, math.floor(paid.Money))
  end)
  net.OnPush("board.onDuplicateLogin", function()
    me.messages[#me.messages + 1] = "logged in elsewhere"
  end)
end

local function wait_for_players(count)
  -- The rank board lists the ten richest of the table.
  local listed = math.min(count, 10)
  await.Polled(function()
    local ranks = net.Call("board.rankBoard", Ptm.RankBoardReq(), Ptm.RankBoardResp)
    if #ranks.Items >= listed then return true end
    await.Seconds(0.05)
    return false
  end, 20, count .. " players to log in")
end

-- The node's event: buy what is for sale when it leaves a reserve, bet at the
-- casino; rent, fines and rewards are the server's to settle.
local function enter_node(index)
  local req = Ptm.IntoNodeReq()
  req.NodeID = index
  me.myTurn = false  -- the turn passes on the server once the node is entered
  local into = net.Call("board.intoNode", req, Ptm.IntoNodeResp)
  board.SeeNode(index, into.NodeType)
  local E = Ptm.ENodeEvent
  if into.Event == E.ForSaleBuild then
    local price = math.floor(into.BuyPrice)
    if me.coins - price >= 300 then
      local buy = Ptm.BuyHouseReq()
      buy.NodeID = index
      local bought = net.Call("board.buyHouse", buy, Ptm.BuyHouseResp)
      if bought.Err == Ptm.ESrvErrCode.NoneError then
        board.AddHouse(index, session.name)
        sound("coins")
        return string.format("house for sale, bought for %d (rent %d)", price, math.floor(bought.Rent))
      end
      return string.format("house for sale at %d, refused: %s", price, net.EnumName(Ptm.ESrvErrCode, bought.Err))
    end
    return string.format("house for sale at %d, kept the coins", price)
  elseif into.Event == E.PayRent then
    board.AddHouse(index, into.OwnerName)
    sound("pay")
    return string.format("%s's house, paid %d rent", into.OwnerName, math.floor(into.PayMoney))
  elseif into.Event == E.Fine then
    sound("pay")
    return string.format("trap, fined %d", math.floor(into.PayMoney))
  elseif into.Event == E.Reward then
    sound("coins")
    return string.format("opportunity, rewarded %d", math.floor(into.Reward))
  elseif into.Event == E.ShowBtn then
    if me.coins < kBetStake then return "casino, no stake to bet" end
    local bet = Ptm.BetReq()
    bet.IsBigNum = true
    bet.Money = kBetStake
    local result = net.Call("board.bet", bet, Ptm.BetResp)
    sound(result.IsWin and "coins" or "pay")
    return string.format("casino, bet %d on big, rolled %d, %s %d", kBetStake, result.DiceNum,
      result.IsWin and "won" or "lost", math.abs(math.floor(result.Money)))
  end
  if index == 0 then return "start, a rest" end
  return into.Content ~= "" and into.Content or "nothing happens"
end

local function play_turn()
  me.turns = me.turns + 1
  -- The id-framed transport: a keep-alive round trip under its command id.
  idnet.Call("HeartBeat", Ptm.HeartBeat(), "HeartBeat")
  if me.turns == 1 then
    local rewarded, why = ads.WatchRewardedVideo(session.name)
    if rewarded then
      local reward = net.Call("board.adReward", Ptm.AdRewardReq(), Ptm.AdRewardResp)
      me.adNote = reward.Err == Ptm.ESrvErrCode.NoneError and "ad watched, reward claimed" or
          ("ad watched, reward refused: " .. net.EnumName(Ptm.ESrvErrCode, reward.Err))
    else
      me.adNote = "no ad reward (" .. why .. ")"
    end
    print(me.adNote)
  end
  sound("dice")
  local dice = net.Call("board.throwDice", Ptm.ThrowDiceReq(), Ptm.ThrowDiceResp)
  local target = (dice.Start + dice.Steps) % board.size
  -- The server's word on where the pawn stands: a returning player resumes there.
  board.PlacePawn(dice.Start)
  local steps = board.FindRoute(target)
  if #steps ~= dice.Steps then
    error(string.format("the route from node %d to %d has %d steps, the dice said %d", dice.Start, target, #steps,
      dice.Steps), 0)
  end
  board.Walk(steps)
  if me.turns == 1 then board.ClickPawn() end
  local what = enter_node(target)
  -- Money changes arrive as pushes right behind the answers.
  await.Seconds(0.02)
  hud.Show(string.format("turn %d: %s", me.turns, what), me.coins)
  local route = { tostring(dice.Start) }
  for _, i in ipairs(steps) do route[#route + 1] = tostring(i) end
  print(string.format("turn %d  dice %d  path %-20s node %2d %s: %s  coins %d", me.turns, dice.Steps,
    table.concat(route, ">"), target, board.kinds[target], what, me.coins))
end

local function finish()
  local ranks = net.Call("board.rankBoard", Ptm.RankBoardReq(), Ptm.RankBoardResp)
  local mine = net.Call("board.mineRank", Ptm.MineRankReq(), Ptm.MineRankResp)
  local parts = {}
  for _, item in ipairs(ranks.Items) do
    parts[#parts + 1] = string.format("%d. %s %d", item.Index, item.UserName, item.Money)
  end
  for _, m in ipairs(me.messages) do print(m) end
  print("main form: " .. hud.Text())
  print("pawn clicked through the pointer: " .. board.pawnTable.clicks .. " time(s)")
  print(string.format("rank board: %s (this player: %d)", table.concat(parts, ", "), mine.Data.Index))
  local position = board.IndexOf(board.grid:GetNodeFromVector3(board.pawn.transform.position))
  -- One line for the demo command to read; the fields are name=value.
  print(string.format(
    "@result name=%s uid=%d turns=%d position=%d coins=%d rank=%d sent=%d received=%d bytesSent=%d bytesReceived=%d " ..
    "packetsSent=%d packetsReceived=%d idSent=%d idReceived=%d idBytesSent=%d idBytesReceived=%d paths=%d steps=%d " ..
    "ads=%d sounds=%d clicks=%d seconds=%.2f houses=%s kinds=%s",
    session.name, session.cfg.uid, me.turns, position, me.coins, mine.Data.Index, net.sent, net.received,
    net.bytesSent, net.bytesReceived, net.channel.SentPacketCount, net.channel.ReceivedPacketCount,
    idnet.sent, idnet.received, idnet.bytesSent, idnet.bytesReceived, board.pathsFound, board.stepsWalked,
    ads.watched, me.sounds, board.pawnTable.clicks, Engine.Time.realtimeSinceStartup - session.startedAt,
    board.HousesText(session.name), board.KindsText()))
  Engine.Application.Quit(0)
end

-- Heartbeats fall due every few seconds: a coroutine the engine wakes when
-- the next one is due looks, instead of an OnUpdate in every frame of every
-- client. A send in between puts the route-addressed one off; it looks again then.
local kKeepAliveLeastSeconds = 0.05

local function keep_alive()
  while true do
    local due = math.min(net.KeepAlive(), idnet.KeepAlive())
    coroutine.yield(Engine.WaitForSecondsRealtime(math.max(due, kKeepAliveLeastSeconds)))
  end
end

function M:OnEnter(fsm)
  board.SetUp()
  board.MakePawn(session.name)
  hud.Open(session.name)
  subscribe_pushes()
  net.RingOnClose(turnBell)
  self.keepAlive = Engine.StartCoroutine(keep_alive)
  Engine.StartCoroutine(function()
    wait_for_players(session.cfg.players)
    while me.turns < session.cfg.turns do
      await.UntilRung(turnBell, function()
        net.CheckOpen("while waiting for a turn")
        return me.myTurn
      end, kTurnWaitSeconds, "this player's turn")
      play_turn()
    end
    finish()
  end)
end

function M:OnLeave()
  if self.keepAlive then Engine.StopCoroutine(self.keepAlive) end
  self.keepAlive = nil
end

return M
