// The services scripts call are used on the thread running their client's
// frames: a call from any other thread aborts naming the class and member.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/engine/core/engine.h"
#include "platform/framework/sound/sound_component.h"
#include "services/ads/monetizatio_utility.h"
#include "services/ads/topon_sdk.h"
#include "services/engine_extension.h"
#include "services/sound_extension.h"

namespace {

using namespace bc::services;

TEST(FrameThreadDeathTest, ServicesCalledOffTheFrameThreadAbortNamingClassAndMember) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  bc::engine::Engine engine;  // made here: this is its frame thread
  ToponSDK topon;
  MonetizatioUtility monetization;
  bc::framework::SoundComponent sound;
  struct Case {
    const char* member;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"ToponSDK::SetChannel", [&] { topon.SetChannel("store"); }},
      {"ToponSDK::LoadRewardVideo", [&] { topon.LoadRewardVideo("rv", {}); }},
      {"MonetizatioUtility::ShowRewardedVideo", [&] { monetization.ShowRewardedVideo(); }},
      {"EngineExtension::RandomInt", [] { EngineExtension::RandomInt(0, 6); }},
      {"SoundExtension::PlayUISound", [&] { SoundExtension::PlayUISound(sound, "click"); }},
      {"bc::framework::SoundComponent::AddSoundGroup", [&] { sound.AddSoundGroup("UI"); }},
  };
  for (const Case& c : cases)
    EXPECT_DEATH(std::thread(c.call).join(),
                 std::string(c.member) + " called on a thread other than its client's frame thread")
        << c.member;
  const int32_t roll = EngineExtension::RandomInt(0, 6);  // on its own thread it answers
  EXPECT_GE(roll, 0);
  EXPECT_LT(roll, 6);
}

}  // namespace
