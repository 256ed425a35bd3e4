/*
 * Fills the two name-to-class registries a start scene draws on, and writes a fallback scene whose
 * text refers to those names. The runner calls both registration functions before it loads a
 * scene. DefaultSceneJson also queries the procedure registry, so its result depends on what has
 * been registered by then.
 */
#include "app/app_components.h"

#include <nlohmann/json.hpp>

#include "app/game_entry.h"
#include "app/startup/procedure_check_version.h"
#include "app/startup/procedure_init.h"
#include "app/startup/procedure_lua.h"
#include "app/startup/procedure_update_resource.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/fsm/procedure_base.h"
#include "script/lua_component.h"
#include "script/script_types.h"
#include "script/adapters/ui_loading.h"
#include "services/services_components.h"
#include "world/world_components.h"

using bc::script::LuaComponent;
using bc::script::RegisterScriptComponentTypes;
using bc::script::RegisterScriptProcedureTypes;
using bc::script::UILoading;
using bc::services::RegisterServicesComponentTypes;
using bc::world::RegisterWorldComponentTypes;

namespace bc::app {

// The start scene fuzz target repeats these direct registrations and aborts when the two name
// lists differ, so a type added here must be added there too.
void RegisterComponentTypes(bc::engine::ComponentTypeRegistry& registry) {
  bc::framework::RegisterFrameworkComponentTypes(registry);
  registry.Register<LuaComponent>("LuaComponent");
  registry.Register<UILoading>("UILoading");
  registry.Register<GameEntry>("GameEntry");
  RegisterServicesComponentTypes(registry);
  RegisterWorldComponentTypes(registry);
  RegisterScriptComponentTypes(registry);
}

void RegisterProcedureTypes() {
  bc::framework::ProcedureTypes::Register<ProcedureInit>("ProcedureInit");
  bc::framework::ProcedureTypes::Register<ProcedureLua>("ProcedureLua");
  // A type registered under these names already (a test's stand-in) is kept.
  if (!bc::framework::ProcedureTypes::Has("ProcedureCheckVersion"))
    bc::framework::ProcedureTypes::Register<ProcedureCheckVersion>("ProcedureCheckVersion");
  if (!bc::framework::ProcedureTypes::Has("ProcedureUpdateResource"))
    bc::framework::ProcedureTypes::Register<ProcedureUpdateResource>("ProcedureUpdateResource");
  RegisterScriptProcedureTypes();
}

std::string DefaultSceneJson(bool hasLoadingScript) {
  using nlohmann::json;
  json components = json::array();
  for (const auto& type : bc::framework::FrameworkComponentTypeNames()) {
    json c = {{"type", type}};
    if (type == "Framework.BaseComponent") c["fields"] = {{"m_EditorResourceMode", true}};
    if (type == "Framework.ProcedureComponent") {
      json names = json::array();
      // Lists just the names registered so far, in this order. The entrance below is written
      // without that check, so ProcedureInit has to be registered first.
      for (const char* p : {"ProcedureInit", "ProcedureCheckVersion", "ProcedureUpdateResource", "ProcedureLua"})
        if (bc::framework::ProcedureTypes::Has(p)) names.push_back(p);
      c["fields"] = {{"m_AvailableProcedureTypeNames", names}, {"m_EntranceProcedureTypeName", "ProcedureInit"}};
    }
    components.push_back(c);
  }
  components.push_back({{"type", "LuaComponent"}});
  components.push_back({{"type", "GameEntry"}});
  json loading = {{"type", "UILoading"}};
  // Without the script the entry has no "fields" key at all, just {"type": "UILoading"}.
  if (hasLoadingScript) loading["fields"] = {{"luaAsset", "UILoading"}};
  // nlohmann::json turns a braced list into an object only when every element is a pair starting
  // with a string. So {"name", "Game"} and its neighbour form one object, while the two scene
  // objects, not being such pairs, form an array.
  json scene = {
      {"name", "Start"},
      {"objects",
       {{{"name", "Game"}, {"components", components}},
        {{"name", "UILoading"}, {"components", {loading, {{"type", "Engine.AudioSource"}}}}}}},
  };
  return scene.dump(2);
}

}  // namespace bc::app
