#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/lua/lua_binding.h"
#include "proto/lua_proto.h"

// A Lua machine with the ptm bindings and the pb module, as the client has it.
class ProtoLua : public ::testing::Test {
 protected:
  void SetUp() override {
    bc::proto::RegisterProtoBindings(env);
    env.DoString("pb = require 'pb'");
  }

  // The first result of a chunk.
  template <class T = std::string>
  T Eval(std::string_view code) {
    auto results = env.DoString(code);
    if (results.empty()) throw std::runtime_error("chunk returned nothing");
    return results.front().As<T>();
  }

  // The error a chunk raises, or "" when it runs through.
  std::string ErrorOf(std::string_view code) {
    try {
      env.DoString(code);
    } catch (const bc::lua::LuaError& e) {
      return e.what();
    }
    return "";
  }

  bc::lua::Env env;
};

inline std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
