/*
 * Plays a rewarded-video network from settings: Init, LoadRewardedVideo and ShowAd each record the
 * call, decide the outcome and post the resulting callbacks to the timed worker instead of calling
 * the listener directly. A placement moves from loading_ to ready_ when its load falls due, and
 * ShowAd takes it out again, so one load serves at most one show. Loads fail until the Init task
 * has run successfully. The mutex guards the recorded calls, both placement tables, the listener
 * and the random generator, and it is released before a listener is called, because listeners may
 * call back into this object.
 */
#include "platform/ads/simulated_rewarded_video_sdk.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"

namespace bc::ads {
namespace {

using bc::engine::FieldReader;

// Fractions below a nanosecond are cut off, not rounded; 0.25 becomes 250,000,000 ns.
std::chrono::nanoseconds Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
}

// Adds one entry to out per placement under key, and leaves out untouched when the key is absent.
// The placement id is appended to the place text so that an error names the exact entry.
void ReadFailures(const FieldReader& f, std::string_view key, std::map<std::string, AdFailure>& out) {
  const nlohmann::json* raw = f.Raw(key);
  if (!raw) return;
  const std::string place = f.PlaceOf(key);
  if (!raw->is_object()) FieldReader::Mismatch(*raw, "object", place);
  for (const auto& [placement, entry] : raw->items()) {
    const std::string at = place + "." + placement;
    if (!entry.is_object()) FieldReader::Mismatch(entry, "object", at);
    FieldReader e(entry, at);
    AdFailure failure;
    // The code is mandatory, while a missing message is accepted.
    if (!e.Read("code", failure.code)) e.Fail("code", "is required");
    e.Read("message", failure.message);
    e.CheckAllRead();
    out[placement] = std::move(failure);
  }
}

}  // namespace

RewardedVideoSimulation RewardedVideoSimulation::Read(const FieldReader& f, uint32_t seed) {
  RewardedVideoSimulation s;
  // The caller's seed goes in first so that a "seed" in the scene data can replace it.
  s.seed = seed;
  f.Read("seed", s.seed);
  f.ReadSeconds("initSeconds", s.initSeconds, 3600);
  f.ReadSeconds("loadSeconds", s.loadSeconds, 3600);
  f.ReadSeconds("loadJitter", s.loadJitter, 3600);
  f.ReadSeconds("eventSeconds", s.eventSeconds, 3600);
  f.Read("initFailure", s.initFailure);
  ReadFailures(f, "loadFailures", s.loadFailures);
  ReadFailures(f, "playFailures", s.playFailures);
  f.Read("clickDuringPlay", s.clickDuringPlay);
  f.Read("closeBeforeEnd", s.closeBeforeEnd);
  return s;
}

// random_ is seeded from settings_, which works because the header declares settings_ before
// random_; keep that order.
SimulatedRewardedVideoSdk::SimulatedRewardedVideoSdk(RewardedVideoSimulation settings)
    : settings_(std::move(settings)), random_(settings_.seed) {}

SimulatedRewardedVideoSdk::~SimulatedRewardedVideoSdk() = default;

void SimulatedRewardedVideoSdk::SetChannel(const std::string& channel) {
  std::lock_guard lock(mutex_);
  calls_.channel = channel;
}

void SimulatedRewardedVideoSdk::SetSubChannel(const std::string& channel) {
  std::lock_guard lock(mutex_);
  calls_.subChannel = channel;
}

void SimulatedRewardedVideoSdk::SetLogDebug(bool on) {
  std::lock_guard lock(mutex_);
  calls_.logDebug = on;
}

void SimulatedRewardedVideoSdk::Init(const std::string& appId, const std::string&,
                                     std::shared_ptr<SdkInitListener> listener) {
  {
    std::lock_guard lock(mutex_);
    calls_.appId = appId;
  }
  worker_.Post(Seconds(settings_.initSeconds), [this, listener = std::move(listener)] {
    const std::string failure = settings_.initFailure;
    if (failure.empty()) {
      // The flag is set before the listener hears of success, so a load started from inside
      // OnInitSuccess is accepted. The lock ends with this block, since that load takes the same
      // mutex.
      std::lock_guard lock(mutex_);
      calls_.initialised = true;
    }
    if (!listener) return;
    if (failure.empty()) listener->OnInitSuccess();
    else listener->OnInitFail(failure);
  });
}

