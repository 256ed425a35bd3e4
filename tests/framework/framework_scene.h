#pragma once
// A framework scene in a real engine, in a temporary working folder, plus a
// local HTTP server on 127.0.0.1 with an ephemeral port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/engine/core/engine.h"
#include "platform/framework/core/framework_components.h"
#include "platform/framework/core/working_folder.h"
#include "support/temp_folder.h"

namespace framework_test {

namespace fs = std::filesystem;

class LocalHttp {
 public:
  explicit LocalHttp(const std::function<void(httplib::Server&)>& routes) {
    routes(server);
    server.set_keep_alive_timeout(1);  // stopping waits for idle connections this long
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() before the loop runs would be lost.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttp() {
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bc::framework::SetWorkingFolder(dir);
    bc::engine::EngineOptions o;
    o.paths = bc::engine::ApplicationPaths::ForProject(dir);
    engine = std::make_unique<bc::engine::Engine>(o);
    bc::framework::RegisterFrameworkComponentTypes(engine->ComponentTypes());
    engine->GetTime().SetCaptureDeltaTime(0.02);
  }
  void TearDown() override {
    if (engine) engine->Shutdown();
    engine.reset();
  }
  void Scene(const nlohmann::json& components) {
    engine->Scenes().LoadStartSceneFromJson(
        nlohmann::json{{"objects", {{{"name", "Game"}, {"components", components}}}}}.dump());
  }
  // Runs frames (a millisecond apart) until done() holds; false after ~10 s.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 10000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  bc::test::TempFolder dir{"framework"};
  std::unique_ptr<bc::engine::Engine> engine;
};

}  // namespace framework_test
