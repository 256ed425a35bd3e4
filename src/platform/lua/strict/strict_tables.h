#pragma once
// The tables the core gives scripts (namespaces, class tables, enumerations,
// module tables) refuse members they do not have: a misspelt name raises,
// naming the table and the member, instead of reading as nil or being stored.
#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace bc::lua {

// Raises "file:line: unknown member 'k' of 'Table' (did you mean 'x'?)" for the
// key at keyIdx, or "cannot set unknown member ..." when `write`.
[[noreturn]] void RaiseUnknownMember(lua_State* L, std::string_view table, int keyIdx,
                                     const std::vector<std::string>& known, bool write);

// Appends the string keys of the table at idx (raw, no metamethods).
void AppendStringKeys(lua_State* L, int idx, std::vector<std::string>& out);

// Makes the plain table at idx strict under `name`; a table with a metatable
// of its own is left alone.
void MakeStrict(lua_State* L, int idx, std::string_view name);
// Sets the strict __index and __newindex in the metatable at idx, for tables
// that need a metatable of their own as well (a callable class table).
void SetStrictMetamethods(lua_State* L, int metatableIdx, std::string_view name);

// Makes strict every plain table the registrations left reachable from the
// globals, the standard library's excepted; the globals themselves stay open
// for scripts. Call once all bindings are registered.
void SealCoreTables(lua_State* L);
// As SealCoreTables for the table at idx, at the dotted path `name`, and what
// it holds: a class built after the sealing.
void SealTablesIn(lua_State* L, int idx, std::string_view name);

}  // namespace bc::lua
