/*
 * Drives the UILoading component through a start scene built from JSON, with a Lua script stored
 * as a resource. The scene's luaAsset field names the script, Init runs it and binds the functions
 * of the table it returns, and later calls and frames reach those functions. The recording script
 * writes what it receives to the Lua global `calls`, which the tests read back as one string. The
 * order matters: the script is written before the scene starts, and nothing reaches it before
 * Init.
 */
#include "script/adapters/ui_loading.h"

#include <gtest/gtest.h>

#include "support/startup_harness.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/core/engine.h"

using bc::script::UILoading;

using testing_support::StartupHarness;

namespace {

// Only the Lua runtime and the loading screen: nothing else drives them.
nlohmann::json LoadingScene(const std::string& script, bool audio = true) {
  nlohmann::json loading = {{"type", "UILoading"}};
  if (!script.empty()) loading["fields"] = {{"luaAsset", script}};
  nlohmann::json comps = {loading};
  if (audio) comps.push_back({{"type", "Engine.AudioSource"}});
  return {{"objects",
           {{{"name", "Root"},
             {"components",
              {{{"type", "Framework.BaseComponent"}, {"fields", {{"m_EditorResourceMode", true}}}},
               {{"type", "LuaComponent"}}}}},
            {{"name", "Loading"}, {"components", comps}}}}};
}

// Records every call in the global `calls`.
const char* kRecordingScript = R"(
  calls = {}
  local function rec(name) return function(...) calls[#calls + 1] = name .. '(' .. table.concat({...}, ',') .. ')' end end
  return {
    Awake = function(go) awoken = go end,
    Start = rec('Start'), Update = rec('Update'), Show = rec('Show'), Hide = rec('Hide'),
    UpdateProgress = function(p) calls[#calls + 1] = string.format('UpdateProgress(%.1f)', p) end,
  }
)";

class UILoadingTest : public ::testing::Test {
 protected:
  // Initialised while gtest constructs the fixture for the running test, so current_test_info() is
  // not null here and the harness carries that test's name.
  StartupHarness h{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  // `calls` is nil until a script has run, so the empty table stands in and the result is then an
  // empty string.
  std::string Calls() { return h.Eval<std::string>("table.concat(calls or {}, ' ')"); }
};

TEST_F(UILoadingTest, ForwardsToTheScriptAndSurvivesSceneReloadsAfterInit) {
  h.Write("Resources/UILoading.lua", kRecordingScript);
  h.Start(LoadingScene("UILoading"));
  UILoading* loading = UILoading::Instance();
  ASSERT_NE(loading, nullptr);
  loading->UpdateProgress(0.5f);  // before Init: nothing bound, nothing happens
  EXPECT_FALSE(loading->GetGameObject().IsDontDestroyOnLoad());

  loading->Init();
  EXPECT_TRUE(h.Eval<bool>("awoken ~= nil and awoken.name == 'Loading'"));
  loading->Show();
  loading->UpdateProgress(0.2f);
  loading->Hide();
  // Start was bound before the first frame, so it runs once; Update every frame.
  h.Frames(2);
  // The 0.5 sent before Init is absent. Start comes after Hide because it waits for the first of
  // the two frames.
  EXPECT_EQ(Calls(), "Show() UpdateProgress(0.2) Hide() Start() Update() Update()");
  EXPECT_TRUE(loading->GetGameObject().IsDontDestroyOnLoad());

  // The Lua runtime's object is kept too, as GameEntry's is in a real start scene.
  h.engine->DontDestroyOnLoad(h.engine->Find("Root"));
  h.engine->Scenes().ReloadStartScene();
  auto& lua = h.Lua();  // the first, kept runtime that holds the bindings
  lua.DoString("calls = {}");
  h.Frames(1);
  EXPECT_FALSE(loading->IsDestroyed());
  // One Update and no Start: the kept component goes on with its old bindings, and the reloaded
  // scene adds no second caller.
  EXPECT_EQ(lua.DoString("return table.concat(calls, ' ')").front().As<std::string>(), "Update()");
}

TEST_F(UILoadingTest, StartIsNotCalledWhenInitComesAfterTheFirstFrame) {
  h.Write("Resources/UILoading.lua", kRecordingScript);
  h.Start(LoadingScene("UILoading"));
  // This frame passes with nothing bound, so the moment for Start is gone and Init can only bring
  // Update.
  h.Frames(1);
  UILoading::Instance()->Init();
  h.Frames(1);
  EXPECT_EQ(Calls(), "Update()");
}

TEST_F(UILoadingTest, ShowPlaysTheAudioSourceWithoutAShowFunction) {
  h.Write("Resources/Quiet.lua", "return { Awake = function() end }");
  h.Start(LoadingScene("Quiet"));
  auto* audio = UILoading::Instance()->GetComponent<bc::engine::AudioSource>();
  ASSERT_NE(audio, nullptr);
  audio->SetClip(bc::engine::AudioClip{"loading-theme", 0});
  UILoading::Instance()->Init();
  UILoading::Instance()->UpdateProgress(0.7f);  // no "UpdateProgress": skipped
  // Init and the skipped progress call must leave the source silent, so that the playing checked
  // below comes from Show.
  EXPECT_FALSE(audio->IsPlaying());
  UILoading::Instance()->Show();
  EXPECT_TRUE(audio->IsPlaying());
}

TEST_F(UILoadingTest, BadScriptsFailInitAndLeaveTheObjectUnmarked) {
  struct Case {
    const char* name;
    const char* script;
    const char* error;
  } cases[] = {
      {"returns nothing", "local x = 1", "returned nothing"},
      {"no Awake", "return { Show = function() end }", "UILoading.Init: the script table has no function 'Awake'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per case, numbered by the index in the array: &c - cases gives 0, then 1.
    StartupHarness local(std::string("bad_loading_") + std::to_string(&c - cases));
    local.Write("Resources/Bad.lua", c.script);
    local.Start(LoadingScene("Bad"));
    try {
      UILoading::Instance()->Init();
      // ADD_FAILURE does not leave the test, so the mark is still checked below.
      ADD_FAILURE() << "Init accepted the script";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(UILoading::Instance()->GetGameObject().IsDontDestroyOnLoad());
  }
}

TEST_F(UILoadingTest, NonTableResultLeavesFunctionsUnsetButMarksTheObject) {
  // 42 is a value, so Init accepts it, while a chunk such as "local x = 1" returns nothing and
  // makes Init throw.
  h.Write("Resources/Odd.lua", "calls = {} return 42");
  h.Start(LoadingScene("Odd"));
  UILoading::Instance()->Init();
  UILoading::Instance()->Show();
  UILoading::Instance()->UpdateProgress(1.0f);
  h.Frames(1);
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(UILoading::Instance()->GetGameObject().IsDontDestroyOnLoad());
}

TEST_F(UILoadingTest, MissingScriptResourceIsAStartSceneError) {
  try {
    // The error comes out of Start, before any Init: the asset is looked up while the scene is
    // built.
    h.Start(LoadingScene("NoSuchScript"));
    ADD_FAILURE() << "the scene was built";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("NoSuchScript"), std::string::npos) << e.what();
  }
}

}  // namespace
