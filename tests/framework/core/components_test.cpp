// Framework components in a real engine, driven frame by frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/base_component.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/data/config_component.h"
#include "platform/framework/data/data_node_component.h"
#include "platform/framework/data/data_table_component.h"
#include "platform/framework/transfer/download_component.h"
#include "platform/framework/file/file_component.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/fsm/fsm_component.h"
#include "platform/framework/data/localization_component.h"
#include "platform/framework/pool/object_pool_component.h"
#include "platform/framework/fsm/procedure_component.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/transfer/web_request_component.h"
#include "platform/framework/core/working_folder.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace bc::framework;

namespace {

// FirstProcedure and StartProbe both append here, so this one list shows which of them ran first.
// It outlives each fixture, which is why SetUp empties it.
std::vector<std::string> g_events;

class FirstProcedure : public ProcedureBase {
  void OnEnter(Fsm&) override { g_events.push_back("enter FirstProcedure"); }
};
class SecondProcedure : public ProcedureBase {};

// Records when components start, to place the entrance after them.
class StartProbe : public FrameworkComponent {
  void Start() override { g_events.push_back("probe Start"); }
};

class FrameworkTest : public ::testing::Test {
 protected:
  // The working folder is set before the engine and its components exist, so relative paths in
  // every test resolve inside the temporary folder. Component and procedure types must be
  // registered before Scene loads JSON that refers to them by name.
  void SetUp() override {
    SetWorkingFolder(dir_);
    ProcedureTypes::Register<FirstProcedure>("FirstProcedure");
    ProcedureTypes::Register<SecondProcedure>("SecondProcedure");
    bc::engine::EngineOptions o;
    o.paths = bc::engine::ApplicationPaths::ForProject(dir_);
    engine_ = std::make_unique<bc::engine::Engine>(o);
    RegisterFrameworkComponentTypes(engine_->ComponentTypes());
    engine_->ComponentTypes().Register<StartProbe>("Test.StartProbe");
    // Each frame counts as 0.1 s whatever the real time, so a test can expect exact times: two
    // frames make 0.2.
    engine_->GetTime().SetCaptureDeltaTime(0.1);
    g_events.clear();
  }
  void TearDown() override {
    engine_->Shutdown();
    engine_.reset();
  }
  // Puts the given array of components on a single object named "Game". An exception thrown while
  // loading passes through to the caller, which BadProcedureFieldsNameTheKey relies on.
  void Scene(const nlohmann::json& components) {
    engine_->Scenes().LoadStartSceneFromJson(
        nlohmann::json{{"objects", {{{"name", "Game"}, {"components", components}}}}}.dump());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->RunFrame();
  }
  // Declared before engine_, because members are destroyed in reverse order: the folder must
  // outlast the engine whose components read and write in it.
  bc::test::TempFolder dir_{"framework_components"};
  std::unique_ptr<bc::engine::Engine> engine_;
};

TEST_F(FrameworkTest, RegistryFindsComponentsByTypeAndForgetsDestroyedOnes) {
  Scene({{{"type", "Framework.BaseComponent"}}, {{"type", "Framework.SettingComponent"}}});
  auto* base = LiveComponents::Get<BaseComponent>();
  ASSERT_NE(base, nullptr);
  // FrameworkComponent matches both components in the scene; the answer is the base component
  // because it is listed first.
  EXPECT_EQ(LiveComponents::Get<FrameworkComponent>(), base) << "look-up by a base type finds the first";
  EXPECT_EQ(LiveComponents::Get<ConfigComponent>(), nullptr) << "absent from the scene";
  EXPECT_EQ(LiveComponents::Get("Framework.SettingComponent"), LiveComponents::Get<SettingComponent>());
  // A destroyed component is out of the look-up at once, with no frame in between. After the frame
  // only the SettingComponent is left in the list.
  engine_->Destroy(base);
  EXPECT_EQ(LiveComponents::Get<BaseComponent>(), nullptr);
  Frames(1);
  EXPECT_EQ(LiveComponents::Components().size(), 1u);

  // Taking the request also clears it, so a restart is acted on once: the second take returns
  // None.
  LiveComponents::Shutdown(ShutdownType::Restart);
  EXPECT_EQ(LiveComponents::TakeShutdownRequest(), ShutdownType::Restart);
  EXPECT_EQ(LiveComponents::TakeShutdownRequest(), ShutdownType::None);
}

TEST_F(FrameworkTest, ProceduresComeFromTheSceneAndStartAtTheEndOfTheFirstFrame) {
  // The probe comes last in the scene. Had the entrance procedure been entered in
  // ProcedureComponent's own Start, "enter FirstProcedure" would be logged ahead of "probe Start".
  Scene({{{"type", "Framework.FsmComponent"}},
         {{"type", "Framework.ProcedureComponent"},
          {"fields",
           {{"m_AvailableProcedureTypeNames", {"FirstProcedure", "SecondProcedure"}},
            {"m_EntranceProcedureTypeName", "FirstProcedure"}}}},
         {{"type", "Test.StartProbe"}}});
  auto* procedures = LiveComponents::Get<ProcedureComponent>();
  EXPECT_EQ(procedures->CurrentProcedure(), nullptr);
  Frames(1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"probe Start", "enter FirstProcedure"}));
  ASSERT_NE(procedures->CurrentProcedure(), nullptr);
  EXPECT_EQ(procedures->CurrentProcedure()->StateName(), "FirstProcedure");
  // The procedure time covers just the state now running: the two frames after the change give 2 x
  // 0.1 = 0.2, and the frame spent before it does not count.
  procedures->ProcedureFsm()->ChangeState<SecondProcedure>();
  Frames(2);
  EXPECT_EQ(procedures->CurrentProcedure()->StateName(), "SecondProcedure");
  EXPECT_NEAR(procedures->CurrentProcedureTime(), 0.2, 1e-9);

  // Another machine can take over as the procedure machine.
  std::vector<std::unique_ptr<ProcedureBase>> lua;
  lua.push_back(std::make_unique<SecondProcedure>());
  // The given name replaces the type's name as the state's key, so a SecondProcedure can be
  // started and reported as "lua.login".
  lua.back()->SetStateName("lua.login");
  procedures->StartProcedures("lua", std::move(lua), "lua.login");
  EXPECT_EQ(procedures->CurrentProcedure()->StateName(), "lua.login");
  // The first machine is not removed when the new one takes over, hence two.
  EXPECT_EQ(LiveComponents::Get<FsmComponent>()->Count(), 2u);
}

