#pragma once
// A throw-away project with test files, run as `boardcore test` runs each one.
#include <string>
#include <vector>

#include "app/app_components.h"
#include "app/testing/test_file_client.h"
#include "support/temp_folder.h"

namespace bc::test {

struct ScriptTestProject {
  TempFolder dir{"test_project"};

  ScriptTestProject& Write(const std::string& rel, const std::string& text) {
    dir.Write(rel, text);
    return *this;
  }
  // Runs tests/<name> with `run`'s other settings; the outcomes in order.
  std::vector<bc::app::ScriptTestCase> Run(const std::string& name, bc::app::ScriptTestFileRun run = {}) const {
    bc::app::RegisterProcedureTypes();
    run.projectDir = dir.Path();
    run.testFile = dir.Path() / "tests" / name;
    run.shownName = "tests/" + name;
    return bc::app::RunScriptTestFile(run);
  }
  std::vector<bc::app::ScriptTestCase> RunSource(const std::string& source, bc::app::ScriptTestFileRun run = {}) {
    Write("tests/t_test.lua", source);
    return Run("t_test.lua", std::move(run));
  }
};

// "passed d t:3" and so on, for comparing whole runs at once.
inline std::string Summary(const bc::app::ScriptTestCase& c) {
  const char* word = c.status == bc::app::ScriptTestCase::Status::Passed   ? "passed"
                     : c.status == bc::app::ScriptTestCase::Status::Failed ? "failed"
                                                                     : "skipped";
  return std::string(word) + " " + c.name + ":" + std::to_string(c.line);
}

inline std::vector<std::string> Summaries(const std::vector<bc::app::ScriptTestCase>& cases) {
  std::vector<std::string> out;
  for (const auto& c : cases) out.push_back(Summary(c));
  return out;
}

inline std::string Messages(const std::vector<bc::app::ScriptTestCase>& cases) {
  std::string out;
  for (const auto& c : cases) out += Summary(c) + ": " + c.message + "\n" + c.traceback + "\n";
  return out;
}

}  // namespace bc::test
