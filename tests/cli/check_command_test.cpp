// boardcore check and the luacheck standard as users run them.
#include <gtest/gtest.h>

#include "program_run.h"
#include "support/files.h"

namespace {

using bc::test::ProjectDir;
using bc::test::RunProgram;

// Runs the program as a separate process and judges it by exit code and printed text. For check, 0
// means no findings, 1 means findings and 2 means that it could not run. The api command is tested
// through its product: the configuration it writes is handed to luacheck itself.
TEST(CheckCommand, FlagsAMisspeltMemberWithItsLineAndPassesTheDemoClean) {
  ProjectDir project("check_command");
  project.Main("local dt = Engine.Time.deltaTme\nprint(dt)\n");
  const auto flagged = RunProgram("check " + project.Dir());
  EXPECT_EQ(flagged.code, 1) << flagged.out;
  // Column 24 is where the wrong member begins: "local dt = " takes 11 characters and
  // "Engine.Time." another 12.
  EXPECT_NE(flagged.out.find("Assets/Lua/main.lua:1:24: unknown member 'deltaTme' of 'Engine.Time' (did you mean "
                             "'deltaTime'?)\nchecked 1 file: 1 error, 0 warnings\n"),
            std::string::npos)
      << flagged.out;

  const auto demo = RunProgram("check " BOARDCORE_SOURCE_DIR "/examples/demo");
  // Only the end of the summary is compared, so the demo may gain scripts without changing this
  // test.
  EXPECT_EQ(demo.code, 0) << demo.out;
  EXPECT_NE(demo.out.find(": 0 errors, 0 warnings"), std::string::npos) << demo.out;
}

// The written standard is a luacheck configuration of its own, for editors and CI that run luacheck directly.
TEST(CheckCommand, TheGeneratedStandardServesLuacheckDirectly) {
  ProjectDir project("check_standard");
  project.Main("print(Framework.ShutdownType.Restrt, Engine.Time.deltaTime)\n");
  const std::string config = project.Dir() + "/boardcore.luacheckrc";
  const auto api = RunProgram("api --format luacheck > " + config);
  ASSERT_EQ(api.code, 0) << api.out;
  bc::test::Outcome luacheck;
  {
    // Run from inside the project so that luacheck reports the relative path expected below. Its
    // error output is merged in and shows up in the comparison.
    std::string cmd = "cd " + project.Dir() + " && luacheck --config boardcore.luacheckrc --formatter plain --codes Assets/Lua 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) luacheck.out.append(buf, n);
    luacheck.code = WEXITSTATUS(pclose(p));
  }
  EXPECT_EQ(luacheck.code, 1) << "luacheck's exit code for warnings";
  // Compared whole, so a warning about print or Engine.Time.deltaTime would fail too.
  EXPECT_EQ(luacheck.out,
            "Assets/Lua/main.lua:1:7: (W143) accessing undefined field 'ShutdownType.Restrt' of global 'Framework'\n");
}

TEST(CheckCommand, ACheckThatCannotRunExitsTwoSayingWhy) {
  ProjectDir project("check_nothing");
  const auto o = RunProgram("check " + project.Dir());
  EXPECT_EQ(o.code, 2) << o.out;
  EXPECT_NE(o.out.find("nothing to check"), std::string::npos) << o.out;
}

}  // namespace
