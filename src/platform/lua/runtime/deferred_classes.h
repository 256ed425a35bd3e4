#pragma once
// The tables that hold classes built on first use (Env::DeferClass): reading
// or setting a waiting name builds it, pairs lists every one, and once sealed
// an unknown name raises as a strict table's does, naming the waiting ones too.
#include <lua.hpp>

#include <string_view>

namespace bc::lua {

// Gives the plain table at idx, the table at the dotted path `name`, the
// metamethods above; false when it has a metatable that is not theirs.
bool MakeDeferring(lua_State* L, int idx, std::string_view name);
// Whether the table at idx holds classes built on first use.
bool IsDeferring(lua_State* L, int idx);
// From now on an unknown name of the deferring table at idx raises.
void SealDeferring(lua_State* L, int idx);
// Builds the classes still waiting in the table at idx, if it is a deferring
// one: for what walks a table raw (value printers, debuggers).
void BuildDeferredClassesIn(lua_State* L, int idx);
// Builds the class waiting at `table`.(the key at keyIdx), for a class
// table's __index and __newindex; false when none waits there. An error
// building it raises in Lua.
bool BuildDeferredMember(lua_State* L, std::string_view table, int keyIdx);

}  // namespace bc::lua
