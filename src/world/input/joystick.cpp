/*
 * Turns pointer presses, drags and releases into knob positions and direction reports. Awake finds
 * the knob and reads the centre from it one frame later. The press and drag handlers then measure
 * the pointer against that centre, and a release returns the knob to it.
 */
#include "world/input/joystick.h"

#include <cmath>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/log/log.h"

namespace bc::world {

using bc::engine::PointerEventData;
using bc::engine::Vector2;

Vector2 Joystick::Normalise(Vector2 v) {
  float len = v.Magnitude();
  return len > 0.00001f ? v / len : Vector2();
}

void Joystick::Configure(const bc::engine::FieldReader& fields) {
  fields.Read("followerTran", followerPath_);
  if (fields.Read("moveMaxRadius", moveMaxRadius) && !(moveMaxRadius >= 0 && std::isfinite(moveMaxRadius)))
    fields.Fail("moveMaxRadius", "must be a finite number of 0 or more");
}

void Joystick::Awake() {
  if (!followerPath_.empty()) {
    // A child of this object wins over a scene object found by the same path.
    followerTran = GetTransform().Find(followerPath_);
    if (!followerTran)
      if (auto* go = GetEngine().Find(followerPath_)) followerTran = &go->GetTransform();
    if (!followerTran) bc::engine::log::Warning("Joystick: no child \"{}\" for the knob", followerPath_);
  }
  if (centreTaken_) return;
  // One frame later, once the UI layout has placed the knob.
  auto waited = std::make_shared<bool>(false);
  // The first run sets the flag and waits a frame, the second reads the centre and ends; the
  // shared flag carries over between the runs.
  StartCoroutine([this, waited]() -> std::optional<bc::engine::Yield> {
    if (!*waited) {
      *waited = true;
      return bc::engine::Yield::NextFrame();
    }
    centreTaken_ = true;
    if (auto* knob = followerTran.Get()) {
      auto p = knob->Position();
      originCenternPoint = {p.x, p.y};
    }
    return std::nullopt;
  });
}

void Joystick::PlaceKnob(Vector2 p) {
  if (auto* knob = followerTran.Get()) knob->SetPosition({p.x, p.y, 0});
}

void Joystick::OnPointerDown(PointerEventData& eventData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Vector2 p = eventData.position;
  if (moveCallBack) {
    Vector2 d = Normalise(p - originCenternPoint);
    currentDirection = d;
    moveCallBack(d, false);
  }
  PlaceKnob(p);
}

void Joystick::OnDrag(PointerEventData& eventData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  Vector2 p = eventData.position;
  Vector2 d = Normalise(p - originCenternPoint);
  // Compares squared lengths: 1e-10 stands for a change of 0.00001, so a pointer moving straight
  // outwards sends no repeats.
  if ((d - currentDirection).SqrMagnitude() >= 1e-10f) {
    currentDirection = d;
    if (moveCallBack) moveCallBack(d, false);
  }
  // With centre (100, 100) and radius 128, a pointer at (400, 100) is 300 away, so the knob stops
  // at (228, 100).
  if (Vector2::Distance(originCenternPoint, p) > moveMaxRadius)
    PlaceKnob(originCenternPoint + Normalise(p - originCenternPoint) * moveMaxRadius);
  else
    PlaceKnob(p);
}

void Joystick::OnPointerUp(PointerEventData&) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (moveCallBack) moveCallBack(Vector2(), true);
  PlaceKnob(originCenternPoint);
}

}  // namespace bc::world
