#pragma once
// One test's outcome as the runner prints it and the JUnit report keeps it.
#include <string>

namespace bc::app {

struct ScriptTestCase {
  enum class Status { Passed, Failed, Skipped };
  std::string file;  // as given under the project: "tests/board_test.lua"
  std::string name;  // the describe blocks' names and the test's, spaced
  int line = 0;      // a failure's line in the test file, else the test's own
  Status status = Status::Passed;
  std::string message;    // the assertion's or error's; a skip's reason
  std::string traceback;  // failures only
  double seconds = 0;
};

}  // namespace bc::app
