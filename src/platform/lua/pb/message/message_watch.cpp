#include "platform/lua/pb/message/message_watch.h"

#include <lua.hpp>

namespace bc::lua::pb {
namespace {
const char kMessageWatchKey = 0;  // registry: the machine's watch, a light userdata
}  // namespace

void SetMessageWatch(lua_State* L, MessageWatch* watch) {
  if (watch) lua_pushlightuserdata(L, watch);
  else lua_pushnil(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kMessageWatchKey);
}

MessageWatch* MessageWatchOf(lua_State* L) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMessageWatchKey);
  auto* watch = static_cast<MessageWatch*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return watch;
}

}  // namespace bc::lua::pb
