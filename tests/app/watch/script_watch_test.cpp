// --watch beside a running client: a saved module answers anew between frames
// with its state kept, a broken save keeps the old one, restart runs start-up again.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <memory>
#include <string>

#include "app/app_components.h"
#include "app/run/client_run.h"
#include "app/watch/script_watch.h"
#include "platform/engine/log/log.h"
#include "platform/lua/runtime/lua_env.h"
#include "support/log_text.h"
#include "support/temp_folder.h"

namespace {

using bc::app::ClientRun;
using bc::app::ClientSetup;

const char* const kMain = R"(
local counter = require("counter")
Engine.StartCoroutine(function()
  while true do
    answer = counter.Answer()
    coroutine.yield(nil)
  end
end)
)";

// Versions differ only in the number Answer returns. Both functions share the local calls, so
// Calls shows whether that state outlived a reload, and the two of them are the "2 functions" in
// the log line.
std::string Counter(int answer) {
  return "local M = {}\nlocal calls = 0\n"
         "function M.Answer() calls = calls + 1 return " + std::to_string(answer) + " end\n"
         "function M.Calls() return calls end\nreturn M\n";
}

// Reads the client's globals; counts the Lua machines made.
class Probe : public bc::app::RunTool {
 public:
  // A restart brings a new environment, so L is replaced here and Global reads the newest machine.
  // The count tells a reload, where it stays 1, from a restart, where it reaches 2.
  void EnvReady(bc::lua::Env& env) override {
    L = env.State();
    ++environments;
  }
  // Needs L, so it is for use after Start. The expression must give exactly one value, because one
  // is popped. A global not yet set reads as 0, which lets callers poll for a nonzero number.
  lua_Integer Global(const char* expression) {
    luaL_dostring(L, (std::string("return ") + expression).c_str());
    const lua_Integer v = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return v;
  }
  lua_State* L = nullptr;
  int environments = 0;
};

class ScriptWatchRun : public ::testing::Test {
 protected:
  void Start(bc::app::WatchMode mode) {
    // A test that needs its own main.lua writes it before Start, and it is kept. The counter
    // module is written as version 1 regardless.
    if (!std::filesystem::exists(dir_ / "Assets/Lua/main.lua")) dir_.Write("Assets/Lua/main.lua", kMain);
    dir_.Write("Assets/Lua/counter.lua", Counter(1));
    bc::app::RegisterProcedureTypes();
    ClientSetup setup;
    setup.projectDir = dir_.Path();
    setup.paths = bc::engine::ApplicationPaths::ForProject(dir_.Path());
    setup.editor = true;
    setup.fps = 0;
    setup.tools.push_back(probe_);
    setup.tools.push_back(std::make_shared<bc::app::ScriptWatch>(dir_.Path(), mode));
    setup.report = [this](const std::string& text) { reported_ += text + "\n"; };
    client_ = std::make_unique<ClientRun>(bc::engine::ClientContext::Process(), std::move(setup));
    ASSERT_TRUE(client_->Start()) << reported_;
    // Waiting for the first answer makes sure that counter is loaded and main's loop is running,
    // so a later save changes a module in use.
    ASSERT_TRUE(FramesUntil([&] { return probe_->Global("answer") == 1; })) << reported_;
  }

  // Runs frames until `condition` holds or five seconds pass.
  template <class Condition>
  bool FramesUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the first frame, so a state already reached costs none. A
    // client that stops running frames ends the wait early with false.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline || !client_->Frame()) return false;
    }
    return true;
  }

  void TearDown() override {
    // There is no client to finish when a test ended before Start made one.
    if (client_) EXPECT_EQ(client_->Finish(), 0) << reported_;
  }

  // Declared first and so destroyed last: the folder outlives the client that runs from it.
  bc::test::TempFolder dir_{"script_watch"};
  std::shared_ptr<Probe> probe_ = std::make_shared<Probe>();
  std::unique_ptr<ClientRun> client_;
  std::string reported_;
  bc::engine::LogCapture log_;
};

TEST_F(ScriptWatchRun, ASavedModuleAnswersAnewBetweenFramesWithItsStateKept) {
  Start(bc::app::WatchMode::Reload);
  // At least 1, since Start waited for an answer. A count begun again from 0 would have to climb
  // past it.
  const lua_Integer callsBefore = probe_->Global("require('counter').Calls()");
  dir_.Write("Assets/Lua/counter.lua", Counter(2));
  ASSERT_TRUE(FramesUntil([&] { return probe_->Global("answer") == 2; })) << bc::test::LogText(log_) << reported_;
  EXPECT_TRUE(log_.Contains(bc::engine::LogLevel::Information, "reloaded Assets/Lua/counter.lua: 2 functions"))
      << bc::test::LogText(log_);
  EXPECT_GT(probe_->Global("require('counter').Calls()"), callsBefore) << "the call count went on, not from 0";
  EXPECT_EQ(probe_->environments, 1);
}

