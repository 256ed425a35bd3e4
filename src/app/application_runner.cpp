#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/app_components.h"
#include "app/deployment_settings.h"
#include "app/game_entry.h"
#include "app/lua_bindings.h"
#include "app/run_options.h"
#include "platform/engine/asset_bundle.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_reader.h"
#include "platform/engine/log.h"
#include "platform/framework/base_component.h"
#include "platform/framework/component_registry.h"
#include "platform/framework/network_channel.h"
#include "platform/framework/packet_capture.h"
#include "platform/framework/setting_component.h"
#include "platform/framework/working_folder.h"
#include "platform/lua/lua_error.h"
#include "platform/lua/lua_memory.h"
#include "script/lua_component.h"

namespace fs = std::filesystem;
using bc::framework::ComponentRegistry;
using bc::framework::ShutdownType;

namespace bc::app {
namespace {

constexpr int kExitScriptError = 1;
// Also returned when the capture file cannot be created, before any client exists.
constexpr int kExitBadScene = 2;

// The deployment section is needed before the scene is built (GameEntry sets
// up the crash reporter as it is created), so it is read ahead of the scene.
DeploymentSettings ReadDeployment(const fs::path& sceneFile) {
  std::ifstream in(sceneFile, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, false);
  if (root.is_discarded() || !root.is_object() || !root.contains(DeploymentSettings::kSection)) return {};
  try {
    return DeploymentSettings::Parse(root[DeploymentSettings::kSection]);
  } catch (const bc::engine::FieldError& e) {
    throw bc::engine::SceneError(sceneFile.string() + ": " + e.what());
  }
}

void ApplyBundleLimits(const DeploymentSettings& d) {
  bc::engine::AssetBundle::SetLimits({static_cast<uint64_t>(d.bundleEntryLimitMB) << 20,
                                      static_cast<uint64_t>(d.bundleLimitMB) << 20});
}

void LoadStartScene(bc::engine::Engine& engine, const fs::path& dir, bool editor) {
  const fs::path sceneFile = dir / "scene.json";
  std::error_code ec;
  if (fs::exists(sceneFile, ec)) {
    DeploymentSettings::SetCurrent(ReadDeployment(sceneFile));
    ApplyBundleLimits(DeploymentSettings::Current());
    LuaComponent::SetDefaultCipherTexts(DeploymentSettings::Current().luaCipher);
    engine.Scenes().LoadStartSceneFromFile(sceneFile);
  } else {
    DeploymentSettings::SetCurrent({});
    ApplyBundleLimits(DeploymentSettings::Current());
    LuaComponent::SetDefaultCipherTexts(DeploymentSettings::Current().luaCipher);
    const bool hasLoadingScript = engine.GetResources().Load("UILoading") != nullptr;
    engine.Scenes().LoadStartSceneFromJson(DefaultSceneJson(hasLoadingScript), "default start scene");
  }
  if (editor)
    if (auto* base = ComponentRegistry::Get<bc::framework::BaseComponent>()) base->SetEditorResourceMode(true);
}

// The framework's restart: settings saved, every object (kept ones too)
// destroyed, and the start scene built again, so start-up runs anew with a
// fresh Lua environment.
void Restart(bc::engine::Engine& engine, bool editor) {
  if (auto* setting = GameEntry::Setting()) setting->Save();
  for (auto* root : engine.RootObjects()) engine.DestroyImmediate(root);
  engine.Scenes().ReloadStartScene();
  if (editor)
    if (auto* base = ComponentRegistry::Get<bc::framework::BaseComponent>()) base->SetEditorResourceMode(true);
}

// --seconds also bounds a script that never returns to the engine; a little
// grace keeps an ordinary frame that happens to run at the limit from failing.
bc::lua::WatchdogOptions RunWatchdog(const RunOptions& options, const std::shared_ptr<std::string>& stopped) {
  bc::lua::WatchdogOptions w;
  if (options.seconds) {
    constexpr double kGraceSeconds = 0.25;
    w.deadline = bc::lua::WatchdogOptions::Clock::now() +
                 std::chrono::duration_cast<bc::lua::WatchdogOptions::Clock::duration>(
                     std::chrono::duration<double>(*options.seconds + kGraceSeconds));
    char reason[64];
    std::snprintf(reason, sizeof reason, "--seconds %g", *options.seconds);
    w.deadlineReason = reason;
    w.stopped = [stopped](const std::string& message) { *stopped = message; };
  }
  if (options.frameBudgetMs) {
    w.callBudget = std::chrono::duration<double, std::milli>(*options.frameBudgetMs);
    w.report = [](const std::string& warning) { bc::engine::log::Warning("{}", warning); };
  }
  return w;
}

}  // namespace

int RunProject(const RunOptions& options) {
  if (auto level = bc::engine::ParseLogLevel(options.logLevel)) bc::engine::log::SetLevel(*level);
  else if (options.logLevel == "trace") bc::engine::log::SetLevel(bc::engine::LogLevel::Debug);

  using Trace = bc::framework::NetworkChannel::Trace;
  bc::framework::NetworkChannel::SetDefaultTrace(!options.traceNet       ? Trace::Off
                                                 : options.tracePayload ? Trace::Payload
                                                                        : Trace::Headers);
  // Declared before the engine, so the connections it closes on the way out are still recorded.
  struct CaptureScope {
    ~CaptureScope() {
      if (auto capture = bc::framework::PacketCapture::Active()) capture->Close();
      bc::framework::PacketCapture::SetActive(nullptr);
    }
  } captureScope;
  if (!options.capture.empty()) {
    try {
      bc::framework::PacketCapture::SetActive(bc::framework::PacketCapture::Open(options.capture));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "boardcore: --capture: %s\n", e.what());
      return kExitBadScene;
    }
  }
  const fs::path dir = fs::absolute(options.projectDir);
  bc::framework::SetWorkingFolder(dir);
  RegisterProcedureTypes();
  // The watchdog outlives each Lua environment (a restart builds a new one), so
  // a script that never returns is stopped at the same moment either way.
  auto stopped = std::make_shared<std::string>();
  bc::lua::WatchdogOptions watchdog = RunWatchdog(options, stopped);
  const auto luaMemoryMb = options.luaMemoryMb;
  LuaComponent::SetEnvSetup([watchdog, luaMemoryMb](bc::lua::Env& env) {
    RegisterAllBindings(env);
    env.SetWatchdog(watchdog);
    // Read when each environment is made: the deployment comes with the scene.
    const uint64_t mb = luaMemoryMb.value_or(static_cast<uint64_t>(DeploymentSettings::Current().luaMemoryMB));
    bc::lua::SetMemoryLimit(env.State(), static_cast<size_t>(mb) << 20);
  });
  ComponentRegistry::TakeShutdownRequest();

