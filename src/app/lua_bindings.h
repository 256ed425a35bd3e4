#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::app {

// Registers every class the scripts can reach; each module adds its own.
void RegisterAllBindings(bc::lua::Env& env);

}  // namespace bc::app
