#pragma once
#include <lua.hpp>

#include <exception>
#include <string>

#include "platform/lua/strict/script_where.h"

namespace bc::lua::pb {

// Wraps a C function so that a C++ exception (from protobuf or from our own
// checks) becomes a Lua error at the script's place. The error is raised after
// the catch block has ended; Lua's own errors pass through untouched (they are
// not std::exception).
template <int (*F)(lua_State*)>
int Guarded(lua_State* L) {
  std::string message;
  try {
    return F(L);
  } catch (const std::exception& e) {
    message = e.what();
  }
  PushScriptWhere(L);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  return lua_error(L);
}

// Registry-held tables are reached by reference; these keep the calls short.
inline void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

}  // namespace bc::lua::pb
