// The script reference lists the three script-table contracts of the
// adapters, each with its one required function.
#include <gtest/gtest.h>

#include "app/lua_bindings.h"
#include "platform/lua/lua_binding.h"

namespace {

// Registers the bindings in a fresh Lua environment and checks the docs collected there: each
// adapter's script table has the expected size, names one required function and describes when its
// functions run.
TEST(AdapterApiDoc, TheScriptTablesAreListedWithTheirRequiredFunction) {
  bc::lua::Env env;
  bc::app::RegisterAllBindings(env);
  const auto& docs = env.Docs();
  struct Contract {
    const char* owner;
    const char* required;
    size_t functions;
  } contracts[] = {{"ProcedureLuaAdapter", "new", 6}, {"UIFormLogicLuaAdapter", "SetUIFormLogic", 10},
                   {"LuaEntityLogic", "SetLuaEntityLogic", 12}};
  for (const auto& c : contracts) {
    SCOPED_TRACE(c.owner);
    const auto& table = docs.at(c.owner).scriptTable;
    // A function added to a contract must be counted in the list above, or the test stops here.
    ASSERT_EQ(table.size(), c.functions);
    for (const auto& f : table) {
      // Comparing the two flags checks both ways: the named function must be required and the
      // others must not be.
      EXPECT_EQ(f.required, f.name == c.required) << f.name;
      EXPECT_FALSE(f.when.empty()) << f.name;
    }
  }
  const std::string reference = env.ApiReference();
  EXPECT_NE(reference.find("StartLuaProcedure"), std::string::npos);
  EXPECT_NE(reference.find("OnTriggerEnter"), std::string::npos);
}

}  // namespace
