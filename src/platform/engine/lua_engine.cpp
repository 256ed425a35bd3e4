#include "platform/engine/lua_engine.h"

#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/engine/lua_engine_internal.h"
#include "platform/lua/strict/near_miss_callbacks.h"

namespace bc::engine {

// Looked up afresh on each call instead of being stored at registration. With no current engine
// the script's call ends in this exception and not in a null dereference.
Engine& Current() {
  Engine* e = Engine::Current();
  if (!e) throw std::runtime_error("no engine is running");
  return *e;
}

std::function<void()> Callback(Function fn) {
  if (!fn) return nullptr;
  return [fn] { fn.Call(); };
}

void RegisterEngineBindings(Env& env) {
  bc::lua::SetWarningSink([](const std::string& text) { log::Warning("{}", text); });
  RegisterEngineCoreBindings(env);
  RegisterEngineMathBindings(env);
  RegisterEngineObjectBindings(env);
  RegisterEngineAudioBindings(env);
  RegisterEngineAssetBindings(env);
  RegisterEnginePhysicsBindings(env);
  RegisterEngineRenderBindings(env);
  RegisterEngineUiBindings(env);
  RegisterEngineInputBindings(env);
  RegisterEnginePrefabBindings(env);
  RegisterEngineTweenBindings(env);
}

}  // namespace bc::engine
