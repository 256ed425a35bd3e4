#pragma once
// Lua's own error for a misspelt global ("attempt to call a nil value (global
// 'pirnt')") with the nearest global the machine has: globals stay plain Lua,
// so the misspelling is only found when it is used.
#include <lua.hpp>

#include <string>
#include <string_view>

namespace bc::lua {

// " (did you mean 'print'?)" when `message` is Lua's error for calling or
// indexing a nil global and a global of L is a near miss of its name; else "".
// Reads the globals raw; needs two stack slots.
std::string NilGlobalHint(lua_State* L, std::string_view message);

}  // namespace bc::lua
