#pragma once
// `boardcore check`: luacheck over a project's scripts with the standard made
// from the registrations, its findings in the check's own words.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/check/check_findings.h"

namespace bc::app {

struct CheckOptions {
  std::filesystem::path projectDir;
  // Unset: the deployment's trustedScripts in scene.json. Trusted scripts keep
  // the functions the sandbox leaves out.
  std::optional<bool> trustedScripts;
  bool warningsFail = false;  // exit 1 for warnings too
  std::optional<std::filesystem::path> luacheck;  // unset: found on PATH, then /usr/bin
};

struct CheckResult {
  std::vector<std::string> files;  // checked, relative to the project
  std::vector<Finding> findings;
  size_t errors = 0;
  size_t warnings = 0;
};

// The check could not run: no luacheck, no scripts, luacheck itself failing.
class CheckUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The globals test files get besides the core's: the script test runner's (kScriptTestGlobals).
const std::vector<std::string>& ScriptTestGlobals();

// Checks Assets/Lua and Resources (and tests/ with the test runner's globals).
CheckResult CheckProject(const CheckOptions& options);

// Prints each finding and a closing count to `out`; returns the exit code:
// 0 clean (or warnings only), 1 errors (or warnings with warningsFail).
int ReportCheck(const CheckResult& result, const CheckOptions& options, std::ostream& out);

}  // namespace bc::app
