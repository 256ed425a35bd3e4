#pragma once
#include <cstdint>
#include <random>

#include "platform/engine/math/quaternion.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

// The engine's random numbers; seed it with InitState for repeatable runs.
class Random {
 public:
  Random();  // seeded from the system's entropy source
  explicit Random(uint32_t seed) { InitState(seed); }

  void InitState(uint32_t seed) { engine_.seed(seed); }

  // min <= n < max; min when the two are equal; max < n <= min when reversed.
  int Range(int min, int max);
  // min <= x <= max, either order.
  float Range(float min, float max);
  // 0 <= x <= 1.
  float Value();
  Vector2 InsideUnitCircle();
  Vector3 InsideUnitSphere();
  Vector3 OnUnitSphere();
  Quaternion Rotation();

 private:
  std::mt19937 engine_;
};

}  // namespace bc::engine
