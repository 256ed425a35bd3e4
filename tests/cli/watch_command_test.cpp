// run --editor --watch as users start it: the script itself saves a new
// version of a module and waits, frame by frame, for the new answer.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using bc::test::ProjectDir;
using bc::test::RunProgram;

// Trusted, so main may write into Assets/Lua as an editor would.
const char* const kSaver = R"(
local counter = require("counter")
Engine.StartCoroutine(function()
  coroutine.yield(nil)
  local f = assert(io.open(Engine.Application.dataPath .. "/Lua/counter.lua", "w"))
  f:write("local M = {}\nfunction M.Answer() return 2 end\nreturn M\n")
  f:close()
  local saved = Engine.Time.realtimeSinceStartup
  while counter.Answer() ~= 2 do coroutine.yield(nil) end
  print(string.format("new answer %.0f ms after the save", (Engine.Time.realtimeSinceStartup - saved) * 1000))
  Engine.Application.Quit(0)
end)
)";

TEST(WatchCommand, ASavedModuleAnswersAnewInTheRunningProgram) {
  ProjectDir project("watch_command");
  project.Main(kSaver).Write("Assets/Lua/counter.lua", "local M = {}\nfunction M.Answer() return 1 end\nreturn M\n");
  const auto o = RunProgram("run " + project.Dir() + " --editor --watch --trusted-scripts --seconds 10");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("reloaded Assets/Lua/counter.lua: 1 function\n"), std::string::npos) << o.out;
  // How long from the save to the new code answering, for the record (timing is the benchmarks' to judge).
  const size_t answer = o.out.find("new answer ");
  ASSERT_NE(answer, std::string::npos) << o.out;
  std::printf("%s", o.out.substr(answer, o.out.find('\n', answer) - answer + 1).c_str());
}

TEST(WatchCommand, WatchingNeedsTheEditorModeAndAKnownMode) {
  ProjectDir project("watch_flags");
  project.Main("print(1)\n");
  struct Case {
    const char* args;
    const char* message;
  };
  for (const Case& c : {Case{" --watch", "--watch requires --editor"},
                        Case{" --editor --watch=sometimes", "sometimes not in {reload,restart}"}}) {
    const auto o = RunProgram("run " + project.Dir() + c.args + " --frames 1");
    EXPECT_EQ(o.code, 2) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.args << "\n" << o.out;
  }
}

}  // namespace
