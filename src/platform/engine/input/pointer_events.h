#pragma once
#include "platform/engine/math/vector.h"

namespace bc::engine {

// One pointer's state as a UI handler sees it. Positions are screen pixels
// from the bottom-left corner (see Screen).
struct PointerEventData {
  int pointerId = 0;
  Vector2 position;       // where the pointer is now
  Vector2 pressPosition;  // where it went down
  Vector2 delta;          // moved since the previous event
  int clickCount = 0;     // 1 on the release that makes a click
  bool dragging = false;  // moved while pressed
};

// UI pointer handlers, implemented by components on objects with a RectArea
// under a canvas. Down, up and click go to the nearest object, from the one
// hit upwards, that implements the handler; drag goes to the object that was
// pressed on (its nearest IDragHandler), wherever the pointer is; enter and
// exit go to each object that the pointer starts or stops being over.
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};

class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};

class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};

class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};

class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& eventData) = 0;
};

// Pointer notifications for a collider, implemented by components on the
// collider's object. They come when the pointer is over no UI element, by a
// ray from the main camera through the pointer:
//   OnMouseDown       pressed over this collider
//   OnMouseDrag       every frame after the press frame while still held
//                     (wherever the pointer is now)
//   OnMouseUp         released, after pressing on this collider
//   OnMouseUpAsButton released over the same collider it was pressed on
//   OnMouseEnter / OnMouseExit  the pointer starts / stops being over it
//   OnMouseOver       every frame while the pointer is over it
class IMouseHandler {
 public:
  virtual ~IMouseHandler() = default;
  virtual void OnMouseDown() {}
  virtual void OnMouseDrag() {}
  virtual void OnMouseUp() {}
  virtual void OnMouseUpAsButton() {}
  virtual void OnMouseEnter() {}
  virtual void OnMouseExit() {}
  virtual void OnMouseOver() {}
};

}  // namespace bc::engine
