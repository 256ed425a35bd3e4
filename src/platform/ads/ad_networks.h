#pragma once
#include <memory>

#include "platform/ads/banner_ad_sdk.h"
#include "platform/ads/rewarded_video_sdk.h"

namespace bc::ads {

// The ad SDKs of this process (of the current client where a process runs
// many), as a real build links one of each. Until one is set, a simulation
// with default settings is made on first use. On the thread running the
// client's frame; a component keeps the SDK it got.
std::shared_ptr<RewardedVideoSdk> RewardedVideoNetwork();
void SetRewardedVideoNetwork(std::shared_ptr<RewardedVideoSdk> sdk);
std::shared_ptr<BannerAdSdk> BannerAdNetwork();
void SetBannerAdNetwork(std::shared_ptr<BannerAdSdk> sdk);

}  // namespace bc::ads
