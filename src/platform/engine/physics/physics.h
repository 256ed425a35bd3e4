#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/math/vector.h"

namespace bc::engine {

class Collider;
class ComponentTypeRegistry;
class GameObject;
class Transform;

// A half-line from `origin` along `direction` (kept unit length; a zero
// direction stays zero and hits nothing).
struct Ray {
  Vector3 origin;
  Vector3 direction;

  Ray() = default;
  Ray(Vector3 o, Vector3 d) : origin(o), direction(d.Normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Where a ray met a collider. A default record is all zero with no collider:
// that is what a cast that hits nothing reports.
struct RaycastHit {
  Vector3 point;
  Vector3 normal;    // unit surface normal at the point, facing the ray
  float distance = 0;  // from the ray's origin
  Vector2 textureCoord;  // box and sphere colliders carry no texture mapping: (0, 0)

  // Null once the collider is destroyed, so a kept record is safe to read later.
  Collider* GetCollider() const { return colliderToken_.expired() ? nullptr : collider_; }
  Transform* GetTransform() const;
  GameObject* GetGameObject() const;
  void SetCollider(Collider* c);

 private:
  Collider* collider_ = nullptr;
  std::weak_ptr<void> colliderToken_;
};

// Receives trigger contacts: a component on the object of a trigger collider
// implements it. `other` is the collider that started (or stopped) overlapping
// the trigger. Both sides hear of a contact when both are triggers.
class ITriggerHandler {
 public:
  virtual ~ITriggerHandler() = default;
  virtual void OnTriggerEnter(Collider& other) = 0;
  virtual void OnTriggerExit(Collider&) {}
};

// The physics scene of one engine: the colliders taking part, ray casts
// against them, and trigger contacts found once per frame by Step.
//
// Contacts are found by testing every pair that includes a trigger (boxes as
// oriented boxes by separating axes, spheres exactly; touching counts as
// overlapping). Layers filter ray casts only; every layer meets every other.
class Physics {
 public:
  static constexpr int kIgnoreRaycastLayer = 2;
  static constexpr int32_t kAllLayers = -1;
  // What a cast without a mask sees: every layer but kIgnoreRaycastLayer.
  static constexpr int32_t kDefaultRaycastLayers = ~(int32_t(1) << kIgnoreRaycastLayer);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  Physics() = default;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // The nearest hit within maxDistance on a layer in layerMask; ties go to the
  // collider created first. Triggers are hit like any other collider.
  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity,
                                    int32_t layerMask = kDefaultRaycastLayers) const;
  // Every hit, nearest first.
  std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                     int32_t layerMask = kDefaultRaycastLayers) const;

  // Whether two colliders overlap now (whatever their trigger flags).
  static bool Overlap(const Collider& a, const Collider& b);

  // Finds the contacts that started and ended since the last step and sends
  // OnTriggerEnter / OnTriggerExit, in collider creation order. A contact with
  // a collider that stopped taking part (disabled, inactive, destroyed) ends
  // silently, so it enters again when it comes back.
  void Step();

  // Colliders taking part, in creation order.
  std::vector<Collider*> Colliders() const;

 private:
  friend class Collider;
  void Add(Collider* c);
  void Remove(Collider* c);

  struct Contact {
    Collider* a;  // a->Serial() < b->Serial()
    Collider* b;
    std::weak_ptr<void> aToken, bToken;
    bool Alive() const { return !aToken.expired() && !bToken.expired(); }
  };
  std::vector<Collider*> colliders_;  // sorted by serial
  std::vector<Contact> contacts_;
};

// Collider, BoxCollider, SphereCollider, Camera and RectArea, under their
// script names (Engine.BoxCollider, ...).
void RegisterPhysicsComponents(ComponentTypeRegistry& registry);

}  // namespace bc::engine
