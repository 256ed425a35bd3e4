// The script reference covers every member of the adapters and of the
// framework classes they drive, and the three script-table contracts.
#include <gtest/gtest.h>

#include "app/lua_bindings.h"
#include "platform/lua/lua_binding.h"

namespace {

TEST(AdapterApiDoc, EveryMemberHasADescriptionAndTheScriptTablesAreListed) {
  bc::lua::Env env;
  // Registration comes first because a new Env does not yet hold the application's classes, which
  // the lookups below need.
  bc::app::RegisterAllBindings(env);
  const auto& docs = env.Docs();
  for (const char* cls :
       {"ProcedureLuaAdapter", "ProcedureComponentExtend", "Framework.ProcedureComponent", "Framework.Fsm",
        "Framework.FsmState", "Framework.FsmComponent", "Framework.UIComponent", "Framework.UIGroup", "Framework.UIForm",
        "Framework.UIFormLogic", "Framework.EntityComponent", "Framework.EntityGroup", "Framework.Entity",
        "Framework.EntityLogic", "UIFormLogicLuaAdapter", "CustomUIFormHelper", "CustomUIGroupHelper",
        "LuaEntityLogic", "SelectableComponent"}) {
    SCOPED_TRACE(cls);
    auto it = docs.find(cls);
    // Stops here when a class is missing, because the iterator is dereferenced next; the trace
    // above tells which class it was.
    ASSERT_NE(it, docs.end());
    EXPECT_FALSE(it->second.summary.empty());
    EXPECT_FALSE(it->second.members.empty());
    for (const auto& m : it->second.members) EXPECT_FALSE(m.description.empty()) << m.name;
  }
  struct Contract {
    const char* owner;
    const char* required;
    // The exact number of functions in the script table, so adding or removing one means changing
    // this count too.
    size_t functions;
  } contracts[] = {{"ProcedureLuaAdapter", "new", 6}, {"UIFormLogicLuaAdapter", "SetUIFormLogic", 10},
                   {"LuaEntityLogic", "SetLuaEntityLogic", 12}};
  for (const auto& c : contracts) {
    SCOPED_TRACE(c.owner);
    const auto& table = docs.at(c.owner).scriptTable;
    ASSERT_EQ(table.size(), c.functions);
    for (const auto& f : table) {
      // The equality works both ways: the function named in the contract must be marked required,
      // and the others must not be. For ProcedureLuaAdapter that is "new" against the five
      // remaining functions.
      EXPECT_EQ(f.required, f.name == c.required) << f.name;
      EXPECT_FALSE(f.when.empty()) << f.name;
    }
  }
  const std::string reference = env.ApiReference();
  // Two names serve as a sample that the generated text reaches down to single functions.
  EXPECT_NE(reference.find("StartLuaProcedure"), std::string::npos);
  EXPECT_NE(reference.find("OnTriggerEnter"), std::string::npos);
}

}  // namespace
