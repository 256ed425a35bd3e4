#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::framework {

// What of web requests, downloads, the resource update and the UI needs the
// event classes: the components' extra members, their event arguments, the
// update's enumeration. Does nothing before RegisterFrameworkNetBindings.
void RegisterFrameworkTransferBindings(bc::lua::Env& env);

}  // namespace bc::framework