// The procedure's adapter holds its OnUpdate from the start; after the save it calls the new one.
TEST_F(ScriptWatchRun, AProcedureRunningItsOnUpdateTakesTheNewOne) {
  const auto procedure = [](int tick) {
    return "local M = {}\nfunction M.new() return setmetatable({}, { __index = M }) end\n"
           "function M:OnUpdate() tick = " + std::to_string(tick) + " end\nreturn M\n";
  };
  dir_.Write("Assets/Lua/ProcedureTick.lua", procedure(1));
  // The usual main comes first because Start waits for the answer it sets.
  dir_.Write("Assets/Lua/main.lua", std::string(kMain) + "GameEntry.Procedure:StartLuaProcedure({ 'ProcedureTick' })\n");
  Start(bc::app::WatchMode::Reload);
  ASSERT_TRUE(FramesUntil([&] { return probe_->Global("tick") == 1; })) << reported_;
  dir_.Write("Assets/Lua/ProcedureTick.lua", procedure(2));
  EXPECT_TRUE(FramesUntil([&] { return probe_->Global("tick") == 2; })) << bc::test::LogText(log_) << reported_;
  EXPECT_TRUE(log_.Contains(bc::engine::LogLevel::Information, "reloaded Assets/Lua/ProcedureTick.lua: 2 functions"))
      << bc::test::LogText(log_);
}

TEST_F(ScriptWatchRun, ABrokenSaveIsLoggedWithItsPlaceAndTheOldVersionRuns) {
  Start(bc::app::WatchMode::Reload);
  dir_.Write("Assets/Lua/counter.lua", "local M = {}\nfunction M.Answer() return 3\nreturn M\n");
  ASSERT_TRUE(FramesUntil([&] { return log_.Count(bc::engine::LogLevel::Error) > 0; })) << reported_;
  EXPECT_TRUE(log_.Contains(bc::engine::LogLevel::Error,
                            "Assets/Lua/counter.lua not reloaded, the old version keeps running: Assets/Lua/counter.lua:3: 'end' expected"))
      << bc::test::LogText(log_);
  // Main's loop gets more passes after the error, so the 1 below comes from the old function still
  // being called.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client_->Frame()) << reported_;
  EXPECT_EQ(probe_->Global("answer"), 1);
  // The next good save is taken.
  dir_.Write("Assets/Lua/counter.lua", Counter(4));
  EXPECT_TRUE(FramesUntil([&] { return probe_->Global("answer") == 4; })) << bc::test::LogText(log_);
}

TEST_F(ScriptWatchRun, AScriptThatIsNoLoadedModuleTableIsLeftAsItRuns) {
  Start(bc::app::WatchMode::Reload);
  dir_.Write("Assets/Lua/main.lua", "answer = 99\n");
  dir_.Write("Assets/Lua/later.lua", "return {}\n");
  ASSERT_TRUE(FramesUntil([&] {
    return log_.Contains(bc::engine::LogLevel::Information, "Assets/Lua/later.lua changed; not loaded yet");
  })) << bc::test::LogText(log_);
  // Main was saved before later.lua, so its warning is expected by the time later.lua has been
  // logged.
  EXPECT_TRUE(log_.Contains(bc::engine::LogLevel::Warning,
                            "Assets/Lua/main.lua changed; it is not a module table (it returned a boolean)"))
      << bc::test::LogText(log_);
  ASSERT_TRUE(client_->Frame()) << reported_;
  EXPECT_EQ(probe_->Global("answer"), 1) << "main did not run again";
}

TEST_F(ScriptWatchRun, RestartModeRunsStartUpAgainWithANewMachine) {
  Start(bc::app::WatchMode::Restart);
  dir_.Write("Assets/Lua/counter.lua", Counter(5));
  // The answer alone would not do: a reload would also give 5, but with the machine count still at
  // 1.
  ASSERT_TRUE(FramesUntil([&] { return probe_->environments == 2 && probe_->Global("answer") == 5; }))
      << bc::test::LogText(log_) << reported_;
  EXPECT_TRUE(log_.Contains(bc::engine::LogLevel::Information, "Assets/Lua/counter.lua changed: restarting"))
      << bc::test::LogText(log_);
}

}  // namespace
