/*
 * Keeps the frame clock: BeginFrame measures the step since the previous call, derives both deltas
 * from it and adds them to the running totals.
 */
#include "platform/engine/core/time.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bc::engine {

// The first frame is therefore measured from construction.
Time::Time() : start_(Clock::now()), lastFrame_(start_) {}

void Time::SetTimeScale(double scale) {
  if (!std::isfinite(scale) || scale < 0) throw std::invalid_argument("time scale must be a finite number >= 0");
  timeScale_ = scale;
}

void Time::SetMaximumDeltaTime(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) throw std::invalid_argument("maximum delta time must be > 0");
  maximumDeltaTime_ = seconds;
}

void Time::SetCaptureDeltaTime(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) throw std::invalid_argument("capture delta time must be >= 0");
  captureDeltaTime_ = seconds;
}

double Time::RealtimeSinceStartup() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

void Time::BeginFrame() {
  auto now = Clock::now();
  double real = std::chrono::duration<double>(now - lastFrame_).count();
  lastFrame_ = now;
  ++frameCount_;
  unscaledDeltaTime_ = captureDeltaTime_ > 0 ? captureDeltaTime_ : real;
  // The cap applies before the scale: with the default cap of 1/3 and a scale of 2, a 0.5 s frame
  // gives about 0.667, while the unscaled delta stays 0.5.
  deltaTime_ = std::min(unscaledDeltaTime_, maximumDeltaTime_) * timeScale_;
  time_ += deltaTime_;
  unscaledTime_ += unscaledDeltaTime_;
}

}  // namespace bc::engine
