/*
 * Connects one component per client to the banner ad SDK and reports the end of a rewarded video
 * to a single callback. Awake publishes the component and initialises the SDK, the show methods
 * then ask it whether a placement is ready, and OnAdsFinish brings the result back. Configure has
 * to run before Awake, which hands gameID to the SDK.
 */
#include "services/ads/monetizatio_utility.h"

#include <algorithm>

#include "platform/ads/ad_networks.h"
#include "platform/engine/core/coroutine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"

namespace bc::services {

bc::engine::ClientLocal<MonetizatioUtility*> MonetizatioUtility::instance_;

MonetizatioUtility::MonetizatioUtility() = default;

MonetizatioUtility::~MonetizatioUtility() {
  // Repeats the work of OnDestroy for a component that ends without it; sdk_ is null if Awake
  // never ran.
  if (sdk_) sdk_->RemoveListener(this);
  if (*instance_ == this) *instance_ = nullptr;
}

void MonetizatioUtility::Configure(const bc::engine::FieldReader& f) {
  // Starts from the present value, so an absent field keeps it.
  std::string id = gameID;
  if (f.Read("gameID", id) &&
      (id.size() != 7 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })))
    f.Fail("gameID", "must be 7 decimal digits");
  gameID = std::move(id);
  f.Read("rewardedPlacementId", rewardedPlacementId);
  f.Read("bannerPlacementId", bannerPlacementId);
}

void MonetizatioUtility::Awake() {
  *instance_ = this;
  sdk_ = bc::ads::BannerAdNetwork();
  // Listening begins before Initialize, so an event raised during initialisation is not missed.
  sdk_->AddListener(this);
  sdk_->Initialize(gameID, false);
  sdk_->SetBannerPosition(bc::ads::BannerPosition::BottomCenter);
}

void MonetizatioUtility::OnDestroy() {
  if (sdk_) sdk_->RemoveListener(this);
  if (*instance_ == this) *instance_ = nullptr;
}

void MonetizatioUtility::ShowBanner() {
  BC_ASSERT_FRAME_THREAD(Thread());
  // The SDK and placement are taken now; the routine stops with the component.
  StartCoroutine([sdk = sdk_, placement = bannerPlacementId]() -> std::optional<bc::engine::Yield> {
    // An empty return ends the routine; a Yield brings it back here after half a second.
    if (sdk->IsReady(placement)) {
      sdk->ShowBanner(placement);
      return std::nullopt;
    }
    return bc::engine::Yield::Seconds(0.5);
  });
}

void MonetizatioUtility::HideBanner() { sdk_->HideBanner(); }

bool MonetizatioUtility::ShowRewardedVideo() {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!sdk_->IsReady(rewardedPlacementId)) return false;
  sdk_->Show(rewardedPlacementId);
  return true;
}

void MonetizatioUtility::SetRewardVideoCallback(std::function<void()> finishedCallback) {
  BC_ASSERT_FRAME_THREAD(Thread());
  onAdFinished = std::move(finishedCallback);
}

void MonetizatioUtility::OnAdsReady(const std::string&) {}

void MonetizatioUtility::OnAdsError(const std::string& message) { bc::engine::log::Error("{}", message); }

void MonetizatioUtility::OnAdsStart(const std::string&) {}

void MonetizatioUtility::OnAdsFinish(const std::string& placementId, bc::ads::ShowResult result) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // The callback belongs to the rewarded placement alone; the end of another placement is logged
  // by its id.
  if (placementId != rewardedPlacementId) {
    bc::engine::log::Error("{}", placementId);
    return;
  }
  // A skipped video counts like a finished one; with another result the callback is not run.
  if ((result == bc::ads::ShowResult::Skipped || result == bc::ads::ShowResult::Finished) && onAdFinished) {
    auto callback = onAdFinished;  // it may replace itself
    callback();
  }
}

}  // namespace bc::services
