#include "app/lua_bindings.h"

#include "app/lua_app.h"
#include "platform/framework/lua_framework.h"
#include "proto/lua_proto.h"
#include "script/lua_script.h"
// Modules whose bindings are still being written join as their headers land.
#if __has_include("platform/engine/lua_engine.h")
#include "platform/engine/lua_engine.h"
#define BOARDCORE_HAS_ENGINE_BINDINGS 1
#endif
#if __has_include("platform/framework/lua_framework_net.h")
#include "platform/framework/lua_framework_net.h"
#define BOARDCORE_HAS_FRAMEWORK_NET_BINDINGS 1
#endif
#if __has_include("net/lua_net.h")
#include "net/lua_net.h"
#define BOARDCORE_HAS_NET_BINDINGS 1
#endif
#if __has_include("world/lua_world.h")
#include "world/lua_world.h"
#define BOARDCORE_HAS_WORLD_BINDINGS 1
#endif
#if __has_include("services/lua_services.h")
#include "services/lua_services.h"
#define BOARDCORE_HAS_SERVICES_BINDINGS 1
#endif

namespace bc::app {

// Bases before the classes built on them: engine, framework, then the system's own.
void RegisterAllBindings(bc::lua::Env& env) {
#ifdef BOARDCORE_HAS_ENGINE_BINDINGS
  bc::engine::RegisterEngineBindings(env);
#endif
  bc::framework::RegisterFrameworkBindings(env);
#ifdef BOARDCORE_HAS_FRAMEWORK_NET_BINDINGS
  bc::framework::RegisterFrameworkNetBindings(env);
#endif
  RegisterProtoBindings(env);
#ifdef BOARDCORE_HAS_NET_BINDINGS
  RegisterNetBindings(env);
#endif
  RegisterScriptBindings(env);
  RegisterAppBindings(env);
#ifdef BOARDCORE_HAS_WORLD_BINDINGS
  RegisterWorldBindings(env);
#endif
#ifdef BOARDCORE_HAS_SERVICES_BINDINGS
  RegisterServicesBindings(env);
#endif
}

}  // namespace bc::app
