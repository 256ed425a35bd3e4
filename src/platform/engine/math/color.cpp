/*
 * Blends, prints and compares colours and reads them from saved data. ReadColor accepts a hex
 * string, an array or an object, hands strings to FromHex, and reports bad input as a FieldError
 * that carries the field's place.
 */
#include "platform/engine/math/color.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/engine/scene/field_reader.h"
#include "platform/engine/math/mathf.h"

namespace bc::engine {
namespace {

Color FromHex(const std::string& text, const std::string& place) {
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw FieldError(fmt::format("{}: \"{}\" is not a colour (#RRGGBB or #RRGGBBAA)", place, text));
  };
  // '?' is no hex digit, so this call serves to throw the shared error. The length test must come
  // first, as it guarantees that text[0] exists.
  if (text.size() != 7 && text.size() != 9) digit('?');
  if (text[0] != '#') digit('?');
  float channel[4] = {1, 1, 1, 1};
  // Each pass reads two digits: "#FF8000" gives 255, 128 and 0, so 1, about 0.502 and 0. With
  // seven characters the loop ends after blue and alpha keeps its 1.
  for (size_t i = 0; 1 + 2 * i < text.size(); ++i)
    channel[i] = float(digit(text[1 + 2 * i]) * 16 + digit(text[2 + 2 * i])) / 255.0f;
  return {channel[0], channel[1], channel[2], channel[3]};
}

}  // namespace

Color Color::Lerp(Color from, Color to, float t) {
  t = mathf::Clamp01(t);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

std::string Color::ToString() const { return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", r, g, b, a); }

bool operator==(const Color& x, const Color& y) {
  auto near = [](float p, float q) { return std::fabs(p - q) <= 1e-5f; };
  return near(x.r, y.r) && near(x.g, y.g) && near(x.b, y.b) && near(x.a, y.a);
}

bool ReadColor(const FieldReader& fields, std::string_view key, Color& out) {
  const nlohmann::json* v = fields.Raw(key);
  if (!v) return false;
  std::string place = fields.PlaceOf(key);
  if (v->is_string()) {
    out = FromHex(v->get<std::string>(), place);
    return true;
  }
  float c[4] = {1, 1, 1, 1};
  static constexpr const char* kNames[] = {"r", "g", "b", "a"};
  if (v->is_array()) {
    if (v->size() != 3 && v->size() != 4)
      throw FieldError(fmt::format("{}: expected 3 or 4 numbers, got {}", place, v->size()));
    for (size_t i = 0; i < v->size(); ++i) FieldReader::Convert((*v)[i], c[i], fmt::format("{}[{}]", place, i));
  } else if (v->is_object()) {
    for (auto& [k, value] : v->items()) {
      size_t i = 0;
      while (i < 4 && k != kNames[i]) ++i;
      if (i == 4) throw FieldError(fmt::format("{}.{}: unknown field", place, k));
      FieldReader::Convert(value, c[i], place + "." + k);
    }
    // Only r, g and b are required; a missing alpha keeps the 1 set above.
    for (size_t i = 0; i < 3; ++i)
      if (!v->contains(kNames[i])) throw FieldError(fmt::format("{}: missing \"{}\"", place, kNames[i]));
  } else {
    FieldReader::Mismatch(*v, "colour", place);
  }
  // Written only after each check has passed, so a throw leaves the caller's colour unchanged.
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

}  // namespace bc::engine
