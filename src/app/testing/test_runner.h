#pragma once
// `boardcore test`: every test file of a project (tests/**/*_test.lua), each in
// a client of its own, one line per test, a closing count and a JUnit report.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/run/game_config_text.h"

namespace bc::app {

struct ScriptTestOptions {
  std::filesystem::path projectDir;
  std::optional<std::string> filter;  // Lua pattern a test's full name must match
  std::filesystem::path junit;        // empty: no report
  uint64_t seed = 7;                  // the tests' math.random
  bool withMain = false;              // the project's main runs before each test file
  double timeLimit = 60;              // seconds each test file may take
  // Set in each client's GameConfig (the game server's address, ports and
  // token); each file's client also plays as a player of its own. Empty: the
  // project's GameConfig as it is.
  ConfigValues server;
};

// The test files under projectDir/test, as shown ("tests/a/b_test.lua"), sorted.
std::vector<std::string> FindScriptTestFiles(const std::filesystem::path& projectDir);

// 0 when nothing failed, 1 when a test failed, 2 for a project or option
// that cannot be used (named on stderr).
int RunScriptTests(const ScriptTestOptions& options);

}  // namespace bc::app
