// The JUnit report: a suite per test file with its counts, each failure's
// place, message and traceback, and text that no XML reader trips over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/testing/junit_report.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

using bc::app::ScriptTestCase;

// Builds a case with fixed defaults, so a test spells out just what it checks. The traceback stays
// empty unless the caller sets it.
ScriptTestCase Make(const char* file, const char* name, ScriptTestCase::Status status, const char* message = "", int line = 3) {
  ScriptTestCase c;
  c.file = file;
  c.name = name;
  c.status = status;
  c.message = message;
  c.line = line;
  // Three cases add up to the 0.750 checked in the suite totals.
  c.seconds = 0.25;
  return c;
}

// Steps on by one character after a match, so overlapping matches would count too; the tags
// searched for here cannot overlap.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(JUnitReport, OneSuitePerFileWithItsCounts) {
  // The message has two lines, to tell the summary in the attribute from the full text in the
  // element.
  auto failed = Make("tests/a_test.lua", "a fails", ScriptTestCase::Status::Failed, "tests/a_test.lua:9: expected 1\nPassed in: 2", 9);
  failed.traceback = "  tests/a_test.lua:9: in function <tests/a_test.lua:8>";
  // Two cases share a file and the third has its own, so two suites are expected: one with 2 tests
  // and 1 failure, one with 1 test skipped.
  const std::string xml = bc::app::JUnitXml({Make("tests/a_test.lua", "a passes", ScriptTestCase::Status::Passed), failed,
                                             Make("tests/b_test.lua", "b later", ScriptTestCase::Status::Skipped, "not yet")});
  EXPECT_NE(xml.find("<testsuites name=\"boardcore test\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"0.750\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"tests/a_test.lua\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"tests/b_test.lua\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"1\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("name=\"a fails\" file=\"tests/a_test.lua\" line=\"9\""), std::string::npos) << xml;
  // The summary is the first line; the element holds the place, the whole message and the traceback.
  EXPECT_NE(xml.find("<failure message=\"tests/a_test.lua:9: expected 1\" type=\"failure\">tests/a_test.lua:9\n"
                     "tests/a_test.lua:9: expected 1\nPassed in: 2\n  tests/a_test.lua:9: in function &lt;tests/a_test.lua:8&gt;"
                     "</failure>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<skipped message=\"not yet\"/>"), std::string::npos) << xml;
  EXPECT_EQ(Count(xml, "<testcase "), 3u) << xml;
  // The closing bracket in the pattern keeps the outer </testsuites> from being counted.
  EXPECT_EQ(Count(xml, "</testsuite>"), 2u) << xml;
}

// Markup in names and messages stays text; control bytes XML cannot carry become U+FFFD.
TEST(JUnitReport, TextIsEscaped) {
  const std::string xml = bc::app::JUnitXml(
      {Make("tests/x_test.lua", "<b>\"quoted\" & 'single'", ScriptTestCase::Status::Failed, "bell\x07 escape\x1b[2J")});
  EXPECT_NE(xml.find("name=\"&lt;b&gt;&quot;quoted&quot; &amp; &apos;single&apos;\""), std::string::npos) << xml;
  // The three bytes are U+FFFD in UTF-8, one for each control byte; the printable "[2J" after the
  // escape byte stays.
  EXPECT_NE(xml.find("bell\xEF\xBF\xBD escape\xEF\xBF\xBD[2J"), std::string::npos) << xml;
  EXPECT_EQ(xml.find_first_of("\x07\x1b"), std::string::npos) << xml;
}

TEST(JUnitReport, WrittenWholeOrNotAtAll) {
  bc::test::TempFolder dir("junit");
  const auto file = dir / "report.xml";
  const std::vector<ScriptTestCase> cases = {Make("tests/a_test.lua", "a", ScriptTestCase::Status::Passed)};
  bc::app::WriteJUnit(file, cases);
  EXPECT_EQ(bc::test::ReadFile(file), bc::app::JUnitXml(cases));
  // The temporary file beside the report must be gone once the report is in place.
  EXPECT_FALSE(std::filesystem::exists(dir / "report.xml.partial"));
  try {
    // The folder is not created on demand: the call throws, and the message names the full path.
    bc::app::WriteJUnit(dir / "missing" / "report.xml", cases);
    // Reached if nothing was thrown. FAIL records the failure and returns, so the catch below does
    // not swallow it.
    FAIL() << "a report into a folder that is not there was written";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("--junit: cannot write " + (dir / "missing" / "report.xml").string()),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
