#pragma once
#include <cstring>
#include <glm/mat4x4.hpp>
#include <string_view>
#include <vector>

#include "platform/engine/objects/component.h"
#include "platform/engine/math/quaternion.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

enum class Space { World, Self };

// Position, rotation and scale of a game object relative to its parent, and
// its place in the hierarchy. World values are derived on each call.
class Transform final : public Component {
 public:
  Vector3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p) { Place(localPosition_, p); }
  Quaternion LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q) { Place(localRotation_, q.Normalized()); }
  Vector3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vector3 s) { Place(localScale_, s); }
  Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { Place(localRotation_, Quaternion::Euler(e)); }

  Vector3 Position() const;
  void SetPosition(Vector3 p);
  Quaternion Rotation() const;
  void SetRotation(Quaternion q);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  // World scale, ignoring the skew that rotated non-uniform parents produce.
  Vector3 LossyScale() const;

  Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
  Vector3 Right() const { return Rotation() * Vector3::Right(); }
  Vector3 Up() const { return Rotation() * Vector3::Up(); }
  void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f)); }

  Transform* Parent() const { return parent_; }
  // Throws std::invalid_argument when the parent is this transform, one of its
  // descendants, or destroyed. With worldPositionStays the world position,
  // rotation and scale are kept; otherwise the local values are.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform& Root();
  size_t ChildCount() const { return children_.size(); }
  // Throws std::out_of_range.
  Transform& GetChild(size_t index) const;
  const std::vector<Transform*>& Children() const { return children_; }
  // A descendant by a path of child names ("Panel/Button"), or null.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;
  size_t GetSiblingIndex() const;
  void SetSiblingIndex(size_t index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

  glm::mat4 LocalToWorldMatrix() const;
  glm::mat4 WorldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  // Rotation only.
  Vector3 TransformDirection(Vector3 d) const { return Rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(Rotation()) * d; }
  // Rotation and scale.
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformVector(Vector3 v) const;

  void Translate(Vector3 translation, Space relativeTo = Space::Self);
  void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
  void RotateAround(Vector3 point, Vector3 axis, float degrees);
  void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::Up());

 private:
  friend class GameObject;
  friend class Engine;
  Transform() = default;
  void RemoveChild(Transform* child);
  // Every change of place or parent moves the engine's scene revision; a
  // follower setting the same place each frame moves nothing.
  void Touched();
  template <class V>
  void Place(V& field, V value) {
    // Bit for bit, so that -0 and NaN are stored as given.
    if (std::memcmp(&field, &value, sizeof(V)) == 0) return;
    field = value;
    Touched();
  }

  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::One();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace bc::engine
