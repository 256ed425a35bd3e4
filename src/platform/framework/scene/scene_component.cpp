/*
 * Both getters ask the engine's Scenes() on every call, so nothing is cached here.
 */
#include "platform/framework/scene/scene_component.h"

#include "platform/engine/core/engine.h"

namespace bc::framework {

std::string SceneComponent::SceneName() const { return GetEngine().Scenes().SceneName(); }
uint64_t SceneComponent::BuildCount() const { return GetEngine().Scenes().BuildCount(); }

}  // namespace bc::framework
