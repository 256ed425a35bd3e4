#pragma once
// Beside one spec file's client: puts the runner's globals into each new Lua
// environment, runs the spec file where start-up would run "main", and hears
// each test's outcome.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/run/run_tool.h"
#include "app/spec/spec_case.h"
#include "platform/lua/lua_ref.h"

namespace bc::app {

class SpecFileTool : public RunTool {
 public:
  struct Options {
    std::string file;       // shown: "spec/board_spec.lua"
    std::string source;     // the file's text
    std::optional<std::string> filter;  // Lua pattern on the full test name
    uint64_t seed = 0;      // math.randomseed of the spec's machine
    bool withMain = false;  // run the project's main first
  };

  SpecFileTool(Options options, std::function<void(const SpecCase&)> onCase);

  void EnvReady(bc::lua::Env& env) override;
  bool StartScripts(bc::lua::Env& env) override;
  void Ending() override;

  // Every test has run (or was filtered out or skipped).
  bool Done() const { return done_; }
  // The test running now; unset between tests.
  const std::optional<SpecCase>& Current() const { return current_; }
  // The framework restarted (GameEntry.Restart), taking the spec's Lua environment with it.
  bool Restarted() const { return restarted_; }
  // Seconds since the current test started.
  double CurrentSeconds() const;

 private:
  void Heard(const bc::lua::Table& event);

  Options options_;
  std::function<void(const SpecCase&)> onCase_;
  bc::lua::Table runner_;
  std::optional<SpecCase> current_;
  std::chrono::steady_clock::time_point currentSince_;
  bool done_ = false;
  bool restarted_ = false;
};

}  // namespace bc::app
