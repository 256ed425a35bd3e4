#pragma once
#include <deque>
#include <memory>
#include <optional>

#include "platform/engine/input/pointer_events.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

class Collider;
class Engine;
class GameObject;

// The engine's pointer: a host, a test or a script feeds presses, moves and
// releases in screen pixels; the frame loop delivers them (see Engine) to the
// UI first and otherwise to colliders under the main camera (pointer_events.h).
// Events fed during a frame's updates are delivered in the next frame.
// Main thread only, like every engine object.
class PointerInput {
 public:
  explicit PointerInput(Engine& engine) : engine_(engine) {}
  PointerInput(const PointerInput&) = delete;
  PointerInput& operator=(const PointerInput&) = delete;

  // A position that is not finite is refused (std::invalid_argument) and queues nothing.
  void PointerDown(Vector2 position) { Queue(Kind::Down, position); }
  void PointerMove(Vector2 position) { Queue(Kind::Move, position); }
  void PointerUp(Vector2 position) { Queue(Kind::Up, position); }

  // As delivered so far (queued events not yet).
  bool Pressed() const { return pressed_; }
  Vector2 Position() const { return data_.position; }

  // The UI object under a screen point (the topmost RectArea on a canvas), or null.
  GameObject* UiObjectAt(Vector2 screenPoint) const;
  // The collider under a screen point through the main camera, or null.
  Collider* ColliderAt(Vector2 screenPoint) const;

  // Delivers the queued events, then this frame's collider drag and hover notifications.
  void Dispatch();

 private:
  enum class Kind { Down, Move, Up };
  struct Event {
    Kind kind;
    Vector2 position;
  };
  // A reference that reads as null once its object is destroyed.
  template <class T>
  struct Weak {
    T* ptr = nullptr;
    std::weak_ptr<void> token;
    Weak() = default;
    Weak(T* p);  // NOLINT: plain assignment from a pointer
    T* Get() const { return token.expired() ? nullptr : ptr; }
  };

  void Queue(Kind kind, Vector2 position);
  void Deliver(const Event& e);
  void Press();
  void Release();
  void Drag();
  void UpdateUiHover(GameObject* now);
  void UpdateColliderHover();
  // ColliderAt for the hover, cast again only when the pointer, the screen or
  // the scene moved since the last cast.
  Collider* HoveredColliderAt(Vector2 screenPoint);

  Engine& engine_;
  std::deque<Event> queue_;
  PointerEventData data_;
  bool pressed_ = false;
  bool hasPosition_ = false;
  // UI
  Weak<GameObject> uiHover_, uiPressed_, uiDragTarget_;
  // Colliders
  Weak<Collider> hoverCollider_, pressedCollider_;
  uint64_t pressFrame_ = 0;
  struct HoverCast {
    bool known = false;
    uint64_t sceneRevision = 0;
    float x = 0, y = 0;
    int screenWidth = 0, screenHeight = 0;
    Weak<Collider> hit;
  } lastHoverCast_;
};

}  // namespace bc::engine
