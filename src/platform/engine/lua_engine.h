#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::engine {

// Exposes the engine to scripts under `Engine`: objects and components, the
// value types, time, application, debug, random numbers, resources and
// bundles, coroutines and their waits, physics, camera and input, prefabs,
// visuals and tweens; each module's part sits beside it (<module>/lua_<module>.cpp).
// Register it before any class that derives from Engine.Component or
// Engine.Object. Static members act on Engine::Current().
void RegisterEngineBindings(bc::lua::Env& env);

}  // namespace bc::engine
