#pragma once
#include <cstdint>

#include "platform/engine/objects/component.h"

namespace bc::ads {

// Scene settings of the simulated ad networks:
//   {"type": "Ads.AdSimulation", "fields": {"seed": 7,
//     "rewardedVideo": {"loadSeconds": 0.2, "loadFailures": {"rv_bad": {"code": 2, "message": "no fill"}}},
//     "bannerAds": {"readySeconds": 1.2, "results": ["finished", "skipped"]}}}
// The networks are replaced while the scene is read, before any component
// wakes, so the ad components of the same scene use them wherever they stand.
class AdSimulation : public bc::engine::Component {
 public:
  void Configure(const bc::engine::FieldReader& fields) override;
  uint32_t Seed() const { return seed_; }

 private:
  uint32_t seed_ = 1;
};

}  // namespace bc::ads
