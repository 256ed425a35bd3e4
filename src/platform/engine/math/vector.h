/*
 * Defines small vectors passed by value, in float and int forms, with the arithmetic that the
 * rotation and random code builds on. Simple component arithmetic is inline here, while roots,
 * rounding and text live in the source file. Float vectors compare with a tolerance and int
 * vectors exactly. Int vectors turn into float ones implicitly, but the way back must name a
 * rounding.
 */
#pragma once
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>

// The engine's value vectors. Equality is approximate (within 1e-5), as game
// code compares positions that went through float arithmetic.
namespace bc::engine {

// A 2D vector in which y points up; a default-constructed one is zero.
struct Vector2 {
  float x = 0, y = 0;

  constexpr Vector2() = default;
  constexpr Vector2(float x, float y) : x(x), y(y) {}
  // Explicit, so a glm vector never turns into an engine one unnoticed; Glm() is the way out.
  explicit Vector2(const glm::vec2& v) : x(v.x), y(v.y) {}
  glm::vec2 Glm() const { return {x, y}; }

  static constexpr Vector2 Zero() { return {0, 0}; }
  static constexpr Vector2 One() { return {1, 1}; }
  static constexpr Vector2 Up() { return {0, 1}; }
  static constexpr Vector2 Down() { return {0, -1}; }
  static constexpr Vector2 Left() { return {-1, 0}; }
  static constexpr Vector2 Right() { return {1, 0}; }

  float Magnitude() const;
  // Skips the square root, so prefer it for comparing lengths, against a squared limit.
  float SqrMagnitude() const { return x * x + y * y; }
  Vector2 Normalized() const;
  // Changes this vector in place, whereas Normalized returns a copy. A length of 1e-5 or less
  // becomes zero, so the result isn't always a unit vector.
  void Normalize() { *this = Normalized(); }

  static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t);
  // A t outside [0, 1] extrapolates: from 0 to 10, t = 1.5 gives 15. Lerp clamps t and then calls
  // this.
  static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
  // Returns target itself once it is within maxDistance, so repeated steps arrive exactly and
  // don't oscillate.
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistance);
  // Multiplies component by component and returns a vector; Dot is the one that sums the products.
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength);
  // Unsigned angle in degrees.
  static float Angle(Vector2 from, Vector2 to);

  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend Vector2 operator*(float s, Vector2 a) { return a * s; }
  friend Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
  Vector2& operator+=(Vector2 b) { return *this = *this + b; }
  Vector2& operator-=(Vector2 b) { return *this = *this - b; }
  // The limit is 1e-5 squared, which avoids a root. Closeness isn't transitive: a can equal b and
  // b equal c while a differs from c, so don't rely on this for hash keys.
  friend bool operator==(Vector2 a, Vector2 b) { return (a - b).SqrMagnitude() < 1e-10f; }

  std::string ToString() const;
};

