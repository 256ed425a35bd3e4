#pragma once
#include "platform/engine/objects/component_registry.h"

// Component and procedure types of the script adapters, by the names scenes,
// prefabs and scripts know them by.
void RegisterScriptComponentTypes(bc::engine::ComponentRegistry& registry);
void RegisterScriptProcedureTypes();
