// A client's Lua machine keeps no reference texts; everything the reference
// lists is reachable in it just as in the machine `boardcore api` makes.
#include <gtest/gtest.h>

#include <string>

#include "app/lua_bindings.h"

namespace {

std::string TypeAt(bc::lua::Env& env, const std::string& name) {
  env.Globals().Set("name", name);
  return env
      .DoString("local ok, v = pcall(load('return ' .. name)); return ok and type(v) or 'error: ' .. tostring(v)")[0]
      .As<std::string>();
}

TEST(ClientMachine, ReachesEverythingTheReferenceListsWithoutKeepingItsTexts) {
  bc::lua::Env kept;
  bc::lua::Env client(bc::lua::Env::Documentation::Skip);
  bc::app::RegisterAllBindings(kept);
  bc::app::RegisterAllBindings(client);
  EXPECT_TRUE(client.Docs().empty());
  ASSERT_GT(kept.Docs().size(), 100u);
  std::string differ;
  int tables = 0;
  for (const auto& [name, doc] : kept.Docs()) {
    const std::string want = TypeAt(kept, name);
    const std::string got = TypeAt(client, name);
    if (want == "table") ++tables;
    if (got != want) differ += name + ": " + got + " (the reference's machine: " + want + ")\n";
  }
  EXPECT_TRUE(differ.empty()) << differ;
  EXPECT_GT(tables, 100);  // the classes, Ptm's included, are there to compare
}

}  // namespace
