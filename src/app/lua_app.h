#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::app {

// Exposes GameEntry and the start-up procedures.
void RegisterAppBindings(bc::lua::Env& env);

}  // namespace bc::app
