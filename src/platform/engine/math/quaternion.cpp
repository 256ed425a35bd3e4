/*
 * Builds, converts and blends rotations, leaning on glm for products, matrix conversion and slerp.
 * Angles come in and go out in degrees and are radians only around the trigonometric calls.
 * Directions or quaternions of zero length yield the identity instead of a division by zero.
 * RotateTowards measures the gap with Angle, then passes a fraction of it to SlerpUnclamped.
 */
#include "platform/engine/math/quaternion.h"

#include <fmt/format.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/math/mathf.h"

namespace bc::engine {
namespace {

// Maps any finite angle into [0, 360): fmod keeps the sign, so -90 degrees stays -90 and the added
// turn makes it 270.
float WrapDegrees(float radians) {
  float d = radians * mathf::kRad2Deg;
  d = std::fmod(d, 360.0f);
  if (d < 0.0f) d += 360.0f;
  // fmod of a value a hair below 0 can round to exactly 360.
  return d >= 360.0f ? 0.0f : d;
}

}  // namespace

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
  return AngleAxis(ey, Vector3::Up()) * AngleAxis(ex, Vector3::Right()) * AngleAxis(ez, Vector3::Forward());
}

Vector3 Quaternion::EulerAngles() const {
  // Rotation matrix R = Ry * Rx * Rz; glm indexes m[column][row].
  glm::mat3 m = glm::mat3_cast(Normalize(*this).Glm());
  // Row 1, column 2 of Ry * Rx * Rz is -sin(ex). The clamp below stops rounding past 1 from making
  // asin return NaN.
  float m12 = m[2][1];
  float ex = std::asin(mathf::Clamp(-m12, -1.0f, 1.0f));
  float ey, ez;
  // Within about 0.26 degrees of x = +-90, cos(ex) nearly vanishes and takes both atan2 arguments
  // with it.
  if (std::fabs(m12) < 0.99999f) {
    ey = std::atan2(m[2][0], m[2][2]);
    ez = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: y and z turn about the same axis; put it all in y.
    ey = std::atan2(-m[0][2], m[0][0]);
    // Only the combined turn survives here: Euler(90, 30, 10) reads back as (90, 20, 0), the same
    // rotation.
    ez = 0.0f;
  }
  return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

// The axis may have any usable length, as it is normalised here.
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.Normalized();
  if (n.SqrMagnitude() == 0.0f) return Identity();
  return Quaternion(glm::angleAxis(degrees * mathf::kDeg2Rad, n.Glm()));
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
  Quaternion q = Normalize(*this);
  // Flipping to w >= 0 keeps the angle within [0, 180]: w = -0.5 would give 240 degrees, and
  // becomes 120 about the opposite axis.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  degrees = 2.0f * std::acos(mathf::Clamp(q.w, -1.0f, 1.0f)) * mathf::kRad2Deg;
  float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  axis = s < 1e-6f ? Vector3::Right() : Vector3(q.x / s, q.y / s, q.z / s);
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0.0f) return Identity();
  Vector3 r = Vector3::Cross(up, f);
  // An up that is zero or parallel to forward gives no right vector, so the roll is left to the
  // shortest turn from z.
  if (r.SqrMagnitude() < 1e-12f) return FromToRotation(Vector3::Forward(), f);
  r.Normalize();
  Vector3 u = Vector3::Cross(f, r);
  return Normalize(Quaternion(glm::quat_cast(glm::mat3(r.Glm(), u.Glm(), f.Glm()))));
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized(), b = to.Normalized();
  if (a.SqrMagnitude() == 0.0f || b.SqrMagnitude() == 0.0f) return Identity();
  float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-6f) return Identity();
  // Opposite directions have no cross product to turn about. Any perpendicular axis will do: x
  // cross a, or y cross a when a lies along x.
  if (d <= -1.0f + 1e-6f) {
    Vector3 axis = Vector3::Cross(Vector3::Right(), a);
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // The cross product has length sin and w is 1 + cos, which normalises to the half-angle form. At
  // 90 degrees both are 1, giving 0.7071 each.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quaternion Quaternion::Inverse(Quaternion q) {
  float n = Dot(q, q);
  if (n == 0.0f) return Identity();
  // Dividing by the squared length inverts non-unit quaternions too: w = 2 becomes 0.5.
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::min(std::fabs(Dot(Normalize(a), Normalize(b))), 1.0f);
  // Gaps under roughly 0.16 degrees count as 0, which makes RotateTowards return its target
  // exactly.
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * mathf::kRad2Deg;
}

Quaternion Quaternion::Normalize(Quaternion q) {
  float m = std::sqrt(Dot(q, q));
  if (m < mathf::kEpsilon) return Identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, mathf::Clamp01(t)); }

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  return Normalize(Quaternion(glm::slerp(Normalize(a).Glm(), Normalize(b).Glm(), t)));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, mathf::Clamp01(t)); }

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
  // Negating b leaves its rotation unchanged but puts it on a's side, so the blend takes the short
  // way.
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  float s = 1.0f - t;
  return Normalize({a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // With 90 degrees to go and a limit of 30, t is 1/3. The cap at 1 prevents overshoot.
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

Quaternion operator*(Quaternion a, Quaternion b) { return Quaternion(a.Glm() * b.Glm()); }

Vector3 operator*(Quaternion q, Vector3 v) { return Vector3(q.Glm() * v.Glm()); }

std::string Quaternion::ToString() const {
  auto shown = [](float v) { return std::fabs(v) < 5e-6f ? 0.0f : v; };  // no "-0.00000"
  return fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", shown(x), shown(y), shown(z), shown(w));
}

}  // namespace bc::engine
