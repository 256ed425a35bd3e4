-- One rewarded video from the ad network: load, show, and report whether the
-- reward was granted once the video has closed.
local await = require("demo.await")

local ads = { watched = 0 }
local kPlacement = "rv_board_bonus"
local kLoadAttempts = 10
local state

local listener = {
  OnRewardedVideoAdLoaded = function(id) if id == kPlacement then state.loaded = true end end,
  OnRewardedVideoAdLoadFail = function(id, data)
    if id == kPlacement then state.failed = "load failed: " .. data end
  end,
  OnRewardedVideoAdPlayFail = function(id, data)
    if id == kPlacement then state.failed = "play failed: " .. data end
  end,
  OnReward = function(id) if id == kPlacement then state.rewarded = true end end,
  OnRewardedVideoAdPlayClosed = function(id) if id == kPlacement then state.closed = true end end,
}

-- True when the reward was granted; false (with the reason) when no video played.
function ads.WatchRewardedVideo(player)
  local sdk = ToponSDK.Instance
  if sdk == nil then return false, "the scene has no ToponSDK" end
  state = {}
  if not ads.listening then
    sdk:InitRewardVideoCallbackListener(listener)
    ads.listening = true
  end
  -- The SDK starts on threads of its own; a load before it is ready fails and
  -- is tried again a little later.
  for attempt = 1, kLoadAttempts do
    state = {}
    sdk:LoadRewardVideo(kPlacement, { player = player })
    await.Until(function() return state.loaded or state.failed end, 5, "the rewarded video to load")
    if state.loaded then break end
    if attempt < kLoadAttempts then await.Seconds(0.1) end
  end
  if state.failed then return false, state.failed end
  sdk:ShowRewardVideo(kPlacement, "")
  await.Until(function() return state.closed or state.failed end, 5, "the rewarded video to close")
  if state.failed then return false, state.failed end
  ads.watched = ads.watched + 1
  return state.rewarded == true, state.rewarded and "" or "closed before the reward"
end

return ads
