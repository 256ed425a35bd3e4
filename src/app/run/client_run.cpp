#include "app/run/client_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/app_components.h"
#include "app/deployment_settings.h"
#include "app/game_entry.h"
#include "app/lua_bindings.h"
#include "app/run/exit_codes.h"
#include "app/startup/procedure_lua.h"
#include "app/startup/startup_halt.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/threading/frame_thread.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/framework/core/base_component.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/network/network_channel.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/settings/setting_component.h"
#include "platform/framework/network/capture/traffic_recorder.h"
#include "platform/framework/core/working_folder.h"
#include "platform/lua/runtime/lua_memory.h"
#include "platform/lua/runtime/lua_print.h"
#include "script/lua_component.h"

using bc::script::LuaComponent;

namespace fs = std::filesystem;
using bc::engine::ClientContext;
using bc::framework::LiveComponents;
using bc::framework::ShutdownType;

namespace bc::app {
namespace {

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

void ApplyDeployment(DeploymentSettings deployment, bool trustedScripts) {
  DeploymentSettings::SetCurrent(std::move(deployment));
  const auto& d = DeploymentSettings::Current();
  bc::engine::AssetBundle::SetLimits({static_cast<uint64_t>(d.bundleEntryLimitMB) << 20,
                                      static_cast<uint64_t>(d.bundleLimitMB) << 20});
  LuaComponent::SetDefaultCipherTexts(d.luaCipher);
  LuaComponent::SetTrustedScripts(trustedScripts || d.trustedScripts);
}

void ForceEditorMode(bool editor) {
  if (editor)
    if (auto* base = LiveComponents::Get<bc::framework::BaseComponent>()) base->SetEditorResourceMode(true);
}

void LoadStartScene(bc::engine::Engine& engine, const fs::path& dir, bool editor, bool trustedScripts) {
  const fs::path sceneFile = dir / "scene.json";
  std::error_code ec;
  if (fs::exists(sceneFile, ec)) {
    ApplyDeployment(ReadDeployment(sceneFile), trustedScripts);
    engine.Scenes().LoadStartSceneFromFile(sceneFile);
  } else {
    ApplyDeployment({}, trustedScripts);
    const bool hasLoadingScript = engine.GetResources().Load("UILoading") != nullptr;
    engine.Scenes().LoadStartSceneFromJson(DefaultSceneJson(hasLoadingScript), "default start scene");
  }
  ForceEditorMode(editor);
}

// The framework's restart: settings saved, every object (kept ones too)
// destroyed, and the start scene built again, so start-up runs anew with a
// fresh Lua environment.
void Restart(bc::engine::Engine& engine, bool editor) {
  if (auto* setting = GameEntry::Setting()) setting->Save();
  // Engine-wide coroutines belong to the old Lua machine: resumed after it closes, they would fail.
  engine.Coroutines().StopEverything();
  for (auto* root : engine.RootObjects()) engine.DestroyImmediate(root);
  engine.Scenes().ReloadStartScene();
  ForceEditorMode(editor);
}

enum RunSlot : int32_t { kClosedSlot, kErrorSlot };

}  // namespace

ClientRun::ClientRun(ClientContext& context, ClientSetup setup) : context_(context), setup_(std::move(setup)) {
  if (setup_.watchdog.deadline) {
    setup_.watchdog.stopped = [stopped = stopped_](const std::string& message) { *stopped = message; };
  }
}

ClientRun::~ClientRun() {
  if (!engine_) return;
  ClientContext::Scope in(context_);
  engine_.reset();  // shuts down what Finish did not, logging a failure
  LuaComponent::SetEnvSetup(nullptr);
  ProcedureLua::SetEntry(nullptr);
  bc::framework::TrafficRecorder::SetCurrent(nullptr);
}

void ClientRun::Report(const std::string& text) {
  if (setup_.report) setup_.report(text);
}

bool ClientRun::Start() {
  ClientContext::Scope in(context_);
  bc::framework::SetWorkingFolder(setup_.projectDir);
  bc::framework::TrafficRecorder::SetCurrent(setup_.recorder);
  // The watchdog outlives each Lua environment (a restart builds a new one), so
  // a script that never returns is stopped at the same moment either way.
  LuaComponent::SetEnvSetup([watchdog = setup_.watchdog, luaMemoryMb = setup_.luaMemoryMb,
                             interruptible = setup_.interruptible, tools = setup_.tools](bc::lua::Env& env) {
    RegisterAllBindings(env);
    env.SetWatchdog(watchdog);
    if (interruptible) bc::lua::SetInterruptTarget(&env);
    // Many clients share the output: each print is a whole line naming its client.
    if (const int number = ClientContext::Current().Number(); number != 0)
      bc::lua::SetPrintPrefix(env.State(), "[client " + std::to_string(number) + "] ");
    // Read when each environment is made: the deployment comes with the scene.
    const uint64_t mb = luaMemoryMb.value_or(static_cast<uint64_t>(DeploymentSettings::Current().luaMemoryMB));
    bc::lua::SetMemoryLimit(env.State(), static_cast<size_t>(mb) << 20);
    for (const auto& tool : tools) tool->EnvReady(env);
  });
  ProcedureLua::SetEntry([tools = setup_.tools](bc::lua::Env& env) {
    for (const auto& tool : tools)
      if (tool->StartScripts(env)) return true;
    return false;
  });
  LiveComponents::TakeShutdownRequest();

  bc::engine::EngineOptions engineOptions;
  engineOptions.paths = setup_.paths;
  engineOptions.editor = setup_.editor;
  engine_ = std::make_unique<bc::engine::Engine>(engineOptions);
  where_ = &engine_->Where();
  RegisterComponentTypes(engine_->ComponentTypes());
  engine_->Scenes().RegisterSection(DeploymentSettings::kSection);
  engine_->GetApplication().SetTargetFrameRate(static_cast<int>(setup_.fps));

  try {
    LoadStartScene(*engine_, setup_.projectDir, setup_.editor, setup_.trustedScripts);
  } catch (const std::exception& e) {
    // Also a component failing as it wakes (an unusable read-write folder, say).
    reason_ = std::string("the start scene cannot be built: ") + e.what();
    Report(reason_);
    end_ = End::BadScene;
    exitCode_ = kExitBadScene;
    return false;
  }
  WatchConnections();
  firstFrame_ = engine_->GetTime().FrameCount();
  startTime_ = engine_->GetTime().UnscaledTime();
  return true;
}

void ClientRun::WatchConnections() {
  if (!setup_.endOnConnectionLoss) return;
  auto* events = LiveComponents::Get<bc::framework::EventComponent>();
  if (!events) return;
  using namespace bc::framework;
  events->Subscribe(NetworkClosedEventArgs::EventId,
                    EventHandler(this, kClosedSlot, [this](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
                      const auto& closed = static_cast<const NetworkClosedEventArgs&>(*e);
                      LoseConnection("the connection" +
                                     (closed.Channel ? " of channel '" + closed.Channel->Name() + "'" : std::string()) +
                                     " closed");
                    }));
  events->Subscribe(NetworkErrorEventArgs::EventId,
                    EventHandler(this, kErrorSlot, [this](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
                      const auto& error = static_cast<const NetworkErrorEventArgs&>(*e);
                      if (error.ErrorCode == NetworkErrorCode::ConnectError)
                        LoseConnection("cannot connect: " + error.ErrorMessage);
                    }));
}

void ClientRun::LoseConnection(std::string reason) {
  if (!connectionLost_) connectionLost_ = std::move(reason);
}

bool ClientRun::Frame() {
  if (end_ != End::Running) return false;
  ClientContext::Scope in(context_);
  auto& app = engine_->GetApplication();
  try {
    engine_->RunFrame();
    switch (LiveComponents::TakeShutdownRequest()) {
      case ShutdownType::Restart:
        bc::engine::log::Info("restarting: the start scene is loaded again");
        connectionLost_.reset();  // the old scene's channels are gone
        SetScriptsStarted(false);
        Restart(*engine_, setup_.editor);
        WatchConnections();
        break;
      case ShutdownType::Quit:
        app.Quit(0);
        break;
      case ShutdownType::None:
        break;
    }
    for (const auto& tool : setup_.tools) tool->AfterFrame();
    inStartup_ = !ScriptsStarted();
  } catch (const bc::engine::SceneError& e) {
    // A start-up procedure found the scene without a component it needs.
    reason_ = std::string("the start scene cannot be used: ") + e.what();
    Report(reason_);
    end_ = End::BadScene;
    exitCode_ = kExitBadScene;
    return false;
  } catch (const std::exception& e) {
    // A Lua error carries its traceback in the message.
    reason_ = e.what();
    Report(reason_);
    end_ = End::ScriptError;
    exitCode_ = kExitScriptError;
    return false;
  }
  if (app.QuitRequested()) {
    end_ = End::Quit;
    exitCode_ = app.ExitCode();
  } else if (!stopped_->empty()) {
    // A script caught the watchdog's error and went on: the client still failed.
    end_ = End::ScriptError;
  } else if (auto halted = TakeStartupHalt()) {
    reason_ = "start-up cannot go on: " + *halted;
    Report(reason_);
    end_ = End::StartupHalted;
    exitCode_ = kExitScriptError;
  } else if (connectionLost_) {
    reason_ = *connectionLost_;
    Report(reason_);
    end_ = End::ConnectionLost;
    exitCode_ = kExitScriptError;
  }
  return end_ == End::Running;
}

int ClientRun::Finish() {
  if (finished_ || !engine_) return exitCode_;
  ClientContext::Scope in(context_);
  finished_ = true;
  if (end_ == End::BadScene) {
    engine_.reset();  // what the failed scene left is only logged
    return exitCode_;
  }
  if (!stopped_->empty()) {
    // Also when a script caught the error: a run stopped inside a script failed.
    if (end_ != End::ScriptError || reason_.empty()) {
      reason_ = *stopped_;
      Report(reason_);
    }
    if (end_ == End::Running || end_ == End::Quit) end_ = End::ScriptError;
    exitCode_ = kExitScriptError;
  }
  try {
    for (const auto& tool : setup_.tools) tool->Ending();
    engine_->Shutdown();
  } catch (const std::exception& e) {
    Report(std::string("while shutting down: ") + e.what());
    if (exitCode_ == 0) exitCode_ = kExitScriptError;
    if (end_ == End::Running || end_ == End::Quit) {
      end_ = End::ScriptError;
      reason_ = std::string("while shutting down: ") + e.what();
    }
  }
  engine_.reset();
  LuaComponent::SetEnvSetup(nullptr);
  ProcedureLua::SetEntry(nullptr);
  bc::framework::TrafficRecorder::SetCurrent(nullptr);
  return exitCode_;
}

std::string ClientRun::Whereabouts() const {
  if (!where_) return "starting";
  std::string text = "frame " + std::to_string(where_->frame.load(std::memory_order_relaxed)) + ", " +
                     where_->step.load(std::memory_order_relaxed);
  if (const std::type_info* c = where_->component.load(std::memory_order_relaxed))
    text += " (" + bc::engine::Demangled(c->name()) + ")";
  return text;
}

uint64_t ClientRun::Frames() const { return engine_ ? engine_->GetTime().FrameCount() - firstFrame_ : 0; }

double ClientRun::Seconds() const { return engine_ ? engine_->GetTime().UnscaledTime() - startTime_ : 0; }

fs::path ClientRun::ReadWritePath() const {
  if (!engine_) return {};
  ClientContext::Scope in(context_);
  auto* resource = LiveComponents::Get<bc::framework::ResourceComponent>();
  return resource ? resource->ReadWritePath() : fs::path();
}

int ClientRun::TargetFrameRate() const {
  return engine_ ? engine_->GetApplication().TargetFrameRate() : static_cast<int>(setup_.fps);
}

bc::lua::WatchdogOptions RunWatchdog(std::optional<double> seconds, double graceSeconds,
                                     std::optional<double> frameBudgetMs,
                                     bc::lua::WatchdogOptions::Clock::time_point start) {
  using Clock = bc::lua::WatchdogOptions::Clock;
  bc::lua::WatchdogOptions w;
  if (seconds) {
    w.deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds + graceSeconds));
    char reason[64];
    std::snprintf(reason, sizeof reason, "--seconds %g", *seconds);
    w.deadlineReason = reason;
  }
  if (frameBudgetMs) {
    w.callBudget = std::chrono::duration<double, std::milli>(*frameBudgetMs);
    w.report = [](const std::string& warning) { bc::engine::log::Warning("{}", warning); };
  }
  return w;
}

}  // namespace bc::app
