// `boardcore run` end to end: the real program on a temporary project.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "script/bundle/script_packer.h"
#include "support/package_scene.h"
#include "support/temp_folder.h"

using bc::script::PackScripts;

namespace fs = std::filesystem;

namespace {

// The outcome of one finished run; exitCode is -1 when the program did not exit normally, for
// instance when a signal ended it.
struct RunResult {
  int exitCode;
  std::string stdoutText;
  std::string stderrText;
};

using bc::test::ReadFile;

class RunProjectTest : public ::testing::Test {
 protected:
  void Write(const fs::path& rel, const std::string& text) { dir_.Write(rel, text); }

  // Builds one shell command, so args is split and interpreted by the shell. Both streams go to
  // files inside the project folder, and each run overwrites those of the run before.
  RunResult Run(const std::string& args) {
    const std::string cmd = std::string(BOARDCORE_EXE) + " run " + dir_.Path().string() + " --fps 0 " + args + " >" +
                            (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
    // Blocks until the program has ended, so both output files are complete when they are read
    // below.
    const int status = std::system(cmd.c_str());
    // WEXITSTATUS means something only after a normal exit. The fallback of -1 lies outside the 0
    // to 255 a process can return, so a crash cannot match an expected code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ / "out.txt"), ReadFile(dir_ / "err.txt")};
  }

  // Fresh for each test, but shared by all runs within one: files written earlier in a test are
  // still there for its next Run.
  bc::test::TempFolder dir_{"run"};
};

TEST_F(RunProjectTest, DefaultSceneRunsMainFromTheEditorFolder) {
  // No scene.json is written, which leaves the program to its default scene. Lua's print puts a
  // tab between its arguments, hence the tab before "true" in the expected output.
  Write("Assets/Lua/main.lua", "print('hello from main', GameEntry.Base.EditorResourceMode)");
  auto r = Run("--frames 5");
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.stdoutText, "hello from main\ttrue\n");
}

// Separates three ways to end: a code chosen by the script, the frame limit giving 0, and an
// uncaught error giving 1.
TEST_F(RunProjectTest, ExitCodes) {
  struct Case {
    const char* name;
    const char* main;
    int code;
    const char* stderrMentions;
  } cases[] = {
      {"quit with a code", "Engine.Application.Quit(7)", 7, ""},
      {"frame limit", "x = 1", 0, ""},
      {"uncaught Lua error", "local function deep() error('the dice are lost') end deep()", 1, "stack traceback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Assets/Lua/main.lua", c.main);
    auto r = Run("--frames 10");
    EXPECT_EQ(r.exitCode, c.code) << r.stderrText;
    // An empty stderrMentions is found at position 0 of any text, so rows without one check the
    // exit code alone.
    EXPECT_NE(r.stderrText.find(c.stderrMentions), std::string::npos) << r.stderrText;
    // The traceback alone would not tell the user what went wrong, so the script's own message
    // must be there as well.
    if (c.code == 1) {
      EXPECT_NE(r.stderrText.find("the dice are lost"), std::string::npos) << r.stderrText;
    }
  }
}

// Code 2 sets a refused scene apart from a script that failed, which gives 1. Each row has one
// mistake, and stderr must quote the key, value or file at fault.
TEST_F(RunProjectTest, BadSceneFilesExitWithTwoAndNameTheKey) {
  Write("Assets/Lua/main.lua", "print('must not run')");
  struct Case {
    const char* name;
    const char* scene;
    const char* mentions;
  } cases[] = {
      {"wrong type", R"({"objects": [{"name": "R", "components": [{"type": "Framework.BaseComponent",
          "fields": {"m_EditorResourceMode": "yes"}}]}]})",
       "m_EditorResourceMode"},
      {"unknown field", R"({"objects": [{"name": "R", "components": [{"type": "Framework.ResourceComponent",
          "fields": {"m_ResourceMod": "Package"}}]}]})",
       "m_ResourceMod"},
      {"bad resource mode", R"({"objects": [{"name": "R", "components": [{"type": "Framework.ResourceComponent",
          "fields": {"m_ResourceMode": "Sometimes"}}]}]})",
       "Sometimes"},
      {"unknown procedure", R"({"objects": [{"name": "R", "components": [{"type": "Framework.ProcedureComponent",
          "fields": {"m_AvailableProcedureTypeNames": ["ProcedureNope"]}}]}]})",
       "ProcedureNope"},
      {"crash reporter id", R"({"deployment": {"crashReporterAppId": "12345"}, "objects": []})", "crashReporterAppId"},
      {"not json", "{ objects: ", "scene.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("scene.json", c.scene);
    auto r = Run("--frames 3");
    EXPECT_EQ(r.exitCode, 2) << r.stderrText;
    EXPECT_NE(r.stderrText.find(c.mentions), std::string::npos) << r.stderrText;
    // main.lua would print if it were reached, so empty output proves the scene was refused before
    // any script ran.
    EXPECT_EQ(r.stdoutText, "");
  }
}

TEST_F(RunProjectTest, RestartRunsTheWholeStartUpAgainWithAFreshLuaEnvironment) {
  // The file outlives the restart and serves as the memory between the two starts: one line in it
  // means this is the first start, so restart; two lines mean report and quit. The global and the
  // channel are written to the file before they are changed, so the second line shows whether
  // either change survived.
  Write("Assets/Lua/main.lua", R"(
    local path = GameEntry.Resource.ReadWritePath .. '/starts.txt'
    local f = io.open(path, 'a')
    f:write(tostring(leftover), ' ', GameEntry.Channel == '' and 'empty' or GameEntry.Channel, '\n')
    f:close()
    local n = 0
    for _ in io.lines(path) do n = n + 1 end
    if n == 1 then
      leftover = 'kept'
      GameEntry.Channel = 'set before restart'
      GameEntry.Restart()
    else
      print('started', n, 'times; scene built', GameEntry.Scene.BuildCount, 'times')
      Engine.Application.Quit(0)
    end
  )");
  // The frame limit ends the run even if the restart never leads to Quit.
  auto r = Run("--frames 30");
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  // Had the old environment or channel been kept, the second line would read "kept set before
  // restart".
  EXPECT_EQ(ReadFile(dir_ / "PersistentData" / "starts.txt"), "nil empty\nnil empty\n");
  EXPECT_EQ(r.stdoutText, "started\t2\ttimes; scene built\t2\ttimes\n");
}

TEST_F(RunProjectTest, PackedBundleRunsInPackageMode) {
  // The sources lie in scripts, outside the Assets/Lua folder the other tests use, so the output
  // has to come from the packed bundle. The require of game.board also shows that a nested module
  // is found in it.
  Write("scripts/main.lua", "print(require('game.board').size)");
  Write("scripts/game/board.lua", "return { size = 40 }");
  fs::create_directories(dir_ / "StreamingAssets");
  // The two strings given to the packer must equal those in the scene below, or the program could
  // not open the bundle.
  PackScripts(dir_ / "scripts", dir_ / "StreamingAssets" / "Lua.dat", {"pw-of-this-build", "iv-of-this-build"});
  Write("scene.json", testing_support::PackageSceneJson("pw-of-this-build", "iv-of-this-build"));
  auto r = Run("--frames 5");
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_EQ(r.stdoutText, "40\n");

  // A bundle that is not a zip is named in the error.
  dir_.Write("StreamingAssets/Lua.dat", "this is not a bundle");
  // The scene is still valid and only the bundle is broken, so the code is 1 and not the 2 of a
  // bad scene.
  r = Run("--frames 5");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("Lua.dat"), std::string::npos) << r.stderrText;
}

}  // namespace
