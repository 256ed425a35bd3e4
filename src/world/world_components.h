#pragma once
#include "platform/engine/objects/component_registry.h"

// The world's scene components, under the names scenes and scripts use.
void RegisterWorldComponentTypes(bc::engine::ComponentRegistry& registry);
