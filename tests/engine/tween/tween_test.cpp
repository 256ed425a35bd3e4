/*
 * Drives tweens through engine frames and checks the values they write, the callbacks they fire
 * and when they stop being active. A tween reads its start through a getter, writes through a
 * setter and advances as the engine runs frames, so the tests set a value, create the tween, run
 * frames and then compare. The fixture keeps one float and one event list, which the callbacks
 * fill in the order they fire.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_fixtures.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/render/sprite_renderer.h"
#include "platform/engine/tween/tween_fade.h"

namespace bc::engine::testing {
namespace {

using ::testing::ElementsAre;

constexpr float kDim = 50.0f / 255.0f;

class TweenTest : public ::testing::Test, public BuildFixture {
 protected:
  float value = 0;
  std::vector<std::string> events;
  // Both lambdas work on the fixture's one value, so two live tweens made here would overwrite
  // each other.
  std::shared_ptr<Tween> ValueTo(float to, double duration) {
    return engine.Tweens().To([this] { return value; }, [this](float v) { value = v; }, to, duration);
  }
  // Runs frames of 0.1 s up to `seconds` of engine time.
  void RunUntil(double seconds) {
    while (engine.GetTime().TimeSinceStart() < seconds - 1e-9) engine.RunFrame();
  }
};

TEST_F(TweenTest, AYoyoFadeSwingsBetweenItsStartAndTargetForEver) {
  auto* sprite = engine.CreateGameObject("Marker")->AddComponent<SpriteRenderer>();
  ASSERT_FLOAT_EQ(sprite->Alpha(), 1);
  auto tween = DoFade(*sprite, kDim, 1.0);
  tween->SetLoops(-1, LoopType::Yoyo).OnStepComplete([&] { events.push_back("step"); });
  // With runs of 1 s, odd seconds land on kDim and even ones on 1. Halfway is (1 + 50/255) / 2,
  // about 0.598, in both directions.
  struct Point {
    double at;
    float alpha;
  } points[] = {{0.5, (1 + kDim) / 2}, {1.0, kDim}, {1.5, (1 + kDim) / 2}, {2.0, 1}, {3.0, kDim}, {4.0, 1}, {10.0, 1}};
  // RunUntil compares with the engine's total time, so the points must be in rising order. Its
  // small slack keeps rounding in the summed 0.1 s steps from adding a frame.
  for (auto& p : points) {
    RunUntil(p.at);
    EXPECT_NEAR(sprite->Alpha(), p.alpha, 1e-6) << "at " << p.at << " s";
  }
  // Exactly on the loop ends, not a rounding error away.
  RunUntil(11.0);
  EXPECT_EQ(sprite->Alpha(), kDim);
  // Eleven runs is an odd number, so the last one ended on the target. Each run fires one step,
  // and a loop count of -1 leaves the tween active.
  EXPECT_EQ(tween->CompletedLoops(), 11);
  EXPECT_EQ(events.size(), 11u);
  EXPECT_TRUE(tween->IsActive());
}

TEST_F(TweenTest, RestartLoopsRunAgainFromTheStartAndThenComplete) {
  value = 2;
  auto tween = ValueTo(4, 1.0);
  tween->SetLoops(2, LoopType::Restart)
      .OnStepComplete([&] { events.push_back("step " + std::to_string(value)); })
      .OnComplete([&] { events.push_back("done"); });
  RunUntil(0.5);
  EXPECT_FLOAT_EQ(value, 3);
  EXPECT_EQ(tween->StartValue(), 2.0f);
  RunUntil(1.0);
  // On the boundary the value is the end of the finished run, 4, not the 2 that the next run
  // starts from.
  EXPECT_EQ(value, 4);
  RunUntil(1.5);
  EXPECT_FLOAT_EQ(value, 3);
  RunUntil(2.0);
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(tween->IsActive());
  RunUntil(3.0);
  EXPECT_EQ(value, 4);
  // The step text is built from the value, so reading 4 shows that the setter ran before the
  // callback. The last run fires its step ahead of the completion.
  EXPECT_THAT(events, ElementsAre("step 4.000000", "step 4.000000", "done"));
  EXPECT_EQ(engine.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, ScaledAndUnscaledTimeDelayAndEasing) {
  engine.GetTime().SetTimeScale(0.5);
  float unscaled = 0;
  auto a = ValueTo(1, 1.0);
  auto b = engine.Tweens().To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1, 1.0);
  b->SetUpdate(true);
  // Ten frames are 1 s of unscaled time but 0.5 s at half scale, so one tween is halfway while the
  // other has ended.
  for (int i = 0; i < 10; ++i) engine.RunFrame();
  EXPECT_FLOAT_EQ(value, 0.5f);
  EXPECT_EQ(unscaled, 1);
  engine.GetTime().SetTimeScale(1);

  // The start value is read when the delay is over.
  float delayed = 0;
  auto c = engine.Tweens().To([&] { return delayed; }, [&](float v) { delayed = v; }, 10, 1.0);
  c->SetDelay(0.5).SetEase(Ease::OutQuad);
  // This is 0.3 s, still inside the 0.5 s delay.
  for (int i = 0; i < 3; ++i) engine.RunFrame();
  EXPECT_EQ(delayed, 0);
  EXPECT_FALSE(c->StartValue().has_value());
  delayed = 6;
  for (int i = 0; i < 7; ++i) engine.RunFrame();  // 0.5 s into the run
  EXPECT_EQ(c->StartValue(), 6.0f);
  // The distance left is 10 - 6 = 4 and OutQuad gives 0.75 at half time, so the value is about 9.
  EXPECT_NEAR(delayed, 6 + 4 * Evaluate(Ease::OutQuad, 0.5f), 1e-5);

  // An Out curve mirrors its In curve, so their midpoints add up to 1, as 0.125 and 0.875 do; the
  // InOut curves cross at 0.5.
  struct Case {
    Ease ease;
    float mid;
  } eases[] = {{Ease::Linear, 0.5f},     {Ease::InQuad, 0.25f},     {Ease::OutQuad, 0.75f},   {Ease::InOutQuad, 0.5f},
               {Ease::InCubic, 0.125f},  {Ease::OutCubic, 0.875f},  {Ease::InOutCubic, 0.5f}, {Ease::InSine, 0.2928932f},
               {Ease::OutSine, 0.7071068f}, {Ease::InOutSine, 0.5f}};
  for (auto& e : eases) {
    EXPECT_NEAR(Evaluate(e.ease, 0), 0, 1e-6);
    EXPECT_NEAR(Evaluate(e.ease, 1), 1, 1e-6);
    EXPECT_NEAR(Evaluate(e.ease, 0.5f), e.mid, 1e-6) << int(e.ease);
  }
}

TEST_F(TweenTest, KillCompletePauseAndADestroyedTarget) {
  auto killed = ValueTo(1, 1.0);
  killed->OnComplete([&] { events.push_back("killed completed"); });
  engine.RunFrame();
  killed->Kill();
  engine.RunFrame();
  EXPECT_FLOAT_EQ(value, 0.1f);

  auto finished = ValueTo(5, 1.0);
  finished->SetLoops(3, LoopType::Yoyo).OnComplete([&] { events.push_back("finished"); });
  // The runs go from 0.1 to 5, back, and to 5 again; an even count would end at the start.
  finished->Kill(true);  // three yoyo runs end at the target
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(finished->IsActive());

  auto paused = ValueTo(0, 1.0);
  engine.RunFrame();
  paused->Pause();
  for (int i = 0; i < 5; ++i) engine.RunFrame();
  // One frame covers a tenth of the way from 5 to 0. Had the five paused frames counted, the frame
  // after Play would give 1.5 instead of 4.
  EXPECT_NEAR(value, 4.5, 1e-5);
  paused->Play();
  engine.RunFrame();
  EXPECT_NEAR(value, 4.0, 1e-5);
  engine.Tweens().KillAll();

  GameObject* go = engine.CreateGameObject("Fading");
  auto* group = go->AddComponent<CanvasGroup>();
  auto fade = DoFade(*group, 0, 1.0);
  fade->OnComplete([&] { events.push_back("fade completed"); });
  engine.RunFrame();
  EXPECT_FLOAT_EQ(group->Alpha(), 0.9f);
  engine.Destroy(go);
  engine.RunFrame();
  EXPECT_FALSE(fade->IsActive());
  auto* other = engine.CreateGameObject("Other")->AddComponent<SpriteRenderer>();
  auto a = DoFade(*other, 0, 1.0), b = DoFade(*other, 0.5f, 2.0);
  EXPECT_EQ(engine.Tweens().Kill(*other), 2);
  EXPECT_FALSE(a->IsActive() || b->IsActive());
  // A plain Kill and a destroyed target both end a tween without its completion callback;
  // Kill(true) does fire it.
  EXPECT_THAT(events, ElementsAre("finished"));
}

TEST_F(TweenTest, BadSettingsAndFailingSettersAreErrors) {
  EXPECT_THROW(ValueTo(1, -1), std::invalid_argument);
  EXPECT_THROW(ValueTo(1, std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_THROW(engine.Tweens().To(nullptr, [](float) {}, 1, 1), std::invalid_argument);
  // -1 asks for endless loops, so -2 is the nearest value that is refused.
  EXPECT_THROW(ValueTo(1, 1)->SetLoops(-2), std::invalid_argument);
  EXPECT_THROW(ValueTo(1, 1)->SetDelay(-1), std::invalid_argument);
  // ValueTo succeeds before SetLoops or SetDelay throws, so tweens on the shared value could still
  // be live and would disturb the checks below.
  engine.Tweens().KillAll();

  auto failing = engine.Tweens().To([] { return 0.0f; }, [](float) { throw std::runtime_error("setter broke"); }, 1, 1);
  auto fine = ValueTo(1, 1);
  EXPECT_THROW(engine.RunFrame(), std::runtime_error);
  EXPECT_FALSE(failing->IsActive());
  engine.RunFrame();  // the failed tween is gone; the others go on
  EXPECT_TRUE(fine->IsActive());
  EXPECT_GT(value, 0);

  // A zero-length tween ends on its first frame; one made in a callback starts a frame later.
  engine.Tweens().KillAll();
  value = 0;
  std::shared_ptr<Tween> next;
  ValueTo(3, 0)->OnComplete([&] { next = ValueTo(0, 1.0); });
  engine.RunFrame();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Elapsed(), 0);
  engine.RunFrame();
  EXPECT_NEAR(next->Elapsed(), 0.1, 1e-9);
}

}  // namespace
}  // namespace bc::engine::testing
