-- The loading screen of the demo: one line per quarter of start-up progress,
-- so a log shows the download moving without flooding it.
local screen = {}
local shown = -1

function screen.Awake(gameObject)
  screen.object = gameObject
end

function screen.Show()
  shown = -1
end

function screen.UpdateProgress(progress)
  local step = math.floor(math.max(0, math.min(1, progress)) * 4)
  if step > shown then
    shown = step
    print(string.format("loading %3d%%", step * 25))
  end
end

return screen