  bc::engine::EngineOptions engineOptions;
  engineOptions.paths = bc::engine::ApplicationPaths::ForProject(dir);
  engineOptions.editor = options.editor;
  bc::engine::Engine engine(engineOptions);
  RegisterComponentTypes(engine.Registry());
  engine.Scenes().RegisterSection(DeploymentSettings::kSection);
  engine.GetApplication().SetTargetFrameRate(static_cast<int>(options.fps));

  try {
    LoadStartScene(engine, dir, options.editor);
  } catch (const std::exception& e) {
    // Also a component failing as it wakes (an unusable read-write folder, say).
    std::fprintf(stderr, "boardcore: the start scene cannot be built: %s\n", e.what());
    return kExitBadScene;
  }

  using Clock = std::chrono::steady_clock;
  auto& app = engine.GetApplication();
  auto& time = engine.GetTime();
  const uint64_t firstFrame = time.FrameCount();
  const double startTime = time.UnscaledTime();
  int exitCode = 0;
  bool failed = false;
  while (!app.QuitRequested()) {
    if (options.frames && time.FrameCount() - firstFrame >= *options.frames) break;
    if (options.seconds && time.UnscaledTime() - startTime >= *options.seconds - 1e-9) break;
    const auto begin = Clock::now();
    try {
      engine.RunFrame();
      switch (ComponentRegistry::TakeShutdownRequest()) {
        case ShutdownType::Restart:
          bc::engine::log::Info("restarting: the start scene is loaded again");
          Restart(engine, options.editor);
          break;
        case ShutdownType::Quit:
          app.Quit(0);
          break;
        case ShutdownType::None:
          break;
      }
    } catch (const std::exception& e) {
      // A Lua error carries its traceback in the message.
      std::fprintf(stderr, "boardcore: %s\n", e.what());
      exitCode = kExitScriptError;
      failed = true;
      break;
    }
    if (const int fps = app.TargetFrameRate(); fps > 0 && !app.QuitRequested())
      std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(1.0 / fps)));
  }
  if (!failed && app.QuitRequested()) exitCode = app.ExitCode();
  if (!stopped->empty()) {
    // Also when a script caught the error: a run stopped inside a script failed.
    if (!failed) std::fprintf(stderr, "boardcore: %s\n", stopped->c_str());
    exitCode = kExitScriptError;
  }
  try {
    engine.Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "boardcore: while shutting down: %s\n", e.what());
    if (exitCode == 0) exitCode = kExitScriptError;
  }
  LuaComponent::SetEnvSetup(nullptr);
  return exitCode;
}

}  // namespace bc::app
