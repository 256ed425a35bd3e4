#pragma once
#include "platform/lua/lua_binding.h"

// Exposes GameEntry and the start-up procedures.
void RegisterAppBindings(bc::lua::Env& env);
