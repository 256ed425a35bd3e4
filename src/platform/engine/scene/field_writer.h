#pragma once
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/math/color.h"
#include "platform/engine/math/quaternion.h"
#include "platform/engine/math/vector.h"

namespace bc::engine {

// The inverse of FieldReader: collects a component's field values as the
// scene format writes them, so that what a component saves it can read back
// with Configure (Instantiate copies components this way).
class FieldWriter {
 public:
  template <class T>
  void Write(std::string_view key, const T& value) {
    fields_[std::string(key)] = ToJson(value);
  }
  template <class E>
  void WriteEnum(std::string_view key, E value, std::initializer_list<std::pair<std::string_view, E>> names) {
    for (auto& [n, e] : names)
      if (e == value) return Write(key, std::string(n));
  }
  // A value already in the scene format.
  void WriteRaw(std::string_view key, nlohmann::json value) { fields_[std::string(key)] = std::move(value); }

  const nlohmann::json& Fields() const { return fields_; }
  nlohmann::json Take() { return std::exchange(fields_, nlohmann::json::object()); }

  static nlohmann::json ToJson(bool v) { return v; }
  static nlohmann::json ToJson(const std::string& v) { return v; }
  static nlohmann::json ToJson(std::string_view v) { return std::string(v); }
  static nlohmann::json ToJson(const char* v) { return std::string(v); }
  static nlohmann::json ToJson(double v) { return v; }
  // Widened exactly, so that reading it back as a float gives the same float.
  static nlohmann::json ToJson(float v) { return double(v); }
  static nlohmann::json ToJson(Vector2 v) { return {double(v.x), double(v.y)}; }
  static nlohmann::json ToJson(Vector3 v) { return {double(v.x), double(v.y), double(v.z)}; }
  static nlohmann::json ToJson(Vector2Int v) { return {v.x, v.y}; }
  static nlohmann::json ToJson(Vector3Int v) { return {v.x, v.y, v.z}; }
  static nlohmann::json ToJson(const Color& c) { return {double(c.r), double(c.g), double(c.b), double(c.a)}; }
  static nlohmann::json ToJson(const Quaternion& q) { return {double(q.x), double(q.y), double(q.z), double(q.w)}; }
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  static nlohmann::json ToJson(I v) {
    return v;
  }
  template <class T>
  static nlohmann::json ToJson(const std::vector<T>& items) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& item : items) a.push_back(ToJson(item));
    return a;
  }
  template <class T>
  static nlohmann::json ToJson(const std::optional<T>& v) {
    return v ? ToJson(*v) : nlohmann::json(nullptr);
  }

 private:
  nlohmann::json fields_ = nlohmann::json::object();
};

}  // namespace bc::engine
