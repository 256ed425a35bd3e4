#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::world {

// GridMaster.*, Pathfinding.*, SyncBuffer, Joystick, CameraFollower, UIPawnTop,
// SpriteFadeLoop and MapData for scripts. After the engine's bindings.
void RegisterWorldBindings(bc::lua::Env& env);

}  // namespace bc::world
