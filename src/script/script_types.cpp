/*
 * Makes the script adapters creatable by type name, components through the registry passed in and
 * the procedure through the static ProcedureTypes table, and names the default helpers for UI.
 */
#include "script/script_types.h"

#include "platform/framework/fsm/procedure_base.h"
#include "platform/framework/ui/ui_component.h"
#include "script/adapters/lua_entity_logic.h"
#include "script/adapters/procedure_lua_adapter.h"
#include "script/adapters/ui_form_logic_lua_adapter.h"

namespace bc::script {

// The first two names are repeated in the SetDefaultHelperTypeNames call below, so a rename has to
// change both places.
void RegisterScriptComponentTypes(bc::engine::ComponentTypeRegistry& registry) {
  registry.Register<CustomUIFormHelper>("CustomUIFormHelper");
  registry.Register<CustomUIGroupHelper>("CustomUIGroupHelper");
  registry.Register<UIFormLogicLuaAdapter>("UIFormLogicLuaAdapter");
  registry.Register<LuaEntityLogic>("LuaEntityLogic");
  registry.Register<SelectableComponent>("SelectableComponent");
  // Scripted forms need the adapter these helpers give every form.
  bc::framework::UIComponent::SetDefaultHelperTypeNames("CustomUIFormHelper", "CustomUIGroupHelper");
}

void RegisterScriptProcedureTypes() {
  bc::framework::ProcedureTypes::Register<ProcedureLuaAdapter>("ProcedureLuaAdapter");
}

}  // namespace bc::script
