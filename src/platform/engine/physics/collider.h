#pragma once
#include <cstdint>
#include <optional>

#include "platform/engine/objects/component.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

struct Ray;
struct RaycastHit;

// A shape that ray casts, pointer selection and trigger contacts see, in the
// object's local space (so it moves, turns and scales with the transform).
// Only enabled colliders on objects active in the hierarchy take part.
//
// A trigger reports contacts instead of blocking: when another collider
// starts or stops overlapping it, the components of the trigger's object that
// implement ITriggerHandler hear of it (see physics.h).
class Collider : public Component {
 public:
  ~Collider() override;

  bool IsTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger) { isTrigger_ = trigger; }
  // Taking part in physics right now: enabled, active and not destroyed.
  bool Participates() const { return IsActiveAndEnabled() && !IsDestroyed(); }

  // The nearest entry point of the ray within maxDistance; a ray that starts
  // inside the shape does not hit it.
  virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const = 0;

  // Creation order, for a deterministic order of contacts and ties.
  uint64_t Serial() const { return serial_; }

  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 protected:
  Collider();
  void OnEnable() override;
  void OnDisable() override;
  // A change of shape moves the engine's scene revision.
  void Touched() const;

 private:
  bool isTrigger_ = false;
  bool registered_ = false;
  uint64_t serial_;
};

// A box of `size` around `center`, oriented with the transform.
class BoxCollider final : public Collider {
 public:
  Vector3 Center() const { return center_; }
  void SetCenter(Vector3 c) {
    center_ = c;
    Touched();
  }
  Vector3 Size() const { return size_; }
  // Negative sizes are refused (std::invalid_argument).
  void SetSize(Vector3 s);

  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  Vector3 center_;
  Vector3 size_ = Vector3::One();
};

// A sphere of `radius` around `center`. Under a non-uniform scale it stays a
// sphere, with the radius scaled by the largest of the three scale factors.
class SphereCollider final : public Collider {
 public:
  Vector3 Center() const { return center_; }
  void SetCenter(Vector3 c) {
    center_ = c;
    Touched();
  }
  float Radius() const { return radius_; }
  // A negative radius is refused (std::invalid_argument).
  void SetRadius(float r);

  Vector3 WorldCenter() const;
  float WorldRadius() const;

  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
  void Configure(const FieldReader& fields) override;
  void SaveFields(FieldWriter& fields) const override;

 private:
  Vector3 center_;
  float radius_ = 0.5f;
};

}  // namespace bc::engine
