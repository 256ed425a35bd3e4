/*
 * Turns a scene component's fields into two simulated ad SDKs for the current client. Configure
 * reads the seed, then one section per network, checks for leftover fields, and installs both
 * networks last.
 */
#include "platform/ads/ad_simulation.h"

#include <nlohmann/json.hpp>

#include "platform/ads/ad_networks.h"
#include "platform/ads/simulated_banner_ad_sdk.h"
#include "platform/ads/simulated_rewarded_video_sdk.h"
#include "platform/engine/scene/field_reader.h"

namespace bc::ads {
namespace {
bc::engine::FieldReader Section(const bc::engine::FieldReader& fields, std::string_view key) {
  // A key present with another type, such as a number, is reported with its place; an absent key
  // goes on to Object.
  if (const nlohmann::json* v = fields.Raw(key); v && !v->is_object())
    bc::engine::FieldReader::Mismatch(*v, "object", fields.PlaceOf(key));
  return fields.Object(key);
}
}  // namespace

void AdSimulation::Configure(const bc::engine::FieldReader& fields) {
  // Read first, because both sections receive it as their starting seed.
  fields.Read("seed", seed_);
  // Both are read before either is installed: a bad value changes nothing.
  auto rewarded = RewardedVideoSimulation::Read(Section(fields, "rewardedVideo"), seed_);
  auto banner = BannerAdSimulation::Read(Section(fields, "bannerAds"), seed_);
  fields.CheckAllRead();
  SetRewardedVideoNetwork(std::make_shared<SimulatedRewardedVideoSdk>(std::move(rewarded)));
  SetBannerAdNetwork(std::make_shared<SimulatedBannerAdSdk>(std::move(banner)));
}

}  // namespace bc::ads
