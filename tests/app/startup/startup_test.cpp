/*
 * Runs the client's start-up frame by frame and checks which procedure it reaches, which main
 * script ran and what was logged. A fixture test lays out files in the harness folder, calls Start
 * with scene options and then advances Frames, so the files must be in place before Start. Results
 * are read from two sides: the process-wide GameEntry for the C++ components, and Lua expressions
 * for globals that the scripts leave behind, such as mainFrom and progress. The closing test needs
 * no harness and parses deployment settings alone.
 */
#include <gtest/gtest.h>

#include "app/game_entry.h"
#include "app/startup/procedure_init.h"
#include "app/startup/procedure_lua.h"
#include "app/startup/startup_halt.h"
#include "platform/engine/log/log.h"
#include "platform/framework/fsm/procedure_component.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/settings/setting_component.h"
#include "script/bundle/script_packer.h"
#include "script/adapters/ui_loading.h"
#include "support/startup_harness.h"

using bc::app::GameEntry;
using bc::app::ProcedureInit;
using bc::app::ProcedureLua;
using bc::app::StartupProcedure;
using bc::script::PackScripts;

using testing_support::SceneOptions;
using testing_support::StartupHarness;
namespace fs = std::filesystem;

namespace {

// Stands in for the version check of updatable builds.
class CheckVersionProbe : public StartupProcedure {};

// The constructor of the namespace-scope object registers the probe during static initialisation,
// so the name is known before a test starts a scene.
struct RegisterProbe {
  RegisterProbe() { bc::framework::ProcedureTypes::Register<CheckVersionProbe>("ProcedureCheckVersion"); }
} registerProbe;

// The table progress is a global on purpose: tests read it through Eval. Values are appended in
// call order, so progress[1] is the first value reported and #progress the number of calls.
const char* kLoadingScript = R"(
  progress = {}
  return { Awake = function() end, UpdateProgress = function(p) progress[#progress + 1] = p end }
)";

class StartupTest : public ::testing::Test {
 protected:
  // Named after the running test, so tests of this fixture do not share a harness name.
  StartupHarness h{::testing::UnitTest::GetInstance()->current_test_info()->name()};

  // Serves h alone. A test that creates a second harness has to write the loading script into that
  // one itself.
  void SetUp() override { h.Write("Resources/UILoading.lua", kLoadingScript); }

  // A bundle whose main records where it came from.
  void Bundle(const fs::path& folder, const std::string& origin) {
    // The origin is part of the source folder's name, so two bundles packed in one test keep their
    // main.lua files apart, as in src_read-only and src_read-write.
    const fs::path src = h.dir / ("src_" + origin);
    bc::test::WriteFile(src / "main.lua", "mainFrom = '" + origin + "'");
    // Has a side effect tests rely on: bundling into StreamingAssets also creates the read-only
    // folder that package mode needs to initialise.
    fs::create_directories(h.dir / folder);
    PackScripts(src, h.dir / folder / "Lua.dat");
  }
  // Gives an empty string when there is no procedure component or no current procedure, so a
  // comparison fails readably. It asks the process-wide GameEntry, and so also answers for a
  // harness other than h.
  std::string Current() {
    auto* p = GameEntry::Procedure() ? GameEntry::Procedure()->CurrentProcedure() : nullptr;
    return p ? p->StateName() : "";
  }
  // Needs a started framework, since the component is not checked for null. The procedure can
  // still be fetched after start-up has moved on, which keeps its flags readable.
  ProcedureInit* Init() { return GameEntry::Procedure()->GetProcedure<ProcedureInit>(); }
};

TEST_F(StartupTest, ResourceModesDecideTheNextProcedure) {
  struct Case {
    const char* name;
    bool editor;
    const char* mode;
    const char* next;
    int initsStarted;
    bool versionCheck;
  } cases[] = {
      {"editor", true, "Package", "ProcedureLua", 0, false},
      {"package", false, "Package", "ProcedureLua", 1, false},
      {"updatable", false, "Updatable", "ProcedureCheckVersion", 0, true},
      {"unspecified", false, "Unspecified", "ProcedureLua", 0, false},
      {"updatable while playing", false, "UpdatableWhilePlaying", "ProcedureLua", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // c refers into the array, so the pointer difference is the row's index: the updatable row
    // runs as modes_2.
    StartupHarness run(std::string("modes_") + std::to_string(&c - cases));
    run.Write("Resources/UILoading.lua", kLoadingScript);
    // Loose files and a bundle are both present in all rows, so mainFrom shows which source was
    // chosen, not merely which one existed.
    run.Write("Assets/Lua/main.lua", "mainFrom = 'editor files'");
    const fs::path src = run.dir / "src";
    run.Write("src/main.lua", "mainFrom = 'bundle'");
    fs::create_directories(run.dir / "StreamingAssets");
    PackScripts(src, run.dir / "StreamingAssets" / "Lua.dat");

    run.Start(SceneOptions{c.editor, c.mode, "UILoading"});
    run.Frames(3);
    EXPECT_EQ(Current(), c.next);
    EXPECT_EQ(GameEntry::Resource()->InitResourcesCount(), c.initsStarted);
    EXPECT_EQ(Init()->bEnterVersionCheck, c.versionCheck);
    if (std::string(c.next) == "ProcedureLua") {
      EXPECT_EQ(run.Eval<std::string>("mainFrom"), c.editor ? "editor files" : "bundle");
      EXPECT_EQ(GameEntry::Lua()->IsInitialization(), !c.editor) << "a bundle is opened only outside the editor mode";
    } else {
      EXPECT_EQ(run.Eval<std::string>("mainFrom"), "") << "main must not run before the version check";
    }
    // The two rows left out besides the version check neither run in the editor nor start an
    // initialisation. at() throws on an absent key, so the flag must exist as well as be true.
    if (c.editor || c.initsStarted) {
      EXPECT_TRUE(Init()->loadedFlags.at(ProcedureInit::kInitResourceFlag));
    }
    // The loading screen was shown with progress 0.2 on entering.
    EXPECT_EQ(run.Eval<double>("progress[1]"), 0.2f);
  }
}

TEST_F(StartupTest, PackageModeWaitsForResourceInitialisation) {
  // No read-only folder: initialisation fails, so the scripts never start.
  Bundle("PersistentData", "rw");
  // Created before Start, so that errors from the first moments of the start-up are captured too.
  bc::engine::LogCapture log;
  h.Start(SceneOptions{false, "Package", "UILoading"});
  // Well beyond the three frames in which a working package start reaches its main script.
  h.Frames(10);
  EXPECT_EQ(Current(), "ProcedureInit");
  EXPECT_FALSE(Init()->loadedFlags.at(ProcedureInit::kInitResourceFlag));
  EXPECT_EQ(GameEntry::Resource()->InitResourcesCount(), 1);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "StreamingAssets"));
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "");
  // The single entry is the one made on entering; waiting adds no further progress.
  EXPECT_EQ(h.Eval<int>("#progress"), 1);

