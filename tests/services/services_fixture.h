#pragma once
// A start scene of the platform services in a temporary project folder, with
// the script bindings, driven frame by frame with a fixed delta time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/lua_bindings.h"
#include "platform/ads/ad_networks.h"
#include "platform/engine/core/engine.h"
#include "platform/framework/core/framework_components.h"
#include "platform/lua/lua_binding.h"
#include "services/services_components.h"
#include "services/ads/topon_sdk.h"
#include "support/temp_folder.h"

namespace services_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Lists are vectors: a braced list of one element would read as that element.
inline json Object(const std::string& name, const std::vector<json>& components) {
  return {{"name", name}, {"components", json(components)}};
}

class ServicesWorld {
 public:
  explicit ServicesWorld(const std::string& name) : dir("services_" + name) {
    bc::app::RegisterAllBindings(env);
  }
  ~ServicesWorld() {
    Stop();
    bc::ads::SetRewardedVideoNetwork(nullptr);
    bc::ads::SetBannerAdNetwork(nullptr);
    bc::services::ToponSDK::ClearCallbackQueue();
  }

  // Builds the scene {"objects": objects}; the engine of an earlier Start is shut down first.
  void Start(const std::vector<json>& objects, bool editor = false) {
    Stop();
    bc::engine::EngineOptions options = bc::engine::EngineOptions::ForProject(dir);
    options.editor = editor;
    options.randomSeed = 7;
    engine = std::make_unique<bc::engine::Engine>(options);
    bc::framework::RegisterFrameworkComponentTypes(engine->ComponentTypes());
    bc::services::RegisterServicesComponentTypes(engine->ComponentTypes());
    engine->GetTime().SetCaptureDeltaTime(0.02);
    engine->Scenes().LoadStartSceneFromJson(json{{"objects", json(objects)}}.dump());
  }
  void Stop() {
    if (engine) engine->Shutdown();
    engine.reset();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->RunFrame();
  }
  // Frames until pred holds, for work of other threads: a short sleep between
  // frames, false after five seconds of the real clock.
  bool FramesUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  void Run(const std::string& code) { env.DoString(code); }
  template <class T>
  T Eval(const std::string& code) {
    auto r = env.DoString("return " + code);
    return r.empty() || r.front().IsNil() ? T{} : r.front().template As<T>();
  }

  bc::test::TempFolder dir;
  bc::lua::Env env;  // before the engine: scene objects go first
  std::unique_ptr<bc::engine::Engine> engine;
};

// Waits on the real clock for work of other threads; false on timeout.
inline bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace services_test
