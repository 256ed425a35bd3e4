#pragma once
#include <functional>
#include <string>

#include "platform/engine/objects/component.h"
#include "platform/engine/input/pointer_events.h"
#include "platform/engine/objects/transform.h"
#include "platform/engine/math/vector.h"
#include "world/engine_ref.h"

namespace bc::world {

// An on-screen stick: while a pointer is held on its area the knob follows
// it within moveMaxRadius of the centre, and the direction from the centre
// (a unit vector, no distance, no dead zone) goes to one callback. Positions
// are screen pixels, as on a UI layer.
class Joystick : public bc::engine::Component,
                 public bc::engine::IPointerDownHandler,
                 public bc::engine::IDragHandler,
                 public bc::engine::IPointerUpHandler {
 public:
  // drt: a unit vector or (0, 0); bStop: true only for the report on release.
  using MoveCallback = std::function<void(bc::engine::Vector2 drt, bool bStop)>;

  EngineRef<bc::engine::Transform> followerTran;  // the knob
  float moveMaxRadius = 128.0f;
  bc::engine::Vector2 originCenternPoint;
  bc::engine::Vector2 currentDirection;

  // Replaces any earlier callback; an empty one removes it.
  void RegisterMoveCallBack(MoveCallback movefunc) { moveCallBack = std::move(movefunc); }
  bool HasMoveCallBack() const { return static_cast<bool>(moveCallBack); }

  void OnPointerDown(bc::engine::PointerEventData& eventData) override;
  void OnDrag(bc::engine::PointerEventData& eventData) override;
  void OnPointerUp(bc::engine::PointerEventData& eventData) override;

  // v / |v| when |v| > 0.00001, else (0, 0).
  static bc::engine::Vector2 Normalise(bc::engine::Vector2 v);

  // "followerTran": a path of child names below this object, "moveMaxRadius".
  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Awake() override;

 private:
  void PlaceKnob(bc::engine::Vector2 p);

  MoveCallback moveCallBack;
  std::string followerPath_;
  bool centreTaken_ = false;
};

}  // namespace bc::world
