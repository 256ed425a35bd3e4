#pragma once
#include <string>
#include <vector>

#include "platform/engine/objects/component_registry.h"

namespace bc::framework {

// Adds the framework's component types ("Framework.BaseComponent", ...) to an
// engine's registry so start scenes can name them.
void RegisterFrameworkComponentTypes(bc::engine::ComponentRegistry& registry);
// Their names, in the order a default start scene creates them.
std::vector<std::string> FrameworkComponentTypeNames();

}  // namespace bc::framework
