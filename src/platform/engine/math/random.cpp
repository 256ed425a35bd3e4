/*
 * Draws its numbers from one mt19937 engine, so results after a given seed depend on which calls
 * are made and in what order. Value feeds the float Range, and those two feed the shape and
 * rotation samplers.
 */
#include "platform/engine/math/random.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/math/mathf.h"

namespace bc::engine {

Random::Random() {
  std::random_device rd;
  engine_.seed(rd());
}

int Random::Range(int min, int max) {
  if (min == max) return min;
  // 64-bit bounds: max - 1 and min + 1 never overflow.
  int64_t lo = min, hi = int64_t(max) - 1;
  // Reversed bounds still exclude max: Range(5, 2) draws from 3 to 5.
  if (max < min) lo = int64_t(max) + 1, hi = min;
  return int(std::uniform_int_distribution<int64_t>(lo, hi)(engine_));
}

float Random::Value() {
  // 24 random bits over 2^24 - 1 steps reach both 0 and 1 exactly.
  return float(engine_() >> 8) / float((1u << 24) - 1);
}

float Random::Range(float min, float max) {
  float lo = std::min(min, max), hi = std::max(min, max);
  return mathf::Clamp(lo + (hi - lo) * Value(), lo, hi);
}

Vector2 Random::InsideUnitCircle() {
  float angle = Value() * 2.0f * mathf::kPi;
  // Area grows with r squared; without the root, points would crowd the centre.
  float r = std::sqrt(Value());
  return {r * std::cos(angle), r * std::sin(angle)};
}

Vector3 Random::OnUnitSphere() {
  // Bands of equal height on a sphere have equal area, so a uniform z gives uniform points.
  float z = Range(-1.0f, 1.0f);
  float angle = Value() * 2.0f * mathf::kPi;
  float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(angle), r * std::sin(angle), z};
}

// Volume grows with r cubed, hence the cube root: 0.125 becomes radius 0.5.
Vector3 Random::InsideUnitSphere() { return OnUnitSphere() * std::cbrt(Value()); }

Quaternion Random::Rotation() {
  // Uniform over rotations (Shoemake).
  float u1 = Value(), u2 = Value() * 2.0f * mathf::kPi, u3 = Value() * 2.0f * mathf::kPi;
  float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
  return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)).Normalized();
}

}  // namespace bc::engine
