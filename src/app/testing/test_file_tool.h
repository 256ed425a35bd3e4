#pragma once
// Beside one test file's client: puts the runner's globals into each new Lua
// environment, runs the test file where start-up would run "main", and hears
// each test's outcome.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/run/run_tool.h"
#include "app/testing/test_case.h"
#include "platform/lua/lua_ref.h"

namespace bc::app {

class ScriptTestFileTool : public RunTool {
 public:
  struct Options {
    std::string file;       // shown: "tests/board_test.lua"
    std::string source;     // the file's text
    std::optional<std::string> filter;  // Lua pattern on the full test name
    uint64_t seed = 0;      // math.randomseed of the test's machine
    bool withMain = false;  // run the project's main first
  };

  ScriptTestFileTool(Options options, std::function<void(const ScriptTestCase&)> onCase);

  void EnvReady(bc::lua::Env& env) override;
  bool StartScripts(bc::lua::Env& env) override;
  void Ending() override;

  // Every test has run (or was filtered out or skipped).
  bool Done() const { return done_; }
  // The test running now; unset between tests.
  const std::optional<ScriptTestCase>& Current() const { return current_; }
  // The framework restarted (GameEntry.Restart), taking the test's Lua environment with it.
  bool Restarted() const { return restarted_; }
  // Seconds since the current test started.
  double CurrentSeconds() const;

 private:
  void Heard(const bc::lua::Table& event);

  Options options_;
  std::function<void(const ScriptTestCase&)> onCase_;
  bc::lua::Table runner_;
  std::optional<ScriptTestCase> current_;
  std::chrono::steady_clock::time_point currentSince_;
  bool done_ = false;
  bool restarted_ = false;
};

}  // namespace bc::app
