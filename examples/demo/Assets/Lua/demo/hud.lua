-- The main form: the player's name, coins and the last turn, as labels of a
-- form opened in the UI group "Main". The form's table is its script.
local hud = {}

local form = { name = "", coins = 0, status = "" }

function form:SetUIFormLogic(logic) self.logic = logic end

-- The labels change a few times a game: they are set when the text changes,
-- with no OnUpdate running in every frame of every client of a swarm.
local function refresh()
  if not form.coinsLabel then return end
  if form.shownName ~= form.name or form.shownCoins ~= form.coins then
    form.shownName, form.shownCoins = form.name, form.coins
    form.coinsLabel.text = string.format("%s  %d coins", form.name, form.coins)
  end
  if form.shownStatus ~= form.status then
    form.shownStatus = form.status
    form.statusLabel.text = form.status
  end
end

function form:OnOpen(userData)
  local root = self.logic.gameObject
  self.coinsLabel = root.transform:Find("Coins").gameObject:GetComponent("Engine.Label")
  self.statusLabel = root.transform:Find("Status").gameObject:GetComponent("Engine.Label")
  self.shownName, self.shownCoins, self.shownStatus = nil, nil, nil
  refresh()
end

function hud.Open(name)
  form.name = name
  hud.serialId = GameEntry.UI:OpenUIForm("Forms/MainForm", "Main", form)
end

function hud.Show(status, coins)
  form.status, form.coins = status, coins
  refresh()
end

function hud.Text()
  return form.coinsLabel and form.coinsLabel.text or ""
end

return hud
