/*
 * Simulates the second ad SDK on a clock of its own. Initialize hooks the object into the current
 * engine and schedules each available placement; from then on the hook calls Advance before each
 * update, which adds the unscaled frame time and moves placements from waiting to ready, and from
 * showing back to waiting. Show and ShowBanner act only on a ready placement. Listeners are called
 * directly from inside these methods, so they may call back into the SDK while it is still
 * working.
 */
#include "platform/ads/simulated_banner_ad_sdk.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"

namespace bc::ads {
namespace {

using bc::engine::FieldReader;

bool IsGameId(const std::string& id) {
  return id.size() == 7 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

BannerAdSimulation BannerAdSimulation::Read(const FieldReader& f, uint32_t seed) {
  BannerAdSimulation s;
  s.seed = seed;
  f.Read("seed", s.seed);
  f.Read("placements", s.placements);
  f.ReadSeconds("readySeconds", s.readySeconds, 3600);
  f.ReadSeconds("readyJitter", s.readyJitter, 3600);
  f.ReadSeconds("videoSeconds", s.videoSeconds, 3600);
  std::vector<std::string> results;
  if (f.Read("results", results)) {
    // Show picks a result modulo the size of this list, so it must not be empty.
    if (results.empty()) f.Fail("results", "needs at least one result");
    // The configured list replaces the default results instead of extending them.
    s.results.clear();
    for (const auto& r : results) {
      if (r == "failed") s.results.push_back(ShowResult::Failed);
      else if (r == "skipped") s.results.push_back(ShowResult::Skipped);
      else if (r == "finished") s.results.push_back(ShowResult::Finished);
      else f.Fail("results", "unknown result \"" + r + "\" (expected failed, skipped or finished)");
    }
  }
  f.Read("unavailable", s.unavailable);
  return s;
}

// random_ is seeded from the stored settings, since the parameter has already been moved from.
// Naming a placement twice still makes one entry.
SimulatedBannerAdSdk::SimulatedBannerAdSdk(BannerAdSimulation settings)
    : settings_(std::move(settings)), random_(settings_.seed) {
  for (const auto& p : settings_.placements) placements_[p];
}

SimulatedBannerAdSdk::~SimulatedBannerAdSdk() {
  // Only an engine that is still the current one is known to be alive.
  if (engine_ && engine_ == bc::engine::Engine::Current()) engine_->RemovePreUpdateHook(hook_);
}

template <class F>
void SimulatedBannerAdSdk::Notify(F&& f) {
  auto copy = listeners_;  // a listener may remove itself
  // Checking the live list again skips a listener that an earlier one removed during this round.
  // One added during the round waits for the next event.
  for (auto* l : copy)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) f(*l);
}

void SimulatedBannerAdSdk::AddListener(BannerAdListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void SimulatedBannerAdSdk::RemoveListener(BannerAdListener* listener) { std::erase(listeners_, listener); }

void SimulatedBannerAdSdk::AttachToEngine() {
  auto* engine = bc::engine::Engine::Current();
  // Initialize may run repeatedly; a second hook on the same engine would advance the clock twice
  // per frame.
  if (!engine || engine == engine_) return;
  // A hook left in an earlier engine holds only a weak reference.
  engine_ = engine;
  // The hook must not keep the SDK alive. This works only when a shared_ptr owns the object;
  // otherwise the weak pointer is empty and the clock never moves.
  std::weak_ptr<SimulatedBannerAdSdk> weak = weak_from_this();
  hook_ = engine->AddPreUpdateHook([weak, engine] {
    if (auto self = weak.lock()) self->Advance(engine->GetTime().UnscaledDeltaTime());
  });
}

void SimulatedBannerAdSdk::ScheduleReady(Placement& p) {
  std::uniform_real_distribution<double> jitter(0, settings_.readyJitter);
  p.ready = false;
  // With now_ at 10, readySeconds 1.2 and readyJitter 0.5, the placement becomes ready between
  // 11.2 and 11.7. Without jitter no random number is drawn.
  p.readyAt = now_ + settings_.readySeconds + (settings_.readyJitter > 0 ? jitter(random_) : 0);
}

void SimulatedBannerAdSdk::Initialize(const std::string& gameId, bool testMode) {
  AttachToEngine();
  gameId_ = gameId;
  testMode_ = testMode;
  // A bad identifier returns before initialized_ is set, so a later call with a valid one still
  // schedules the placements.
  if (!IsGameId(gameId)) {
    Notify([&](BannerAdListener& l) { l.OnAdsError("invalid game id \"" + gameId + "\": expected 7 digits"); });
    return;
  }
  if (initialized_) return;
  initialized_ = true;
  for (auto& [id, p] : placements_) {
    if (std::find(settings_.unavailable.begin(), settings_.unavailable.end(), id) != settings_.unavailable.end()) {
      const std::string text = "placement " + id + " is not available";  // clang 14 cannot capture bindings
      Notify([&](BannerAdListener& l) { l.OnAdsError(text); });
      // Skips ScheduleReady, so an unavailable placement gets no ready time here.
      continue;
    }
    ScheduleReady(p);
  }
}

void SimulatedBannerAdSdk::SetBannerPosition(BannerPosition position) { position_ = position; }

bool SimulatedBannerAdSdk::IsReady(const std::string& placementId) {
  auto it = placements_.find(placementId);
  return it != placements_.end() && it->second.ready;
}

void SimulatedBannerAdSdk::Show(const std::string& placementId) {
  // Recorded before the check, so refused requests are listed too.
  shows_.push_back(placementId);
  auto it = placements_.find(placementId);
  if (it == placements_.end() || !it->second.ready) {
    Notify([&](BannerAdListener& l) { l.OnAdsError("placement " + placementId + " is not ready"); });
    // A refused show still ends with a finish event, so a caller waiting for the outcome gets one
    // without a start event.
    Notify([&](BannerAdListener& l) { l.OnAdsFinish(placementId, ShowResult::Failed); });
    return;
  }
  Placement& p = it->second;
  p.ready = false;
  p.showing = true;
  p.finishAt = now_ + settings_.videoSeconds;
  // The result is fixed at the start and the list is used in rotation: with finished and skipped,
  // successive videos alternate. Refused shows do not use up a result.
  p.result = settings_.results[nextResult_++ % settings_.results.size()];
  Notify([&](BannerAdListener& l) { l.OnAdsStart(placementId); });
}

void SimulatedBannerAdSdk::ShowBanner(const std::string& placementId) {
  if (!IsReady(placementId)) {
    Notify([&](BannerAdListener& l) { l.OnAdsError("banner " + placementId + " is not ready"); });
    return;
  }
  // Unlike Show, this leaves the placement ready, so the banner can be shown again without a new
  // wait.
  bannerVisible_ = true;
  bannerPlacement_ = placementId;
  ++bannerShows_;
}

void SimulatedBannerAdSdk::HideBanner() { bannerVisible_ = false; }

void SimulatedBannerAdSdk::Advance(double seconds) {
  // Written as a negation so that NaN is turned away along with zero and negative steps.
  if (!(seconds > 0)) return;
  now_ += seconds;
  for (auto& [id, p] : placements_) {
    if (p.showing && now_ >= p.finishAt) {
      p.showing = false;
      // The new wait counts from now_, not from finishAt: a video due at 10 but noticed at 10.3 is
      // ready again at 11.5 with a 1.2 second wait. With no wait at all, the check below makes it
      // ready in this same pass.
      ScheduleReady(p);
      const ShowResult result = p.result;
      const std::string placement = id;
      Notify([&](BannerAdListener& l) { l.OnAdsFinish(placement, result); });
    }
    if (!p.ready && !p.showing && p.readyAt >= 0 && now_ >= p.readyAt) {
      p.ready = true;
      // A negative time means nothing is scheduled. The state is settled before the event, so a
      // listener can call Show from OnAdsReady and succeed.
      p.readyAt = -1;
      const std::string placement = id;
      Notify([&](BannerAdListener& l) { l.OnAdsReady(placement); });
    }
  }
}

}  // namespace bc::ads