TEST_F(FrameworkTest, BadProcedureFieldsNameTheKey) {
  // The cases are a type name never registered, an entrance that is registered but not among the
  // available names, and a string where an array is expected. Each must fail while the scene
  // loads, with a message containing the text in mentions.
  struct Case {
    nlohmann::json fields;
    const char* mentions;
  } cases[] = {
      {{{"m_AvailableProcedureTypeNames", {"FirstProcedure", "Missing"}}}, "Missing"},
      {{{"m_AvailableProcedureTypeNames", {"FirstProcedure"}}, {"m_EntranceProcedureTypeName", "SecondProcedure"}},
       "m_EntranceProcedureTypeName"},
      {{{"m_AvailableProcedureTypeNames", "FirstProcedure"}}, "m_AvailableProcedureTypeNames"},
  };
  for (const auto& c : cases) {
    try {
      Scene({{{"type", "Framework.ProcedureComponent"}, {"fields", c.fields}}});
      ADD_FAILURE() << c.fields.dump();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

TEST_F(FrameworkTest, PackageResourcesInitialiseAtTheNextFrame) {
  Scene({{{"type", "Framework.ResourceComponent"}, {"fields", {{"m_ReadOnlyPath", "Shipped"}}}}});
  auto* res = LiveComponents::Get<ResourceComponent>();
  // The relative field value is resolved against the working folder; the read-write folder is
  // PersistentData when no field sets it.
  EXPECT_EQ(res->ReadOnlyPath(), dir_ / "Shipped");
  EXPECT_EQ(res->ReadWritePath(), dir_ / "PersistentData");
  fs::create_directories(dir_ / "Shipped" / "UI");
  bc::test::WriteFile(dir_ / "Shipped" / "UI" / "title.png", "png");
  int done = 0;
  // The callback waits for the next frame, so done is still 0 here. The second call throws because
  // the first is pending, and does not disturb it: done reaches exactly 1.
  res->InitResources([&] { ++done; });
  EXPECT_THROW(res->InitResources([] {}), std::logic_error) << "one initialisation at a time";
  EXPECT_EQ(done, 0);
  Frames(1);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(res->ResourcesReady());
  EXPECT_TRUE(res->HasResource("UI/title.png"));
  // Resources are keyed by their path below the read-only folder and map to their size in bytes:
  // "png" is 3.
  EXPECT_EQ(res->PackageResources().at("UI/title.png"), 3u);

  // The earlier initialisation has finished by now, so this refusal is not the one-at-a-time rule
  // again.
  res->SetResourceMode(ResourceMode::Updatable);
  EXPECT_THROW(res->InitResources([] {}), std::logic_error);
}

TEST_F(FrameworkTest, SettingComponentUsesTheReadWriteFolderAndReportsDamage) {
  fs::create_directories(dir_ / "PersistentData");
  // The damaged file and the log capture must both be in place before the scene loads, since that
  // is when the settings are read. Damage is logged and leaves an empty store; it does not stop
  // the scene, and a later Save replaces the file.
  bc::test::WriteFile(dir_ / "PersistentData" / "settings.json", "{broken");
  bc::engine::LogCapture log;
  Scene({{{"type", "Framework.ResourceComponent"}}, {{"type", "Framework.SettingComponent"}}});
  auto* settings = LiveComponents::Get<SettingComponent>();
  EXPECT_EQ(settings->Count(), 0u);
  EXPECT_TRUE(log.Contains(bc::engine::LogLevel::Error, "settings.json is damaged"));
  settings->SetFloat("Setting.UIVolume", 0.5);
  EXPECT_TRUE(settings->Save());
  // A second store reads the file afresh, which proves the value reached the disk and not just the
  // component's memory.
  SettingsStore check(dir_ / "PersistentData" / "settings.json");
  ASSERT_TRUE(check.Load().ok);
  EXPECT_DOUBLE_EQ(check.GetFloat("Setting.UIVolume"), 0.5);
}

TEST_F(FrameworkTest, SmallComponents) {
  Scene({{{"type", "Framework.ConfigComponent"}},
         {{"type", "Framework.DataNodeComponent"}},
         {{"type", "Framework.DataTableComponent"}},
         {{"type", "Framework.LocalizationComponent"}, {"fields", {{"m_Language", "ChineseSimplified"}}}},
         {{"type", "Framework.ObjectPoolComponent"}},
         {{"type", "Framework.FileComponent"}}});
  auto* config = LiveComponents::Get<ConfigComponent>();
  // A line starting with # is skipped, and either a tab or = separates key from value. GetInt
  // throws on "0.5" instead of cutting it to 0.
  config->ParseData("# game\nMaxPlayers\t4\nRatio=0.5\nDebug\ttrue\n");
  EXPECT_EQ(config->GetInt("MaxPlayers"), 4);
  EXPECT_DOUBLE_EQ(config->GetFloat("Ratio"), 0.5);
  EXPECT_TRUE(config->GetBool("Debug"));
  EXPECT_THROW(config->GetInt("Ratio"), std::invalid_argument);
  // The first line is valid, yet it must not be applied: the whole text is checked before any of
  // it takes effect.
  EXPECT_THROW(config->ParseData("Good\t1\nno separator here\n"), std::invalid_argument);
  EXPECT_FALSE(config->HasConfig("Good")) << "a bad text applies nothing";

  auto* nodes = LiveComponents::Get<DataNodeComponent>();
  // A dot and a slash separate path parts alike, and missing nodes on the way are created.
  // "Player" therefore exists but holds no data, and removing it takes Stats and Gold along, which
  // brings the count to 0. An empty part, as in "a..b", is refused.
  nodes->SetData("Player.Stats/Gold", "100");
  EXPECT_EQ(nodes->GetData("Player.Stats.Gold"), "100");
  EXPECT_TRUE(nodes->HasNode("Player.Stats"));
  EXPECT_EQ(nodes->GetData("Player"), std::nullopt);
  EXPECT_TRUE(nodes->RemoveNode("Player"));
  EXPECT_EQ(nodes->Count(), 0u);
  EXPECT_THROW(nodes->SetData("a..b", "x"), std::invalid_argument);

  auto* tables = LiveComponents::Get<DataTableComponent>();
  // The first row names the columns and Id is the integer key. An absent row gives nullopt, while
  // a key that is no number or a row with too few cells makes the whole table fail.
  tables->CreateDataTable("Dice", "Id\tName\tFaces\n1\tNormal\t6\n2\tGold\t8\n");
  EXPECT_EQ(tables->GetValue("Dice", 2, "Faces"), "8");
  EXPECT_EQ(tables->GetValue("Dice", 3, "Faces"), std::nullopt);
  EXPECT_THROW(tables->CreateDataTable("Bad", "Id\tName\nx\ty\n"), std::invalid_argument);
  EXPECT_THROW(tables->CreateDataTable("Short", "Id\tName\n1\n"), std::invalid_argument);
  EXPECT_FALSE(tables->HasDataTable("Bad"));

  auto* loc = LiveComponents::Get<LocalizationComponent>();
  EXPECT_EQ(loc->Language(), "ChineseSimplified");
  loc->ParseData("Start\tStart game\n");
  EXPECT_EQ(loc->GetString("Start"), "Start game");
  // A missing key does not throw; it comes back marked, so the gap shows up in the text on screen.
  EXPECT_EQ(loc->GetString("Quit"), "<NoKey>Quit");

  auto* files = LiveComponents::Get<FileComponent>();
  // The path is taken relative to PersistentData and the missing saves folder is created. Paths
  // that could leave that folder, through .. or by being absolute, are refused for reading and
  // writing.
  files->WriteAllText("saves/slot1.json", "{}");
  EXPECT_EQ(files->ReadAllText("saves/slot1.json"), "{}");
  EXPECT_TRUE(fs::exists(dir_ / "PersistentData" / "saves" / "slot1.json"));
  EXPECT_THROW(files->ReadAllText("../escape.txt"), std::invalid_argument);
  EXPECT_THROW(files->WriteAllText("/etc/x", "no"), std::invalid_argument);
}

TEST_F(FrameworkTest, DownloadsAndWebRequestsDeliverOnTheMainThread) {
  Scene({{{"type", "Framework.DownloadComponent"}}, {{"type", "Framework.WebRequestComponent"}}});
  bc::test::WriteFile(dir_ / "remote.txt", "version 2");
  const std::string uri = "file://" + (dir_ / "remote.txt").string();
  // Plain variables are enough for the results and the count, as the callbacks run inside RunFrame
  // on this thread.
  HttpResult download, request, missing;
  int calls = 0;
  // The target path is relative to the working folder, not to PersistentData: the file ends up in
  // cache directly below dir_.
  LiveComponents::Get<DownloadComponent>()->AddDownload("cache/remote.txt", uri, [&](const HttpResult& r) {
    download = r;
    ++calls;
  });
  LiveComponents::Get<WebRequestComponent>()->AddWebRequest(uri, [&](const HttpResult& r) {
    request = r;
    ++calls;
  });
  // A failed transfer calls back like a successful one, with ok false and an error text, so calls
  // still reaches 3.
  LiveComponents::Get<WebRequestComponent>()->AddWebRequest("file:///no/such/file", [&](const HttpResult& r) {
    missing = r;
    ++calls;
  });
  EXPECT_EQ(calls, 0) << "callbacks wait for a frame";
  // Transfers finish in their own time, so frames are run until all three are in. The limit of 500
  // rounds, with 2 ms of sleep each, makes a lost callback fail the count below after about a
  // second instead of hanging.
  for (int i = 0; i < 500 && calls < 3; ++i) {
    Frames(1);
    if (calls < 3) usleep(2000);
  }
  ASSERT_EQ(calls, 3);
  EXPECT_TRUE(download.ok) << download.error;
  EXPECT_EQ(bc::test::ReadFile(dir_ / "cache" / "remote.txt"), "version 2");
  EXPECT_TRUE(request.ok);
  EXPECT_EQ(request.body, "version 2");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
}

}  // namespace
