/*
 * Checks engine services by their visible results: seeded random numbers, the log with its level
 * filter and capture, and audio sources. Random values are drawn in bulk and held to closed
 * bounds, log lines are read back through a LogCapture, and audio is stepped by frames fixed at
 * 0.5 s. The log level outlives a test, so the test that changes it also restores it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/engine/audio/audio_source.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/log.h"
#include "platform/engine/math/random.h"

namespace bc::engine {
namespace {

// Integer ranges leave out max even when it lies below min: {5, 2} gives 3 to 5. Equal bounds
// return that bound. The last case spans nearly 2^32 values, so a width held in an int would
// overflow.
TEST(Random, IntegerRangeExcludesMaxFloatRangeIncludesBoth) {
  struct Case {
    int min, max, lo, hi;  // expected closed bounds
  } cases[] = {{0, 1, 0, 0}, {1, 99999, 1, 99998}, {-3, 3, -3, 2}, {5, 5, 5, 5}, {5, 2, 3, 5},
               {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX - 1}};
  Random r(42);
  for (auto& c : cases) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      int n = r.Range(c.min, c.max);
      ASSERT_GE(n, c.lo) << c.min << "," << c.max;
      ASSERT_LE(n, c.hi) << c.min << "," << c.max;
      seen.insert(n);
    }
    // Only narrow ranges must show each value: {-3, 3} has six, and 2000 even draws all but surely
    // hit them all. The int64_t cast matters for the full range, where hi - lo is 4294967294.
    if (int64_t(c.hi) - c.lo < 10) {
      EXPECT_EQ(seen.size(), size_t(c.hi - c.lo + 1)) << c.min << "," << c.max;
    }
  }
  float lo = 1, hi = 1;
  for (int i = 0; i < 5000; ++i) {
    float x = r.Range(1.0f, 2.0f);
    ASSERT_GE(x, 1.0f);
    ASSERT_LE(x, 2.0f);
    lo = std::min(lo, x), hi = std::max(hi, x);
    Vector2 p = r.InsideUnitCircle();
    ASSERT_LE(p.Magnitude(), 1.0f + 1e-6f);
    ASSERT_NEAR(r.OnUnitSphere().Magnitude(), 1.0f, 1e-5f);
  }
  EXPECT_LT(lo, 1.01f);
  // About one even draw in a hundred lands above 1.99, so 5000 draws are ample to reach it.
  EXPECT_GT(hi, 1.99f);
  EXPECT_FLOAT_EQ(r.Range(3.0f, 3.0f), 3.0f);
}

TEST(Random, SameSeedSameSequence) {
  Random a(7), b(7), c(8);
  std::vector<int> sa, sb, sc;
  for (int i = 0; i < 20; ++i) sa.push_back(a.Range(0, 1000)), sb.push_back(b.Range(0, 1000)), sc.push_back(c.Range(0, 1000));
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  // Reseeding restarts the sequence, so the next draw is the first one again.
  a.InitState(7);
  EXPECT_EQ(a.Range(0, 1000), sa[0]);
  // Holds only while the engine takes nothing from its generator during construction.
  Engine engine(EngineOptions{.randomSeed = 7});
  EXPECT_EQ(engine.GetRandom().Range(0, 1000), sa[0]);
}

TEST(Log, LevelsFilterAndCaptureSeesWhatIsWritten) {
  LogLevel before = log::Level();
  LogCapture capture;
  log::SetLevel(LogLevel::Warning);
  log::Info("hidden {}", 1);
  log::Warning("shown {}", 2);
  log::Error("bad {}", "thing");
  log::Fatal("end");
  // Restored before the assertions, as a failed ASSERT leaves the test at once.
  log::SetLevel(before);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_EQ(lines[0].message, "shown 2");
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "bad thing"));
  EXPECT_EQ(capture.Count(LogLevel::Fatal), 1u);
}

// Short and long names are accepted in differing case; an unknown name gives nullopt, not a
// default level.
TEST(Log, LevelNamesParse) {
  struct Case {
    const char* name;
    std::optional<LogLevel> level;
  } cases[] = {{"info", LogLevel::Information}, {"Information", LogLevel::Information}, {"warning", LogLevel::Warning},
               {"WARN", LogLevel::Warning},     {"error", LogLevel::Error},             {"fatal", LogLevel::Fatal},
               {"debug", LogLevel::Debug},      {"off", LogLevel::Off},                 {"verbose", std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(ParseLogLevel(c.name), c.level) << c.name;
}

class AudioTest : public ::testing::Test {
 protected:
  Engine engine;
  AudioSource* source = nullptr;
  AudioTest() {
    engine.GetTime().SetCaptureDeltaTime(0.5);
    source = engine.CreateGameObject("music")->AddComponent<AudioSource>();
  }
};

TEST_F(AudioTest, PlaybackAdvancesWithUnscaledTimeAndStopsAtTheEnd) {
  source->SetClip(AudioClip{"click", 1.2});
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  engine.GetTime().SetTimeScale(0);  // audio ignores the time scale
  engine.RunFrame();
  engine.RunFrame();
  EXPECT_DOUBLE_EQ(source->Time(), 1.0);
  // This frame would bring 1.5 s, past the clip's 1.2, so playback ends and the position resets.
  engine.RunFrame();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_DOUBLE_EQ(source->Time(), 0.0);
}

TEST_F(AudioTest, LoopWrapsPauseHoldsStopResets) {
  source->SetClip(AudioClip{"bgm", 0.8});
  source->SetLoop(true);
  source->Play();
  engine.RunFrame();
  engine.RunFrame();
  EXPECT_TRUE(source->IsPlaying());
  // 1.0 s played less one clip length of 0.8.
  EXPECT_NEAR(source->Time(), 0.2, 1e-9);
  source->Pause();
  engine.RunFrame();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_NEAR(source->Time(), 0.2, 1e-9);
  source->UnPause();
  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->Time(), 0.0);
}

TEST_F(AudioTest, SettingsAndDisabledSourcesDoNotPlay) {
  source->SetVolume(3);
  EXPECT_FLOAT_EQ(source->Volume(), 1);
  source->SetVolume(-1);
  EXPECT_FLOAT_EQ(source->Volume(), 0);
  source->SetMute(true);
  source->SetClip(AudioClip{"x", 0});
  source->Play();
  engine.RunFrame();
  EXPECT_TRUE(source->IsPlaying());  // muted sources still play; unknown length plays on
  // Deactivating the object ends playback without a Stop call.
  source->GetGameObject().SetActive(false);
  EXPECT_FALSE(source->IsPlaying());
  LogCapture capture;
  source->Play();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "disabled audio source"));
}

TEST(Audio, SceneFieldsAndPlayOnAwake) {
  Engine engine;
  engine.Scenes().LoadStartSceneFromJson(R"({"objects": [{"name": "Loading", "components": [
      {"type": "Engine.AudioSource", "fields": {"clip": "loading", "clipLength": 3, "volume": 0.5, "loop": true}}]}]})");
  auto* s = engine.Find("Loading")->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ClipName(), "loading");
  EXPECT_FLOAT_EQ(s->Volume(), 0.5f);
  EXPECT_TRUE(s->Loop());
  EXPECT_TRUE(s->IsPlaying());
  // A negative length makes the load fail, while 0 stands for an unknown length.
  EXPECT_THROW(engine.Scenes().LoadStartSceneFromJson(R"({"objects": [{"components": [
      {"type": "Engine.AudioSource", "fields": {"clipLength": -1}}]}]})"), SceneError);
}

}  // namespace
}  // namespace bc::engine
