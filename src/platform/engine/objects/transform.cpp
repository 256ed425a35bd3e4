/*
 * Stores position, rotation and scale relative to the parent and derives world values on request
 * by walking up parent_. The world setters do the reverse: they convert the value into the
 * parent's space and keep the local result. parent_ and the parent's children_ describe the same
 * link, so SetParent changes them together. The chain of parents must stay free of cycles, since
 * the upward walks and recursions rely on reaching a null parent.
 */
#include "platform/engine/objects/transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/objects/game_object.h"

namespace bc::engine {
namespace {

// A point is scaled first, then rotated, then moved: with scale 2, no rotation and translation
// (5,0,0), (1,0,0) becomes (7,0,0).
glm::mat4 Trs(Vector3 p, Quaternion r, Vector3 s) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), p.Glm());
  m *= glm::mat4_cast(r.Glm());
  return glm::scale(m, s.Glm());
}

// A zero parent scale gives a local scale of 0 instead of infinity or NaN.
float SafeDivide(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

}  // namespace

Vector3 Transform::Position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::Touched() { Engine::TouchSceneOf(*this); }

void Transform::SetPosition(Vector3 p) { Place(localPosition_, parent_ ? parent_->InverseTransformPoint(p) : p); }

Quaternion Transform::Rotation() const {
  return parent_ ? (parent_->Rotation() * localRotation_).Normalized() : localRotation_;
}

void Transform::SetRotation(Quaternion q) {
  q.Normalize();
  // World rotation is parent * local, so the parent's inverse goes on the left to get local back.
  Place(localRotation_, parent_ ? (Quaternion::Inverse(parent_->Rotation()) * q).Normalized() : q);
}

Vector3 Transform::LossyScale() const {
  return parent_ ? Vector3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

glm::mat4 Transform::LocalToWorldMatrix() const {
  glm::mat4 local = Trs(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->LocalToWorldMatrix() * local : local;
}

glm::mat4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

Vector3 Transform::TransformPoint(Vector3 p) const {
  return Vector3(glm::vec3(LocalToWorldMatrix() * glm::vec4(p.Glm(), 1.0f)));
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  return Vector3(glm::vec3(WorldToLocalMatrix() * glm::vec4(p.Glm(), 1.0f)));
}

Vector3 Transform::TransformVector(Vector3 v) const {
  // w = 0 leaves out the translation; the point versions use 1 to include it.
  return Vector3(glm::vec3(LocalToWorldMatrix() * glm::vec4(v.Glm(), 0.0f)));
}

Vector3 Transform::InverseTransformVector(Vector3 v) const {
  return Vector3(glm::vec3(WorldToLocalMatrix() * glm::vec4(v.Glm(), 0.0f)));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (IsDestroyed()) throw std::invalid_argument("SetParent on destroyed object \"" + Name() + "\"");
  if (parent) {
    if (parent == this) throw std::invalid_argument("cannot parent \"" + Name() + "\" to itself");
    if (parent->IsDestroyed()) throw std::invalid_argument("cannot parent \"" + Name() + "\" to a destroyed object");
    if (parent->IsChildOf(*this))
      throw std::invalid_argument("cannot parent \"" + Name() + "\" to its own descendant \"" + parent->Name() + "\"");
  }
  // Read before relinking, because these values are computed through the old parent_.
  Vector3 worldPos = Position(), worldScale = LossyScale();
  Quaternion worldRot = Rotation();
  if (parent_) parent_->RemoveChild(this);
  parent_ = parent;
  Touched();
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    // Worked out per axis: a world scale of 2 under a parent scale of 4 needs a local scale of
    // 0.5.
    Vector3 ps = parent_ ? parent_->LossyScale() : Vector3::One();
    localScale_ = {SafeDivide(worldScale.x, ps.x), SafeDivide(worldScale.y, ps.y), SafeDivide(worldScale.z, ps.z)};
  }
  // Activity in the hierarchy may have changed with the new ancestors.
  GetEngine().RefreshTree(GetGameObject());
}

void Transform::RemoveChild(Transform* child) { std::erase(children_, child); }

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform& Transform::GetChild(size_t index) const {
  if (index >= children_.size())
    throw std::out_of_range("child index " + std::to_string(index) + " out of range (\"" + Name() + "\" has " +
                            std::to_string(children_.size()) + ")");
  return *children_[index];
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty() && t) {
    // Each part is matched among direct children only, and the first live match is taken without
    // going back: if two children are called "A" and only the second has a "B", "A/B" finds
    // nothing.
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (!c->IsDestroyed() && c->Name() == part) {
        next = c;
        break;
      }
    t = next;
  }
  return t == this ? nullptr : const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

size_t Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return size_t(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(size_t index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  std::erase(sib, this);
  // The index counts positions after the removal and is capped at the end. In [A, B, C], moving A
  // to 1 gives [B, A, C]; SetAsLastSibling passes 3, which is capped to 2.
  sib.insert(sib.begin() + std::min(index, sib.size()), this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->children_.size());
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
  if (relativeTo == Space::Self) translation = TransformDirection(translation);
  SetPosition(Position() + translation);
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
  Quaternion q = Quaternion::Euler(eulers);
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation_ * q);
  else
    SetRotation(q * Rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
  Quaternion q = Quaternion::AngleAxis(degrees, axis);
  // Turns the offset from point, not the position: 180 degrees about y through (1,0,0) takes
  // (3,0,0), offset (2,0,0), to (-1,0,0).
  SetPosition(point + q * (Position() - point));
  SetRotation(q * Rotation());
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
  Vector3 dir = worldPosition - Position();
  // A target at the transform's own position gives no direction to face, so the rotation is kept.
  if (dir.SqrMagnitude() > 0.0f) SetRotation(Quaternion::LookRotation(dir, worldUp));
}

}  // namespace bc::engine
