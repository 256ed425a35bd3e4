/*
 * Makes the loaded scene readable from Lua: it defers a class binding for SceneComponent whose two
 * properties are backed by that component's getters, and adds no logic of its own.
 */
#include "platform/framework/lua_framework_internal.h"

#include <string>

#include "platform/framework/scene/scene_component.h"

namespace bc::framework {

void RegisterFrameworkSceneBindings(bc::lua::Env& env) {
  DeferClass<SceneComponent>(env, "Framework.SceneComponent", [](Class<SceneComponent>& cls) {
    Component(cls)
      .Summary("The loaded scene.")
      .Property("SceneName", &SceneComponent::SceneName)
      .Doc("Name of the start scene.")
      .Property("BuildCount", &SceneComponent::BuildCount)
      .Doc("How often the start scene has been built (a restart builds it again).");
  });
}

}  // namespace bc::framework
