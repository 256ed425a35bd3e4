#pragma once
// Errors raised from C functions carry the place in the script that called
// them, as binding errors do: luaL_error would name the C function, which has
// no line.
#include <lua.hpp>

namespace bc::lua {

// "file:line: " of the innermost script frame (C frames skipped), or "".
void PushScriptWhere(lua_State* L);

// luaL_error with the script's place in front.
[[noreturn]] int RaiseAtScript(lua_State* L, const char* format, ...);

}  // namespace bc::lua
