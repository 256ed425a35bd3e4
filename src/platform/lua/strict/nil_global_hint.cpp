/*
 * Cuts the global's name out of Lua's call or index error and compares it with the string keys of
 * the globals table: 'pirnt' is one adjacent swap from 'print'.
 */
#include "platform/lua/strict/nil_global_hint.h"

#include <vector>

#include "platform/lua/strict/nearest_name.h"
#include "platform/lua/strict/strict_tables.h"

namespace bc::lua {

std::string NilGlobalHint(lua_State* L, std::string_view message) {
  std::string_view name;
  for (std::string_view what : {"attempt to call a nil value (global '", "attempt to index a nil value (global '"}) {
    const size_t at = message.find(what);
    if (at == std::string_view::npos) continue;
    const size_t from = at + what.size(), to = message.find("')", from);
    // Without the closing quote the name stays empty and no hint is given.
    if (to != std::string_view::npos) name = message.substr(from, to - from);
    break;
  }
  if (name.empty() || !lua_checkstack(L, 2)) return {};
  std::vector<std::string> known;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  AppendStringKeys(L, lua_gettop(L), known);
  lua_pop(L, 1);
  return DidYouMean(name, known);
}

}  // namespace bc::lua
