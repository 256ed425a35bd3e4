#pragma once
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/math/quaternion.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

// A bad value in scene data; what() names the place first:
// "objects[0].components[2].fields.resourceMode: expected string, got number".
class FieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a component's saved field values (a JSON object) and remembers which
// keys were read, so that the rest can be reported as unknown fields.
//
// Values: bool; integers (range-checked); float/double; string; vectors as
// [x, y(, z)] or {"x":…, "y":…}; quaternions as [x, y, z, w] or {"x","y","z","w"};
// lists of those as arrays; enumerations by member name (ReadEnum).
class FieldReader {
 public:
  // `fields` must be a JSON object; `place` is where it sits ("objects[0].components[2].fields").
  FieldReader(const nlohmann::json& fields, std::string place);

  const std::string& Place() const { return place_; }
  std::string PlaceOf(std::string_view key) const;
  bool Has(std::string_view key) const;

  // Leaves `out` alone and returns false when the key is absent; throws
  // FieldError when the value does not fit T.
  template <class T>
  bool Read(std::string_view key, T& out) const {
    const nlohmann::json* v = Take(key);
    if (!v) return false;
    Convert(*v, out, PlaceOf(key));
    return true;
  }
  template <class T>
  T Get(std::string_view key, T fallback) const {
    Read(key, fallback);
    return fallback;
  }

  // A number of seconds from 0 to `max`; anything else fails naming the key.
  bool ReadSeconds(std::string_view key, double& out, double max) const;

  template <class E>
  bool ReadEnum(std::string_view key, E& out, std::initializer_list<std::pair<std::string_view, E>> names) const {
    std::string name;
    if (!Read(key, name)) return false;
    for (auto& [n, e] : names)
      if (n == name) {
        out = e;
        return true;
      }
    std::string expected;
    for (auto& [n, e] : names) expected += (expected.empty() ? "" : ", ") + std::string(n);
    Fail(key, "unknown value \"" + name + "\" (expected one of " + expected + ")");
  }

  // A nested object, checked for unknown keys along with this reader.
  FieldReader Object(std::string_view key) const;
  // The raw value (marked read), or null when absent.
  const nlohmann::json* Raw(std::string_view key) const { return Take(key); }

  [[noreturn]] void Fail(std::string_view key, std::string_view message) const;
  // Throws FieldError for the first key nobody read, here or in nested readers.
  void CheckAllRead() const;

  // Conversions, usable for nested values too.
  static void Convert(const nlohmann::json& v, bool& out, const std::string& place);
  static void Convert(const nlohmann::json& v, std::string& out, const std::string& place);
  static void Convert(const nlohmann::json& v, double& out, const std::string& place);
  static void Convert(const nlohmann::json& v, float& out, const std::string& place);
  static void Convert(const nlohmann::json& v, Vector2& out, const std::string& place);
  static void Convert(const nlohmann::json& v, Vector3& out, const std::string& place);
  static void Convert(const nlohmann::json& v, Vector2Int& out, const std::string& place);
  static void Convert(const nlohmann::json& v, Vector3Int& out, const std::string& place);
  static void Convert(const nlohmann::json& v, Quaternion& out, const std::string& place);
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  static void Convert(const nlohmann::json& v, I& out, const std::string& place) {
    int64_t lo = int64_t(std::numeric_limits<I>::min());
    uint64_t hi = uint64_t(std::numeric_limits<I>::max());
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > hi) OutOfRange(v, place, lo, hi);
      out = I(u);
    } else if (v.is_number_integer()) {
      int64_t i = v.get<int64_t>();
      if (i < lo || (i > 0 && uint64_t(i) > hi)) OutOfRange(v, place, lo, hi);
      out = I(i);
    } else {
      Mismatch(v, "integer", place);
    }
  }
  template <class T>
  static void Convert(const nlohmann::json& v, std::vector<T>& out, const std::string& place) {
    if (!v.is_array()) Mismatch(v, "array", place);
    std::vector<T> items(v.size());
    for (size_t i = 0; i < v.size(); ++i) Convert(v[i], items[i], place + "[" + std::to_string(i) + "]");
    out = std::move(items);
  }
  template <class T>
  static void Convert(const nlohmann::json& v, std::optional<T>& out, const std::string& place) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    T value{};
    Convert(v, value, place);
    out = std::move(value);
  }

  // "expected string, got number"
  [[noreturn]] static void Mismatch(const nlohmann::json& v, std::string_view expected, const std::string& place);
  // JSON type name, with integers and fractional numbers told apart.
  static std::string TypeName(const nlohmann::json& v);

 private:
  struct Usage {
    std::set<std::string, std::less<>> read;
    std::vector<std::shared_ptr<const FieldReader>> nested;
  };
  const nlohmann::json* Take(std::string_view key) const;
  [[noreturn]] static void OutOfRange(const nlohmann::json& v, const std::string& place, int64_t lo, uint64_t hi);

  const nlohmann::json* fields_;
  std::string place_;
  std::shared_ptr<Usage> usage_;
};

}  // namespace bc::engine
