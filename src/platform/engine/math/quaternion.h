#pragma once
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "platform/engine/math/vector.h"

namespace bc::engine {

// A rotation as a unit quaternion (x, y, z, w).
//
// Euler angles follow the engine convention: degrees, applied about z first,
// then x, then y (so Euler(x, y, z) = AngleAxis(y, up) * AngleAxis(x, right) *
// AngleAxis(z, forward)); EulerAngles() returns each angle in [0, 360).
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
  explicit Quaternion(const glm::quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
  glm::quat Glm() const { return glm::quat(w, x, y, z); }

  static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }

  static Quaternion Euler(float ex, float ey, float ez);
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  Vector3 EulerAngles() const;

  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // Angle in degrees and unit axis; the identity gives 0 about the x axis.
  void ToAngleAxis(float& degrees, Vector3& axis) const;
  // Rotation whose forward (z) looks along `forward` and whose up is as close to `up` as it can be.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
  static Quaternion FromToRotation(Vector3 from, Vector3 to);

  static Quaternion Inverse(Quaternion q);
  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations.
  static float Angle(Quaternion a, Quaternion b);
  static Quaternion Normalize(Quaternion q);
  Quaternion Normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }

  // Spherical interpolation, the short way round; t clamped to [0, 1].
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  // Normalised linear interpolation, the short way round; t clamped to [0, 1].
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);

  // Rotation b followed by rotation a.
  friend Quaternion operator*(Quaternion a, Quaternion b);
  friend Vector3 operator*(Quaternion q, Vector3 v);
  // Same rotation (q and -q are the same rotation).
  friend bool operator==(Quaternion a, Quaternion b) { return Dot(a, b) > 1.0f - 1e-6f || Dot(a, b) < -1.0f + 1e-6f; }

  std::string ToString() const;
};

}  // namespace bc::engine
