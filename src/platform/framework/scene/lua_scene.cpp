#include "platform/framework/lua_framework_internal.h"

#include <string>

#include "platform/framework/scene/scene_component.h"

namespace bc::framework {

void RegisterFrameworkSceneBindings(bc::lua::Env& env) {
  Component<SceneComponent>(env, "Framework.SceneComponent")
      .Summary("The loaded scene.")
      .Property("SceneName", &SceneComponent::SceneName)
      .Doc("Name of the start scene.")
      .Property("BuildCount", &SceneComponent::BuildCount)
      .Doc("How often the start scene has been built (a restart builds it again).");
}

}  // namespace bc::framework
