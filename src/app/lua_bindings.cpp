#include "app/lua_bindings.h"

#include "app/lua_app.h"
#include "net/lua_net.h"
#include "platform/engine/lua_engine.h"
#include "platform/framework/network/lua_network.h"
#include "platform/framework/lua_framework.h"
#include "platform/framework/transfer/lua_transfer.h"
#include "platform/lua/strict/strict_tables.h"
#include "proto/lua_proto.h"
#include "script/lua_script.h"
// Modules still being written join as their headers land.
#if __has_include("world/lua_world.h")
#include "world/lua_world.h"
#define BOARDCORE_HAS_WORLD_BINDINGS 1
#endif
#if __has_include("services/lua_services.h")
#include "services/lua_services.h"

using bc::net::RegisterNetBindings;
using bc::proto::RegisterProtoBindings;
using bc::script::RegisterScriptBindings;
using bc::services::RegisterServicesBindings;
using bc::world::RegisterWorldBindings;
#define BOARDCORE_HAS_SERVICES_BINDINGS 1
#endif

namespace bc::app {

// Bases before the classes built on them: engine, framework, then the system's own.
void RegisterAllBindings(bc::lua::Env& env) {
  bc::engine::RegisterEngineBindings(env);
  bc::framework::RegisterFrameworkBindings(env);
  bc::framework::RegisterFrameworkNetBindings(env);
  bc::framework::RegisterFrameworkTransferBindings(env);
  RegisterProtoBindings(env);
  RegisterNetBindings(env);
  RegisterScriptBindings(env);
  RegisterAppBindings(env);
#ifdef BOARDCORE_HAS_WORLD_BINDINGS
  RegisterWorldBindings(env);
#endif
#ifdef BOARDCORE_HAS_SERVICES_BINDINGS
  RegisterServicesBindings(env);
#endif
  // Last: registration itself fills these tables.
  bc::lua::SealCoreTables(env.State());
}

}  // namespace bc::app
