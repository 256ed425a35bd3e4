// The check's standard against the machine a client runs: every table a
// script can reach is in it, and every name in it is there to be read.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "app/lua_bindings.h"
#include "platform/lua/reference/luacheck_standard.h"
#include "platform/lua/runtime/lua_env.h"

namespace {

using bc::lua::CheckedName;

// (table, key) -> value; strict tables raise for a key they lack.
int GetField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// Reads every name of the standard on the tables below `node`, as a script would.
void ReadAll(lua_State* L, const std::string& path, const CheckedName& node, std::vector<std::string>& unknown) {
  for (const auto& [name, child] : node.fields) {
    lua_pushcfunction(L, &GetField);
    lua_pushvalue(L, -2);
    lua_pushstring(L, name.c_str());
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
      // A property may need a running engine; only a name the table lacks is a fault.
      const std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
      if (error.find("unknown member") != std::string::npos) unknown.push_back(path + "." + name + ": " + error);
    } else if (lua_istable(L, -1)) {
      ReadAll(L, path + "." + name, child, unknown);
    }
    lua_pop(L, 1);
  }
}

TEST(LuacheckStandardCoverage, EveryNameOfTheStandardIsThereAtRunTime) {
  bc::lua::Env env;
  bc::app::RegisterAllBindings(env);
  const auto standard = bc::lua::BuildLuacheckStandard(env, true);
  lua_State* L = env.State();
  std::vector<std::string> unknown;
  for (const auto& [name, node] : standard.globals) {
    lua_getglobal(L, name.c_str());
    if (!lua_istable(L, -1)) unknown.push_back(name + ": no global table");
    else ReadAll(L, name, node, unknown);
    lua_pop(L, 1);
  }
  EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
  EXPECT_NE(bc::lua::FindCheckedName(standard, "Engine.Time.deltaTime"), nullptr);
}

// A table the registrations leave under a namespace without documenting it
// would be unknown to the check, and every use of it an error.
TEST(LuacheckStandardCoverage, EveryCoreTableAScriptCanReachIsInTheStandard) {
  bc::lua::Env env;
  bc::app::RegisterAllBindings(env);
  const auto standard = bc::lua::BuildLuacheckStandard(env, true);
  lua_State* L = env.State();
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  const int loaded = lua_gettop(L);
  std::vector<std::string> missing;
  // Raw keys: namespaces are plain tables under a strict metatable; class tables keep their members elsewhere.
  auto walk = [&](auto& self, int table, const std::string& path) -> void {
    lua_pushnil(L);
    while (lua_next(L, table)) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
        const std::string name = path.empty() ? lua_tostring(L, -2) : path + "." + lua_tostring(L, -2);
        lua_getfield(L, loaded, lua_tostring(L, -2));
        const bool standardLibrary = path.empty() && lua_rawequal(L, -1, -2);
        lua_pop(L, 1);
        if (!standardLibrary && name != "_G") {
          if (!bc::lua::FindCheckedName(standard, name)) missing.push_back(name);
          else self(self, lua_gettop(L), name);
        }
      }
      lua_pop(L, 1);
    }
  };
  lua_pushglobaltable(L);
  walk(walk, lua_gettop(L), "");
  lua_settop(L, 0);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
