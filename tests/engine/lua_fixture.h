#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/core/engine.h"
#include "platform/engine/lua_engine.h"

namespace bc::engine::testing {

// An engine of the fixture's own, stepping 0.1 s a frame like the other engine fixtures.
struct BareEngine {
  Engine engine;
  BareEngine() { engine.GetTime().SetCaptureDeltaTime(0.1); }
};

// Scripts run against the engine of `EngineHolder`, with the engine's
// bindings. `env` comes after the engine, so Lua lets go of its handles before
// the engine goes. Chunks are named "test" in error texts.
template <class EngineHolder = BareEngine>
class LuaFixture : public ::testing::Test, public EngineHolder {
 protected:
  bc::lua::Env env;

  LuaFixture() { RegisterEngineBindings(env); }

  void Run(const std::string& code) { env.DoString(code, "test"); }
  template <class R>
  R Eval(const std::string& code) {
    return env.DoString("return " + code, "test").at(0).As<R>();
  }
  std::string ErrorOf(const std::string& code) {
    try {
      env.DoString(code, "test");
    } catch (const bc::lua::LuaError& e) {
      return e.what();
    }
    return "(no error)";
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) this->engine.RunFrame();
  }
};

}  // namespace bc::engine::testing
