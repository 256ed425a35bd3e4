-- The main form: the player's name, coins and the last turn, as labels of a
-- form opened in the UI group "Main". The form's table is its script.
local hud = {}

local form = { name = "", coins = 0, status = "" }

function form:SetUIFormLogic(logic) self.logic = logic end

-- The labels change a few times a game: the text is built and set only then,
-- not in every frame of every client of a swarm.
function form:OnUpdate()
  if not self.coinsLabel then return end
  if self.shownName ~= self.name or self.shownCoins ~= self.coins then
    self.shownName, self.shownCoins = self.name, self.coins
    self.coinsLabel.text = string.format("%s  %d coins", self.name, self.coins)
  end
  if self.shownStatus ~= self.status then
    self.shownStatus = self.status
    self.statusLabel.text = self.status
  end
end

function form:OnOpen(userData)
  local root = self.logic.gameObject
  self.coinsLabel = root.transform:Find("Coins").gameObject:GetComponent("Engine.Label")
  self.statusLabel = root.transform:Find("Status").gameObject:GetComponent("Engine.Label")
  self.shownName, self.shownCoins, self.shownStatus = nil, nil, nil
end

function hud.Open(name)
  form.name = name
  hud.serialId = GameEntry.UI:OpenUIForm("Forms/MainForm", "Main", form)
end

function hud.Show(status, coins)
  form.status, form.coins = status, coins
end

function hud.Text()
  return form.coinsLabel and form.coinsLabel.text or ""
end

return hud
