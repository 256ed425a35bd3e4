/*
 * Keeps one rewarded-video SDK and one banner SDK per client in client-local slots. A getter fills
 * an empty slot with a simulation and returns shared ownership; a setter replaces what the slot
 * holds.
 */
#include "platform/ads/ad_networks.h"

#include "platform/ads/simulated_banner_ad_sdk.h"
#include "platform/ads/simulated_rewarded_video_sdk.h"
#include "platform/engine/threading/client_context.h"

namespace bc::ads {
namespace {
// Each client has its own SDKs, as each phone links its own.
bc::engine::ClientLocal<std::shared_ptr<RewardedVideoSdk>> g_rewarded;
bc::engine::ClientLocal<std::shared_ptr<BannerAdSdk>> g_banner;

std::shared_ptr<RewardedVideoSdk>& RewardedSlot() { return *g_rewarded; }
std::shared_ptr<BannerAdSdk>& BannerSlot() { return *g_banner; }
}  // namespace

std::shared_ptr<RewardedVideoSdk> RewardedVideoNetwork() {
  auto& slot = RewardedSlot();
  if (!slot) slot = std::make_shared<SimulatedRewardedVideoSdk>();
  return slot;
}
// Setting null empties the slot, so the next getter call makes a new default simulation.
void SetRewardedVideoNetwork(std::shared_ptr<RewardedVideoSdk> sdk) { RewardedSlot() = std::move(sdk); }

std::shared_ptr<BannerAdSdk> BannerAdNetwork() {
  auto& slot = BannerSlot();
  if (!slot) slot = std::make_shared<SimulatedBannerAdSdk>();
  return slot;
}
void SetBannerAdNetwork(std::shared_ptr<BannerAdSdk> sdk) { BannerSlot() = std::move(sdk); }

}  // namespace bc::ads
