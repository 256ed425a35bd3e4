// MonetizatioUtility on the simulated second network: the banner routine's
// half-second checks, the rewarded video's end reaching one callback.
#include <gtest/gtest.h>

#include "platform/ads/simulated_banner_ad_sdk.h"
#include "platform/engine/log/log.h"
#include "services/ads/monetizatio_utility.h"
#include "services_fixture.h"

using bc::services::MonetizatioUtility;

namespace services_test {
namespace {

using bc::ads::ShowResult;
using bc::engine::LogLevel;

class MonetizatioTest : public ::testing::Test {
 protected:
  // The network is registered before the scene starts because the component initialises it during
  // creation. `finished` is set afterwards as the counter that the Lua callbacks raise.
  void StartWith(bc::ads::BannerAdSimulation s, json fields = json::object()) {
    sdk = std::make_shared<bc::ads::SimulatedBannerAdSdk>(std::move(s));
    bc::ads::SetBannerAdNetwork(sdk);
    world.Start({Object("Ads", {{{"type", "MonetizatioUtility"}, {"fields", fields}}})});
    world.Run("finished = 0");
  }
  // Runs frames (0.02 s each) until the given unscaled time.
  void RunUntil(double seconds) {
    while (world.engine->GetTime().UnscaledTime() + 1e-9 < seconds) world.Frames(1);
  }

