#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::framework {

// Exposes the framework's components, state machines and procedures under
// "Framework."; each module's part sits beside it (<module>/lua_<module>.cpp).
void RegisterFrameworkBindings(bc::lua::Env& env);

}  // namespace bc::framework
