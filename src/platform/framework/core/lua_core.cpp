/*
 * Binds the framework's component base, the shutdown enum and BaseComponent to Lua. The enum is
 * bound directly, while each class is handed to DeferClass with a callback that fills in its
 * members.
 */
#include "platform/framework/lua_framework_internal.h"

#include "platform/engine/objects/component.h"
#include "platform/framework/core/base_component.h"

namespace bc::framework {

void RegisterFrameworkCoreBindings(bc::lua::Env& env) {
  DeferClass<FrameworkComponent>(env, "Framework.FrameworkComponent", [](Class<FrameworkComponent>& cls) {
    // The engine's Component becomes the Lua base only if this state already has that class;
    // otherwise FrameworkComponent is bound without a base.
    if (bc::lua::FindClass(cls.State(), bc::lua::TypeKey<bc::engine::Component>())) cls.Base<bc::engine::Component>();
  });

  bc::lua::Enum<ShutdownType>(env, "Framework.ShutdownType",
                              {{"None", ShutdownType::None}, {"Restart", ShutdownType::Restart}, {"Quit", ShutdownType::Quit}});
  // Shutdown is bound as a static, so a script passes just a ShutdownType and needs no component
  // instance.
  DeferClass<BaseComponent>(env, "Framework.BaseComponent", [](Class<BaseComponent>& cls) {
    Component(cls)
      .Summary("The framework's base: resource mode, frame rate, shutdown.")
      .Property("EditorResourceMode", &BaseComponent::EditorResourceMode, &BaseComponent::SetEditorResourceMode)
      .Doc("True when scripts and resources are read from the project folders (Assets/Lua) instead of bundles.")
      .Property("FrameRate", &BaseComponent::FrameRate, &BaseComponent::SetFrameRate)
      .Doc("Frame-rate cap of the application.")
      .Static("Shutdown", [](ShutdownType t) { BaseComponent::Shutdown(t); })
      .Doc("shutdownType", "Ends the game: Framework.ShutdownType.Restart builds the start scene again, Quit ends the run after this frame.");
  });
}

}  // namespace bc::framework
