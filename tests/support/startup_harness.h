/*
 * Builds a start scene as JSON and runs the app's engine on it inside a temporary project folder.
 * A test makes a StartupHarness, puts its scripts in place with Write, calls Start, then steps
 * time with Frames and reads results with Eval. The constructor sets process-wide state such as
 * the working folder and the Lua settings, so two harnesses must not be alive at once. Lua and
 * Eval reach the live LuaComponent, so they need a started engine.
 */
#pragma once
// A start scene in a temporary project folder, driven frame by frame with a
// fixed delta time.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_components.h"
#include "app/deployment_settings.h"
#include "app/lua_bindings.h"
#include "platform/engine/core/engine.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/core/working_folder.h"
#include "script/lua_component.h"
#include "support/temp_folder.h"

namespace testing_support {

namespace fs = std::filesystem;
using nlohmann::json;

struct SceneOptions {
  bool editor = true;
  std::string resourceMode = "Package";
  std::string loadingScript;  // resource name of the loading-screen script, if any
  bool audioSource = true;
};

inline json StartScene(const SceneOptions& o) {
  json components = json::array();
  for (const auto& type : bc::framework::FrameworkComponentTypeNames()) {
    json c = {{"type", type}};
    if (type == "Framework.BaseComponent") c["fields"] = {{"m_EditorResourceMode", o.editor}};
    if (type == "Framework.ResourceComponent") c["fields"] = {{"m_ResourceMode", o.resourceMode}};
    if (type == "Framework.ProcedureComponent")
      c["fields"] = {{"m_AvailableProcedureTypeNames", {"ProcedureInit", "ProcedureCheckVersion", "ProcedureLua"}},
                     {"m_EntranceProcedureTypeName", "ProcedureInit"}};
    components.push_back(c);
  }
  components.push_back({{"type", "LuaComponent"}});
  components.push_back({{"type", "GameEntry"}});
  json loading = {{"type", "UILoading"}};
  if (!o.loadingScript.empty()) loading["fields"] = {{"luaAsset", o.loadingScript}};
  json loadingComponents = {loading};
  if (o.audioSource) loadingComponents.push_back({{"type", "Engine.AudioSource"}});
  // nlohmann turns a braced list into an object when its elements are all pairs starting with a
  // string, and into an array otherwise, so the brace depth here decides the scene's shape.
  return {{"objects",
           {{{"name", "Game"}, {"components", components}},
            {{"name", "UILoading"}, {"components", loadingComponents}}}}};
}

class StartupHarness {
 public:
  explicit StartupHarness(const std::string& name) : dir(name) {
    bc::framework::SetWorkingFolder(dir);
    bc::app::RegisterProcedureTypes();
    bc::app::DeploymentSettings::SetCurrent({});
    bc::script::LuaComponent::SetDefaultCipherTexts({});
    bc::script::LuaComponent::SetTrustedScripts(false);
    bc::script::LuaComponent::SetEnvSetup([](bc::lua::Env& env) { bc::app::RegisterAllBindings(env); });
    bc::framework::LiveComponents::TakeShutdownRequest();
  }
  // The engine shuts down while the env setup hook and the project folder still exist. The folder
  // goes last, because dir is declared before engine and members are destroyed in reverse order.
  ~StartupHarness() {
    if (engine) engine->Shutdown();
    engine.reset();
    bc::script::LuaComponent::SetEnvSetup(nullptr);
  }

  void Write(const fs::path& rel, const std::string& text) const { dir.Write(rel, text); }

  void Start(const json& scene) {
    bc::engine::EngineOptions options;
    options.paths = bc::engine::ApplicationPaths::ForProject(dir);
    engine = std::make_unique<bc::engine::Engine>(options);
    bc::app::RegisterComponentTypes(engine->ComponentTypes());
    engine->Scenes().RegisterSection(bc::app::DeploymentSettings::kSection);
    // A frame counts as 0.02 s however long it really takes, so Frames(50) advances the game by
    // one second.
    engine->GetTime().SetCaptureDeltaTime(0.02);
    engine->Scenes().LoadStartSceneFromJson(scene.dump());
  }
  void Start(const SceneOptions& o) { Start(StartScene(o)); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }

  bc::script::LuaComponent& Lua() const {
    auto* lua = bc::framework::LiveComponents::Get<bc::script::LuaComponent>();
    EXPECT_NE(lua, nullptr);
    return *lua;
  }
  // Runs Lua and returns its first result as T.
  template <class T>
  T Eval(const std::string& code) const {
    // The code must be an expression, since return is put in front of it. No result or nil gives
    // T{}, so Eval<int> of an unset global yields 0 instead of failing.
    auto r = Lua().DoString("return " + code);
    return r.empty() || r.front().IsNil() ? T{} : r.front().template As<T>();
  }

  bc::test::TempFolder dir;
  std::unique_ptr<bc::engine::Engine> engine;
};

}  // namespace testing_support
