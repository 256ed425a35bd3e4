#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bc::engine {

class Component;
class Coroutine;
class Time;

// What a coroutine waits for before its next step.
struct Yield {
  enum class Kind { NextFrame, Seconds, SecondsRealtime, EndOfFrame, Until, Coroutine };

  static Yield NextFrame() { return Make(Kind::NextFrame); }
  // Scaled game time: a time scale of 0 waits for ever.
  static Yield Seconds(double s) { return Make(Kind::Seconds, s); }
  // Unscaled time, unaffected by the time scale.
  static Yield SecondsRealtime(double s) { return Make(Kind::SecondsRealtime, s); }
  // After this frame's LateUpdates.
  static Yield EndOfFrame() { return Make(Kind::EndOfFrame); }
  // Checked once per frame, from the next frame on.
  static Yield Until(std::function<bool()> predicate) {
    Yield y = Make(Kind::Until);
    y.predicate = std::move(predicate);
    return y;
  }
  static Yield While(std::function<bool()> predicate) {
    return Until([p = std::move(predicate)] { return !p(); });
  }
  static Yield For(std::shared_ptr<bc::engine::Coroutine> other) {
    Yield y = Make(Kind::Coroutine);
    y.other = std::move(other);
    return y;
  }

  Kind kind = Kind::NextFrame;
  double seconds = 0;
  std::function<bool()> predicate;
  std::shared_ptr<bc::engine::Coroutine> other;

 private:
  static Yield Make(Kind kind, double seconds = 0) {
    Yield y;
    y.kind = kind;
    y.seconds = seconds;
    return y;
  }
};

// One step of a coroutine: runs until its next wait and returns it, or returns
// nothing when the coroutine has finished.
using Routine = std::function<std::optional<Yield>()>;

class Coroutine {
 public:
  bool IsDone() const { return done_; }
  // The component whose life bounds this coroutine, or null for the engine's.
  Component* Owner() const { return owner_; }
  // What it waits for now, and for a wait of seconds when it resumes (the
  // scheduler's scaled or unscaled clock, as the wait's kind says).
  const Yield& Waiting() const { return wait_; }
  double ResumeAt() const { return resumeAt_; }
  // Where its code stands, as whoever started it can tell (a script's file
  // and line); "" when nobody can.
  std::string Where() const { return where_ ? where_() : std::string(); }
  void SetWhere(std::function<std::string()> where) { where_ = std::move(where); }

 private:
  friend class CoroutineScheduler;
  Routine routine_;
  Component* owner_ = nullptr;
  Yield wait_;
  uint64_t yieldFrame_ = 0;
  bool yieldedAtEndOfFrame_ = false;
  double resumeAt_ = 0;
  bool done_ = false;
  bool running_ = false;
  std::function<std::string()> where_;
};

// Runs coroutines in the frame: the update phase after the component Updates,
// the end-of-frame phase after the LateUpdates.
class CoroutineScheduler {
 public:
  explicit CoroutineScheduler(const Time& time) : time_(time) {}

  // Runs the first step at once, then on from the frame phases. An exception
  // thrown by a step ends that coroutine and propagates to the caller.
  std::shared_ptr<Coroutine> Start(Routine routine, Component* owner = nullptr);
  void Stop(const std::shared_ptr<Coroutine>& coroutine);
  void StopAll(const Component* owner);
  void StopEverything();
  size_t Running() const;
  // The coroutines not finished yet, in start order.
  std::vector<std::shared_ptr<Coroutine>> Live() const;

  void RunUpdatePhase();
  void RunEndOfFramePhase();

 private:
  void RunPhase(bool endOfFrame);
  void Step(Coroutine& c);
  void Finish(Coroutine& c);
  bool Ready(const Coroutine& c) const;
  void Compact();

  const Time& time_;
  std::vector<std::shared_ptr<Coroutine>> coroutines_;
  bool inEndOfFrame_ = false;
  bool inPhase_ = false;
};

}  // namespace bc::engine
