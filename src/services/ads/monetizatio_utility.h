#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ads/banner_ad_sdk.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/objects/component.h"

namespace bc::services {

// The second ad network for the scripts: a bottom banner shown once it is
// available, and a rewarded video whose end is reported to one callback.
class MonetizatioUtility : public bc::engine::Component, public bc::ads::BannerAdListener {
 public:
  MonetizatioUtility();
  ~MonetizatioUtility() override;

  // The current client's.
  static MonetizatioUtility* Instance() { return *instance_; }

  // Starts a routine that shows the banner at the first check, one every
  // 0.5 seconds, that finds it ready; returns at once.
  void ShowBanner();
  void HideBanner();
  // Shows the rewarded video if it is ready; false otherwise.
  bool ShowRewardedVideo();
  // Replaces the callback; an empty one removes it.
  void SetRewardVideoCallback(std::function<void()> finishedCallback);

  void OnAdsReady(const std::string& placementId) override;
  void OnAdsError(const std::string& message) override;
  void OnAdsStart(const std::string& placementId) override;
  void OnAdsFinish(const std::string& placementId, bc::ads::ShowResult result) override;

  std::string gameID = "3817462";
  std::string rewardedPlacementId = "Rewarded_Android";
  std::string bannerPlacementId = "Banner_Android";
  std::function<void()> onAdFinished;

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static bc::engine::ClientLocal<MonetizatioUtility*> instance_;
  std::shared_ptr<bc::ads::BannerAdSdk> sdk_;
};

}  // namespace bc::services
