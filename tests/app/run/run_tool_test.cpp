// What a tool beside a client sees: each new Lua environment before any
// script, every frame after it, and the end while the Lua machine still exists.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/app_components.h"
#include "app/run/client_run.h"
#include "platform/lua/runtime/lua_env.h"
#include "support/temp_folder.h"

namespace {

using bc::app::ClientRun;
using bc::app::ClientSetup;

// Records each moment with what the scripts had done by then.
class RecordingTool : public bc::app::RunTool {
 public:
  // An unset mainRan reads as nil and so as "no", which proves main.lua has not run yet. The
  // script then depends on fromTool being set here: without it, nil + 1 would raise an error.
  void EnvReady(bc::lua::Env& env) override {
    L_ = env.State();
    lua_getglobal(L_, "mainRan");
    seen.push_back(std::string("env, main ran: ") + (lua_toboolean(L_, -1) ? "yes" : "no"));
    lua_pop(L_, 1);
    lua_pushinteger(L_, 41);
    lua_setglobal(L_, "fromTool");
  }
  // Tasks posted from outside run here, on the thread that drives the frames.
  void AfterFrame() override {
    ++frames;
    tasks.RunPending();
  }
  // Reads a global through the state kept by EnvReady, so it needs that state still open. 41 + 1 =
  // 42 shows that the tool's value reached the script and the script's result came back.
  void Ending() override {
    lua_getglobal(L_, "answer");
    seen.push_back("ending, answer " + std::to_string(lua_tointeger(L_, -1)));
    lua_pop(L_, 1);
  }

  // Borrowed from the environment in EnvReady and never closed here.
  lua_State* L_ = nullptr;
  std::vector<std::string> seen;
  int frames = 0;
  bc::app::FrameTasks tasks;
};

TEST(RunTool, SeesTheEnvironmentBeforeScriptsEachFrameAndTheEnd) {
  bc::test::TempFolder dir("run_tool");
  dir.Write("Assets/Lua/main.lua", "mainRan = true\nanswer = fromTool + 1\n");
  bc::app::RegisterProcedureTypes();
  auto tool = std::make_shared<RecordingTool>();
  ClientSetup setup;
  setup.projectDir = dir.Path();
  setup.paths = bc::engine::ApplicationPaths::ForProject(dir.Path());
  setup.editor = true;
  setup.fps = 0;
  setup.tools.push_back(tool);
  std::string reported;
  // Captures reported by reference, so that string is declared before the client and outlives it.
  setup.report = [&](const std::string& text) { reported += text + "\n"; };
  ClientRun client(bc::engine::ClientContext::Process(), std::move(setup));
  ASSERT_TRUE(client.Start()) << reported;
  bool posted = false;
  tool->tasks.Post([&] { posted = true; });
  // Five is an upper bound; the frame count checked below shows that the client did not stop
  // earlier.
  for (int i = 0; i < 5 && client.Running(); ++i) client.Frame();
  EXPECT_TRUE(posted);
  EXPECT_EQ(tool->frames, 5);
  EXPECT_EQ(client.Finish(), 0) << reported;
  // The exact list also rules out a second environment or a repeated ending.
  const std::vector<std::string> expected = {"env, main ran: no", "ending, answer 42"};
  EXPECT_EQ(tool->seen, expected) << reported;
}

}  // namespace