  // Once the folder exists, a completed initialisation hands over.
  fs::create_directories(h.dir / "StreamingAssets");
  // Initialisation is started a second time by hand, with the procedure's own completion as
  // callback. The folder has to exist by then. It holds no bundle, so main comes from
  // PersistentData.
  GameEntry::Resource()->InitResources([&] { Init()->OnInitResourcesComplete(); });
  h.Frames(1);
  EXPECT_EQ(Current(), "ProcedureLua");
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "rw");
}

// What an earlier start-up left behind in the same client (a halt nobody took,
// its scripts started) is not this start-up's.
TEST_F(StartupTest, AStartUpBeginsWithoutAnEarlierOnesHalt) {
  bc::app::HaltStartup("left by an earlier start-up");
  bc::app::SetScriptsStarted(true);
  // No read-only folder: this start-up halts for a cause of its own, before any script.
  h.Start(SceneOptions{false, "Package", "UILoading"});
  h.Frames(3);
  // Set to true above, so the new start-up itself must have cleared it.
  EXPECT_FALSE(bc::app::ScriptsStarted());
  const auto halt = bc::app::TakeStartupHalt();
  ASSERT_TRUE(halt.has_value());
  // rfind with position 0 matches at the beginning alone, making this a prefix test that the
  // planted text would fail.
  EXPECT_EQ(halt->rfind("resource initialisation failed: ", 0), 0u) << *halt;
}

TEST_F(StartupTest, ReadWriteBundleIsPreferredOverReadOnly) {
  Bundle("StreamingAssets", "read-only");
  Bundle("PersistentData", "read-write");
  h.Start(SceneOptions{false, "Package", "UILoading"});
  h.Frames(3);
  EXPECT_EQ(h.Eval<std::string>("mainFrom"), "read-write");
  EXPECT_EQ(ProcedureLua::BundlePath(), h.dir / "PersistentData" / "Lua.dat");

  h.engine->Shutdown();  // one framework at a time: its registry is process-wide
  StartupHarness ro("ro_only");
  ro.Write("Resources/UILoading.lua", kLoadingScript);
  fs::create_directories(ro.dir / "StreamingAssets");
  ro.Write("src/main.lua", "mainFrom = 'read-only'");
  PackScripts(ro.dir / "src", ro.dir / "StreamingAssets" / "Lua.dat");
  ro.Start(SceneOptions{false, "Package", "UILoading"});
  ro.Frames(3);
  EXPECT_EQ(ro.Eval<std::string>("mainFrom"), "read-only");
}

TEST_F(StartupTest, WithoutABundleMainFailsAfterTheNullBundleError) {
  // An empty read-only folder lets initialisation succeed, so the missing bundle is what fails.
  fs::create_directories(h.dir / "StreamingAssets");
  bc::engine::LogCapture log;
  h.Start(SceneOptions{false, "Package", "UILoading"});
  // This frame must pass without throwing; the error belongs to the next two.
  h.Frames(1);
  EXPECT_THROW(h.Frames(2), bc::lua::LuaError);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "lua bundle is null"));
}

