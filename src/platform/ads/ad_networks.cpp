#include "platform/ads/ad_networks.h"

#include "platform/ads/simulated_banner_ad_sdk.h"
#include "platform/ads/simulated_rewarded_video_sdk.h"

namespace bc::ads {
namespace {
std::shared_ptr<RewardedVideoSdk>& RewardedSlot() {
  static std::shared_ptr<RewardedVideoSdk> sdk;
  return sdk;
}
std::shared_ptr<BannerAdSdk>& BannerSlot() {
  static std::shared_ptr<BannerAdSdk> sdk;
  return sdk;
}
}  // namespace

std::shared_ptr<RewardedVideoSdk> RewardedVideoNetwork() {
  auto& slot = RewardedSlot();
  if (!slot) slot = std::make_shared<SimulatedRewardedVideoSdk>();
  return slot;
}
void SetRewardedVideoNetwork(std::shared_ptr<RewardedVideoSdk> sdk) { RewardedSlot() = std::move(sdk); }

std::shared_ptr<BannerAdSdk> BannerAdNetwork() {
  auto& slot = BannerSlot();
  if (!slot) slot = std::make_shared<SimulatedBannerAdSdk>();
  return slot;
}
void SetBannerAdNetwork(std::shared_ptr<BannerAdSdk> sdk) { BannerSlot() = std::move(sdk); }

}  // namespace bc::ads
