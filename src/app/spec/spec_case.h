#pragma once
// One test's outcome as the runner prints it and the JUnit report keeps it.
#include <string>

namespace bc::app {

struct SpecCase {
  enum class Status { Passed, Failed, Skipped };
  std::string file;  // as given under the project: "spec/board_spec.lua"
  std::string name;  // the describe blocks' names and the test's, spaced
  int line = 0;      // a failure's line in the spec file, else the test's own
  Status status = Status::Passed;
  std::string message;    // the assertion's or error's; a skip's reason
  std::string traceback;  // failures only
  double seconds = 0;
};

}  // namespace bc::app
