#pragma once
#include "platform/engine/objects/component_type_registry.h"

namespace bc::world {

// The world's scene components, under the names scenes and scripts use.
void RegisterWorldComponentTypes(bc::engine::ComponentTypeRegistry& registry);

}  // namespace bc::world
