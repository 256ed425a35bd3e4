#include "platform/lua/lua_caller.h"

#include <lua.hpp>

namespace bc::lua {

std::string CallerWhere() {
  lua_State* L = CallerScope::Current();
  if (!L) return {};
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
  }
  return {};
}

}  // namespace bc::lua
