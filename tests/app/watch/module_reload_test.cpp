// A module swapped in a running machine: the new code answers, the old state stays.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/watch/module_reload.h"
#include "platform/lua/lua_binding.h"

namespace {

// Loads a counter module, swaps in another source with ReloadModule, and checks what changed:
// functions take the new code, while locals, tables and plain fields keep their values. SetUp
// requires the old source through a loader over files_ and leaves globals that stand for
// references taken before the swap. Reload passes the new source directly, so files_ keeps the old
// text.
constexpr const char* kChunk = "@Assets/Lua/counter.lua";

// State and code sit in different places on purpose: calls is a local captured by functions, seen
// is in a table, label is a plain field, Twice is in a nested table, and script can be reached
// only through Script().
const char* const kOld = R"(
local M = { label = "old", util = {}, format = string.format }
local calls = 0
-- handed to a native object, which keeps its functions
local script = { OnEvent = function() return "old event" end }
M.state = { seen = 0 }
function M.Script() return script end
function M.Answer() calls = calls + 1 return 1 end
function M.Calls() return calls end
function M.util.Twice(x) return 2 * x end
function M:Describe() return "answer " .. M.Answer() end
function M.NewObject() return setmetatable({}, { __index = M }) end
return M
)";

// Every function's answer changes; `label` and `calls` are state to keep.
const char* const kNew = R"(
local M = { label = "new", util = {}, added = 7, format = string.format }
local calls = 100
local script = { OnEvent = function() return "new event" end }
M.state = { seen = -1 }
function M.Script() return script end
function M.Answer() calls = calls + 1 return 2 end
function M.Calls() return calls end
function M.util.Twice(x) return 3 * x end
function M:Describe() return "the answer is " .. M.Answer() end
function M.NewObject() return setmetatable({}, { __index = M }) end
return M
)";

class ModuleReload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name goes in as the module's and comes out as the file path. That path is the one kChunk
    // has after its @, so the module has the same file name before and after a swap.
    env_.AddLoader([this](std::string& name) -> std::optional<std::string> {
      auto it = files_.find(name);
      if (it == files_.end()) return std::nullopt;
      name = "Assets/Lua/counter.lua";
      return it->second;
    });
    files_["counter"] = kOld;
    // The two calls of Answer leave the local calls at 2 and seen is set to 5; neither is what a
    // fresh load of either version would give, so the tests can tell kept state from reset state.
    Exec("counter = require('counter'); object = counter.NewObject()\n"
        "-- a callback handed out before the swap, looking the function up by name as native objects do\n"
        "callback = function() return counter.Answer() end\n"
        "counter.Answer(); counter.Answer(); counter.state.seen = 5; script_before = counter.Script()");
  }

  // tostring lets numbers, booleans and strings all be compared as text.
  std::string Eval(const std::string& code) {
    auto results = env_.DoString("return tostring(" + code + ")");
    return results.empty() ? "" : results[0].As<std::string>();
  }
  void Exec(const char* statements) { env_.DoString(statements); }

  bc::app::ReloadResult Reload(const char* source, const std::string& module = "counter") {
    return bc::app::ReloadModule(env_.State(), module, source, kChunk);
  }

  bc::lua::Env env_{bc::lua::Env::Documentation::Skip};
  std::map<std::string, std::string> files_;
};

TEST_F(ModuleReload, NewFunctionsAnswerWhileStateInTablesAndLocalsLivesOn) {
  // As a native object keeps a function it calls (a procedure's OnUpdate).
  const bc::lua::Function held = env_.Globals().Get<bc::lua::Table>("counter").GetFunction("Answer");
  // Taken before the reload, like held above, since a function fetched afterwards would not show
  // that old references follow the new code.
  const bc::lua::Function event = env_.DoString("return counter.Script()").at(0).As<bc::lua::Table>().GetFunction("OnEvent");
  const auto result = Reload(kNew);
  ASSERT_TRUE(result.reloaded) << result.error;
  // The seven are Script, Answer, Calls, Twice, Describe, NewObject and the OnEvent inside the
  // local table.
  EXPECT_EQ(result.functions, 7u) << "string.format is the same in both versions: not counted";
  struct Case {
    const char* expression;
    const char* expected;
  };
  // This call also counts, taking calls from 2 to 3. In the rows below Answer, callback and
  // Describe add one each, which makes the 6 expected from Calls(). Moving or adding a call before
  // that row changes the number; had the new version's 100 been taken, it would be above 100.
  EXPECT_EQ(held.Call<int>(), 2) << "a function held natively calls the new code";
  EXPECT_EQ(event.Call<std::string>(), "new event") << "so does one of a local table handed out";
  EXPECT_EQ(Eval("counter.Script() == script_before"), "true") << "the table handed out is still the one in use";
  for (const Case& c : {Case{"counter.Answer()", "2"}, Case{"callback()", "2"}, Case{"object:Describe()", "the answer is 2"},
                        Case{"counter.util.Twice(5)", "15"}, Case{"require('counter') == counter", "true"},
                        // state: the local counter went on from 2 calls (and one held), the table and the label kept theirs
                        Case{"counter.Calls()", "6"}, Case{"counter.state.seen", "5"}, Case{"counter.label", "old"},
                        Case{"counter.added", "7"}}) {
    EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  }
}

TEST_F(ModuleReload, AVersionThatFailsLeavesTheOldOneRunning) {
  struct Case {
    const char* what;
    const char* source;
    const char* error;
  };
  // The rows fail at three stages: compiling, running the chunk, and looking at what it returned.
  const Case cases[] = {
      {"a syntax error", "local M = {}\nfunction M.Answer( return 3 end\nreturn M\n",
       "Assets/Lua/counter.lua:2: <name> or '...' expected near 'return'"},
      {"an error as the chunk runs", "local M = {}\nlocal x = nil + 1\nreturn M\n",
       "Assets/Lua/counter.lua:2: attempt to perform arithmetic on a nil value"},
      {"no module table", "return 42\n", "the new version returned number, not a module table"},
  };
  for (const Case& c : cases) {
    const auto result = Reload(c.source);
    EXPECT_FALSE(result.reloaded) << c.what;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
    // All rows share one environment, so damage done by a failed reload would show here or in a
    // later row.
    EXPECT_EQ(Eval("counter.Answer()"), "1") << c.what;
    EXPECT_EQ(Eval("counter.label"), "old") << c.what;
  }
}

TEST_F(ModuleReload, OnlyALoadedModuleTableIsSwapped) {
  const auto notLoaded = Reload(kNew, "other");
  EXPECT_FALSE(notLoaded.reloaded);
  EXPECT_FALSE(notLoaded.wasLoaded);
  // true is what require stores for a script that returns nothing, so this stands for a loaded
  // script without a module table. wasLoaded tells that refusal from the one for a module never
  // loaded.
  Exec("package.loaded.main = true");
  const auto script = Reload(kNew, "main");
  EXPECT_FALSE(script.reloaded);
  EXPECT_TRUE(script.wasLoaded);
  EXPECT_NE(script.error.find("returned a boolean, not a table"), std::string::npos) << script.error;
}

}  // namespace
