#pragma once
// The outcomes as JUnit XML, the report CI servers read: a testsuite per test
// file, a testcase per test, failures with their message and traceback.
#include <filesystem>
#include <string>
#include <vector>

#include "app/testing/test_case.h"

namespace bc::app {

std::string JUnitXml(const std::vector<ScriptTestCase>& cases);
// Written whole or not at all (a temporary file renamed over it); throws naming the file.
void WriteJUnit(const std::filesystem::path& file, const std::vector<ScriptTestCase>& cases);

}  // namespace bc::app
