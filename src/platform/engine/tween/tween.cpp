/*
 * Moves float properties over time. To makes a tween and puts it in the manager's list, and Update
 * hands each listed tween its scaled or unscaled frame time. Advance sums that time, reads the
 * start value once the delay is over, and gets value, loop count and end from ValueAt. Values are
 * worked out from the total time, not stepped, so a setting changed midway acts on the whole run.
 * A tween ends by clearing active_; the manager erases it later and loops over copies of its list,
 * because callbacks may add or kill tweens.
 */
#include "platform/engine/tween/tween.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "platform/engine/objects/object.h"
#include "platform/engine/core/time.h"

namespace bc::engine {
namespace {

// Frame times add up with rounding (ten frames of 0.1 s make 0.9999999999999999 s);
// a position this close to a loop boundary counts as on it.
constexpr double kSlack = 1e-9;

}  // namespace

float Evaluate(Ease ease, float t) {
  constexpr float kPi = std::numbers::pi_v<float>;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    // Both halves meet at t = 0.5: 2 * 0.25 and 1 - 2 * 0.25 are each 0.5.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - (1 - t) * (1 - t) * (1 - t);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return (1 - std::cos(t * kPi)) / 2;
  }
  return t;
}

Tween::Tween(Getter get, Setter set, float to, double duration)
    : get_(std::move(get)), set_(std::move(set)), to_(to), duration_(duration) {}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (loops < -1) throw std::invalid_argument("loops must be -1 (for ever) or more, got " + std::to_string(loops));
  loops_ = loops == 0 ? 1 : loops;
  loopType_ = type;
  return *this;
}

Tween& Tween::SetDelay(double seconds) {
  // The negated comparison also refuses NaN.
  if (!(seconds >= 0) || !std::isfinite(seconds))
    throw std::invalid_argument("a tween's delay must be a finite number of seconds >= 0");
  delay_ = seconds;
  return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
  unscaled_ = unscaledTime;
  return *this;
}

Tween& Tween::SetTarget(const Object& target) {
  hasTarget_ = true;
  target_ = target.LifetimeToken();
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
  onComplete_ = std::move(fn);
  return *this;
}

Tween& Tween::OnStepComplete(std::function<void()> fn) {
  onStepComplete_ = std::move(fn);
  return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
  onUpdate_ = std::move(fn);
  return *this;
}

// hasTarget_ is needed because an empty weak_ptr counts as expired too, which would stop every
// tween without a target.
bool Tween::TargetGone() const { return hasTarget_ && target_.expired(); }

float Tween::ValueAt(double position, int64_t& loop, bool& finished) const {
  double frac;
  int64_t cycle;
  finished = false;
  if (duration_ <= 0) {
    // Nothing to run through: every loop ends at once (an endless one after one pass).
    loop = loops_ == -1 ? 1 : loops_;
    finished = true;
    cycle = loop - 1;
    frac = 1;
  } else {
    double cycles = position / duration_;
    // With a duration of 1, ten frames of 0.1 give just under 1 cycle; the slack makes that 1
    // done, so the loop ends on this frame and not the next.
    int64_t done = int64_t(std::floor(cycles + kSlack));
    loop = done;
    if (loops_ != -1 && done >= loops_) {
      loop = loops_;
      finished = true;
      cycle = loops_ - 1;
      frac = 1;
    } else {
      cycle = done;
      // Slack can round done up past cycles, which would make the fraction slightly negative.
      frac = std::max(0.0, cycles - double(done));
      // Duration 2, position 4, three loops: done is 2 and frac 0, so this shows cycle 1 at its
      // end.
      if (done >= 1 && frac < kSlack) {  // on a boundary: show the end of the loop just run
        cycle = done - 1;
        frac = 1;
      }
    }
  }
  // Yoyo runs odd cycles backwards, so two loops finish at the start value.
  bool forward = loopType_ == LoopType::Restart || cycle % 2 == 0;
  float t = Evaluate(ease_, float(forward ? frac : 1 - frac));
  // The ends return the stored values themselves, free of interpolation rounding.
  if (t == 1) return to_;
  if (t == 0) return from_;
  return float(double(from_) + (double(to_) - double(from_)) * double(t));
}

