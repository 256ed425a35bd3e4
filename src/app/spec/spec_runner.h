#pragma once
// `boardcore test`: every spec file of a project (spec/**/*_spec.lua), each in
// a client of its own, one line per test, a closing count and a JUnit report.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/run/game_config_text.h"

namespace bc::app {

struct SpecOptions {
  std::filesystem::path projectDir;
  std::optional<std::string> filter;  // Lua pattern a test's full name must match
  std::filesystem::path junit;        // empty: no report
  uint64_t seed = 7;                  // the specs' math.random
  bool withMain = false;              // the project's main runs before each spec file
  double timeLimit = 60;              // seconds each spec file may take
  // Set in each client's GameConfig (the game server's address, ports and
  // token); each file's client also plays as a player of its own. Empty: the
  // project's GameConfig as it is.
  ConfigValues server;
};

// The spec files under projectDir/spec, as shown ("spec/a/b_spec.lua"), sorted.
std::vector<std::string> FindSpecFiles(const std::filesystem::path& projectDir);

// 0 when nothing failed, 1 when a test failed, 2 for a project or option
// that cannot be used (named on stderr).
int RunSpecs(const SpecOptions& options);

}  // namespace bc::app
