/*
 * Checks when coroutine steps run relative to frames, and how the engine counts frames and time. A
 * step is a function that returns the next wait, or nullopt to end; the first runs inside Start,
 * later ones inside RunFrame once their wait is over. Fixed frame lengths make the resuming frame
 * predictable, while the frame rate test measures real time instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/core/engine.h"

namespace bc::engine {
namespace {

using ::testing::ElementsAre;

// Fixed frames of 0.1 s; `resumed` records the frame of every step.
class CoroutineTest : public ::testing::Test {
 protected:
  Engine engine;
  std::vector<uint64_t> resumed;

  CoroutineTest() { engine.GetTime().SetCaptureDeltaTime(0.1); }

  // A coroutine that yields the given waits in turn, then ends.
  std::shared_ptr<Coroutine> Script(std::vector<Yield> waits) {
    // The step function may be copied, so the script and its position live in shared state that
    // copies advance together. The binding below hides the parameter, which has been moved from.
    auto state = std::make_shared<std::pair<std::vector<Yield>, size_t>>(std::move(waits), 0);
    return engine.Coroutines().Start([this, state]() -> std::optional<Yield> {
      // Recorded before the end check, so n waits leave n + 1 entries.
      resumed.push_back(engine.GetTime().FrameCount());
      auto& [waits, next] = *state;
      if (next == waits.size()) return std::nullopt;
      return waits[next++];
    });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame();
  }
};

TEST_F(CoroutineTest, FirstStepRunsAtOnceAndNilWaitsOneFrame) {
  auto co = Script({Yield::NextFrame(), Yield::NextFrame()});
  EXPECT_THAT(resumed, ElementsAre(0u));
  Frames(3);
  EXPECT_THAT(resumed, ElementsAre(0u, 1u, 2u));
  EXPECT_TRUE(co->IsDone());
}

// Each case has its own engine, so time starts at 0. With 0.24 s at 0.05 per frame, frame 4
// reaches only 0.20 and frame 5 resumes at 0.25.
TEST_F(CoroutineTest, WaitForSecondsUsesScaledTime) {
  struct Case {
    double seconds, timeScale;
    uint64_t frame;  // the frame that resumes
  } cases[] = {
      {0.25, 1.0, 3},   // time 0.3 at frame 3
      {0.2, 1.0, 2},    // exactly due
      {0.0, 1.0, 1},    // still waits for the next frame
      {0.24, 0.5, 5},   // half speed: 0.05 per frame
  };
  for (auto& c : cases) {
    Engine e;
    e.GetTime().SetCaptureDeltaTime(0.1);
    e.GetTime().SetTimeScale(c.timeScale);
    uint64_t at = 0;
    int step = 0;
    e.Coroutines().Start([&]() -> std::optional<Yield> {
      if (step++ == 0) return Yield::Seconds(c.seconds);
      at = e.GetTime().FrameCount();
      return std::nullopt;
    });
    // A nonzero at means the step has resumed, since the first RunFrame is already frame 1; ten
    // frames bound the loop if it never does.
    for (int i = 0; i < 10 && !at; ++i) e.RunFrame();
    EXPECT_EQ(at, c.frame) << c.seconds << " s at scale " << c.timeScale;
  }
}

// At scale 0 scaled time stands still, so the first wait cannot fall due, while five frames add
// 0.5 s of unscaled time.
TEST_F(CoroutineTest, RealtimeWaitIgnoresTimeScale) {
  engine.GetTime().SetTimeScale(0);
  auto scaled = Script({Yield::Seconds(0.2)});
  auto real = Script({Yield::SecondsRealtime(0.2)});
  Frames(5);
  EXPECT_FALSE(scaled->IsDone());
  EXPECT_TRUE(real->IsDone());
}

TEST_F(CoroutineTest, EndOfFrameRunsAfterLateUpdateOfTheSameFrame) {
  engine.RunFrame();
  auto co = Script({Yield::EndOfFrame(), Yield::EndOfFrame()});
  engine.RunFrame();  // started between frames: due at the end of frame 2
  EXPECT_THAT(resumed, ElementsAre(1u, 2u));
  // The second EndOfFrame was yielded at the end of frame 2 and must wait for frame 3, not run
  // again in the same pass.
  engine.RunFrame();
  EXPECT_THAT(resumed, ElementsAre(1u, 2u, 3u));
  EXPECT_TRUE(co->IsDone());
}

TEST_F(CoroutineTest, UntilAndWaitingForAnotherCoroutine) {
  bool flag = false;
  auto waiter = Script({Yield::Until([&] { return flag; })});
  Frames(2);
  EXPECT_FALSE(waiter->IsDone());
  flag = true;
  Frames(1);
  EXPECT_TRUE(waiter->IsDone());

  auto inner = Script({Yield::NextFrame(), Yield::NextFrame()});
  auto outer = Script({Yield::For(inner)});
  Frames(1);
  EXPECT_FALSE(outer->IsDone());
  // inner ends in this frame and outer resumes in the same one, with no frame lost between them.
  Frames(1);
  EXPECT_TRUE(inner->IsDone());
  EXPECT_TRUE(outer->IsDone());
}

TEST_F(CoroutineTest, LiveListsUnfinishedOnesWithWhatTheyWaitFor) {
  auto sleeper = Script({Yield::Seconds(2)});
  // Has no waits, so it ends inside Start and is missing from Live, which lists the others in
  // start order.
  auto quick = Script({});
  auto waiter = Script({Yield::Until([] { return false; })});
  auto live = engine.Coroutines().Live();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0], sleeper);
  EXPECT_EQ(live[0]->Waiting().kind, Yield::Kind::Seconds);
  EXPECT_DOUBLE_EQ(live[0]->ResumeAt(), engine.GetTime().TimeSinceStart() + 2);
  EXPECT_EQ(live[1], waiter);
  EXPECT_EQ(live[1]->Waiting().kind, Yield::Kind::Until);
  EXPECT_TRUE(quick->IsDone());
}

TEST_F(CoroutineTest, StopEndsItAndAStepCanStopItself) {
  auto co = Script({Yield::NextFrame(), Yield::NextFrame(), Yield::NextFrame()});
  Frames(1);
  engine.Coroutines().Stop(co);
  Frames(2);
  EXPECT_THAT(resumed, ElementsAre(0u, 1u));
  EXPECT_EQ(engine.Coroutines().Running(), 0u);

  std::shared_ptr<Coroutine> self;
  int steps = 0;
  self = engine.Coroutines().Start([&]() -> std::optional<Yield> {
    // self is still empty during the first step, which runs before Start returns, so the second
    // step is the earliest that can use it. The wait returned after Stop has no effect.
    if (++steps == 2) engine.Coroutines().Stop(self);
    return Yield::NextFrame();
  });
  Frames(3);
  EXPECT_EQ(steps, 2);
}

TEST_F(CoroutineTest, AnErrorInAStepEndsTheCoroutineAndPropagates) {
  int steps = 0;
  auto co = engine.Coroutines().Start([&]() -> std::optional<Yield> {
    if (++steps == 2) throw std::runtime_error("step failed");
    return Yield::NextFrame();
  });
  // Start ran step 1, so the throw in step 2 comes out of this frame. The coroutine is ended by
  // then, and the next frame runs without it.
  EXPECT_THROW(engine.RunFrame(), std::runtime_error);
  EXPECT_TRUE(co->IsDone());
  engine.RunFrame();
  EXPECT_EQ(steps, 2);
}

TEST(Time, FrameCountAndTimesWithFixedDelta) {
  Engine engine;
  Time& t = engine.GetTime();
  t.SetCaptureDeltaTime(0.1);
  EXPECT_EQ(t.FrameCount(), 0u);
  engine.RunFrame();
  EXPECT_EQ(t.FrameCount(), 1u);
  EXPECT_DOUBLE_EQ(t.DeltaTime(), 0.1);
  t.SetTimeScale(2);
  engine.Run(RunOptions::Frames(4));
  EXPECT_EQ(t.FrameCount(), 5u);
  EXPECT_NEAR(t.TimeSinceStart(), 0.1 + 4 * 0.2, 1e-9);
  EXPECT_NEAR(t.UnscaledTime(), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(t.UnscaledDeltaTime(), 0.1);
  // Scaled frames are capped before scaling.
  t.SetCaptureDeltaTime(1.0);
  // The 1 s frame is cut to 1/3 s, then doubled by the time scale.
  engine.RunFrame();
  EXPECT_NEAR(t.DeltaTime(), 2.0 / 3.0, 1e-9);
  EXPECT_THROW(t.SetTimeScale(-1), std::invalid_argument);
  EXPECT_GE(t.RealtimeSinceStartup(), 0.0);
}

TEST(Time, RunStopsAtSecondsOrQuit) {
  Engine engine;
  engine.GetTime().SetCaptureDeltaTime(0.1);
  EXPECT_EQ(engine.Run(RunOptions::Seconds(1.0)), 0);
  // Ten additions of 0.1 in doubles fall just short of 1.0, so comparing a plain sum with the
  // limit would run an eleventh frame.
  EXPECT_EQ(engine.GetTime().FrameCount(), 10u);

  int frames = 0;
  engine.AddPreUpdateHook([&] {
    if (++frames == 3) engine.GetApplication().Quit(7);
  });
  // Quit comes from the third frame's hook: Run returns its code and no fourth frame starts.
  EXPECT_EQ(engine.Run(), 7);
  EXPECT_EQ(frames, 3);
  engine.GetApplication().Quit(9);  // the first request wins
  EXPECT_EQ(engine.GetApplication().ExitCode(), 7);
}

TEST(Time, TargetFrameRateSleepsBetweenFrames) {
  Engine engine;
  engine.GetApplication().SetTargetFrameRate(50);
  double before = engine.GetTime().RealtimeSinceStartup();
  engine.Run(RunOptions::Frames(5));
  // Five frames at 50 per second cannot take less than 0.1 s.
  EXPECT_GE(engine.GetTime().RealtimeSinceStartup() - before, 0.099);
}

TEST(Time, FrameOrderRunsHooksBeforeUpdates) {
  struct Probe : Component {
    std::vector<std::string>* log;
    explicit Probe(std::vector<std::string>* l) : log(l) {}
    void Update() override { log->push_back("update"); }
    void LateUpdate() override { log->push_back("late"); }
  };
  Engine engine;
  std::vector<std::string> log;
  engine.CreateGameObject()->AddComponent<Probe>(&log);
  engine.AddPreUpdateHook([&] { log.push_back("hook"); });
  engine.Coroutines().Start([&]() -> std::optional<Yield> {
    log.push_back("coroutine");
    return Yield::NextFrame();
  });
  int removed = engine.AddPreUpdateHook([&] { log.push_back("removed"); });
  engine.RemovePreUpdateHook(removed);
  // Start already ran the coroutine once; dropping that entry leaves the order of a single frame.
  log.clear();
  engine.RunFrame();
  EXPECT_THAT(log, ElementsAre("hook", "update", "coroutine", "late"));
}

}  // namespace
}  // namespace bc::engine
