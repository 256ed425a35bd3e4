-- The main form: the player's name, coins and the last turn, as labels of a
-- form opened in the UI group "Main". The form's table is its script.
local hud = {}

local form = { name = "", coins = 0, status = "" }

function form:SetUIFormLogic(logic) self.logic = logic end

function form:OnUpdate()
  if not self.coinsLabel then return end
  self.coinsLabel.text = string.format("%s  %d coins", self.name, self.coins)
  self.statusLabel.text = self.status
end

function form:OnOpen(userData)
  local root = self.logic.gameObject
  self.coinsLabel = root.transform:Find("Coins").gameObject:GetComponent("Engine.Label")
  self.statusLabel = root.transform:Find("Status").gameObject:GetComponent("Engine.Label")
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
