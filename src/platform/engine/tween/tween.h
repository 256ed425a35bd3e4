#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bc::engine {

class Object;
class Time;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine };
// Restart: each loop runs from the start value again. Yoyo: each loop runs
// the previous one backwards.
enum class LoopType { Restart, Yoyo };

// Eased progress for t in 0..1.
float Evaluate(Ease ease, float t);

// One float property moving from its value when the tween starts to an end
// value over a duration, advanced by the frame loop. The start value is read
// when the tween starts (after its delay), not when it is made.
//
// Timing is exact for a fixed frame time: a tween made before or during frame
// N has advanced by k frames' time at the end of frame N + k, and a loop that
// ends on a frame shows its end value in that frame.
class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Getter = std::function<float()>;
  using Setter = std::function<void(float)>;

  // Settings, chainable; they take effect at once, also on a running tween.
  Tween& SetEase(Ease ease);
  // The number of runs, -1 for ever (0 counts as 1).
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // Seconds before the tween starts; not repeated by loops.
  Tween& SetDelay(double seconds);
  // Unscaled time: unaffected by Time.timeScale.
  Tween& SetUpdate(bool unscaledTime);
  // The tween stops, without callbacks, once this object is destroyed.
  Tween& SetTarget(const Object& target);
  // After the last loop (and on Complete / Kill(true)).
  Tween& OnComplete(std::function<void()> fn);
  // After each loop, the last one included.
  Tween& OnStepComplete(std::function<void()> fn);
  // After each value is applied.
  Tween& OnUpdate(std::function<void()> fn);

  void Pause() { playing_ = false; }
  void Play() { playing_ = true; }
  // Jumps to the end and completes; an endless tween ends at its end value.
  void Complete();
  // Stops for good; with complete, Complete first.
  void Kill(bool complete = false);

  bool IsActive() const { return active_; }
  bool IsPlaying() const { return active_ && playing_; }
  // Seconds run, delay excluded.
  double Elapsed() const { return elapsed_ > delay_ ? elapsed_ - delay_ : 0; }
  double Duration() const { return duration_; }
  int Loops() const { return loops_; }
  int CompletedLoops() const { return completedLoops_; }
  float EndValue() const { return to_; }
  // Nothing until the tween has started.
  std::optional<float> StartValue() const { return started_ ? std::optional<float>(from_) : std::nullopt; }

 private:
  friend class TweenManager;
  Tween(Getter get, Setter set, float to, double duration);
  bool TargetGone() const;
  void Advance(double dt);
  // The value at `position` seconds past the start; sets `loop` and `finished`.
  float ValueAt(double position, int64_t& loop, bool& finished) const;
  void Finish();

  Getter get_;
  Setter set_;
  float from_ = 0, to_;
  double duration_;
  double delay_ = 0;
  double elapsed_ = 0;
  Ease ease_ = Ease::Linear;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool unscaled_ = false;
  bool hasTarget_ = false;
  std::weak_ptr<void> target_;
  std::function<void()> onComplete_, onStepComplete_, onUpdate_;
  int completedLoops_ = 0;
  bool started_ = false;
  bool playing_ = true;
  bool active_ = true;
};

// Runs the tweens of one engine; the engine calls Update once per frame,
// before the components' Update. Tweens made during Update wait for the next.
class TweenManager {
 public:
  explicit TweenManager(Time& time) : time_(time) {}

  // Throws std::invalid_argument for a missing getter or setter, or a
  // negative or non-finite duration.
  std::shared_ptr<Tween> To(Tween::Getter get, Tween::Setter set, float endValue, double duration);

  // Stops the tweens whose target is `target`; returns how many.
  int Kill(const Object& target, bool complete = false);
  void KillAll(bool complete = false);
  size_t ActiveCount() const;

  // A tween whose callback or setter throws is killed before the error
  // propagates, so it does not fail again every frame.
  void Update();

 private:
  Time& time_;
  std::vector<std::shared_ptr<Tween>> tweens_;
};

}  // namespace bc::engine
