// The settings file name comes from the scene and must not lead out of the
// read-write folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/core/engine.h"
#include "platform/engine/scene/scene.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/core/working_folder.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace bc::framework;

namespace {

// Runs a real engine on a temporary working folder, so the settings component is built by the
// scene loader and a refused name comes back as a scene error that Load hands to the test as text.
class SettingFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkingFolder(dir_);
    bc::engine::EngineOptions o;
    o.paths = bc::engine::ApplicationPaths::ForProject(dir_);
    engine_ = std::make_unique<bc::engine::Engine>(o);
    // Has to come before any Load, whose scene names the component by its type string.
    RegisterFrameworkComponentTypes(engine_->ComponentTypes());
  }
  void TearDown() override {
    engine_->Shutdown();
    engine_.reset();
  }
  // The scene error, or "" when the scene loaded.
  std::string Load(const std::string& fileName) {
    nlohmann::json component{{"type", "Framework.SettingComponent"}, {"fields", {{"m_SettingFileName", fileName}}}};
    try {
      engine_->Scenes().LoadStartSceneFromJson(
          nlohmann::json{{"objects", {{{"name", "Game"}, {"components", {component}}}}}}.dump());
    } catch (const bc::engine::SceneError& e) {
      return e.what();
    }
    return "";
  }
  // Constructed before engine_, and destroyed after it, so the folder is there for as long as the
  // engine uses it.
  bc::test::TempFolder dir_{"setting_name"};
  std::unique_ptr<bc::engine::Engine> engine_;
};

TEST_F(SettingFileNameTest, NamesLeadingOutOfTheReadWriteFolderAreRefused) {
  // Four ways out: straight up, an absolute path, down one folder and up two ("a/../../x.json"
  // ends beside the folder), and the bare parent.
  for (const char* name : {"../x.json", "/tmp/x.json", "a/../../x.json", ".."}) {
    EXPECT_THAT(Load(name), ::testing::HasSubstr("m_SettingFileName")) << name;
    EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "x.json")) << name;
  }
}

TEST_F(SettingFileNameTest, NamesInsideItAreKept) {
  ASSERT_EQ(Load("profiles/player.json"), "");
  auto* settings = LiveComponents::Get<SettingComponent>();
  ASSERT_NE(settings, nullptr);
  // Gives Save a value to write, so that the file is there to be found below.
  settings->SetInt("Setting.Turns", 3);
  ASSERT_TRUE(settings->Save());
  EXPECT_EQ(settings->SettingFile().filename(), "player.json");
  EXPECT_TRUE(fs::exists(settings->SettingFile()));
  // The first element of the relative path tells where the file lies: one outside dir_ would start
  // with "..". rfind with position 0 looks only at the start of the string, so npos means it does
  // not.
  EXPECT_EQ(fs::relative(settings->SettingFile(), dir_).begin()->string().rfind("..", 0), std::string::npos);
}

}  // namespace
