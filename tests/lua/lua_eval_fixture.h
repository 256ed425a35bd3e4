#pragma once
// A Lua machine of a test's own: a chunk's first result, and the error a chunk raises.
#include <gtest/gtest.h>

#include <string>

#include "platform/lua/lua_binding.h"

class LuaEvalTest : public ::testing::Test {
 protected:
  template <class R>
  R Eval(const std::string& code) {
    return env.DoString("return " + code).at(0).As<R>();
  }
  std::string ErrorOf(const std::string& code) {
    try {
      env.DoString(code);
    } catch (const bc::lua::LuaError& e) {
      return e.what();
    }
    return "<no error>";
  }

  bc::lua::Env env;
};