// A 3D vector with x right, y up and z forward, the axes that Quaternion's Euler and LookRotation
// are built on.
struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float x, float y, float z = 0) : x(x), y(y), z(z) {}
  // A Vector2 can stand wherever a Vector3 is expected, lying in the z = 0 plane.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: implicit like the engine's
  explicit Vector3(const glm::vec3& v) : x(v.x), y(v.y), z(v.z) {}
  glm::vec3 Glm() const { return {x, y, z}; }
  // Explicit because it drops z.
  explicit operator Vector2() const { return {x, y}; }

  static constexpr Vector3 Zero() { return {0, 0, 0}; }
  static constexpr Vector3 One() { return {1, 1, 1}; }
  static constexpr Vector3 Up() { return {0, 1, 0}; }
  static constexpr Vector3 Down() { return {0, -1, 0}; }
  static constexpr Vector3 Left() { return {-1, 0, 0}; }
  static constexpr Vector3 Right() { return {1, 0, 0}; }
  static constexpr Vector3 Forward() { return {0, 0, 1}; }
  static constexpr Vector3 Back() { return {0, 0, -1}; }

  float Magnitude() const;
  float SqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 Normalized() const;
  // As in Vector2, a length of 1e-5 or less becomes zero. Callers that need a direction test for
  // that, as Quaternion::AngleAxis does.
  void Normalize() { *this = Normalized(); }

  static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, since swapping the arguments negates the result. Cross(Up(), Forward()) is
  // Right(), which is how LookRotation finds its right vector.
  static Vector3 Cross(Vector3 a, Vector3 b);
  static Vector3 Lerp(Vector3 a, Vector3 b, float t);
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistance);
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength);
  static Vector3 Project(Vector3 v, Vector3 onNormal);
  // Removes the part of v along the normal, which needn't be a unit vector. With a near-zero
  // normal Project returns zero, so v comes back unchanged.
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }
  static Vector3 Reflect(Vector3 direction, Vector3 normal);
  // Works on each component separately, so the result may equal neither input: (1, 5, 0) and (3,
  // 2, 0) give (1, 2, 0).
  static Vector3 Min(Vector3 a, Vector3 b);
  static Vector3 Max(Vector3 a, Vector3 b);
  // Unsigned angle in degrees.
  static float Angle(Vector3 from, Vector3 to);
  // Angle in degrees, negative when the turn from `from` to `to` is clockwise seen along `axis`.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);

  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vector3 operator*(float s, Vector3 a) { return a * s; }
  friend Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  Vector3& operator+=(Vector3 b) { return *this = *this + b; }
  Vector3& operator-=(Vector3 b) { return *this = *this - b; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  // Tests the distance between the points, not each component, against 1e-5.
  friend bool operator==(Vector3 a, Vector3 b) { return (a - b).SqrMagnitude() < 1e-10f; }

  std::string ToString() const;
};

// Whole-number coordinates with exact arithmetic and equality, as long as values fit in an int.
struct Vector2Int {
  int x = 0, y = 0;

  constexpr Vector2Int() = default;
  constexpr Vector2Int(int x, int y) : x(x), y(y) {}
  // Lets int vectors go into the float functions. A float holds every integer exactly only up to
  // 16777216 in size; larger ones may be rounded.
  constexpr operator Vector2() const { return {float(x), float(y)}; }  // NOLINT: implicit like the engine's

  float Magnitude() const;
  // Summed in int: components up to 32767 in size fit, while two of 32768 would reach 2^31.
  int SqrMagnitude() const { return x * x + y * y; }
  // The subtraction picks the int operator, so the difference is exact and only the root is taken
  // in float.
  static float Distance(Vector2Int a, Vector2Int b) { return (a - b).Magnitude(); }
  static Vector2Int FloorToInt(Vector2 v);
  static Vector2Int RoundToInt(Vector2 v);  // halves go to the even neighbour
  static Vector2Int CeilToInt(Vector2 v);

  friend constexpr Vector2Int operator+(Vector2Int a, Vector2Int b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2Int operator-(Vector2Int a, Vector2Int b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2Int operator-(Vector2Int a) { return {-a.x, -a.y}; }
  friend constexpr Vector2Int operator*(Vector2Int a, int s) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(Vector2Int a, Vector2Int b) = default;

  std::string ToString() const;
};

// The 3D counterpart of Vector2Int, with the same exact equality and implicit step to float.
struct Vector3Int {
  int x = 0, y = 0, z = 0;

  constexpr Vector3Int() = default;
  constexpr Vector3Int(int x, int y, int z = 0) : x(x), y(y), z(z) {}
  constexpr operator Vector3() const { return {float(x), float(y), float(z)}; }  // NOLINT

  float Magnitude() const;
  // Three squares share one int here, so the limit is lower: components up to 26754 in size fit.
  int SqrMagnitude() const { return x * x + y * y + z * z; }
  static float Distance(Vector3Int a, Vector3Int b) { return (a - b).Magnitude(); }
  static Vector3Int FloorToInt(Vector3 v);
  // Halves go to the even neighbour, as in Vector2Int.
  static Vector3Int RoundToInt(Vector3 v);
  static Vector3Int CeilToInt(Vector3 v);

  friend constexpr Vector3Int operator+(Vector3Int a, Vector3Int b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vector3Int operator-(Vector3Int a, Vector3Int b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vector3Int operator-(Vector3Int a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector3Int operator*(Vector3Int a, int s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr bool operator==(Vector3Int a, Vector3Int b) = default;

  std::string ToString() const;
};

}  // namespace bc::engine
