#pragma once
// A throw-away project with spec files, run as `boardcore test` runs each one.
#include <string>
#include <vector>

#include "app/app_components.h"
#include "app/spec/spec_file_client.h"
#include "support/temp_folder.h"

namespace bc::test {

struct SpecProject {
  TempFolder dir{"spec_project"};

  SpecProject& Write(const std::string& rel, const std::string& text) {
    dir.Write(rel, text);
    return *this;
  }
  // Runs spec/<name> with `run`'s other settings; the outcomes in order.
  std::vector<bc::app::SpecCase> Run(const std::string& name, bc::app::SpecFileRun run = {}) const {
    bc::app::RegisterProcedureTypes();
    run.projectDir = dir.Path();
    run.specFile = dir.Path() / "spec" / name;
    run.shownName = "spec/" + name;
    return bc::app::RunSpecFile(run);
  }
  std::vector<bc::app::SpecCase> RunSource(const std::string& source, bc::app::SpecFileRun run = {}) {
    Write("spec/t_spec.lua", source);
    return Run("t_spec.lua", std::move(run));
  }
};

// "passed d t:3" and so on, for comparing whole runs at once.
inline std::string Summary(const bc::app::SpecCase& c) {
  const char* word = c.status == bc::app::SpecCase::Status::Passed   ? "passed"
                     : c.status == bc::app::SpecCase::Status::Failed ? "failed"
                                                                     : "skipped";
  return std::string(word) + " " + c.name + ":" + std::to_string(c.line);
}

inline std::vector<std::string> Summaries(const std::vector<bc::app::SpecCase>& cases) {
  std::vector<std::string> out;
  for (const auto& c : cases) out.push_back(Summary(c));
  return out;
}

inline std::string Messages(const std::vector<bc::app::SpecCase>& cases) {
  std::string out;
  for (const auto& c : cases) out += Summary(c) + ": " + c.message + "\n" + c.traceback + "\n";
  return out;
}

}  // namespace bc::test
