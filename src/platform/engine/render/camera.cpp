/*
 * Checks and stores a camera's view settings and converts between screen pixels and world points.
 * The setters and Configure apply the same limits, so the projection code can rely on a positive
 * size, a field of view inside its range and ordered planes. The conversions go through normalised
 * coordinates from -1 to 1 and camera space, taking pixel sizes from the engine's Screen at each
 * call.
 */
#include "platform/engine/render/camera.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/scene/field_writer.h"
#include "platform/engine/math/mathf.h"
#include "platform/engine/objects/transform.h"

namespace bc::engine {
namespace {

// A point in front of the camera plane keeps a finite projection.
constexpr float kMinDepth = 1e-6f;

}  // namespace

void Camera::Touched() const { Engine::TouchSceneOf(*this); }

void Camera::SetFieldOfView(float degrees) {
  // Written as a negated range test because NaN fails every comparison and is rejected this way
  // too.
  if (!(degrees > 0 && degrees < 180)) throw std::invalid_argument(fmt::format("fieldOfView must be between 0 and 180 degrees, got {}", degrees));
  fieldOfView_ = degrees;
  Touched();
}

void Camera::SetNearClipPlane(float d) {
  // The limit is the current far plane, so the order of calls matters: going from 0.3 and 1000 to
  // 2000 and 5000 needs the far plane set first.
  if (!(d > 0) || d >= far_) throw std::invalid_argument(fmt::format("nearClipPlane must be above 0 and below farClipPlane ({}), got {}", far_, d));
  near_ = d;
  Touched();
}

void Camera::SetFarClipPlane(float d) {
  if (!(d > near_) || !std::isfinite(d)) throw std::invalid_argument(fmt::format("farClipPlane must be finite and above nearClipPlane ({}), got {}", near_, d));
  far_ = d;
  Touched();
}

void Camera::SetOrthographicSize(float s) {
  if (!(s > 0) || !std::isfinite(s)) throw std::invalid_argument(fmt::format("orthographicSize must be above 0, got {}", s));
  orthographicSize_ = s;
  Touched();
}

void Camera::Configure(const FieldReader& fields) {
  Touched();  // before any field is read: a failing field leaves those before it read
  // Checked together, so the order of the keys in the file does not matter.
  float fov = fieldOfView_, nearPlane = near_, farPlane = far_, size = orthographicSize_;
  fields.Read("fieldOfView", fov);
  fields.Read("nearClipPlane", nearPlane);
  fields.Read("farClipPlane", farPlane);
  // The two flags have no range to check and go straight into the members, while the four numbers
  // wait in locals for the checks below.
  fields.Read("orthographic", orthographic_);
  fields.Read("orthographicSize", size);
  fields.Read("isMain", isMain_);
  if (!(fov > 0 && fov < 180)) fields.Fail("fieldOfView", fmt::format("{} is out of range (above 0, below 180)", fov));
  if (!(nearPlane > 0)) fields.Fail("nearClipPlane", fmt::format("{} must be above 0", nearPlane));
  // This also stops an infinite near plane, since no far plane can be above it.
  if (!(farPlane > nearPlane) || !std::isfinite(farPlane))
    fields.Fail("farClipPlane", fmt::format("{} must be finite and above nearClipPlane ({})", farPlane, nearPlane));
  if (!(size > 0) || !std::isfinite(size)) fields.Fail("orthographicSize", fmt::format("{} must be above 0", size));
  fieldOfView_ = fov;
  near_ = nearPlane;
  far_ = farPlane;
  orthographicSize_ = size;
}

void Camera::SaveFields(FieldWriter& fields) const {
  fields.Write("fieldOfView", fieldOfView_);
  fields.Write("nearClipPlane", near_);
  fields.Write("farClipPlane", far_);
  fields.Write("orthographic", orthographic_);
  fields.Write("orthographicSize", orthographicSize_);
  fields.Write("isMain", isMain_);
}

int Camera::PixelWidth() const { return GetEngine().GetScreen().Width(); }
int Camera::PixelHeight() const { return GetEngine().GetScreen().Height(); }
// Converted before dividing: 1280 by 720 gives about 1.78, where integer division would give 1.
// Screen refuses sizes below 1, so the divisor is not zero.
float Camera::Aspect() const { return float(PixelWidth()) / float(PixelHeight()); }

Ray Camera::ScreenPointToRay(Vector3 screenPoint) const {
  Transform& t = GetTransform();
  // Maps pixels to -1 at the left edge and 1 at the right: x 960 on a width of 1280 gives 0.5.
  float nx = 2.0f * screenPoint.x / float(PixelWidth()) - 1.0f;
  float ny = 2.0f * screenPoint.y / float(PixelHeight()) - 1.0f;
  Quaternion rot = t.Rotation();
  if (orthographic_) {
    // Parallel rays share one direction, so the screen point shifts the origin instead.
    Vector3 local(nx * orthographicSize_ * Aspect(), ny * orthographicSize_, near_);
    return Ray(t.Position() + rot * local, rot * Vector3::Forward());
  }
  float tanHalf = std::tan(fieldOfView_ * 0.5f * mathf::kDeg2Rad);
  // With z at 1, scaling by near_ puts the origin exactly on the near plane. The direction is not
  // of unit length: nx 0.5 at 60 degrees and 16:9 gives about (0.51, 0, 1).
  Vector3 dir(nx * tanHalf * Aspect(), ny * tanHalf, 1.0f);
  return Ray(t.Position() + rot * (dir * near_), rot * dir);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screenPoint) const {
  Transform& t = GetTransform();
  float nx = 2.0f * screenPoint.x / float(PixelWidth()) - 1.0f;
  float ny = 2.0f * screenPoint.y / float(PixelHeight()) - 1.0f;
  // The perspective view widens with depth: at 60 degrees and z 10 the half height is about 5.77.
  // At z 0 every screen point becomes the camera's position.
  float halfH = orthographic_ ? orthographicSize_ : std::tan(fieldOfView_ * 0.5f * mathf::kDeg2Rad) * screenPoint.z;
  Vector3 local(nx * halfH * Aspect(), ny * halfH, screenPoint.z);
  return t.Position() + t.Rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 worldPoint) const {
  Transform& t = GetTransform();
  Vector3 local = Quaternion::Inverse(t.Rotation()) * (worldPoint - t.Position());
  float halfH = orthographic_ ? orthographicSize_ : std::tan(fieldOfView_ * 0.5f * mathf::kDeg2Rad);
  if (!orthographic_) {
    // Keeps the division below finite for a point level with the camera, preserving the sign of
    // its depth. The returned z is still the unchanged depth.
    float depth = std::fabs(local.z) < kMinDepth ? std::copysign(kMinDepth, local.z) : local.z;
    halfH *= depth;
  }
  float nx = local.x / (halfH * Aspect()), ny = local.y / halfH;
  return {(nx + 1.0f) * 0.5f * float(PixelWidth()), (ny + 1.0f) * 0.5f * float(PixelHeight()), local.z};
}

// With no match or a single one, the camera list alone decides. Only a second match leads to the
// walk over all objects, whose order settles which camera wins.
Camera* Camera::Main(const Engine& engine) {
  // Asked every frame the pointer has a position: the engine's few cameras are
  // looked at, not every object and component.
  auto isMain = [](Camera* c) { return c->isMain_ && c->IsActiveAndEnabled() && !c->IsDestroyed(); };
  Camera* only = nullptr;
  for (Camera* c : engine.Cameras()) {
    if (!isMain(c)) continue;
    if (only) {
      // Several: the first in the objects' order, as a walk over them finds it.
      Camera* found = nullptr;
      // The predicate stores the camera as it tests, so the object returned by the search is not
      // needed.
      engine.FindObject([&](const GameObject& go) { return (found = go.FindComponent<Camera>(isMain)) != nullptr; });
      return found;
    }
    only = c;
  }
  return only;
}

}  // namespace bc::engine
