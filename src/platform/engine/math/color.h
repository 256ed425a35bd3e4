#pragma once
#include <string>

namespace bc::engine {

class FieldReader;

// An RGBA colour, each channel nominally 0 to 1 (not clamped, as blending
// code may overshoot). Equality is approximate (within 1e-5) like vectors'.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;

  constexpr Color() = default;
  constexpr Color(float r, float g, float b, float a = 1) : r(r), g(g), b(b), a(a) {}

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static Color Lerp(Color from, Color to, float t);

  std::string ToString() const;  // "RGBA(1.000, 0.500, 0.000, 1.000)"
  friend bool operator==(const Color& x, const Color& y);
};

// A colour field of saved data: [r, g, b], [r, g, b, a], {"r", "g", "b"(, "a")}
// or "#RRGGBB" / "#RRGGBBAA". Returns false when the key is absent; throws
// FieldError naming the key otherwise.
bool ReadColor(const FieldReader& fields, std::string_view key, Color& out);

}  // namespace bc::engine
