#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::framework {

// Exposes the framework's packets, channel helpers, network channels and
// component, event arguments and event component under "Framework.".
// Needs the framework component base registered first.
void RegisterFrameworkNetBindings(bc::lua::Env& env);

}  // namespace bc::framework
