#pragma once
// The smallest scene that runs a packed bundle's scripts: package resource
// mode, straight from ProcedureInit to ProcedureLua, a loading screen.
#include <string>

namespace testing_support {

// Empty keys leave the deployment's own defaults in place.
inline std::string PackageSceneJson(const std::string& luaPassword = "", const std::string& luaIv = "") {
  std::string deployment;
  if (!luaPassword.empty())
    deployment = R"("deployment": {"luaPassword": ")" + luaPassword + R"(", "luaIv": ")" + luaIv + R"("},)";
  return "{" + deployment + R"(
  "objects": [
    {"name": "Game", "components": [
      {"type": "Framework.BaseComponent", "fields": {"m_EditorResourceMode": false}},
      {"type": "Framework.ResourceComponent", "fields": {"m_ResourceMode": "Package"}},
      {"type": "Framework.FsmComponent"},
      {"type": "Framework.ProcedureComponent", "fields": {
        "m_AvailableProcedureTypeNames": ["ProcedureInit", "ProcedureLua"],
        "m_EntranceProcedureTypeName": "ProcedureInit"}},
      {"type": "Framework.SettingComponent"},
      {"type": "LuaComponent"},
      {"type": "GameEntry"}]},
    {"name": "UILoading", "components": [{"type": "UILoading"}]}]})";
}

}  // namespace testing_support
