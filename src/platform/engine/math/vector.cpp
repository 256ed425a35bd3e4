/*
 * Implements the vector operations that need square roots, trigonometry, rounding or formatting.
 * Vector2 and Vector3 share templates for angles, stepping and length limits, so a change there
 * affects both. Inputs too short to have a direction give zero or the target instead of a division
 * by zero.
 */
#include "platform/engine/math/vector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/engine/math/mathf.h"

namespace bc::engine {
namespace {

// Below this length a vector has no usable direction.
constexpr float kNormalizeEpsilon = 1e-5f;

// Takes the arc cosine of the normalised dot product, so the result lies in [0, 180] and carries
// no turning direction.
template <class V>
float AngleBetween(V from, V to) {
  float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the ratio of parallel vectors just past 1, where acos returns NaN.
  float cos = mathf::Clamp(V::Dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(cos) * mathf::kRad2Deg;
}

template <class V>
V MoveTowardsImpl(V current, V target, float maxDistance) {
  V delta = target - current;
  float dist = delta.Magnitude();
  // The zero test matters when maxDistance is negative: the first test then fails for equal points
  // and the division below would be 0 / 0.
  if (dist <= maxDistance || dist == 0.0f) return target;
  // From (0, 0) to (3, 4) with a step of 2, the distance is 5 and the result (1.2, 1.6).
  return current + delta / dist * maxDistance;
}

template <class V>
V ClampMagnitudeImpl(V v, float maxLength) {
  float sq = v.SqrMagnitude();
  // Comparing squares saves the root for vectors already short enough. (3, 4) limited to 1 becomes
  // (0.6, 0.8).
  if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
  return v;
}

// What prints as zero prints without a sign.
float Shown(float v) { return std::fabs(v) < 0.005f ? 0.0f : v; }

}  // namespace

float Vector2::Magnitude() const { return glm::length(Glm()); }

Vector2 Vector2::Normalized() const {
  float m = Magnitude();
  return m > kNormalizeEpsilon ? *this / m : Zero();
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, mathf::Clamp01(t)); }
Vector2 Vector2::MoveTowards(Vector2 c, Vector2 t, float d) { return MoveTowardsImpl(c, t, d); }
Vector2 Vector2::ClampMagnitude(Vector2 v, float m) { return ClampMagnitudeImpl(v, m); }
float Vector2::Angle(Vector2 from, Vector2 to) { return AngleBetween(from, to); }
std::string Vector2::ToString() const { return fmt::format("({:.2f}, {:.2f})", Shown(x), Shown(y)); }

float Vector3::Magnitude() const { return glm::length(Glm()); }

Vector3 Vector3::Normalized() const {
  float m = Magnitude();
  return m > kNormalizeEpsilon ? *this / m : Zero();
}

Vector3 Vector3::Cross(Vector3 a, Vector3 b) { return Vector3(glm::cross(a.Glm(), b.Glm())); }
Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, mathf::Clamp01(t)); }
Vector3 Vector3::MoveTowards(Vector3 c, Vector3 t, float d) { return MoveTowardsImpl(c, t, d); }
Vector3 Vector3::ClampMagnitude(Vector3 v, float m) { return ClampMagnitudeImpl(v, m); }

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
  float sq = onNormal.SqrMagnitude();
  if (sq < 1e-15f) return Zero();
  // Dividing by the squared length lets onNormal have any usable length: (2, 3, 0) onto (0, 2, 0)
  // scales it by 6 / 4, giving (0, 3, 0).
  return onNormal * (Dot(v, onNormal) / sq);
}

// Expects a unit n, as its length enters squared. (1, -1, 0) off (0, 1, 0) becomes (1, 1, 0).
Vector3 Vector3::Reflect(Vector3 d, Vector3 n) { return d - n * (2.0f * Dot(d, n)); }
Vector3 Vector3::Min(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vector3 Vector3::Max(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
float Vector3::Angle(Vector3 from, Vector3 to) { return AngleBetween(from, to); }

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  float angle = Angle(from, to);
  // A zero dot product keeps the angle positive, so exactly opposite vectors give 180, not -180.
  return Dot(axis, Cross(from, to)) < 0.0f ? -angle : angle;
}

std::string Vector3::ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f})", Shown(x), Shown(y), Shown(z)); }

float Vector2Int::Magnitude() const { return std::sqrt(float(SqrMagnitude())); }
// A bare cast truncates towards zero; floor first sends -0.5 to -1 instead of 0.
Vector2Int Vector2Int::FloorToInt(Vector2 v) { return {int(std::floor(v.x)), int(std::floor(v.y))}; }
Vector2Int Vector2Int::RoundToInt(Vector2 v) { return {int(std::lrint(v.x)), int(std::lrint(v.y))}; }
Vector2Int Vector2Int::CeilToInt(Vector2 v) { return {int(std::ceil(v.x)), int(std::ceil(v.y))}; }
std::string Vector2Int::ToString() const { return fmt::format("({}, {})", x, y); }

float Vector3Int::Magnitude() const { return std::sqrt(float(SqrMagnitude())); }
Vector3Int Vector3Int::FloorToInt(Vector3 v) {
  return {int(std::floor(v.x)), int(std::floor(v.y)), int(std::floor(v.z))};
}
// lrint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
Vector3Int Vector3Int::RoundToInt(Vector3 v) {
  return {int(std::lrint(v.x)), int(std::lrint(v.y)), int(std::lrint(v.z))};
}
Vector3Int Vector3Int::CeilToInt(Vector3 v) {
  return {int(std::ceil(v.x)), int(std::ceil(v.y)), int(std::ceil(v.z))};
}
std::string Vector3Int::ToString() const { return fmt::format("({}, {}, {})", x, y, z); }

}  // namespace bc::engine
