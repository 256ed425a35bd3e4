/*
 * Puts the position of the nearest stack level with a line number in front of error messages.
 */
#include "platform/lua/strict/script_where.h"

#include <cstdarg>

namespace bc::lua {

void PushScriptWhere(lua_State* L) {
  lua_Debug ar;
  // Level 0 is the running C function, so the search starts at its caller; C frames report -1 as
  // their line.
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

int RaiseAtScript(lua_State* L, const char* format, ...) {
  PushScriptWhere(L);
  va_list args;
  va_start(args, format);
  lua_pushvfstring(L, format, args);
  va_end(args);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

}  // namespace bc::lua
