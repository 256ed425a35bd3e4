#pragma once
#include <string>

#include "platform/engine/objects/component_type_registry.h"

namespace bc::app {

// Adds every component type a start scene can name to the engine's registry.
void RegisterComponentTypes(bc::engine::ComponentTypeRegistry& registry);
// Adds the start-up procedure classes to the framework's procedure types.
void RegisterProcedureTypes();
// The start scene used when a project has no scene.json: every component with
// its defaults, the editor resource mode, and the loading screen (bound to the
// built-in resource "UILoading" when the project has one).
std::string DefaultSceneJson(bool hasLoadingScript);

}  // namespace bc::app
