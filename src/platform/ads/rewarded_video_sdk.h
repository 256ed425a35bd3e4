#pragma once
#include <map>
#include <memory>
#include <string>

namespace bc::ads {

// The SDK's record of an ad shown (unit, source, network, revenue, currency,
// country, scenario, channel), keyed by the SDK's own names.
using CallbackInfo = std::map<std::string, std::string>;

// Initialisation outcome; called on an SDK thread.
class SdkInitListener {
 public:
  virtual ~SdkInitListener() = default;
  virtual void OnInitSuccess() = 0;
  virtual void OnInitFail(const std::string& message) = 0;
};

// Rewarded-video events; every one arrives on an SDK thread.
class RewardedVideoListener {
 public:
  virtual ~RewardedVideoListener() = default;
  virtual void OnRewardedVideoAdLoaded(const std::string& placementId) = 0;
  virtual void OnRewardedVideoAdLoadFail(const std::string& placementId, int code, const std::string& message) = 0;
  virtual void OnRewardedVideoAdPlayStart(const std::string& placementId, const CallbackInfo& info) = 0;
  virtual void OnRewardedVideoAdPlayEnd(const std::string& placementId, const CallbackInfo& info) = 0;
  virtual void OnRewardedVideoAdPlayFail(const std::string& placementId, int code, const std::string& message) = 0;
  virtual void OnRewardedVideoAdPlayClosed(const std::string& placementId, bool isReward, const CallbackInfo& info) = 0;
  virtual void OnRewardedVideoAdPlayClicked(const std::string& placementId, const CallbackInfo& info) = 0;
  virtual void OnReward(const std::string& placementId, const CallbackInfo& info) = 0;
};

// The rewarded-video ad SDK as the game uses it. Calls come from the main
// thread; listeners are called on the SDK's own threads.
class RewardedVideoSdk {
 public:
  virtual ~RewardedVideoSdk() = default;
  virtual void SetChannel(const std::string& channel) = 0;
  virtual void SetSubChannel(const std::string& channel) = 0;
  virtual void SetLogDebug(bool on) = 0;
  virtual void Init(const std::string& appId, const std::string& appKey, std::shared_ptr<SdkInitListener> listener) = 0;
  // Null removes the listener.
  virtual void SetRewardedVideoListener(std::shared_ptr<RewardedVideoListener> listener) = 0;
  virtual void LoadRewardedVideo(const std::string& placementId, const std::map<std::string, std::string>& customData) = 0;
  virtual bool HasAdReady(const std::string& placementId) = 0;
  virtual std::string CheckAdStatus(const std::string& placementId) = 0;
  virtual void ShowAd(const std::string& placementId) = 0;
};

}  // namespace bc::ads
