/*
 * Stores configuration as text in one name-to-value map and converts a value each time it is read,
 * so a wrong type shows up at the read and not at the load. The typed getters share Find and one
 * pattern: a missing name gives the caller's default, while a value that does not convert throws
 * std::invalid_argument.
 */
#include "platform/framework/data/config_component.h"

#include <charconv>
#include <stdexcept>

#include "platform/framework/data/text_table.h"

namespace bc::framework {

void ConfigComponent::ParseData(std::string_view text) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Parsed in full before the map is touched, so a throw here leaves the old values as they were.
  // The loop then overwrites existing names, unlike AddConfig.
  auto pairs = ParseKeyValueLines(text, "config");
  for (auto& [k, v] : pairs) values_[k] = v;
}

bool ConfigComponent::AddConfig(std::string_view name, std::string_view value) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return values_.emplace(std::string(name), std::string(value)).second;
}

bool ConfigComponent::RemoveConfig(std::string_view name) {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = values_.find(name);
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

std::optional<std::string> ConfigComponent::Find(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool ConfigComponent::GetBool(std::string_view name, bool defaultValue) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto v = Find(name);
  if (!v) return defaultValue;
  // Spellings must match exactly: "TRUE", "yes" or an empty value throws.
  if (*v == "true" || *v == "True" || *v == "1") return true;
  if (*v == "false" || *v == "False" || *v == "0") return false;
  throw std::invalid_argument("config " + std::string(name) + " is not a bool: " + *v);
}

int64_t ConfigComponent::GetInt(std::string_view name, int64_t defaultValue) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto v = Find(name);
  if (!v) return defaultValue;
  int64_t out = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  // The whole value must be consumed: "12" gives 12, but "12ms" stops at the m and throws. A
  // leading space or plus sign, or a number beyond int64_t, throws too.
  if (ec != std::errc() || p != v->data() + v->size())
    throw std::invalid_argument("config " + std::string(name) + " is not an integer: " + *v);
  return out;
}

double ConfigComponent::GetFloat(std::string_view name, double defaultValue) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto v = Find(name);
  if (!v) return defaultValue;
  double out = 0;
  // from_chars ignores the locale, so the decimal separator is a point; "1e3" reads as 1000.
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  if (ec != std::errc() || p != v->data() + v->size())
    throw std::invalid_argument("config " + std::string(name) + " is not a number: " + *v);
  return out;
}

std::string ConfigComponent::GetString(std::string_view name, std::string_view defaultValue) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto v = Find(name);
  return v ? *v : std::string(defaultValue);
}

}  // namespace bc::framework
