// Lua procedures: ProcedureLuaAdapter and StartLuaProcedure in the real host.
#include "script/adapters/procedure_lua_adapter.h"

#include <gtest/gtest.h>

#include "support/log_text.h"
#include "support/startup_harness.h"
#include "app/game_entry.h"
#include "platform/framework/fsm/fsm_component.h"
#include "platform/framework/fsm/procedure_component.h"

using bc::app::GameEntry;
using bc::script::ProcedureLuaAdapter;

using testing_support::SceneOptions;
using testing_support::StartupHarness;

namespace {

// A module whose table records every call into the global `calls`.
std::string RecordingModule(const std::string& tag) {
  // The tag is spliced between pieces of the raw string, so RecordingModule("login") records
  // entries such as login.OnEnter(lua,proc.login). The global `calls` is looked up on every
  // record, so it must exist before new() runs, and a test may swap in a fresh table at any time.
  // OnUpdate records first, then changes state only if `next` is set; it clears `next` beforehand,
  // so one request causes one change.
  return R"(
    local M = {}
    local function rec(s) calls[#calls + 1] = s end
    function M.new(procedure)
      rec(')" + tag + R"(.new(' .. procedure.StateName .. ')')
      local t = { procedure = procedure }
      function t:OnInit(fsm) rec(')" + tag + R"(.OnInit(' .. fsm.Name .. ')') end
      function t:OnEnter(fsm) rec(')" + tag + R"(.OnEnter(' .. fsm.Name .. ',' .. fsm.CurrentStateName .. ')') end
      function t:OnUpdate(fsm, e, r)
        rec(string.format(')" + tag + R"(.OnUpdate(%s,%.2f,%.2f)', fsm.Name, e, r))
        if self.next then local n = self.next; self.next = nil; self.procedure:ChangeState(fsm, n) end
      end
      function t:OnLeave(fsm, isShutdown)
        rec(')" + tag + R"(.OnLeave(' .. fsm.CurrentStateName .. ',' .. tostring(isShutdown) .. ')')
      end
      function t:OnDestroy(fsm) rec(')" + tag + R"(.OnDestroy(' .. fsm.Name .. ')') end
      return t
    end
    return M
  )";
}

class ProcedureLuaAdapterTest : public ::testing::Test {
 protected:
  StartupHarness h{::testing::UnitTest::GetInstance()->current_test_info()->name()};

