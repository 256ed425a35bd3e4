#include "script/script_types.h"

#include "platform/framework/procedure_base.h"
#include "script/procedure_lua_adapter.h"

void RegisterScriptComponentTypes(bc::engine::ComponentRegistry& registry) { (void)registry; }

void RegisterScriptProcedureTypes() {
  bc::framework::ProcedureTypes::Register<ProcedureLuaAdapter>("ProcedureLuaAdapter");
}
