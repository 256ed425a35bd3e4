#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/framework/core/framework_component.h"

namespace bc::framework {

// Read-only configuration values of the game (from text resources).
class ConfigComponent : public FrameworkComponent {
 public:
  // Lines "name<TAB>value" or "name=value"; empty lines and '#' comments are
  // skipped. A malformed line throws std::invalid_argument naming the line and
  // nothing of the text is applied.
  void ParseData(std::string_view text);
  bool HasConfig(std::string_view name) const { return values_.find(name) != values_.end(); }
  bool AddConfig(std::string_view name, std::string_view value);
  bool RemoveConfig(std::string_view name);
  void RemoveAllConfigs() { values_.clear(); }
  size_t Count() const { return values_.size(); }

  bool GetBool(std::string_view name, bool defaultValue = false) const;
  int64_t GetInt(std::string_view name, int64_t defaultValue = 0) const;
  double GetFloat(std::string_view name, double defaultValue = 0) const;
  std::string GetString(std::string_view name, std::string_view defaultValue = {}) const;

 private:
  std::optional<std::string> Find(std::string_view name) const;
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace bc::framework
