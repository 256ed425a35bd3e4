#pragma once
#include <chrono>
#include <cstdint>

namespace bc::engine {

// Frame time. Everything but RealtimeSinceStartup changes only when a frame
// begins, so all code in one frame sees the same values.
class Time {
 public:
  Time();

  // Seconds of the current frame, scaled and capped at MaximumDeltaTime.
  double DeltaTime() const { return deltaTime_; }
  double UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  double TimeScale() const { return timeScale_; }
  // Throws std::invalid_argument for a negative or non-finite scale.
  void SetTimeScale(double scale);
  double MaximumDeltaTime() const { return maximumDeltaTime_; }
  void SetMaximumDeltaTime(double seconds);
  // Scaled seconds of every frame so far, this one included.
  double TimeSinceStart() const { return time_; }
  double UnscaledTime() const { return unscaledTime_; }
  // Wall-clock seconds since the engine started, read now.
  double RealtimeSinceStartup() const;
  // Frames begun; 1 during the first frame.
  uint64_t FrameCount() const { return frameCount_; }

  // When positive, every frame lasts exactly this many seconds whatever the
  // clock says (deterministic runs and tests). 0 goes back to the clock.
  void SetCaptureDeltaTime(double seconds);
  double CaptureDeltaTime() const { return captureDeltaTime_; }

  // Called by the engine as each frame begins.
  void BeginFrame();

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_;
  Clock::time_point lastFrame_;
  double deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1, maximumDeltaTime_ = 1.0 / 3.0;
  double time_ = 0, unscaledTime_ = 0, captureDeltaTime_ = 0;
  uint64_t frameCount_ = 0;
};

}  // namespace bc::engine
