#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::framework {

// Web requests, downloads and the resource update as scripts see them: the
// components' extra members, their event arguments, the update's enumeration.
void RegisterFrameworkTransferBindings(bc::lua::Env& env);

}  // namespace bc::framework
