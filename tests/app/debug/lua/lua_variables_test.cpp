// The debugger's view of tables holding classes built on first use: they list
// every class, built or not, as when all were built at registration.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <set>
#include <string>

#include "app/debug/lua/lua_variables.h"
#include "platform/lua/lua_binding.h"
#include "platform/lua/strict/strict_tables.h"

using namespace bc::app::debug;

namespace {

struct Lantern {
  int wicks = 1;
};

std::set<std::string> Names(const nlohmann::json& children) {
  std::set<std::string> names;
  for (const auto& c : children) names.insert(c.at("name").get<std::string>());
  return names;
}

TEST(LuaVariables, TablesOfClassesShowThemBeforeTheyAreBuilt) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "built at once");
    bc::lua::Env env(bc::lua::Env::Documentation::Skip);
    if (deferred) {
      // The builder is handed over here and the test never uses the class, while the other arm
      // builds it straight away; one set of expectations covers both.
      bc::lua::DeferClass<Lantern>(env, "Camp.Lantern", [](bc::lua::Class<Lantern>& c) { c.Field("wicks", &Lantern::wicks); });
    } else {
      bc::lua::Class<Lantern>(env, "Camp.Lantern").Field("wicks", &Lantern::wicks);
    }
    bc::lua::SealCoreTables(env.State());
    lua_State* L = env.State();
    Variables vars(L);
    const nlohmann::json globals = vars.Children(L, vars.Scope(ScopeKind::Globals, L, 0));
    // 0 means not found: camp keeps it when no global is named Camp, and a reference of 0 stands
    // for a value without children.
    int camp = 0;
    for (const auto& c : globals)
      if (c.at("name") == "Camp") camp = c.at("variablesReference").get<int>();
    ASSERT_NE(camp, 0);
    // The listing has to name Lantern by itself, since nothing above reads Camp.Lantern and so
    // gives a deferred class a reason to be built.
    EXPECT_TRUE(Names(vars.Children(L, camp)).contains("Lantern"));
  }
}

}  // namespace
