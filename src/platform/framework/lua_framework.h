#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::framework {

// Exposes the framework's components, state machines and procedures under "Framework.".
void RegisterFrameworkBindings(bc::lua::Env& env);

}  // namespace bc::framework