void SimulatedRewardedVideoSdk::SetRewardedVideoListener(std::shared_ptr<RewardedVideoListener> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// Returns a shared copy, which keeps the listener alive through its callback even if another
// thread replaces it meanwhile.
std::shared_ptr<RewardedVideoListener> SimulatedRewardedVideoSdk::Listener() const {
  std::lock_guard lock(mutex_);
  return listener_;
}

// The listener is looked up when the event happens: one removed meanwhile hears nothing.
void SimulatedRewardedVideoSdk::Emit(double afterSeconds, std::function<void(RewardedVideoListener&)> event) {
  worker_.Post(Seconds(afterSeconds), [this, event = std::move(event)] {
    if (auto l = Listener()) event(*l);
  });
}

// Draws from random_ and counts nextAd_ up, so the details of an ad depend on how many draws came
// before it. The first ad, if source 1 is drawn, gets the id "lantern-media-1".
CallbackInfo SimulatedRewardedVideoSdk::MakeInfo(const std::string& placementId) {
  static const char* const kSources[] = {"orchard-video", "lantern-media", "pebble-ads"};
  static const char* const kCountries[] = {"CN", "SG", "JP", "US"};
  std::uniform_int_distribution<int> source(0, 2), country(0, 3);
  std::uniform_real_distribution<double> revenue(0.0005, 0.02);
  const int ad = nextAd_++;
  const int s = source(random_);
  return {{"adunit_id", placementId},
          {"adsource_id", fmt::format("{}-{}", kSources[s], ad)},
          {"network_name", kSources[s]},
          {"publisher_revenue", fmt::format("{:.6f}", revenue(random_))},
          {"currency", "USD"},
          {"country", kCountries[country(random_)]},
          {"scenario_id", ""},
          {"channel", calls_.channel},
          {"sub_channel", calls_.subChannel}};
}

void SimulatedRewardedVideoSdk::LoadRewardedVideo(const std::string& placementId,
                                                  const std::map<std::string, std::string>& customData) {
  double delay = 0;
  std::optional<AdFailure> failure;
  {
    std::lock_guard lock(mutex_);
    calls_.loads.emplace_back(placementId, customData);
    // The order of the checks matters: a missing initialisation wins over a configured failure,
    // and neither puts the placement into loading_, so each failing call reports its own failure.
    if (!calls_.initialised) {
      failure = AdFailure{kNotInitialisedCode, "the SDK is not initialised"};
    } else if (auto it = settings_.loadFailures.find(placementId); it != settings_.loadFailures.end()) {
      // The insert is both test and action: it marks the placement as loading, and fails if a load
      // is already under way. A repeated call therefore gets no callback of its own.
      failure = it->second;
    } else if (ready_.count(placementId) || !loading_.insert(placementId).second) {
      return;  // already loaded or loading
    }
    std::uniform_real_distribution<double> jitter(0, settings_.loadJitter);
    // Failures wait this long too. With the defaults the delay lies between 0.5 and 0.75 seconds;
    // without jitter no random number is used up.
    delay = settings_.loadSeconds + (settings_.loadJitter > 0 ? jitter(random_) : 0);
  }
  if (failure) {
    Emit(delay, [placementId, f = *failure](RewardedVideoListener& l) {
      l.OnRewardedVideoAdLoadFail(placementId, f.code, f.message);
    });
    return;
  }
  worker_.Post(Seconds(delay), [this, placementId] {
    {
      // Both tables change under one lock, so a status query never finds the placement in neither
      // or in both.
      std::lock_guard lock(mutex_);
      loading_.erase(placementId);
      ready_[placementId] = MakeInfo(placementId);
    }
    if (auto l = Listener()) l->OnRewardedVideoAdLoaded(placementId);
  });
}

bool SimulatedRewardedVideoSdk::HasAdReady(const std::string& placementId) {
  std::lock_guard lock(mutex_);
  return ready_.count(placementId) > 0;
}

std::string SimulatedRewardedVideoSdk::CheckAdStatus(const std::string& placementId) {
  std::lock_guard lock(mutex_);
  auto it = ready_.find(placementId);
  nlohmann::json status = {{"isLoading", loading_.count(placementId) > 0},
                           {"isReady", it != ready_.end()},
                           {"adInfo", it != ready_.end() ? nlohmann::json(it->second) : nlohmann::json::object()}};
  // Compact output; invalid UTF-8, for instance in a placement id, is replaced where dump would
  // otherwise throw.
  return status.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void SimulatedRewardedVideoSdk::ShowAd(const std::string& placementId) {
  std::optional<AdFailure> failure;
  CallbackInfo info;
  {
    std::lock_guard lock(mutex_);
    calls_.shows.push_back(placementId);
    auto ready = ready_.find(placementId);
    if (auto it = settings_.playFailures.find(placementId); it != settings_.playFailures.end()) {
      failure = it->second;
      // A configured play failure still uses up the loaded ad, so the placement must be loaded
      // again.
      if (ready != ready_.end()) ready_.erase(ready);
    } else if (ready == ready_.end()) {
      failure = AdFailure{kNotReadyCode, "no ad is ready for placement " + placementId};
    } else {
      info = std::move(ready->second);
      ready_.erase(ready);
    }
  }
  const double step = settings_.eventSeconds;
  if (failure) {
    Emit(step, [placementId, f = *failure](RewardedVideoListener& l) {
      l.OnRewardedVideoAdPlayFail(placementId, f.code, f.message);
    });
    return;
  }
  double at = step;
  // Returns the current offset and then moves it on by one step. With the default 0.05 and no
  // click, start comes at 0.05, end at 0.10, reward at 0.15 and close at 0.20 seconds. All are
  // posted at once, and a step of zero still keeps their order.
  auto next = [&] { return (at += step) - step; };
  Emit(next(), [placementId, info](RewardedVideoListener& l) { l.OnRewardedVideoAdPlayStart(placementId, info); });
  if (settings_.clickDuringPlay)
    Emit(next(), [placementId, info](RewardedVideoListener& l) { l.OnRewardedVideoAdPlayClicked(placementId, info); });
  const bool rewarded = !settings_.closeBeforeEnd;
  if (rewarded) {
    Emit(next(), [placementId, info](RewardedVideoListener& l) { l.OnRewardedVideoAdPlayEnd(placementId, info); });
    Emit(next(), [placementId, info](RewardedVideoListener& l) { l.OnReward(placementId, info); });
  }
  // Close comes last in either case and says whether the reward was earned; after an early close
  // it directly follows the start or the click.
  Emit(next(), [placementId, info, rewarded](RewardedVideoListener& l) {
    l.OnRewardedVideoAdPlayClosed(placementId, rewarded, info);
  });
}

SimulatedRewardedVideoSdk::Calls SimulatedRewardedVideoSdk::GetCalls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace bc::ads
