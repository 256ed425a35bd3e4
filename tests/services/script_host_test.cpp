// The services as the game's scripts meet them: a start scene with the
// composition root, main.lua run by the real host, frames of fixed length.
#include <gtest/gtest.h>

#include "support/startup_harness.h"
#include "platform/ads/ad_networks.h"
#include "platform/ads/simulated_banner_ad_sdk.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/sound/sound_component.h"
#include "app/game_entry.h"
#include "services/ads/topon_sdk.h"

using bc::app::GameEntry;
using bc::services::ToponSDK;

namespace {

using testing_support::StartupHarness;
using nlohmann::json;

// The rewarded video runs as a chain: the load callback shows the video, and the reward and close
// callbacks add their notes. `events`, `uiId` and `spaceId` are globals so that the test can read
// them after the script has ended; the rest is local.
constexpr const char* kMain = R"lua(
  events = {}
  local function note(text) events[#events + 1] = text end

  local sound = GameEntry.Sound
  uiId = sound:PlayUISound("click")
  spaceId = sound:PlaySound("dice", Engine.Vector3(1, 0, 2))
  sound:Mute(Constant.SoundGroup.UI, true)

  local ads = ToponSDK.Instance
  ads:InitRewardVideoCallbackListener({
    OnRewardedVideoAdLoaded = function(id, data)
      note("loaded " .. id .. " " .. data)
      ads:ShowRewardVideo(id, "")
    end,
    -- The SDK may still be starting: try again.
    OnRewardedVideoAdLoadFail = function(id, data) ads:LoadRewardVideo(id, {}) end,
    OnReward = function(id) note("reward " .. id) end,
    OnRewardedVideoAdPlayClosed = function(id, data) note("closed " .. id .. " " .. data:match('"isReward":"(%a+)"')) end,
  })
  ads:LoadRewardVideo("rv_demo", {from = "main"})

  local second = MonetizatioUtility.Instance
  second:SetRewardVideoCallback(function() note("second network finished") end)
  second:ShowBanner()
)lua";

TEST(ServicesScriptHost, MainUsesSoundAdsAndBannerThroughTheBindings) {
  StartupHarness h("services_host");
  h.Write("Assets/Lua/main.lua", kMain);
  json scene = testing_support::StartScene({});
  // The script plays one sound in each of these groups and mutes UI, so both must be configured
  // before the scene starts.
  for (auto& c : scene["objects"][0]["components"])
    if (c["type"] == "Framework.SoundComponent") c["fields"] = {{"m_SoundGroups", {"UI", "Space"}}};
  scene["objects"].push_back(
      {{"name", "Ads"},
       {"components",
        {{{"type", "MonetizatioUtility"}},
         {{"type", "ToponSDK"}},
         {{"type", "Ads.AdSimulation"},
          {"fields",
           {{"seed", 3},
            {"rewardedVideo", {{"initSeconds", 0}, {"loadSeconds", 0.001}, {"loadJitter", 0}, {"eventSeconds", 0.001}}},
            {"bannerAds", {{"readySeconds", 0.3}, {"videoSeconds", 0.1}, {"results", {"skipped"}}}}}}}}}});
  h.Start(scene);
  // The cast gives access to the simulation's own state; a null result means that the scene did
  // not install the simulated banner network.
  auto banner = std::dynamic_pointer_cast<bc::ads::SimulatedBannerAdSdk>(bc::ads::BannerAdNetwork());
  ASSERT_NE(banner, nullptr);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Counts 0 while `events` does not exist yet, then waits for the three notes: loaded, reward and
  // closed. The deadline uses the real clock, so a lost callback ends the loop and fails the
  // comparison below.
  while (h.Eval<int>("events and #events or 0") < 3 && std::chrono::steady_clock::now() < deadline) {
    h.Frames(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(h.Eval<std::string>("table.concat(events, '; ')"), "loaded rv_demo {}; reward rv_demo; closed rv_demo True");

  auto* sound = GameEntry::Sound();
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->GetSoundGroup("UI")->Mute());
  // Mute has to reach the stored setting as well as the live group; the key is the SoundGroupMuted
  // pattern filled with UI.
  EXPECT_TRUE(GameEntry::Setting()->GetBool("Setting.UIMuted"));
  // Serial ids are consecutive: the script started the dice sound right after the click.
  EXPECT_EQ(h.Eval<int>("spaceId"), h.Eval<int>("uiId") + 1);

  // The banner check runs every 0.5 s: ready at 0.3, shown at the next check.
  while (h.engine->GetTime().TimeSinceStart() < 1.2) h.Frames(1);
  EXPECT_TRUE(banner->BannerVisible());
  EXPECT_TRUE(h.Eval<bool>("MonetizatioUtility.Instance:ShowRewardedVideo()"));
  h.Frames(10);
  // The configured result is "skipped", which still calls the callback, as a finished video does.
  EXPECT_EQ(h.Eval<std::string>("events[#events]"), "second network finished");
  // The networks and the callback queue are shared by the whole process, so they are cleared for
  // the tests that follow. The engine goes first, so its components are shut down before their
  // networks are removed. ServicesWorld, which is not used here, does the same in its destructor.
  h.engine->Shutdown();
  bc::ads::SetRewardedVideoNetwork(nullptr);
  bc::ads::SetBannerAdNetwork(nullptr);
  ToponSDK::ClearCallbackQueue();
}

}  // namespace
