// The JUnit report: a suite per spec file with its counts, each failure's
// place, message and traceback, and text that no XML reader trips over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/spec/junit_report.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

using bc::app::SpecCase;

// Builds a case with a fixed time of 0.25 s, so that the times in the report can be worked out
// exactly.
SpecCase Make(const char* file, const char* name, SpecCase::Status status, const char* message = "", int line = 3) {
  SpecCase c;
  c.file = file;
  c.name = name;
  c.status = status;
  c.message = message;
  c.line = line;
  c.seconds = 0.25;
  return c;
}

// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(JUnitReport, OneSuitePerFileWithItsCounts) {
  auto failed = Make("spec/a_spec.lua", "a fails", SpecCase::Status::Failed, "spec/a_spec.lua:9: expected 1\nPassed in: 2", 9);
  // The angle brackets must come out as entities inside the element.
  failed.traceback = "  spec/a_spec.lua:9: in function <spec/a_spec.lua:8>";
  const std::string xml = bc::app::JUnitXml({Make("spec/a_spec.lua", "a passes", SpecCase::Status::Passed), failed,
                                             Make("spec/b_spec.lua", "b later", SpecCase::Status::Skipped, "not yet")});
  // The totals span both files: three cases, one failed, one skipped, and 3 x 0.25 s printed with
  // three decimals as 0.750.
  EXPECT_NE(xml.find("<testsuites name=\"boardcore test\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"0.750\">"),
            std::string::npos)
      << xml;
  // The text stops before the suite's time, which is left unchecked here.
  EXPECT_NE(xml.find("<testsuite name=\"spec/a_spec.lua\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"spec/b_spec.lua\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"1\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("name=\"a fails\" file=\"spec/a_spec.lua\" line=\"9\""), std::string::npos) << xml;
  // The summary is the first line; the element holds the place, the whole message and the traceback.
  EXPECT_NE(xml.find("<failure message=\"spec/a_spec.lua:9: expected 1\" type=\"failure\">spec/a_spec.lua:9\n"
                     "spec/a_spec.lua:9: expected 1\nPassed in: 2\n  spec/a_spec.lua:9: in function &lt;spec/a_spec.lua:8&gt;"
                     "</failure>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<skipped message=\"not yet\"/>"), std::string::npos) << xml;
  // The trailing space keeps the search to opening tags that carry attributes.
  EXPECT_EQ(Count(xml, "<testcase "), 3u) << xml;
  // The closing bracket matters: "</testsuites>" does not match, so the two found are the suites
  // themselves, one for each file.
  EXPECT_EQ(Count(xml, "</testsuite>"), 2u) << xml;
}

// Markup in names and messages stays text; control bytes XML cannot carry become U+FFFD.
TEST(JUnitReport, TextIsEscaped) {
  // The name holds all five characters XML reserves; the message holds the bell and escape bytes,
  // which XML 1.0 forbids even as character references.
  const std::string xml = bc::app::JUnitXml(
      {Make("spec/x_spec.lua", "<b>\"quoted\" & 'single'", SpecCase::Status::Failed, "bell\x07 escape\x1b[2J")});
  EXPECT_NE(xml.find("name=\"&lt;b&gt;&quot;quoted&quot; &amp; &apos;single&apos;\""), std::string::npos) << xml;
  // EF BF BD is U+FFFD in UTF-8. Each control byte is replaced by one such character, and the
  // printable "[2J" after the escape stays.
  EXPECT_NE(xml.find("bell\xEF\xBF\xBD escape\xEF\xBF\xBD[2J"), std::string::npos) << xml;
  // Searches the whole report, so a raw byte copied into an attribute or the element's text would
  // be found as well.
  EXPECT_EQ(xml.find_first_of("\x07\x1b"), std::string::npos) << xml;
}

TEST(JUnitReport, WrittenWholeOrNotAtAll) {
  bc::test::TempFolder dir("junit");
  const auto file = dir / "report.xml";
  const std::vector<SpecCase> cases = {Make("spec/a_spec.lua", "a", SpecCase::Status::Passed)};
  bc::app::WriteJUnit(file, cases);
  EXPECT_EQ(bc::test::ReadFile(file), bc::app::JUnitXml(cases));
  // The name with .partial must be gone after a successful write, leaving the finished report
  // alone in the folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "report.xml.partial"));
  try {
    // The missing folder is not created for the caller; the write fails with an error that names
    // the option and the full path.
    bc::app::WriteJUnit(dir / "missing" / "report.xml", cases);
    FAIL() << "a report into a folder that is not there was written";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("--junit: cannot write " + (dir / "missing" / "report.xml").string()),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
