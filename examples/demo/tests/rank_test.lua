-- The rank board as the server answers it to a logged-in player.
local config = require("demo.config")
local login = require("demo.login")
local net = require("demo.net")

describe("the rank board", function()
  it("lists the richest first, this player at its own rank", function()
    local cfg = config.Load()
    login.Run(cfg)
    local ranks = net.Call("board.rankBoard", Ptm.RankBoardReq(), Ptm.RankBoardResp)
    local mine = net.Call("board.mineRank", Ptm.MineRankReq(), Ptm.MineRankResp)
    assert.is_true(#ranks.Items >= 1, "the rank board lists no one, not even this player")
    for i, item in ipairs(ranks.Items) do
      assert.are.equal(i, item.Index)
      if i > 1 then
        assert.is_true(ranks.Items[i - 1].Money >= item.Money,
          string.format("rank %d has %d coins, rank %d more: %d", i - 1, ranks.Items[i - 1].Money, i, item.Money))
      end
    end
    if mine.Data.Index <= #ranks.Items then
      assert.are.equal(cfg.uid, ranks.Items[mine.Data.Index].EntityID)
    end
  end)
end)
