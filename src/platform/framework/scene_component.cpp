/*
 * Forwards both queries to the engine's scenes on each call, so no copy can go stale.
 */
#include "platform/framework/scene_component.h"

#include "platform/engine/engine.h"

namespace bc::framework {

std::string SceneComponent::SceneName() const { return GetEngine().Scenes().SceneName(); }
uint64_t SceneComponent::BuildCount() const { return GetEngine().Scenes().BuildCount(); }

}  // namespace bc::framework
