#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ads/rewarded_video_sdk.h"
#include "platform/ads/timed_worker.h"

namespace bc::engine {
class FieldReader;
}

namespace bc::ads {

struct AdFailure {
  int code = 0;
  std::string message;
};

// How the simulated rewarded-video network behaves; scene data of
// "Ads.AdSimulation" under "rewardedVideo".
struct RewardedVideoSimulation {
  uint32_t seed = 1;
  double initSeconds = 0.1;
  double loadSeconds = 0.5;   // a load takes this long ...
  double loadJitter = 0.25;   // ... plus up to this much, drawn from the seed
  double eventSeconds = 0.05;  // between the events of one playback
  std::string initFailure;     // non-empty: initialisation fails with this text
  std::map<std::string, AdFailure> loadFailures;  // by placement id
  std::map<std::string, AdFailure> playFailures;
  bool clickDuringPlay = false;
  bool closeBeforeEnd = false;  // the viewer closes early: no end, no reward

  // Reads the keys above (failures as {"placement": {"code": 2, "message": "..."}}).
  static RewardedVideoSimulation Read(const bc::engine::FieldReader& fields, uint32_t seed);
};

// Error codes of the simulation.
inline constexpr int kNotInitialisedCode = 2001;
inline constexpr int kNotReadyCode = 3001;

// A rewarded-video network without a network: loads become ready after a
// delay drawn from the seed, playbacks run their events in order, every event
// on the SDKs' thread (one for the whole process). Thread-safe.
class SimulatedRewardedVideoSdk : public RewardedVideoSdk {
 public:
  explicit SimulatedRewardedVideoSdk(RewardedVideoSimulation settings = {});
  ~SimulatedRewardedVideoSdk() override;

  void SetChannel(const std::string& channel) override;
  void SetSubChannel(const std::string& channel) override;
  void SetLogDebug(bool on) override;
  void Init(const std::string& appId, const std::string& appKey, std::shared_ptr<SdkInitListener> listener) override;
  void SetRewardedVideoListener(std::shared_ptr<RewardedVideoListener> listener) override;
  void LoadRewardedVideo(const std::string& placementId, const std::map<std::string, std::string>& customData) override;
  bool HasAdReady(const std::string& placementId) override;
  // {"isLoading":…,"isReady":…,"adInfo":{…}}; adInfo is empty when not ready.
  std::string CheckAdStatus(const std::string& placementId) override;
  void ShowAd(const std::string& placementId) override;

  // What the game passed, for inspection.
  struct Calls {
    std::string channel, subChannel, appId;
    bool logDebug = false;
    bool initialised = false;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> loads;
    std::vector<std::string> shows;
  };
  Calls GetCalls() const;
  // Events and steps still to come.
  size_t PendingEvents() const { return worker_.Pending(); }

 private:
  CallbackInfo MakeInfo(const std::string& placementId);  // under mutex_
  std::shared_ptr<RewardedVideoListener> Listener() const;
  void Emit(double afterSeconds, std::function<void(RewardedVideoListener&)> event);

  RewardedVideoSimulation settings_;
  mutable std::mutex mutex_;
  std::mt19937 random_;
  Calls calls_;
  std::shared_ptr<RewardedVideoListener> listener_;
  std::set<std::string> loading_;
  std::map<std::string, CallbackInfo> ready_;  // placement -> the ad waiting to be shown
  int nextAd_ = 1;
  // Last: its tasks are dropped or finished before anything above goes.
  TimedWorker worker_;
};

}  // namespace bc::ads
