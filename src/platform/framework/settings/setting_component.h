#pragma once
#include <string>

#include "platform/framework/core/framework_component.h"
#include "platform/framework/settings/settings_store.h"

namespace bc::framework {

// The player's persistent settings, kept in a JSON file in the read-write
// folder. Loaded before the first use; saved by Save (and by GameEntry when
// the application quits).
class SettingComponent : public FrameworkComponent {
 public:
  SettingsStore& Store();
  std::filesystem::path SettingFile() const;

  // Reloads from the file; a damaged or unreadable file is logged as an error.
  bool Load();
  // Logs an error and returns false when the file cannot be written.
  bool Save();

  bool HasSetting(std::string_view key) { return Store().HasSetting(key); }
  bool RemoveSetting(std::string_view key) { return Store().RemoveSetting(key); }
  void RemoveAllSettings() { Store().RemoveAllSettings(); }
  size_t Count() { return Store().Count(); }
  std::vector<std::string> GetAllSettingNames() { return Store().GetAllSettingNames(); }
  bool GetBool(std::string_view key, bool d = false) { return Store().GetBool(key, d); }
  int64_t GetInt(std::string_view key, int64_t d = 0) { return Store().GetInt(key, d); }
  double GetFloat(std::string_view key, double d = 0) { return Store().GetFloat(key, d); }
  std::string GetString(std::string_view key, std::string_view d = {}) { return Store().GetString(key, d); }
  void SetBool(std::string_view key, bool v) { Store().SetBool(key, v); }
  void SetInt(std::string_view key, int64_t v) { Store().SetInt(key, v); }
  void SetFloat(std::string_view key, double v) { Store().SetFloat(key, v); }
  void SetString(std::string_view key, std::string_view v) { Store().SetString(key, v); }

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  void Start() override { Store(); }

 private:
  std::string m_SettingFileName = "settings.json";
  SettingsStore store_;
  bool loaded_ = false;
};

}  // namespace bc::framework
