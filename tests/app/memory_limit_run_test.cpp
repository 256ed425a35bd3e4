// The Lua memory limit through the real program: the command line or the
// deployment settings set it, and a script that keeps allocating ends with
// a clear error instead of taking the machine's memory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_components.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using bc::test::ReadFile;

class MemoryLimitRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // About 1 MiB a step; stops itself at 4 GiB should no limit hold.
    dir_.Write("Assets/Lua/main.lua",
               "local keep = {}\n"
               "for i = 1, 4096 do\n"
               "  keep[i] = string.rep('m', 1024 * 1024 - 32) .. i\n"
               "end\n"
               "Engine.Application.Quit(0)\n");
  }

  // The default start scene with these deployment settings.
  void WriteScene(const nlohmann::json& deployment) {
    bc::app::RegisterProcedureTypes();  // the default scene names those the program has
    auto scene = nlohmann::json::parse(bc::app::DefaultSceneJson(false));
    scene["deployment"] = deployment;
    dir_.Write("scene.json", scene.dump());
  }

  int Run(const std::string& args) {
    const std::string cmd = std::string(BOARDCORE_EXE) + " run " + dir_.Path().string() + " --editor --fps 0 --frames 5 " +
                            args + " >" + (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
    const int status = std::system(cmd.c_str());
    err_ = ReadFile(dir_ / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bc::test::TempFolder dir_{"memory_run"};
  std::string err_;
};

TEST_F(MemoryLimitRunTest, TheCommandLineOrTheDeploymentSetsTheLimit) {
  struct Case {
    const char* what;
    nlohmann::json deployment;  // null: no scene.json
    const char* args;
    const char* limit;
  } cases[] = {
      {"--lua-memory", nullptr, "--lua-memory 24", "limit 24 MiB"},
      {"deployment", {{"luaMemoryMB", 40}}, "", "limit 40 MiB"},
      {"the command line wins", {{"luaMemoryMB", 40}}, "--lua-memory 32", "limit 32 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "scene.json");
    if (!c.deployment.is_null()) WriteScene(c.deployment);
    EXPECT_EQ(Run(c.args), 1) << err_;
    EXPECT_NE(err_.find("not enough memory"), std::string::npos) << err_;
    EXPECT_NE(err_.find(c.limit), std::string::npos) << err_;
    EXPECT_NE(err_.find("main.lua:3:"), std::string::npos) << "the script's place\n" << err_;
  }
}

TEST_F(MemoryLimitRunTest, BadLimitsAreRefusedNamingThem) {
  EXPECT_EQ(Run("--lua-memory 0"), 2) << err_;
  EXPECT_NE(err_.find("--lua-memory"), std::string::npos) << err_;
  for (const char* key : {"luaMemoryMB", "bundleEntryLimitMB", "bundleLimitMB"}) {
    WriteScene({{key, 0}});
    EXPECT_EQ(Run(""), 2) << err_;
    EXPECT_NE(err_.find(std::string("deployment.") + key + ": must be between 1 and 1048576"), std::string::npos)
        << err_;
  }
}

}  // namespace
