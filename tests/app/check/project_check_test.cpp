// boardcore check end to end: luacheck over a small project with the standard
// made from every registration, its findings in the check's own words.
#include <gtest/gtest.h>

#include <sstream>

#include "app/check/luacheck_process.h"
#include "app/check/project_check.h"
#include "support/temp_folder.h"

namespace {

using bc::app::CheckOptions;
using bc::app::CheckProject;

// The exit code starts at -1, which none of the tests expect, so an outcome that was not filled in
// cannot pass for a verdict of 0 or 1.
struct Outcome {
  std::string text;
  int exitCode = -1;
};

// Takes the options by value, so a caller can pass the same object again with one more flag set.
// The project folder in them is overwritten with the temporary one. CheckUnavailable is not caught
// here: it passes through to the test, which the broken .luacheckrc case below depends on.
Outcome Check(const bc::test::TempFolder& dir, CheckOptions options = {}) {
  options.projectDir = dir.Path();
  std::ostringstream out;
  Outcome o;
  o.exitCode = bc::app::ReportCheck(CheckProject(options), options, out);
  o.text = out.str();
  return o;
}

// The file is a path relative to the project folder. It must lie where the check looks for
// scripts, and it comes back unchanged at the start of the expected line.
struct Case {
  const char* what;
  const char* file;
  const char* source;
  const char* expected;  // a whole line of the report
  int exitCode;
};

// Columns count from 1 and point at the name that is wrong, not at the start of the expression. In
// "local dt = Engine.Time.deltaTme" the text before Engine takes 11 characters, Engine. fills 12
// to 18 and Time. fills 19 to 23, so the finding is at column 24.
TEST(ProjectCheck, FindingsNameTheFileLineColumnAndTheNearestRightName) {
  const Case cases[] = {
      {"a misspelt static property", "Assets/Lua/main.lua", "local dt = Engine.Time.deltaTme\nprint(dt)\n",
       "Assets/Lua/main.lua:1:24: unknown member 'deltaTme' of 'Engine.Time' (did you mean 'deltaTime'?)", 1},
      {"a misspelt method of a component through GameEntry", "Assets/Lua/main.lua",
       "GameEntry.Procedure:StartLuaProcedre({})\n",
       "Assets/Lua/main.lua:1:21: unknown member 'StartLuaProcedre' of 'GameEntry.Procedure' (did you mean "
       "'StartLuaProcedure'?)",
       1},
      // The path goes on past the misspelling: the first name that is not there is the one named.
      {"a misspelt class table with a member after it", "Assets/Lua/main.lua", "print(Engine.Tim.deltaTime)\n",
       "Assets/Lua/main.lua:1:14: unknown member 'Tim' of 'Engine' (did you mean 'Time'?)", 1},
      {"a misspelt static property with a field after it", "Assets/Lua/main.lua", "print(Engine.Time.deltaTme.x)\n",
       "Assets/Lua/main.lua:1:19: unknown member 'deltaTme' of 'Engine.Time' (did you mean 'deltaTime'?)", 1},
      {"a member set below a misspelt table", "Assets/Lua/main.lua", "Engine.Tim.x = 1\n",
       "Assets/Lua/main.lua:1:8: unknown member 'Tim' of 'Engine' (did you mean 'Time'?)", 1},
      {"a misspelt enumeration value", "Assets/Lua/main.lua", "print(Framework.ShutdownType.Restrt)\n",
       "Assets/Lua/main.lua:1:30: unknown member 'Restrt' of 'Framework.ShutdownType' (did you mean 'Restart'?)", 1},
      {"a read-only static property set", "Assets/Lua/main.lua", "Engine.Time.deltaTime = 1\n",
       "Assets/Lua/main.lua:1:13: cannot set read-only member 'deltaTime' of 'Engine.Time'", 1},
      {"a member added to a core table", "Assets/Lua/main.lua", "Engine.Tme = 1\n",
       "Assets/Lua/main.lua:1:8: cannot set unknown member 'Tme' of 'Engine' (did you mean 'Time'?)", 1},
      {"a misspelt standard library function", "Resources/UILoading.lua", "print(string.fromat('%d', 1))\n",
       "Resources/UILoading.lua:1:14: unknown member 'fromat' of 'string' (did you mean 'format'?)", 1},
      {"a misspelt global", "Assets/Lua/main.lua", "GameEntri.Base:Foo()\n",
       "Assets/Lua/main.lua:1:1: unknown global 'GameEntri' (did you mean 'GameEntry'?)", 1},
      {"a function the sandbox leaves out", "Assets/Lua/main.lua", "os.execute('ls')\n",
       "Assets/Lua/main.lua:1:4: 'os.execute' is left out of the sandboxed standard library scripts get (a trusted "
       "run has it: --trusted-scripts, or deployment.trustedScripts in scene.json)",
       1},
      {"a syntax error", "Assets/Lua/demo/x.lua", "local t = {\n", "Assets/Lua/demo/x.lua:2:1: expected expression near <eof>",
       1},
      {"an unused variable", "Assets/Lua/main.lua", "local unused = 1\n",
       "Assets/Lua/main.lua:1:7: warning: unused variable 'unused' (W211)", 0},
      {"shadowing", "Assets/Lua/main.lua", "local a = 1\ndo local a = 2 print(a) end\nprint(a)\n",
       "Assets/Lua/main.lua:2:10: warning: shadowing definition of variable 'a' on line 1 (W421)", 0},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the script of one case out of the report and the exit
    // code of the next.
    bc::test::TempFolder dir("check");
    dir.Write(c.file, c.source);
    const Outcome o = Check(dir);
    // The newlines put around both the report and the expected text make this a match of a whole
    // line, the first one included. A plain search would also accept a line with something extra
    // before or after it.
    EXPECT_NE(("\n" + o.text).find("\n" + std::string(c.expected) + "\n"), std::string::npos) << c.what << ":\n" << o.text;
    EXPECT_EQ(o.exitCode, c.exitCode) << c.what << ":\n" << o.text;
  }
}

// The script leaves fsm and the implicit self unused and sets a static property that is writable.
// None of this may be reported, or scripts that merely follow the core's calling contract would be
// full of warnings.
TEST(ProjectCheck, ContractParametersAndCorrectCodeAreClean) {
  bc::test::TempFolder dir("check_clean");
  dir.Write("Assets/Lua/ProcedureX.lua",
            "local M = {}\n"
            "function M:OnEnter(fsm) end\n"  // the core passes fsm and the table
            "function M.OnUpdate() Engine.Time.timeScale = 1 end\n"
            "local v = Engine.Vector3(1, 2, 3)\n"
            "print(v.x, Engine.Vector3.zero, Ptm.MoveReq.Parser, GameEntry.Base.EditorResourceMode)\n"
            "return M\n");
  const Outcome o = Check(dir);
  // Comparing the complete report, not just the exit code, also catches warnings, since those
  // alone still give 0.
  EXPECT_EQ(o.text, "checked 1 file: 0 errors, 0 warnings\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(ProjectCheck, TheProjectsOwnLuacheckrcAddsToTheGeneratedSettings) {
  bc::test::TempFolder dir("check_rc");
  dir.Write(".luacheckrc", "globals = {'Shared'}\nmax_line_length = 40\nignore = {'211/unused_ok'}\n");
  dir.Write("Assets/Lua/ProcedureX.lua",
            "Shared = {}\n"                                    // the project's own global
            "local unused_ok = 1\n"                            // ignored by the project
            "local M = {}\n"
            "function M:OnEnter(fsm) end\n"                   // still ignored by the generated settings
            "print(Engine.Time.deltaTme)\n"                   // the core's names still checked
            "print('a line longer than the project allows')\n"
            "return M\n");
  const Outcome o = Check(dir);
  EXPECT_EQ(o.text,
            "Assets/Lua/ProcedureX.lua:5:19: unknown member 'deltaTme' of 'Engine.Time' (did you mean 'deltaTime'?)\n"
            "Assets/Lua/ProcedureX.lua:6:41: warning: line is too long (46 > 40) (W631)\n"
            "checked 1 file: 1 error, 1 warning\n");
  EXPECT_EQ(o.exitCode, 1);

  // A broken one stops the check, naming it.
  dir.Write(".luacheckrc", "globals = {'Shared'\n");
  try {
    Check(dir);
    // Reached only if nothing was thrown. Without it, a check that accepted the broken file would
    // pass this test silently.
    ADD_FAILURE() << "a broken .luacheckrc was not reported";
  } catch (const bc::app::CheckUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find(".luacheckrc:2:"), std::string::npos) << e.what();
  }
}

// One script with one error and one warning is judged under different options. Trust takes away
// the error from os.execute, and the unused variable is left to decide the exit code.
TEST(ProjectCheck, TrustAndWarningsChangeTheVerdict) {
  bc::test::TempFolder dir("check_options");
  dir.Write("Assets/Lua/main.lua", "os.execute('true')\nlocal unused = 1\n");
  CheckOptions trusted;
  trusted.trustedScripts = true;
  EXPECT_EQ(Check(dir, trusted).exitCode, 0) << "trusted scripts have os.execute; the rest is a warning";
  // Trust stays set from above, so the unused variable is the sole finding left, and this flag
  // alone moves the exit code from 0 to 1.
  trusted.warningsFail = true;
  EXPECT_EQ(Check(dir, trusted).exitCode, 1);
  dir.Write("scene.json", R"({"deployment": {"trustedScripts": true}})");
  // Default options again, so the trust can come from scene.json and not from the flag set
  // earlier.
  const Outcome fromScene = Check(dir);
  EXPECT_EQ(fromScene.text.find("os.execute"), std::string::npos) << "the deployment trusts its scripts:\n" << fromScene.text;
}

// The same source goes into both files, so a difference in the findings can come only from where
// each file lies.
TEST(ProjectCheck, ScriptTestFilesKnowTheTestRunnersGlobalsAndOnlyThey) {
  bc::test::TempFolder dir("check_test");
  const char* test =
      "describe('x', function()\n  it('y', function() wait_frames(1) assert.are.equal(1, 1) end)\nend)\n";
  dir.Write("tests/x_test.lua", test);
  dir.Write("Assets/Lua/main.lua", test);
  const Outcome o = Check(dir);
  EXPECT_EQ(o.text.find("tests/x_test.lua"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("Assets/Lua/main.lua:1:1: unknown global 'describe'"), std::string::npos) << o.text;
  // Both files are counted, which shows that the test file has no findings because its globals are
  // known and not because it was skipped.
  EXPECT_NE(o.text.find("checked 2 files: "), std::string::npos) << o.text;
}

TEST(ProjectCheck, TheDemoIsClean) {
  CheckOptions options;
  // The macro has to be a string literal, since it is joined to the path by literal concatenation
  // at compile time.
  options.projectDir = BOARDCORE_SOURCE_DIR "/examples/demo";
  const auto result = CheckProject(options);
  // Guards against a check that found hardly any scripts and would therefore have nothing to
  // report.
  EXPECT_GT(result.files.size(), 5u);
  std::ostringstream out;
  EXPECT_EQ(bc::app::ReportCheck(result, options, out), 0);
  // Stricter than the exit code: warnings would still give 0, but the demo may not have those
  // either.
  EXPECT_TRUE(result.findings.empty()) << out.str();
}

TEST(ProjectCheck, WhatKeepsTheCheckFromRunningIsNamed) {
  bc::test::TempFolder empty("check_empty");
  CheckOptions options;
  options.projectDir = empty.Path();
  try {
    CheckProject(options);
    ADD_FAILURE() << "a project without scripts was checked";
  } catch (const bc::app::CheckUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("nothing to check: no .lua files under"), std::string::npos) << e.what();
  }
  // With a script in place the first obstacle is gone, so the next failure must come from the
  // missing luacheck.
  empty.Write("Assets/Lua/main.lua", "print(1)\n");
  options.luacheck = empty / "no-luacheck-here";
  try {
    CheckProject(options);
    ADD_FAILURE() << "checked without luacheck";
  } catch (const bc::app::CheckUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("install Debian's package lua-check"), std::string::npos) << e.what();
  }
}

// The folder with the unusable file comes first in the search path, so the result shows that it is
// passed over and the search goes on. When no folder on the path has an executable luacheck, the
// answer is the fixed system path.
TEST(ProjectCheck, LuacheckIsFoundOnTheSearchPathFirst) {
  bc::test::TempFolder dir("check_path");
  dir.Write("bin/luacheck", "#!/bin/sh\n");
  // The execute permission is what makes this file count; without it, it would be skipped like the
  // one below.
  std::filesystem::permissions(dir / "bin/luacheck", std::filesystem::perms::owner_all);
  dir.Write("plain/luacheck", "not a program");  // not executable: skipped
  EXPECT_EQ(bc::app::FindLuacheck((dir / "plain").string() + ":" + (dir / "bin").string()), dir / "bin/luacheck");
  EXPECT_EQ(bc::app::FindLuacheck((dir / "plain").string()), std::filesystem::path("/usr/bin/luacheck"));
}

}  // namespace
