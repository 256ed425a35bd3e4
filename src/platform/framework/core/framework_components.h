#pragma once
#include <string>
#include <vector>

#include "platform/engine/objects/component_type_registry.h"

namespace bc::framework {

// Adds the framework's component types ("Framework.BaseComponent", ...) to an
// engine's component type registry so start scenes can name them.
void RegisterFrameworkComponentTypes(bc::engine::ComponentTypeRegistry& registry);
// Their names, in the order a default start scene creates them.
std::vector<std::string> FrameworkComponentTypeNames();

}  // namespace bc::framework
