/*
 * Passes the scripts' rewarded-video requests to the ad SDK and carries its events back to Lua in
 * two steps. On an SDK thread the listener turns an event into a placement id and a JSON text and
 * appends them, with the Lua function, to its client's queue. Update later takes out one item and
 * makes the call, so Lua is not entered from an SDK thread; the queue's mutex guards the handover.
 * Scripts have to register their table before they load a video. The current component, listener
 * and queue are kept per client in statics_.
 */
#include "services/ads/topon_sdk.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/ads/ad_networks.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/lua/lua_call.h"

namespace bc::services {

namespace {

using bc::lua::Function;

// Invalid UTF-8 from an SDK becomes U+FFFD rather than an exception on its thread.
std::string Dump(const nlohmann::ordered_json& j) {
  // The indent of -1 keeps the text on one line, and false leaves non-ASCII characters as UTF-8
  // instead of escaping them.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The ordered type keeps the fields in the order in which info yields them; an empty record gives
// {}.
nlohmann::ordered_json InfoObject(const bc::ads::CallbackInfo& info) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [k, v] : info) j[k] = v;
  return j;
}

// True for an empty string as well, so Configure tests the length beside it. Uppercase digits are
// refused.
bool IsLowerHex(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bc::engine::ClientLocal<ToponSDK::Statics> ToponSDK::statics_;

// --- JSON texts ---------------------------------------------------------------

std::string ToponSDK::FailureJson(int code, const std::string& message) {
  // The message is written as a JSON string: bare, a text would make the whole invalid.
  return "{\"code\":" + std::to_string(code) + ", \"message\":" + Dump(nlohmann::ordered_json(message)) + "}";
}

std::string ToponSDK::InfoJson(const bc::ads::CallbackInfo& info) { return Dump(InfoObject(info)); }

// The flag is written as text, not as a JSON boolean: a record with a = 1 and isReward true gives
// {"a":"1","isReward":"True"}.
std::string ToponSDK::ClosedJson(const bc::ads::CallbackInfo& info, bool isReward) {
  auto j = InfoObject(info);
  // Assigning to a key that exists would keep its old place in an ordered object, hence the
  // removal first.
  j.erase("isReward");  // ours comes last
  j["isReward"] = isReward ? "True" : "False";
  return Dump(j);
}

// --- listeners (SDK threads) --------------------------------------------------------

ToponSDK::ATRewardedVideoCallbackListener::ATRewardedVideoCallbackListener(const bc::lua::Table& t)
    : loadSuccessCallback(t.GetFunction("OnRewardedVideoAdLoaded")),
      loadFailCallback(t.GetFunction("OnRewardedVideoAdLoadFail")),
      videoAdPlayStartCallback(t.GetFunction("OnRewardedVideoAdPlayStart")),
      videoAdPlayEndCallback(t.GetFunction("OnRewardedVideoAdPlayEnd")),
      videoAdPlayFailCallback(t.GetFunction("OnRewardedVideoAdPlayFail")),
      videoAdPlayClosedCallback(t.GetFunction("OnRewardedVideoAdPlayClosed")),
      videoAdPlayClickedCallback(t.GetFunction("OnRewardedVideoAdPlayClicked")),
      rewardCallback(t.GetFunction("OnReward")),
      queue_(SharedQueue()) {}

// Runs on the SDK's thread, so it goes through the stored queue_ and leaves the Lua call to
// Update. The function and id are copied: the listener needs its function for the next event, and
// the item outlives this call.
void ToponSDK::ATRewardedVideoCallbackListener::Queue(const Function& cb, const std::string& id, std::string data) {
  std::lock_guard lock(queue_->mutex);
  queue_->items.push_back({cb, id, std::move(data)});
}

// This event brings no record; the empty object lets Lua parse the text as it does for the other
// events.
void ToponSDK::ATRewardedVideoCallbackListener::OnRewardedVideoAdLoaded(const std::string& id) {
  Queue(loadSuccessCallback, id, "{}");
}
void ToponSDK::ATRewardedVideoCallbackListener::OnRewardedVideoAdLoadFail(const std::string& id, int code,
                                                                         const std::string& message) {
  Queue(loadFailCallback, id, FailureJson(code, message));
}
void ToponSDK::ATRewardedVideoCallbackListener::OnRewardedVideoAdPlayStart(const std::string& id,
                                                                          const bc::ads::CallbackInfo& info) {
  Queue(videoAdPlayStartCallback, id, InfoJson(info));
}
void ToponSDK::ATRewardedVideoCallbackListener::OnRewardedVideoAdPlayEnd(const std::string& id,
                                                                        const bc::ads::CallbackInfo& info) {
  Queue(videoAdPlayEndCallback, id, InfoJson(info));
}
void ToponSDK::ATRewardedVideoCallbackListener::OnRewardedVideoAdPlayFail(const std::string& id, int code,
                                                                         const std::string& message) {
  Queue(videoAdPlayFailCallback, id, FailureJson(code, message));
}
void ToponSDK::ATRewardedVideoCallbackListener::OnRewardedVideoAdPlayClosed(const std::string& id, bool isReward,
                                                                           const bc::ads::CallbackInfo& info) {
  Queue(videoAdPlayClosedCallback, id, ClosedJson(info, isReward));
}
void ToponSDK::ATRewardedVideoCallbackListener::OnRewardedVideoAdPlayClicked(const std::string& id,
                                                                            const bc::ads::CallbackInfo& info) {
  Queue(videoAdPlayClickedCallback, id, InfoJson(info));
}
void ToponSDK::ATRewardedVideoCallbackListener::OnReward(const std::string& id, const bc::ads::CallbackInfo& info) {
  Queue(rewardCallback, id, InfoJson(info));
}

void ToponSDK::InitListener::OnInitSuccess() { bc::engine::log::Info("Developer Develop callback SDK initSuccess"); }
void ToponSDK::InitListener::OnInitFail(const std::string& message) {
  bc::engine::log::Error("Developer callback SDK initFail:{}", message);
}

// --- queue ---------------------------------------------------------------------

void ToponSDK::AddCallbackQueue(Function cb, std::string id, std::string data) {
  // In the static methods Queue() is the accessor of the current client's queue, not the
  // listener's method of the same name.
  auto& q = Queue();
  std::lock_guard lock(q.mutex);
  q.items.push_back({std::move(cb), std::move(id), std::move(data)});
}

// A snapshot: another thread may append as soon as the lock is released.
size_t ToponSDK::PendingCallbacks() {
  auto& q = Queue();
  std::lock_guard lock(q.mutex);
  return q.items.size();
}

void ToponSDK::ClearCallbackQueue() {
  // Declared outside the locked block, so the items and the Lua functions they hold are destroyed
  // after the mutex is released and appending threads wait for no more than the swap.
  std::deque<QueueItem> dropped;
  auto& q = Queue();
  {
    std::lock_guard lock(q.mutex);
    dropped.swap(q.items);
  }
}

// --- component ----------------------------------------------------------------------

ToponSDK::ToponSDK() { statics_->instance = this; }

// A component made later has already taken over the pointer, and the end of the older one must not
// clear it.
ToponSDK::~ToponSDK() {
  if (statics_->instance == this) statics_->instance = nullptr;
}

// Null until a table has been registered and again after the current component's OnDestroy. The
// shared pointer keeps the listener alive for the caller even if a new one replaces it.
std::shared_ptr<ToponSDK::ATRewardedVideoCallbackListener> ToponSDK::CallbackListener() {
  return statics_->callbackListener;
}

void ToponSDK::Configure(const bc::engine::FieldReader& f) {
  std::string key = androidTopOnAppKey, id = androidTopOnAppID;
  // The values themselves stay out of the messages: they belong to the game's ad account.
  if (f.Read("androidTopOnAppKey", key) && (key.size() != 32 || !IsLowerHex(key)))
    f.Fail("androidTopOnAppKey", "must be 32 lowercase hexadecimal digits");
  // The length is tested first, so id[0] and substr(1) are reached only with exactly 14
  // characters: the letter and 13 digits.
  if (f.Read("androidTopOnAppID", id) && (id.size() != 14 || id[0] != 'a' || !IsLowerHex(id.substr(1))))
    f.Fail("androidTopOnAppID", "must be the letter a and 13 lowercase hexadecimal digits");
  f.Read("IosTopOnAppKey", IosTopOnAppKey);
  f.Read("IosTopOnAppID", IosTopOnAppID);
  androidTopOnAppKey = std::move(key);
  androidTopOnAppID = std::move(id);
}

// Taken on demand rather than in Start, so scripts may register their listener before Start has
// run.
bc::ads::RewardedVideoSdk& ToponSDK::Sdk() {
  if (!sdk_) sdk_ = bc::ads::RewardedVideoNetwork();
  return *sdk_;
}

void ToponSDK::Start() {
  // Channel and logging are set ahead of Init so that the initialisation already runs with them.
  Sdk().SetChannel("taptap");
  Sdk().SetLogDebug(true);
  Sdk().Init(androidTopOnAppID, androidTopOnAppKey, std::make_shared<InitListener>());
}

void ToponSDK::OnDestroy() {
  Statics& s = *statics_;
  // A component that has been replaced leaves the shared state alone, since the listener may by
  // now be the one registered through its successor.
  if (s.instance != this) return;
  s.instance = nullptr;
  // Its functions belong to scripts that end with this scene; a new scene's scripts register again.
  if (s.callbackListener && sdk_) sdk_->SetRewardedVideoListener(nullptr);
  s.callbackListener.reset();
}

void ToponSDK::InitRewardVideoCallbackListener(const bc::lua::Table& luaTable) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Thrown before anything changes, so a refused call leaves the earlier listener registered.
  if (!luaTable) throw std::invalid_argument("a table of callbacks is required");
  auto& listener = statics_->callbackListener;
  // The functions are read from the table once, here. A script that later puts another function
  // into its table has to register again for it to be called.
  listener = std::make_shared<ATRewardedVideoCallbackListener>(luaTable);
  Sdk().SetRewardedVideoListener(listener);
}

void ToponSDK::LoadRewardVideo(const std::string& placeID, const std::map<std::string, std::string>& customData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Without a listener the outcome of a load would reach no script, so the request is not sent.
  if (!statics_->callbackListener) {
    bc::engine::log::Error("未初始化回调:InitRewardVideoCallbackListener");
    return;
  }
  Sdk().LoadRewardedVideo(placeID, customData);
}

// The second argument goes no further; custom data reaches the SDK through LoadRewardVideo.
void ToponSDK::ShowRewardVideo(const std::string& placeID, const std::string&) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Sdk().ShowAd(placeID);
}

bool ToponSDK::IsRewardVideoReady(const std::string& placeID) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return Sdk().HasAdReady(placeID);
}

std::string ToponSDK::CheckRewardAdStatus(const std::string& placeID) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return Sdk().CheckAdStatus(placeID);
}

// Start sets a channel too, so a value given before Start is replaced there.
void ToponSDK::SetChannel(const std::string& channel) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Sdk().SetChannel(channel);
}

void ToponSDK::SetSubChannel(const std::string& channel) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Sdk().SetSubChannel(channel);
}

// Delivers at most one item per call: three events that arrive together reach Lua over three
// frames, in the order they were queued.
void ToponSDK::Update() {
  QueueItem item;
  {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    if (q.items.empty()) return;
    // Moved out and removed under one lock, so the item belongs to this call alone when the
    // function runs.
    item = std::move(q.items.front());
    q.items.pop_front();
  }
  // Outside the lock: the function may queue again (AddCallbackQueue from Lua).
  if (item.callback) item.callback.Call(item.placementId, item.jsonData);
}

}  // namespace bc::services
