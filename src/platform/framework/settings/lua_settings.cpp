/*
 * Puts the settings store within reach of Lua scripts by binding SettingComponent under a deferred
 * class. Calls go through the component's own methods, most of which reach the store through
 * Store(), so a script that touches settings before the component has started still triggers the
 * first load. Setters change values in memory only; a script has to call Save to get them written
 * at a chosen moment.
 */
#include "platform/framework/lua_framework_internal.h"

#include <string>

#include "platform/framework/settings/setting_component.h"

namespace bc::framework {

void RegisterFrameworkSettingBindings(bc::lua::Env& env) {
  // The lambdas take std::string by value because the component's methods take string_view: the
  // text then lives until the call returns. An omitted default arrives as an empty optional and
  // becomes false, 0 or "". The default covers absent keys only; a key holding another type makes
  // the store throw TypeError. For example, after SetFloat("x", 3), GetInt("x") throws, whereas
  // SetInt("x", 3) followed by GetFloat("x") gives 3.0.
  DeferClass<SettingComponent>(env, "Framework.SettingComponent", [](Class<SettingComponent>& cls) {
    Component(cls)
      .Summary("The settings store: typed values by key, saved to the read-write folder.")
      .Property("Count", &SettingComponent::Count)
      .Doc("Number of settings.")
      .Method("Save", &SettingComponent::Save)
      .Doc("", "Writes the settings file; false when it could not be written (the old file is kept).")
      .Method("Load", &SettingComponent::Load)
      .Doc("", "Reads the settings file again; a damaged or unreadable file is logged as an error.")
      .Method("HasSetting", [](SettingComponent& c, std::string k) { return c.HasSetting(k); })
      .Doc("settingName", "Whether the key exists.")
      .Method("RemoveSetting", [](SettingComponent& c, std::string k) { return c.RemoveSetting(k); })
      .Doc("settingName", "Removes the key; false when there was none.")
      .Method("RemoveAllSettings", &SettingComponent::RemoveAllSettings)
      .Doc("", "Removes every key.")
      .Method("GetAllSettingNames", &SettingComponent::GetAllSettingNames)
      .Doc("", "Every key.")
      .Method("GetBool", [](SettingComponent& c, std::string k, std::optional<bool> d) { return c.GetBool(k, d.value_or(false)); })
      .Doc("settingName, defaultValue", "The boolean under the key, or defaultValue (false).")
      .Method("GetInt", [](SettingComponent& c, std::string k, std::optional<int64_t> d) { return c.GetInt(k, d.value_or(0)); })
      .Doc("settingName, defaultValue", "The integer under the key, or defaultValue (0).")
      .Method("GetFloat", [](SettingComponent& c, std::string k, std::optional<double> d) { return c.GetFloat(k, d.value_or(0)); })
      .Doc("settingName, defaultValue", "The number under the key, or defaultValue (0).")
      .Method("GetString", [](SettingComponent& c, std::string k, std::optional<std::string> d) { return c.GetString(k, d.value_or("")); })
      .Doc("settingName, defaultValue", "The text under the key, or defaultValue (\"\").")
      .Method("SetBool", [](SettingComponent& c, std::string k, bool v) { c.SetBool(k, v); })
      .Doc("settingName, value", "Stores a boolean.")
      .Method("SetInt", [](SettingComponent& c, std::string k, int64_t v) { c.SetInt(k, v); })
      .Doc("settingName, value", "Stores an integer.")
      .Method("SetFloat", [](SettingComponent& c, std::string k, double v) { c.SetFloat(k, v); })
      .Doc("settingName, value", "Stores a number.")
      .Method("SetString", [](SettingComponent& c, std::string k, std::string v) { c.SetString(k, v); })
      .Doc("settingName, value", "Stores text.");
  });
}

}  // namespace bc::framework
