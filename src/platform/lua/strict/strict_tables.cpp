/*
 * Makes tables raise when a missing key is read or written, through __index and __newindex
 * closures that carry the table's name. SealCoreTables goes through the globals and hands tables
 * to Seal, which descends through string keys and ends in MakeStrict; SealTablesIn starts the same
 * descent at one table. On a miss the closures collect the table's raw keys, and
 * RaiseUnknownMember adds a suggestion and raises. Lua consults these metamethods only for absent
 * keys, so existing members can still be read and reassigned.
 */
#include "platform/lua/strict/strict_tables.h"

#include <unordered_set>

#include "platform/lua/lua_class.h"
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/strict/nearest_name.h"

namespace bc::lua {
namespace {

// Upvalue 1: the table's name.
int StrictIndex(lua_State* L) {  // (table, key)
  std::vector<std::string> known;
  AppendStringKeys(L, 1, known);
  RaiseUnknownMember(L, lua_tostring(L, lua_upvalueindex(1)), 2, known, false);
}

int StrictNewIndex(lua_State* L) {  // (table, key, value)
  std::vector<std::string> known;
  AppendStringKeys(L, 1, known);
  RaiseUnknownMember(L, lua_tostring(L, lua_upvalueindex(1)), 2, known, true);
}

bool IsStandardLibrary(lua_State* L, int idx, int loaded) {
  lua_pushnil(L);
  while (lua_next(L, loaded)) {
    if (lua_rawequal(L, -1, idx)) {
      // A match leaves the loop early, so both key and value must go; when lua_next ends the loop
      // it has already popped the key.
      lua_pop(L, 2);
      return true;
    }
    lua_pop(L, 1);
  }
  return false;
}

void Seal(lua_State* L, int idx, const std::string& name, std::unordered_set<const void*>& seen) {
  // Marking the table before descending ends cycles. A table reachable by several paths is named
  // after the first one taken.
  if (!seen.insert(lua_topointer(L, idx)).second) return;
  // Each level of recursion keeps its key and value on the stack, so room is requested again at
  // each depth.
  luaL_checkstack(L, 4, "SealCoreTables");
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    if (lua_type(L, -1) == LUA_TTABLE && lua_type(L, -2) == LUA_TSTRING)
      Seal(L, lua_gettop(L), name + "." + lua_tostring(L, -2), seen);
    lua_pop(L, 1);
  }
  MakeStrict(L, idx, name);
}

}  // namespace

void RaiseUnknownMember(lua_State* L, std::string_view table, int keyIdx, const std::vector<std::string>& known,
                        bool write) {
  const std::string key = lua_type(L, keyIdx) == LUA_TSTRING ? lua_tostring(L, keyIdx) : "";
  const std::string hint = DidYouMean(key, known);
  PushScriptWhere(L);
  // A key that is not a string, or is an empty one, is shown through luaL_tolstring, which pushes
  // its text. That text sits between the position and the message and has to be removed before the
  // two are joined.
  const char* shown = key.empty() ? luaL_tolstring(L, keyIdx, nullptr) : key.c_str();
  lua_pushfstring(L, "%sunknown member '%s' of '%s'%s", write ? "cannot set " : "", shown,
                  std::string(table).c_str(), hint.c_str());
  if (key.empty()) lua_remove(L, -2);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

void AppendStringKeys(lua_State* L, int idx, std::vector<std::string>& out) {
  idx = lua_absindex(L, idx);
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    if (lua_type(L, -2) == LUA_TSTRING) out.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
}

void MakeStrict(lua_State* L, int idx, std::string_view name) {
  idx = lua_absindex(L, idx);
  if (lua_getmetatable(L, idx)) {
    lua_pop(L, 1);
    return;
  }
  lua_createtable(L, 0, 2);
  SetStrictMetamethods(L, -1, name);
  lua_setmetatable(L, idx);
}

void SetStrictMetamethods(lua_State* L, int metatableIdx, std::string_view name) {
  metatableIdx = lua_absindex(L, metatableIdx);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushcclosure(L, &StrictIndex, 1);
  lua_setfield(L, metatableIdx, "__index");
  lua_pushlstring(L, name.data(), name.size());
  lua_pushcclosure(L, &StrictNewIndex, 1);
  lua_setfield(L, metatableIdx, "__newindex");
}

void SealTablesIn(lua_State* L, int idx, std::string_view name) {
  std::unordered_set<const void*> seen;
  Seal(L, lua_absindex(L, idx), std::string(name), seen);
}

void SealCoreTables(lua_State* L) {
  Env::From(L).MarkCoreSealed();
  luaL_checkstack(L, 8, "SealCoreTables");
  std::unordered_set<const void*> seen;
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  const int loaded = lua_gettop(L);
  lua_pushglobaltable(L);
  const int globals = lua_gettop(L);
  // Counting the globals as seen keeps them open even when a namespace holds a reference back to
  // them.
  seen.insert(lua_topointer(L, globals));
  lua_pushnil(L);
  while (lua_next(L, globals)) {
    if (lua_type(L, -1) == LUA_TTABLE && lua_type(L, -2) == LUA_TSTRING && !IsStandardLibrary(L, lua_gettop(L), loaded))
      Seal(L, lua_gettop(L), lua_tostring(L, -2), seen);
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
}

}  // namespace bc::lua
