#pragma once
#include "platform/engine/objects/component_type_registry.h"

namespace bc::script {

// Component and procedure types of the script adapters, by the names scenes,
// prefabs and scripts know them by.
void RegisterScriptComponentTypes(bc::engine::ComponentTypeRegistry& registry);
void RegisterScriptProcedureTypes();

}  // namespace bc::script
