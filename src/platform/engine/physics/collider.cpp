/*
 * Handles the life cycle, stored fields and ray tests of colliders. Enabling a collider adds it to
 * the engine's physics scene and disabling it takes it out; casts then reach a shape through the
 * virtual Raycast. A size or radius is checked before the member takes it, both in the setters and
 * in Configure. Both ray tests read the transform at call time, so nothing here needs updating
 * when an object moves.
 */
#include "platform/engine/physics/collider.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <limits>
#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

// Process-wide, so serials stay unique when clients of one process make colliders at once.
std::atomic<uint64_t> nextSerial{1};

}  // namespace

// Relaxed order is enough because only the uniqueness of the number matters; no other data is
// handed between threads through the counter.
Collider::Collider() : serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

Collider::~Collider() {
  // A failed shutdown frees objects without OnDisable; never leave a dangling entry.
  if (registered_) GetEngine().GetPhysics().Remove(this);
}

void Collider::OnEnable() {
  // Set before Add, so the destructor still takes the collider out if Add throws; Remove does
  // nothing for a collider that is not listed.
  registered_ = true;
  GetEngine().GetPhysics().Add(this);
}

void Collider::OnDisable() {
  // Cleared so that the destructor does not go back to the engine after an ordinary disable.
  registered_ = false;
  GetEngine().GetPhysics().Remove(this);
}

void Collider::Configure(const FieldReader& fields) {
  Touched();  // before any field is read: a failing field leaves those before it read
  fields.Read("isTrigger", isTrigger_);
}

// The names written here must match those read in Configure, or a saved value is not found again.
void Collider::SaveFields(FieldWriter& fields) const { fields.Write("isTrigger", isTrigger_); }

void Collider::Touched() const { Engine::TouchSceneOf(*this); }

// ---- box -------------------------------------------------------------------

void BoxCollider::SetSize(Vector3 s) {
  // Zero is allowed: a box of size (2, 2, 0) is a flat plate that a ray can still hit.
  if (s.x < 0 || s.y < 0 || s.z < 0) throw std::invalid_argument("BoxCollider size must not be negative, got " + s.ToString());
  size_ = s;
  Touched();
}

void BoxCollider::Configure(const FieldReader& fields) {
  Collider::Configure(fields);
  fields.Read("center", center_);
  // Reads into a copy, so size_ is assigned only after the check.
  Vector3 size = size_;
  if (fields.Read("size", size) && (size.x < 0 || size.y < 0 || size.z < 0))
    fields.Fail("size", "must not be negative, got " + size.ToString());
  size_ = size;
}

void BoxCollider::SaveFields(FieldWriter& fields) const {
  Collider::SaveFields(fields);
  fields.Write("center", center_);
  fields.Write("size", size_);
}

// Slab test: the ray enters the box where it has entered all three pairs of faces and left none.
// For a unit box at the origin and a ray from (0, 0, -5) along +z, x and y are parallel and within
// bounds, z gives 4.5 and 5.5, so the hit is at 4.5 with normal (0, 0, -1).
std::optional<RaycastHit> BoxCollider::Raycast(const Ray& ray, float maxDistance) const {
  if (ray.direction.SqrMagnitude() == 0.0f || maxDistance < 0) return std::nullopt;
  glm::mat4 m = GetTransform().LocalToWorldMatrix();
  if (std::fabs(glm::determinant(m)) < 1e-12f) return std::nullopt;  // flattened to nothing
  glm::mat4 inv = glm::inverse(m);
  // In the box's own space the ray keeps its parameter: world point = M * (o + t d).
  glm::vec3 o = glm::vec3(inv * glm::vec4(ray.origin.Glm(), 1.0f));
  // The zero w keeps translation out of a direction. Do not normalise d: under a scale of 2 it has
  // length 0.5, which is what keeps t a world distance.
  glm::vec3 d = glm::vec3(inv * glm::vec4(ray.direction.Glm(), 0.0f));
  glm::vec3 lo = (center_ - size_ * 0.5f).Glm(), hi = (center_ + size_ * 0.5f).Glm();

  float tNear = -std::numeric_limits<float>::infinity(), tFar = std::numeric_limits<float>::infinity();
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces, so dividing by d[i] is useless; the origin alone decides
    // whether the ray can be inside.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
      continue;
    }
    float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    // The last pair of faces entered is the one hit, so axis follows tNear; on an exact tie the
    // lower axis keeps it.
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return std::nullopt;
  }
  // Inside, behind, too far, or not a number (written so that NaN fails too).
  if (axis < 0 || !(tNear >= 0 && tNear <= maxDistance)) return std::nullopt;

  glm::vec3 n(0.0f);
  // The normal points against the ray: moving towards +axis it enters through the low face.
  n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
  // The inverse transpose keeps the normal perpendicular to the face under non-uniform scale, but
  // changes its length.
  glm::vec3 worldNormal = glm::normalize(glm::inverseTranspose(glm::mat3(m)) * n);
  RaycastHit hit;
  hit.distance = tNear;
  hit.point = ray.GetPoint(tNear);
  hit.normal = Vector3(worldNormal);
  hit.SetCollider(const_cast<BoxCollider*>(this));
  return hit;
}

// ---- sphere ----------------------------------------------------------------

void SphereCollider::SetRadius(float r) {
  if (r < 0) throw std::invalid_argument("SphereCollider radius must not be negative, got " + std::to_string(r));
  radius_ = r;
  Touched();
}

void SphereCollider::Configure(const FieldReader& fields) {
  Collider::Configure(fields);
  fields.Read("center", center_);
  float r = radius_;
  if (fields.Read("radius", r) && r < 0) fields.Fail("radius", "must not be negative, got " + std::to_string(r));
  radius_ = r;
}

void SphereCollider::SaveFields(FieldWriter& fields) const {
  Collider::SaveFields(fields);
  fields.Write("center", center_);
  fields.Write("radius", radius_);
}

Vector3 SphereCollider::WorldCenter() const { return GetTransform().TransformPoint(center_); }

// Absolute values let mirrored scales work: radius 0.5 under scale (1, -3, 2) gives 1.5.
float SphereCollider::WorldRadius() const {
  Vector3 s = GetTransform().LossyScale();
  return radius_ * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

// Solves t*t + 2*b*t + cc = 0, which holds only for a unit direction. From (0, 0, -5) along +z at
// a unit sphere at the origin, b = -5, cc = 24 and disc = 1, so t = 5 - 1 = 4.
std::optional<RaycastHit> SphereCollider::Raycast(const Ray& ray, float maxDistance) const {
  if (ray.direction.SqrMagnitude() == 0.0f || maxDistance < 0) return std::nullopt;
  Vector3 c = WorldCenter();
  float r = WorldRadius();
  if (r <= 0) return std::nullopt;
  Vector3 oc = ray.origin - c;
  float b = Vector3::Dot(oc, ray.direction);
  float cc = oc.SqrMagnitude() - r * r;
  if (cc < 0) return std::nullopt;  // starts inside
  float disc = b * b - cc;
  if (disc < 0) return std::nullopt;
  // The smaller root is the entry point. An origin exactly on the surface gives 0 when heading
  // inwards, a hit, and a negative t when heading outwards, a miss.
  float t = -b - std::sqrt(disc);
  if (!(t >= 0 && t <= maxDistance)) return std::nullopt;  // NaN fails too
  RaycastHit hit;
  hit.distance = t;
  hit.point = ray.GetPoint(t);
  hit.normal = (hit.point - c).Normalized();
  hit.SetCollider(const_cast<SphereCollider*>(this));
  return hit;
}

}  // namespace bc::engine