void Tween::Advance(double dt) {
  if (!active_ || !playing_) return;
  // Comes before any getter or setter call, and skips Finish so that no callback runs.
  if (TargetGone()) {
    active_ = false;
    return;
  }
  elapsed_ += dt;
  if (elapsed_ + kSlack < delay_) return;
  if (!started_) {
    started_ = true;
    from_ = get_();
  }
  int64_t loop = 0;
  bool finished = false;
  // Within the slack elapsed_ may still be a hair below delay_, hence the clamp.
  float value = ValueAt(std::max(0.0, elapsed_ - delay_), loop, finished);
  set_(value);
  if (onUpdate_) onUpdate_();
  // A long frame can end several loops: 0.35 s at a duration of 0.1 reports three, though only one
  // value was set. A callback that kills the tween stops the reports.
  while (completedLoops_ < loop && active_) {
    ++completedLoops_;
    if (onStepComplete_) onStepComplete_();
  }
  // If a callback already completed or killed the tween, finishing here would run onComplete_
  // again or against the kill.
  if (finished && active_) Finish();
}

void Tween::Finish() {
  // Cleared first, so Complete or Kill called from onComplete_ cannot run it a second time.
  active_ = false;
  if (onComplete_) onComplete_();
}

void Tween::Complete() {
  if (!active_) return;
  if (TargetGone()) {
    active_ = false;
    return;
  }
  // The start value matters even when completing during the delay, since an even number of Yoyo
  // loops ends on it.
  if (!started_) {
    started_ = true;
    from_ = get_();
  }
  if (loops_ == -1) {
    set_(to_);
  } else {
    int64_t loop = 0;
    bool finished = false;
    // The full running time lands on the last loop's end. The loops skipped are counted without
    // calling onStepComplete_.
    set_(ValueAt(duration_ * loops_, loop, finished));
    completedLoops_ = loops_;
  }
  Finish();
}

void Tween::Kill(bool complete) {
  if (complete) Complete();
  active_ = false;
}

std::shared_ptr<Tween> TweenManager::To(Tween::Getter get, Tween::Setter set, float endValue, double duration) {
  if (!get || !set) throw std::invalid_argument("a tween needs a getter and a setter");
  if (!(duration >= 0) || !std::isfinite(duration))
    throw std::invalid_argument("a tween's duration must be a finite number of seconds >= 0");
  auto tween = std::shared_ptr<Tween>(new Tween(std::move(get), std::move(set), endValue, duration));
  // The list shares ownership, so the tween runs on if the caller drops the result.
  tweens_.push_back(tween);
  return tween;
}

int TweenManager::Kill(const Object& target, bool complete) {
  auto token = target.LifetimeToken();
  int n = 0;
  // Neither token ordering before the other means both share one control block, hence the same
  // object. The copy keeps the loop valid when a completion callback calls To.
  for (auto& t : std::vector<std::shared_ptr<Tween>>(tweens_))
    if (t->active_ && t->hasTarget_ && !t->target_.owner_before(token) && !token.owner_before(t->target_)) {
      t->Kill(complete);
      ++n;
    }
  std::erase_if(tweens_, [](auto& t) { return !t->active_; });
  return n;
}

void TweenManager::KillAll(bool complete) {
  for (auto& t : std::vector<std::shared_ptr<Tween>>(tweens_)) t->Kill(complete);
  tweens_.clear();
}

size_t TweenManager::ActiveCount() const {
  size_t n = 0;
  for (auto& t : tweens_) n += t->active_;
  return n;
}

void TweenManager::Update() {
  std::vector<std::shared_ptr<Tween>> running(tweens_);  // tweens made from here on wait a frame
  for (auto& t : running) {
    try {
      // A tween killed earlier in this pass is still in the copy, but Advance returns at once for
      // it.
      t->Advance(t->unscaled_ ? time_.UnscaledDeltaTime() : time_.DeltaTime());
    } catch (...) {
      t->active_ = false;
      std::erase_if(tweens_, [](auto& x) { return !x->active_; });
      throw;
    }
  }
  std::erase_if(tweens_, [](auto& t) { return !t->active_; });
}

}  // namespace bc::engine
