#pragma once
// A class built on first use (Env::DeferClass) waits as a placeholder at its
// name: an empty table, the one that becomes its class table, whose first
// read, write, call or pairs builds the class into it and then does what the
// class table does. The tables holding classes stay what they were: their
// names, strict errors and pairs see every class, built or not.
#include <lua.hpp>

namespace bc::lua {

// Whether the value at idx is a class's placeholder.
bool IsPlaceholder(lua_State* L, int idx);
// Builds the class whose placeholder is at idx, if it is one: for what reads
// a table raw (value printers, debuggers).
void BuildPlaceholderAt(lua_State* L, int idx);

}  // namespace bc::lua