  ServicesWorld world{"monetizatio"};
  // Shared with the registered network, so the test can inspect the simulation the component uses.
  // The destructor of `world` unregisters it.
  std::shared_ptr<bc::ads::SimulatedBannerAdSdk> sdk;
};

TEST_F(MonetizatioTest, CreationInitialisesTheSdkAtTheBottomCentre) {
  StartWith({}, {{"gameID", "7654321"}});
  // No frame has run yet: loading the scene alone must initialise the SDK.
  EXPECT_TRUE(sdk->Initialized());
  EXPECT_EQ(sdk->GameId(), "7654321");
  EXPECT_FALSE(sdk->TestMode());
  EXPECT_EQ(sdk->GetBannerPosition(), bc::ads::BannerPosition::BottomCenter);
  EXPECT_TRUE(world.Eval<bool>("MonetizatioUtility.Instance.gameID == '7654321'"));
}

TEST_F(MonetizatioTest, TheBannerIsShownAtTheFirstCheckThatFindsItReady) {
  bc::ads::BannerAdSimulation s;
  s.readySeconds = 1.2;  // ready between the checks at 1.0 and 1.5
  StartWith(s);
  world.Frames(1);
  world.Run("MonetizatioUtility.Instance:ShowBanner()");
  const double start = world.engine->GetTime().TimeSinceStart();
  EXPECT_FALSE(sdk->BannerVisible());
  RunUntil(1.3);
  ASSERT_TRUE(sdk->IsReady("Banner_Android"));
  // The banner became ready at 1.2, but the check at 1.0 came too early and the next is due about
  // 1.5 after the call.
  EXPECT_FALSE(sdk->BannerVisible()) << "shown before the check";
  while (!sdk->BannerVisible() && world.engine->GetTime().TimeSinceStart() < 3) world.Frames(1);
  // Checks fall 0.5 apart, so the third after the call is at 1.5. The tolerance is one 0.02 frame
  // plus a little for rounding.
  EXPECT_NEAR(world.engine->GetTime().TimeSinceStart() - start, 1.5, 0.021);
  EXPECT_EQ(sdk->BannerShows(), 1);

  world.Run("MonetizatioUtility.Instance:HideBanner()");
  EXPECT_FALSE(sdk->BannerVisible());
  // Showing again goes through the check, which now finds the banner at once.
  world.Run("MonetizatioUtility.Instance:ShowBanner()");
  // No frame runs in between, so the first check happens inside the ShowBanner call itself.
  EXPECT_TRUE(sdk->BannerVisible());
  EXPECT_EQ(sdk->BannerShows(), 2);
}

TEST_F(MonetizatioTest, EachShowBannerCallRunsItsOwnRoutine) {
  bc::ads::BannerAdSimulation s;
  s.readySeconds = 0.7;
  StartWith(s);
  world.Run("MonetizatioUtility.Instance:ShowBanner() MonetizatioUtility.Instance:ShowBanner()");
  RunUntil(1.1);
  // Both routines check at 0, 0.5 and 1.0. The banner is ready at 0.7, so both find it at 1.0 and
  // two shows are counted by 1.1.
  EXPECT_EQ(sdk->BannerShows(), 2);
  RunUntil(3);
  // The count stays at two, so a routine ends once it has shown the banner.
  EXPECT_EQ(sdk->BannerShows(), 2);
}

TEST_F(MonetizatioTest, SkippedAndFinishedVideosCallTheCallbackAFailedOneDoesNot) {
  bc::ads::BannerAdSimulation s;
  s.readySeconds = 0.1;
  s.videoSeconds = 0.5;
  s.results = {ShowResult::Skipped, ShowResult::Failed, ShowResult::Finished};
  StartWith(s);
  // No frame has run, so the video is not ready: the call returns false and the SDK records no
  // show.
  EXPECT_FALSE(world.Eval<bool>("MonetizatioUtility.Instance:ShowRewardedVideo()"));
  EXPECT_TRUE(sdk->Shows().empty());
  world.Run("MonetizatioUtility.Instance:SetRewardVideoCallback(function() finished = finished + 1 end)");
  // Running totals after each show: skipped raises the count to 1, failed leaves it there,
  // finished makes it 2.
  const int expected[] = {1, 1, 2};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(world.FramesUntil([&] { return sdk->IsReady("Rewarded_Android"); }));
    EXPECT_TRUE(world.Eval<bool>("MonetizatioUtility.Instance:ShowRewardedVideo()"));
    // 26 frames of 0.02 s are 0.52 s, just beyond the 0.5 s video.
    world.Frames(26);  // past the video's end
    EXPECT_EQ(world.Eval<int>("finished"), expected[i]) << "after show " << i;
  }
  // nil removes the callback.
  world.Run("MonetizatioUtility.Instance:SetRewardVideoCallback(nil)");
  ASSERT_TRUE(world.FramesUntil([&] { return sdk->IsReady("Rewarded_Android"); }));
  world.Run("MonetizatioUtility.Instance:ShowRewardedVideo()");
  world.Frames(26);
  EXPECT_EQ(world.Eval<int>("finished"), 2);
}

TEST_F(MonetizatioTest, AFinishForAnotherPlacementLogsItsIdAndCallsNothing) {
  StartWith({});
  world.Run("MonetizatioUtility.Instance:SetRewardVideoCallback(function() finished = finished + 1 end)");
  // Capturing starts after the scene is up, so its start messages do not count towards the two
  // lines expected below.
  bc::engine::LogCapture log;
  auto* m = MonetizatioUtility::Instance();
  ASSERT_NE(m, nullptr);
  m->OnAdsFinish("Banner_Android", ShowResult::Finished);
  m->OnAdsError("network unreachable");
  // The matching placement calls the callback and logs nothing, which shows that the callback was
  // set while the banner's finish was ignored.
  m->OnAdsFinish("Rewarded_Android", ShowResult::Finished);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_EQ(lines[0].message, "Banner_Android");
  EXPECT_EQ(lines[1].message, "network unreachable");
  EXPECT_EQ(world.Eval<int>("finished"), 1);
}

TEST_F(MonetizatioTest, ABadGameIdInTheSceneIsRefused) {
  try {
    // The id has seven characters, so it is refused for its letters and not for its length.
    StartWith({}, {{"gameID", "12ab567"}});
    ADD_FAILURE() << "accepted";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("gameID: must be 7 decimal digits"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace services_test
