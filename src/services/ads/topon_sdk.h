#pragma once
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ads/rewarded_video_sdk.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/objects/component.h"
#include "platform/lua/lua_ref.h"

namespace bc::services {

// The scripts' way to the rewarded-video ad SDK: passes their requests on,
// and turns the SDK's events, which arrive on SDK threads, into calls of Lua
// functions on the main thread, one per frame.
class ToponSDK : public bc::engine::Component {
  struct CallbackQueue;

 public:
  // One pending delivery.
  struct QueueItem {
    bc::lua::Function callback;  // may be empty: the item is then dropped
    std::string placementId;
    std::string jsonData;
  };

  // The SDK's rewarded-video listener: each event queues a call of the Lua
  // function taken from the scripts' table when the listener was made.
  class ATRewardedVideoCallbackListener : public bc::ads::RewardedVideoListener {
   public:
    explicit ATRewardedVideoCallbackListener(const bc::lua::Table& luaTable);

    void OnRewardedVideoAdLoaded(const std::string& placementId) override;
    void OnRewardedVideoAdLoadFail(const std::string& placementId, int code, const std::string& message) override;
    void OnRewardedVideoAdPlayStart(const std::string& placementId, const bc::ads::CallbackInfo& info) override;
    void OnRewardedVideoAdPlayEnd(const std::string& placementId, const bc::ads::CallbackInfo& info) override;
    void OnRewardedVideoAdPlayFail(const std::string& placementId, int code, const std::string& message) override;
    void OnRewardedVideoAdPlayClosed(const std::string& placementId, bool isReward,
                                     const bc::ads::CallbackInfo& info) override;
    void OnRewardedVideoAdPlayClicked(const std::string& placementId, const bc::ads::CallbackInfo& info) override;
    void OnReward(const std::string& placementId, const bc::ads::CallbackInfo& info) override;

    // Set once in the constructor and only read afterwards, so SDK threads
    // may copy them (a copy shares the registry slot; see bc::lua::Ref).
    const bc::lua::Function loadSuccessCallback;
    const bc::lua::Function loadFailCallback;
    const bc::lua::Function videoAdPlayStartCallback;
    const bc::lua::Function videoAdPlayEndCallback;
    const bc::lua::Function videoAdPlayFailCallback;
    const bc::lua::Function videoAdPlayClosedCallback;
    const bc::lua::Function videoAdPlayClickedCallback;
    const bc::lua::Function rewardCallback;

   private:
    void Queue(const bc::lua::Function& cb, const std::string& id, std::string data);
    // The queue of the client that made it: SDK threads know no client.
    const std::shared_ptr<CallbackQueue> queue_;
  };

  // The SDK's initialisation listener: log lines only.
  class InitListener : public bc::ads::SdkInitListener {
   public:
    void OnInitSuccess() override;
    void OnInitFail(const std::string& message) override;
  };

  ToponSDK();
  ~ToponSDK() override;

  // The current client's.
  static ToponSDK* Instance() { return statics_->instance; }
  static std::shared_ptr<ATRewardedVideoCallbackListener> CallbackListener();

  void InitRewardVideoCallbackListener(const bc::lua::Table& luaTable);
  void LoadRewardVideo(const std::string& placeID, const std::map<std::string, std::string>& customData);
  void ShowRewardVideo(const std::string& placeID, const std::string& customData);
  bool IsRewardVideoReady(const std::string& placeID);
  std::string CheckRewardAdStatus(const std::string& placeID);
  void SetChannel(const std::string& channel);
  void SetSubChannel(const std::string& channel);

  // Any thread; the queue is the current client's (the process's own on a thread of no client).
  static void AddCallbackQueue(bc::lua::Function cb, std::string id, std::string data);
  static size_t PendingCallbacks();
  // Drops every pending item (an engine shutting down in tests).
  static void ClearCallbackQueue();

  // The JSON texts handed to Lua with each event.
  static std::string FailureJson(int code, const std::string& message);
  static std::string InfoJson(const bc::ads::CallbackInfo& info);
  static std::string ClosedJson(const bc::ads::CallbackInfo& info, bool isReward);

  std::string androidTopOnAppKey = "5c3e9a17d2b84f60a1e7c9d3b5f28e4a";
  std::string androidTopOnAppID = "a62f1c8e93b7d5";
  std::string IosTopOnAppKey;
  std::string IosTopOnAppID;

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct CallbackQueue {
    std::mutex mutex;
    std::deque<QueueItem> items;
  };
  // The current client's. The process's own is never destroyed (SDK threads
  // may still append while the process ends); a client's lives as long as
  // its listeners.
  static CallbackQueue& Queue() { return *SharedQueue(); }
  static const std::shared_ptr<CallbackQueue>& SharedQueue() { return statics_->queue; }
  struct Statics {
    ToponSDK* instance = nullptr;
    std::shared_ptr<ATRewardedVideoCallbackListener> callbackListener;
    // Made with the rest, so threads appending at once never make two.
    const std::shared_ptr<CallbackQueue> queue = std::make_shared<CallbackQueue>();
  };
  static bc::engine::ClientLocal<Statics> statics_;

  // The network of the process, taken at first use.
  bc::ads::RewardedVideoSdk& Sdk();
  std::shared_ptr<bc::ads::RewardedVideoSdk> sdk_;
};

}  // namespace bc::services
