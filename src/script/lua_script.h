#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::script {

// Exposes LuaComponent, AssetUtility, AesHelper and UILoading.
void RegisterScriptBindings(bc::lua::Env& env);

}  // namespace bc::script
