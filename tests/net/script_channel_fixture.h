#pragma once
// Scripts driving network channels against a loopback server: an engine with
// the event and network components, the framework and net bindings, and the
// globals "Network", "Event" and "port" (the server's).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/loopback_server.h"
#include "net/lua_net.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/lua_framework.h"
#include "platform/framework/network/lua_network.h"
#include "platform/framework/network/network_component.h"
#include "platform/lua/lua_error.h"

namespace bc::test {

class ScriptChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.GetTime().SetCaptureDeltaTime(0.02);
    auto* root = engine.CreateGameObject("root");
    events = root->AddComponent<framework::EventComponent>();
    network = root->AddComponent<framework::NetworkComponent>();
    framework::RegisterFrameworkBindings(env);
    framework::RegisterFrameworkNetBindings(env);
    RegisterMoreBindings();
    bc::net::RegisterNetBindings(env);
    env.Globals().Set("Network", network);
    env.Globals().Set("Event", events);
    env.Globals().Set("port", server.Port());
  }
  // Bindings a test needs beside these, registered before the net module's.
  virtual void RegisterMoreBindings() {}

  void Run(const std::string& code) { env.DoString(code); }

  // Frames until pred holds, the channel's I/O thread working meanwhile; false on timeout.
  bool FramesUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }

  // Frames until one ends in a script error; its text, empty when none came in time.
  std::string FramesUntilAScriptError(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      try {
        engine.RunFrame();
      } catch (const bc::lua::LuaError& e) {
        return e.what();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return {};
  }

  bc::engine::LogCapture log;
  LoopbackServer server;
  bc::engine::Engine engine;
  framework::EventComponent* events = nullptr;
  framework::NetworkComponent* network = nullptr;
  bc::lua::Env env;
};

}  // namespace bc::test
