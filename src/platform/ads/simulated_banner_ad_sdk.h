#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ads/banner_ad_sdk.h"

namespace bc::engine {
class Engine;
class FieldReader;
}  // namespace bc::engine

namespace bc::ads {

// How the simulated second network behaves; scene data of "Ads.AdSimulation"
// under "bannerAds".
struct BannerAdSimulation {
  uint32_t seed = 1;
  std::vector<std::string> placements = {"Rewarded_Android", "Banner_Android"};
  double readySeconds = 1.0;  // after initialisation, and again after each show ...
  double readyJitter = 0.0;   // ... plus up to this much, drawn from the seed
  double videoSeconds = 3.0;  // from the start of a video to its result
  // Results of the shows in turn; the sequence starts again after its end.
  std::vector<ShowResult> results = {ShowResult::Finished};
  // Placements the account does not have: never ready, an error at initialisation.
  std::vector<std::string> unavailable;

  static BannerAdSimulation Read(const bc::engine::FieldReader& fields, uint32_t seed);
};

// The second ad network without a network. Time is the engine's unscaled
// time: Initialize hooks the simulation into the current engine's frame, and
// every event is delivered from there, on the main thread. Main thread only.
class SimulatedBannerAdSdk : public BannerAdSdk, public std::enable_shared_from_this<SimulatedBannerAdSdk> {
 public:
  explicit SimulatedBannerAdSdk(BannerAdSimulation settings = {});
  ~SimulatedBannerAdSdk() override;

  void AddListener(BannerAdListener* listener) override;
  void RemoveListener(BannerAdListener* listener) override;
  void Initialize(const std::string& gameId, bool testMode) override;
  void SetBannerPosition(BannerPosition position) override;
  bool IsReady(const std::string& placementId) override;
  void Show(const std::string& placementId) override;
  void ShowBanner(const std::string& placementId) override;
  void HideBanner() override;

  // Moves the simulation on; the engine hook calls it every frame.
  void Advance(double seconds);

  bool Initialized() const { return initialized_; }
  const std::string& GameId() const { return gameId_; }
  bool TestMode() const { return testMode_; }
  BannerPosition GetBannerPosition() const { return position_; }
  bool BannerVisible() const { return bannerVisible_; }
  const std::string& BannerPlacement() const { return bannerPlacement_; }
  int BannerShows() const { return bannerShows_; }
  const std::vector<std::string>& Shows() const { return shows_; }
  double Now() const { return now_; }

 private:
  struct Placement {
    double readyAt = -1;  // <0: not loading
    bool ready = false;
    bool showing = false;
    double finishAt = 0;
    ShowResult result = ShowResult::Finished;
  };
  void ScheduleReady(Placement& p);
  void AttachToEngine();
  template <class F>
  void Notify(F&& f);

  BannerAdSimulation settings_;
  std::mt19937 random_;
  std::vector<BannerAdListener*> listeners_;
  std::map<std::string, Placement, std::less<>> placements_;
  std::string gameId_;
  bool testMode_ = false;
  bool initialized_ = false;
  BannerPosition position_ = BannerPosition::BottomCenter;
  bool bannerVisible_ = false;
  std::string bannerPlacement_;
  int bannerShows_ = 0;
  std::vector<std::string> shows_;
  size_t nextResult_ = 0;
  double now_ = 0;
  bc::engine::Engine* engine_ = nullptr;
  int hook_ = 0;
};

}  // namespace bc::ads
