#pragma once
#include "platform/lua/lua_binding.h"

// Exposes LuaComponent, AssetUtility, AesHelper and UILoading.
void RegisterScriptBindings(bc::lua::Env& env);