  // Editor resource mode: scripts are plain files under Assets/Lua.
  void StartInProcedureLua() {
    // main.lua creates `calls` before any recording module runs; without it the first rec() would
    // index nil.
    h.Write("Assets/Lua/main.lua", "calls = {}");
    h.Write("Assets/Lua/proc/login.lua", RecordingModule("login"));
    h.Write("Assets/Lua/proc/world.lua", RecordingModule("world"));
    h.Start(SceneOptions{});
    h.Frames(2);
    // A failed ASSERT returns only from this helper, so the calling test would still go on after
    // the failure.
    ASSERT_EQ(GameEntry::Procedure()->CurrentProcedure()->StateName(), "ProcedureLua");
  }
  // Entries are joined in call order by single spaces; an empty table gives "", which the tests
  // use to show that nothing ran.
  std::string Calls() { return h.Eval<std::string>("table.concat(calls, ' ')"); }
  void ClearCalls() { h.Lua().DoString("calls = {}"); }
  // Gives back the error text for substring checks. The "no error" result contains none of the
  // expected messages, so a call that wrongly succeeds fails the check with a readable value.
  std::string Error(const std::string& code) {
    try {
      h.Lua().DoString(code);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(ProcedureLuaAdapterTest, ForwardsEveryLifecycleStepWithItsArguments) {
  StartInProcedureLua();
  // Lua allows a call with a single table literal to drop the parentheses, so the braces here are
  // the whole argument list. The first name in the list becomes the starting state.
  h.Lua().DoString("GameEntry.Procedure:StartLuaProcedure{'proc.login', 'proc.world'}");
  // Modules run in list order, each named before its "new"; OnInit as each is registered.
  EXPECT_EQ(Calls(), "login.new(proc.login) world.new(proc.world) login.OnInit(lua) world.OnInit(lua) "
                     "login.OnEnter(lua,proc.login)");
  EXPECT_EQ(GameEntry::Procedure()->CurrentProcedure()->StateName(), "proc.login");
  EXPECT_EQ(GameEntry::Procedure()->ProcedureFsm()->Name(), "lua");
  auto* startup = GameEntry::Fsm()->GetFsm("procedure");
  ASSERT_NE(startup, nullptr);
  EXPECT_EQ(startup->CurrentStateName(), "ProcedureLua") << "the start-up machine stays in its last procedure";

  // The first frame runs with `next` unset and records a plain update. In the second frame login's
  // update asks for the change, giving its second OnUpdate, then OnLeave with false and world's
  // OnEnter. World has no OnUpdate entry because its first update would come in the following
  // frame.
  ClearCalls();
  h.Frames(1);
  // The public change-state operation, used by the script from its update.
  h.Lua().DoString("GameEntry.Procedure.CurrentProcedure.scriptEnv.next = 'proc.world'");
  h.Frames(1);
  EXPECT_EQ(Calls(), "login.OnUpdate(lua,0.02,0.02) login.OnUpdate(lua,0.02,0.02) login.OnLeave(proc.login,false) "
                     "world.OnEnter(lua,proc.world)");

  ClearCalls();
  // Destroying the machine leaves only the current state, with isShutdown true, and then destroys
  // every state in list order, including login, which is no longer current.
  ASSERT_TRUE(GameEntry::Fsm()->DestroyFsm("lua"));
  EXPECT_EQ(Calls(), "world.OnLeave(proc.world,true) login.OnDestroy(lua) world.OnDestroy(lua)");
  // The procedure component forgets a machine destroyed under it.
  EXPECT_EQ(GameEntry::Procedure()->ProcedureFsm(), nullptr);
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Procedure.CurrentProcedure == nil"));
  // One more frame shows that updating goes on without an exception when the component has no
  // machine.
  h.Frames(1);
}

TEST_F(ProcedureLuaAdapterTest, UpdateIsBoundOnceTheOthersAreLookedUpAtEachCall) {
  StartInProcedureLua();
  // The table made by this module holds no lifecycle functions at all, so whatever late does later
  // in the test comes from functions added to it afterwards.
  h.Write("Assets/Lua/proc/late.lua", R"(
    return { new = function(p) return { p = p } end }
  )");
  // Both tables are changed after the start: late gains OnUpdate and OnEnter, login gets a
  // different OnUpdate. `calls` is reset after the start, so login's OnInit entry does not show up
  // in the checks below.
  h.Lua().DoString(R"(
    GameEntry.Procedure:StartLuaProcedure{'proc.late', 'proc.login'}
    calls = {}
    local late = GameEntry.Procedure:GetProcedure('proc.late').scriptEnv
    function late:OnUpdate() calls[#calls + 1] = 'late.OnUpdate' end
    function late:OnEnter() calls[#calls + 1] = 'late.OnEnter' end
    local login = GameEntry.Procedure:GetProcedure('proc.login').scriptEnv
    function login:OnUpdate() calls[#calls + 1] = 'replaced.OnUpdate' end
  )");
  // proc.late is first in the list and therefore the current state during this frame.
  h.Frames(1);
  EXPECT_EQ(Calls(), "") << "an OnUpdate added after construction is never bound";
  h.Lua().DoString("local f = GameEntry.Fsm:GetFsm('lua'); f:ChangeState('proc.login')");
  h.Frames(1);
  h.Lua().DoString("calls = {}; local f = GameEntry.Fsm:GetFsm('lua'); f:ChangeState('proc.late')");
  EXPECT_EQ(Calls(), "login.OnLeave(proc.login,false) late.OnEnter")
      << "OnEnter added after construction is found at the next enter";
  // If the update were looked up at each call, the second entry would read replaced.OnUpdate
  // instead of login's recorded one.
  h.Lua().DoString("calls = {}; GameEntry.Fsm:GetFsm('lua'):ChangeState('proc.login')");
  h.Frames(1);
  EXPECT_EQ(Calls(), "login.OnEnter(lua,proc.login) login.OnUpdate(lua,0.02,0.02)")
      << "the OnUpdate taken at construction keeps running";
}

TEST_F(ProcedureLuaAdapterTest, BadModulesAndListsAreClearErrorsAndLeaveNoMachine) {
  StartInProcedureLua();
  // The modules break at successive points: no return value, a value that is not a table, a table
  // without `new`, a `new` that returns nil, and an error raised while the first state is entered.
  h.Write("Assets/Lua/bad/nothing.lua", "local x = 1");
  h.Write("Assets/Lua/bad/number.lua", "return 7");
  h.Write("Assets/Lua/bad/nonew.lua", "return { }");
  h.Write("Assets/Lua/bad/newnil.lua", "return { new = function() end }");
  h.Write("Assets/Lua/bad/enter.lua", "return { new = function() return { OnEnter = function() error('boom at enter') end } end }");
  struct Case {
    const char* list;
    const char* error;
  } cases[] = {
      {"{'proc.missing'}", "cannot read"},
      {"{'bad.nothing'}", "ProcedureLuaAdapter bad.nothing: the module must return a table"},
      {"{'bad.number'}", "ProcedureLuaAdapter bad.number: the module must return a table"},
      {"{'bad.nonew'}", "ProcedureLuaAdapter bad.nonew: the script table has no function 'new'"},
      {"{'bad.newnil'}", "ProcedureLuaAdapter bad.newnil: the module's \"new\" must return a table"},
      {"{}", "needs at least one procedure name"},
      {"{'proc.login', 'proc.world', 'proc.login'}", "already has a state named proc.login"},
      {"{'bad.enter'}", "boom at enter"},
      {"{'proc.login', {}}", "bad argument #1 to 'Framework.ProcedureComponent:StartLuaProcedure'"},
  };
  // The cases share one runtime, so each must leave no "lua" machine behind, or the next one would
  // fail for the wrong reason. The duplicate name and the error in OnEnter are the demanding ones,
  // as work on the states has already begun when they fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // The streamed Error call is evaluated only when the expectation fails, so a passing case
    // attempts its start just once.
    EXPECT_NE(Error(std::string("GameEntry.Procedure:StartLuaProcedure") + c.list).find(c.error), std::string::npos)
        << Error(std::string("GameEntry.Procedure:StartLuaProcedure") + c.list);
    EXPECT_FALSE(GameEntry::Fsm()->HasFsm("lua"));
    // The component must still point at the start-up machine after a failed start, not at nothing.
    EXPECT_EQ(GameEntry::Procedure()->ProcedureFsm()->Name(), "procedure");
  }

  // A second start is refused before any module runs again.
  h.Lua().DoString("ProcedureComponentExtend.StartLuaProcedure(GameEntry.Procedure, {'proc.login'})");
  // Clearing here drops the entries of the successful start, so the empty result below proves that
  // world's `new` was not run by the refused one.
  ClearCalls();
  EXPECT_NE(Error("GameEntry.Procedure:StartLuaProcedure{'proc.world'}").find("a state machine named lua already exists"),
            std::string::npos);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(GameEntry::Procedure()->CurrentProcedure()->StateName(), "proc.login");
}

TEST_F(ProcedureLuaAdapterTest, RegisteredTypeBuildsNamedProceduresThroughTheComponent) {
  StartInProcedureLua();
  // The third argument names the native type built for each listed name. The machine is called
  // scripted here, and that name replaces lua in the recorded arguments.
  h.Lua().DoString("fsm = GameEntry.Procedure:StartProcedures('scripted', {'proc.world'}, 'ProcedureLuaAdapter')");
  EXPECT_EQ(Calls(), "world.new(proc.world) world.OnInit(scripted) world.OnEnter(scripted,proc.world)");
  EXPECT_TRUE(h.Eval<bool>("fsm == GameEntry.Procedure.ProcedureFsm"));
  EXPECT_NE(Error("GameEntry.Procedure:StartProcedures('other', {'x'}, 'NoSuchProcedure')").find("unknown procedure type"),
            std::string::npos);
}

TEST(ProcedureLuaAdapterNoRuntime, RefusedWithoutTheLuaComponent) {
  StartupHarness h("procedure_no_runtime");
  // The scene holds only the state machine component, so there is no Lua component for the
  // adapter's constructor to find.
  h.Start(nlohmann::json{{"objects", {{{"name", "Root"}, {"components", {{{"type", "Framework.FsmComponent"}}}}}}}});
  try {
    ProcedureLuaAdapter adapter("proc.login");
    ADD_FAILURE() << "built without a Lua runtime";
  } catch (const std::exception& e) {
    // The whole message is compared, not a part of it, so any change to its wording fails this
    // test.
    EXPECT_STREQ(e.what(), "not load lua componment");
  }
}

TEST_F(ProcedureLuaAdapterTest, AStepNamedAlmostRightIsWarnedAboutOnce) {
  StartInProcedureLua();
  h.Write("Assets/Lua/proc/typo.lua", R"(
    local M = {}
    function M.new() return { OnEnterr = function() calls[#calls + 1] = 'never' end, OnUpdate = function() end } end
    return M)");
  bc::engine::LogCapture log;
  h.Lua().DoString("GameEntry.Procedure:StartLuaProcedure{'proc.typo'}");
  h.Frames(2);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Warning,
                           "the script table given to ProcedureLuaAdapter has a function 'OnEnterr' that it never calls "
                           "(did you mean 'OnEnter'?)"))
      << bc::test::LogText(log);
  EXPECT_EQ(log.Count(bc::engine::LogLevel::Warning), 1u) << bc::test::LogText(log);
  EXPECT_EQ(Calls(), "");
}

}  // namespace
