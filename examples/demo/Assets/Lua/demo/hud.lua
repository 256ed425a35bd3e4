-- The main form: the player's name, coins and the last turn, as labels of a
-- form opened in the UI group "Main". The form's table is its script.
local hud = {}

local form = { name = "", coins = 0, status = "" }

function form:SetUIFormLogic(logic) self.logic = logic end

function form:OnOpen(userData)
  self.opened = true
end

function form:OnUpdate(elapsed, realElapsed)
  if not self.root then return end
  self.coinsLabel.text = string.format("%s  %d coins", self.name, self.coins)
  self.statusLabel.text = self.status
end

local function bind(root)
  form.root = root
  form.coinsLabel = root.transform:Find("Coins").gameObject:GetComponent("Engine.Label")
  form.statusLabel = root.transform:Find("Status").gameObject:GetComponent("Engine.Label")
end

-- The UI manager opens scripted forms where it offers that to scripts;
-- otherwise the same prefab is instantiated and refreshed from here.
function hud.Open(name)
  form.name = name
  local ui = GameEntry.UI
  local ok, open = pcall(function() return ui.OpenUIForm end)
  if ok and open then
    hud.serialId = ui:OpenUIForm("Forms/MainForm", "Main", false, form)
    if form.logic and form.logic.gameObject then bind(form.logic.gameObject) end
  else
    bind(Engine.Prefab.Load("Forms/MainForm"):Instantiate(nil))
    hud.manual = true
  end
end

function hud.Show(status, coins)
  form.status, form.coins = status, coins
  if hud.manual then form:OnUpdate(0, 0) end
end

function hud.Text()
  return form.coinsLabel and form.coinsLabel.text or ""
end

return hud
