#pragma once
// One test file in a client of its own: the project's scene, engine,
// framework and Lua machine in the editor resource mode, a fresh read-write
// folder, the test file run in place of main, frames as fast as they go.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/test_case.h"

namespace bc::app {

struct ScriptTestFileRun {
  std::filesystem::path projectDir;  // absolute
  std::filesystem::path testFile;    // absolute
  std::string shownName;             // "tests/board_test.lua"
  std::optional<std::string> gameConfig;  // the GameConfig resource the client sees; unset: the project's
  std::optional<std::string> filter;
  uint64_t seed = 0;
  bool withMain = false;
  double timeLimit = 60;  // seconds the whole file may take
  std::function<void(const ScriptTestCase&)> onCase;  // each outcome as it comes
};

// The file's outcomes, in order; a file that cannot load, a client that ends
// early or a file over its time limit is a failure among them.
std::vector<ScriptTestCase> RunScriptTestFile(const ScriptTestFileRun& run);

}  // namespace bc::app
