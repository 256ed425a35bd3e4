/*
 * Steps coroutines by calling a routine until it returns no further wait. Start runs the first
 * step at once; after that each phase asks Ready whether a wait is over and lets Step run the
 * routine up to its next one. Stopping only marks a coroutine done and frees its callable, and
 * Compact later drops it from the list. Both phases share the list and the flags saying which
 * phase is running.
 */
#include "platform/engine/core/coroutine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/core/time.h"

namespace bc::engine {

std::shared_ptr<Coroutine> CoroutineScheduler::Start(Routine routine, Component* owner) {
  if (!routine) throw std::invalid_argument("StartCoroutine: no routine");
  auto c = std::make_shared<Coroutine>();
  c->routine_ = std::move(routine);
  c->owner_ = owner;
  // Listed before its first step, so that a StopAll made by that very step reaches it too.
  coroutines_.push_back(c);
  Step(*c);
  return c;
}

void CoroutineScheduler::Finish(Coroutine& c) {
  c.done_ = true;
  // A running step still needs its callable; it is released when the step returns.
  if (!c.running_) {
    c.routine_ = nullptr;
    c.wait_ = {};
  }
}

void CoroutineScheduler::Stop(const std::shared_ptr<Coroutine>& coroutine) {
  if (coroutine) Finish(*coroutine);
}

void CoroutineScheduler::StopAll(const Component* owner) {
  for (auto& c : coroutines_)
    if (c->owner_ == owner && !c->done_) Finish(*c);
}

void CoroutineScheduler::StopEverything() {
  for (auto& c : coroutines_) Finish(*c);
  // During a phase RunPhase still holds a reference to a listed coroutine, so removal waits for
  // its Reset.
  if (!inPhase_) Compact();
}

size_t CoroutineScheduler::Running() const {
  return std::count_if(coroutines_.begin(), coroutines_.end(), [](auto& c) { return !c->done_; });
}

std::vector<std::shared_ptr<Coroutine>> CoroutineScheduler::Live() const {
  std::vector<std::shared_ptr<Coroutine>> live;
  for (const auto& c : coroutines_)
    if (!c->done_) live.push_back(c);
  return live;
}

void CoroutineScheduler::Step(Coroutine& c) {
  c.running_ = true;
  std::optional<Yield> next;
  try {
    next = c.routine_();
  } catch (...) {
    c.running_ = false;
    c.done_ = true;
    throw;
  }
  c.running_ = false;
  if (!next || c.done_) {
    // Release captured state (Lua references among it) right away.
    Finish(c);
    return;
  }
  c.wait_ = std::move(*next);
  c.yieldFrame_ = time_.FrameCount();
  // An EndOfFrame wait taken in frame 5's update phase ends in frame 5's end-of-frame phase; one
  // taken inside that phase must wait for frame 6, or it would be due again at once.
  c.yieldedAtEndOfFrame_ = inEndOfFrame_;
  if (c.wait_.kind == Yield::Kind::Seconds) c.resumeAt_ = time_.TimeSinceStart() + c.wait_.seconds;
  if (c.wait_.kind == Yield::Kind::SecondsRealtime) c.resumeAt_ = time_.UnscaledTime() + c.wait_.seconds;
}

bool CoroutineScheduler::Ready(const Coroutine& c) const {
  if (c.done_ || c.running_) return false;
  uint64_t frame = time_.FrameCount();
  if (inEndOfFrame_) {
    return c.wait_.kind == Yield::Kind::EndOfFrame &&
           (c.yieldFrame_ < frame || !c.yieldedAtEndOfFrame_);
  }
  // At most one update step per frame: even a wait of 0 seconds taken in frame 5 resumes in frame
  // 6 at the earliest.
  if (c.yieldFrame_ >= frame) return false;
  switch (c.wait_.kind) {
    case Yield::Kind::NextFrame: return true;
    case Yield::Kind::Seconds: return time_.TimeSinceStart() >= c.resumeAt_;
    case Yield::Kind::SecondsRealtime: return time_.UnscaledTime() >= c.resumeAt_;
    case Yield::Kind::EndOfFrame: return false;
    case Yield::Kind::Until: return !c.wait_.predicate || c.wait_.predicate();
    case Yield::Kind::Coroutine: return !c.wait_.other || c.wait_.other->IsDone();
  }
  return false;
}

void CoroutineScheduler::RunPhase(bool endOfFrame) {
  inEndOfFrame_ = endOfFrame;
  inPhase_ = true;
  struct Reset {
    CoroutineScheduler& s;
    ~Reset() {
      s.inEndOfFrame_ = false;
      s.inPhase_ = false;
      s.Compact();
    }
  } reset{*this};
  // Coroutines started during the phase have had their first step already.
  // None leaves the list before the phase ends (Compact waits for it), so the
  // list keeps each alive without a copy of its pointer.
  size_t n = coroutines_.size();
  // Indexed, because a step may start coroutines and reallocate the list.
  for (size_t i = 0; i < n && i < coroutines_.size(); ++i) {
    Coroutine& c = *coroutines_[i];
    if (Ready(c)) Step(c);
  }
}

void CoroutineScheduler::RunUpdatePhase() { RunPhase(false); }
void CoroutineScheduler::RunEndOfFramePhase() { RunPhase(true); }

void CoroutineScheduler::Compact() {
  coroutines_.erase(std::remove_if(coroutines_.begin(), coroutines_.end(), [](auto& c) { return c->done_; }),
                    coroutines_.end());
}

}  // namespace bc::engine