TEST_F(StartupTest, GameEntryPublishesComponentsAndChannel) {
  h.Write("Assets/Lua/main.lua", "");
  h.Start(SceneOptions{true, "Package", "UILoading"});
  h.Frames(1);
  for (const char* p : {"Base", "Config", "DataNode", "DataTable", "Debugger", "Download", "Entity", "Event", "Fsm",
                        "Localization", "Network", "ObjectPool", "Procedure", "Resource", "Scene", "Setting", "Sound",
                        "UI", "WebRequest", "File", "Lua"})
    EXPECT_TRUE(h.Eval<bool>(std::string("GameEntry.") + p + " ~= nil")) << p;
  // Reading the property twice must give equal values in Lua, not two unequal wrappers.
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Lua == GameEntry.Lua and GameEntry.Base.EditorResourceMode"));
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Channel == ''"));
  h.Lua().DoString("GameEntry.Channel = 'test-channel'");
  EXPECT_EQ(GameEntry::Channel(), "test-channel");
  EXPECT_THROW(h.Lua().DoString("GameEntry.Lua = nil"), bc::lua::LuaError);
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Lua ~= nil"));
}

TEST_F(StartupTest, AbsentComponentsLeaveTheirPropertiesEmpty) {
  h.Write("Assets/Lua/main.lua", "");
  auto scene = testing_support::StartScene(SceneOptions{true, "Package", "UILoading"});
  auto& comps = scene["objects"][0]["components"];
  // erase returns the element after the removed one, so the loop has no step of its own; advancing
  // again would skip a component.
  for (auto it = comps.begin(); it != comps.end();)
    it = ((*it)["type"] == "Framework.SoundComponent" || (*it)["type"] == "Framework.DataNodeComponent")
             ? comps.erase(it)
             : it + 1;
  h.Start(scene);
  h.Frames(1);
  EXPECT_EQ(GameEntry::Sound(), nullptr);
  EXPECT_EQ(GameEntry::DataNode(), nullptr);
  EXPECT_NE(GameEntry::Setting(), nullptr);
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Sound == nil and GameEntry.Setting ~= nil"));
}

TEST_F(StartupTest, UseNativeDialogIsAnsweredOnlyByProcedureLua) {
  h.Write("Assets/Lua/main.lua", "");
  h.Start(SceneOptions{true, "Package", "UILoading"});
  h.Frames(2);
  EXPECT_TRUE(h.Eval<bool>("GameEntry.Procedure.CurrentProcedure.UseNativeDialog"));
  try {
    h.Lua().DoString("return GameEntry.Procedure:GetProcedure('ProcedureInit').UseNativeDialog");
    ADD_FAILURE() << "ProcedureInit answered UseNativeDialog";
  } catch (const bc::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("not implemented"), std::string::npos) << e.what();
  }
}

TEST_F(StartupTest, SettingsAreSavedWhenTheApplicationQuits) {
  h.Write("Assets/Lua/main.lua", "GameEntry.Setting:SetBool('Setting.UIMuted', true)");
  h.Start(SceneOptions{true, "Package", "UILoading"});
  h.Frames(2);
  // Fetched while the engine runs, because it is needed after Shutdown.
  const fs::path file = GameEntry::Setting()->SettingFile();
  EXPECT_FALSE(fs::exists(file));
  h.engine->Shutdown();
  const std::string text = bc::test::ReadFile(file);
  EXPECT_NE(text.find("\"Setting.UIMuted\": true"), std::string::npos) << text;
}

TEST_F(StartupTest, ReportOfAnEarlierCrashIsAnnounced) {
  h.Write("PersistentData/crash-reports/crash-20240101T000000Z-42.txt", "cause: signal 11");
  h.Write("Assets/Lua/main.lua", "");
  bc::engine::LogCapture log;
  h.Start(SceneOptions{true, "Package", "UILoading"});
  // No frame has run yet: Start alone must give the warning.
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Warning, "crash-20240101T000000Z-42.txt"));
}

TEST(DeploymentSettings, KeysAreCheckedByName) {
  using bc::app::DeploymentSettings;
  auto d = DeploymentSettings::Parse(nlohmann::json::parse(
      R"({"crashReporterAppId": "00ff00ff00", "luaPassword": "p", "luaIv": "i"})"));
  EXPECT_EQ(d.crashReporterAppId, "00ff00ff00");
  EXPECT_EQ(d.luaCipher.password, "p");
  EXPECT_EQ(d.luaCipher.iv, "i");
  // A JSON null counts as an absent section and yields the defaults.
  EXPECT_EQ(DeploymentSettings::Parse(nullptr).luaCipher.password, "vorlin");
  // One row each for a wrong type, a malformed value and an unknown key, whose misspelling is
  // deliberate.
  struct Bad {
    const char* json;
    const char* mentions;
  } bad[] = {
      {R"({"luaIv": 5})", "deployment.luaIv"},
      {R"({"crashReporterAppId": "xyz"})", "10 hexadecimal"},
      {R"({"luaPasword": "typo"})", "luaPasword"},
  };
  for (const auto& b : bad) {
    try {
      DeploymentSettings::Parse(nlohmann::json::parse(b.json));
      ADD_FAILURE() << b.json;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
    }
  }
}

}  // namespace
