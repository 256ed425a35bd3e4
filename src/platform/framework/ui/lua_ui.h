#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::framework {

// Script classes of the UI manager and the entity manager.
void RegisterFrameworkUiBindings(bc::lua::Env& env);

}  // namespace bc::framework
