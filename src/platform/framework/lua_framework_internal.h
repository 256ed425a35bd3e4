#pragma once
// Shared by the framework's binding files (<module>/lua_<module>.cpp); the
// entry points for everyone else are lua_framework.h, network/lua_network.h
// and transfer/lua_transfer.h.
#include "platform/framework/core/framework_component.h"
#include "platform/framework/event/event_args.h"
#include "platform/lua/lua_binding.h"

namespace bc::framework {

using bc::lua::Class;
using bc::lua::DeferClass;
using bc::lua::Function;
using bc::lua::Ref;

// A framework component class: its base is Framework.FrameworkComponent.
//   DeferClass<T>(env, "Framework.X", [](Class<T>& cls) { Component(cls).Method(...); });
template <class T>
Class<T>& Component(Class<T>& c) {
  return c.template Base<FrameworkComponent>();
}

// A class on Engine.Component when the engine is registered too.
template <class T>
Class<T>& EngineComponent(Class<T>& c) {
  if (bc::lua::FindClass(c.State(), bc::lua::TypeKey<bc::engine::Component>())) c.template Base<bc::engine::Component>();
  return c;
}

// Event arguments: on Framework.GameEventArgs, with the id to subscribe to.
template <class T>
Class<T>& Args(Class<T>& c, const char* summary) {
  return c.template Base<GameEventArgs>().Summary(summary).Constant("EventId", T::EventId).Doc("The id to subscribe to.");
}

// Called by RegisterFrameworkBindings, in this order.
void RegisterFrameworkCoreBindings(bc::lua::Env& env);      // FrameworkComponent, BaseComponent, ShutdownType
void RegisterFrameworkFsmBindings(bc::lua::Env& env);       // states, machines, procedures
void RegisterFrameworkResourceBindings(bc::lua::Env& env);  // ResourceMode, ResourceComponent
void RegisterFrameworkSettingBindings(bc::lua::Env& env);
void RegisterFrameworkDataBindings(bc::lua::Env& env);      // config, data nodes, data tables, localization
void RegisterFrameworkDebuggerBindings(bc::lua::Env& env);
void RegisterFrameworkTransferComponentBindings(bc::lua::Env& env);  // downloads, web requests
void RegisterFrameworkPoolBindings(bc::lua::Env& env);
void RegisterFrameworkSceneBindings(bc::lua::Env& env);
void RegisterFrameworkSoundBindings(bc::lua::Env& env);
void RegisterFrameworkUiBindings(bc::lua::Env& env);
void RegisterFrameworkEntityBindings(bc::lua::Env& env);
void RegisterFrameworkFileBindings(bc::lua::Env& env);

// GameEventArgs and EventComponent; called by RegisterFrameworkNetBindings
// before the network's event arguments.
void RegisterFrameworkEventBindings(bc::lua::Env& env);
// Called by RegisterFrameworkTransferBindings, which needs the event classes:
// the resource update's members, enumeration and event arguments, and the UI's
// event arguments.
void RegisterFrameworkResourceUpdateBindings(bc::lua::Env& env);
void RegisterFrameworkUiEventBindings(bc::lua::Env& env);

}  // namespace bc::framework
