/*
 * Checks how an audio source moves its playback position as the engine runs whole frames, and
 * which states let it play. The fixture fixes each frame at 0.5 s, so the position after a given
 * number of RunFrame calls is known without waiting on a real clock. The last test builds its
 * source from scene JSON instead.
 */
#include <gtest/gtest.h>

#include "platform/engine/audio/audio_source.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"

namespace bc::engine {
namespace {

class AudioTest : public ::testing::Test {
 protected:
  Engine engine;
  AudioSource* source = nullptr;
  AudioTest() {
    engine.GetTime().SetCaptureDeltaTime(0.5);
    source = engine.CreateGameObject("music")->AddComponent<AudioSource>();
  }
};

// Positions go 0.5, 1.0, then 1.5, which is past the 1.2 s length: the source stops and its time
// returns to 0.
TEST_F(AudioTest, PlaybackAdvancesWithUnscaledTimeAndStopsAtTheEnd) {
  source->SetClip(AudioClip{"click", 1.2});
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  engine.GetTime().SetTimeScale(0);  // audio ignores the time scale
  engine.RunFrame();
  engine.RunFrame();
  EXPECT_DOUBLE_EQ(source->Time(), 1.0);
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
  // Two frames make 1.0 s, which wraps past 0.8 to 0.2; the subtraction is not exact in doubles,
  // hence the tolerance.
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
  source->GetGameObject().SetActive(false);
  EXPECT_FALSE(source->IsPlaying());
  LogCapture capture;
  // A source on an inactive object refuses Play with a logged warning instead of throwing.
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
  // No Play call and no frame has come before this: loading the scene alone starts the source.
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_THROW(engine.Scenes().LoadStartSceneFromJson(R"({"objects": [{"components": [
      {"type": "Engine.AudioSource", "fields": {"clipLength": -1}}]}]})"), SceneError);
}

}  // namespace
}  // namespace bc::engine
