/*
 * Builds print's output as one string and writes it with a single call. The prefix travels as the
 * closure's upvalue, so each machine keeps its own.
 */
#include "platform/lua/runtime/lua_print.h"

#include <cstdio>

#include <lua.hpp>

namespace bc::lua {
namespace {

int PrefixedPrint(lua_State* L) {
  PushPrintedLine(L, lua_gettop(L), lua_upvalueindex(1));
  size_t length = 0;
  const char* line = lua_tolstring(L, -1, &length);
  std::fwrite(line, 1, length, stdout);  // one locked write: the line stays whole
  std::fflush(stdout);
  return 0;
}

}  // namespace

void PushPrintedLine(lua_State* L, int n, int prefixIdx) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (prefixIdx != 0) {
    lua_pushvalue(L, prefixIdx);
    luaL_addvalue(&b);
  }
  // The buffer may keep its own values on the stack, so arguments are read by absolute index, and
  // each converted string is added while on top.
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);  // honours __tostring and __name, as print does
    luaL_addvalue(&b);
  }
  luaL_addchar(&b, '\n');
  luaL_pushresult(&b);
}

void SetPrintPrefix(lua_State* L, const std::string& prefix) {
  lua_pushlstring(L, prefix.data(), prefix.size());
  lua_pushcclosure(L, PrefixedPrint, 1);
  lua_setglobal(L, "print");
}

}  // namespace bc::lua
