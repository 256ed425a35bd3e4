#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/lua/lua_binding.h"
#include "platform/lua/runtime/lua_memory.h"

namespace {

using ::testing::HasSubstr;

TEST(LuaMemoryLimit, AnAllocatingScriptGetsNotEnoughMemoryWithItsTraceback) {
  bc::lua::Env env;
  bc::lua::SetMemoryLimit(env.State(), 32u << 20);
  std::string error;
  try {
    env.DoString("local t = {}\nlocal function grow() for i = 1, 1e9 do t[i] = string.rep('x', 1024) .. i end end\ngrow()",
                 "hungry.lua");
  } catch (const bc::lua::LuaError& e) {
    error = e.what();
  }
  EXPECT_THAT(error, HasSubstr("not enough memory"));
  EXPECT_THAT(error, HasSubstr("stack traceback (where the memory ran out, limit 32 MiB):\n\t[string \"hungry.lua\"]:2:"));
  EXPECT_LE(bc::lua::MemoryInUse(env.State()), 32u << 20);
  // The machine stays usable once the garbage is gone.
  env.DoString("t = nil collectgarbage()");
  EXPECT_EQ(env.DoString("return #string.rep('y', 1000)").at(0).As<int>(), 1000);
}

TEST(LuaMemoryLimit, NewStatesTakeTheDefaultLimit) {
  const size_t saved = bc::lua::DefaultMemoryLimit();
  EXPECT_EQ(saved, size_t(1024) << 20);
  bc::lua::SetDefaultMemoryLimit(8u << 20);
  bc::lua::Env env;
  bc::lua::SetDefaultMemoryLimit(saved);
  EXPECT_EQ(bc::lua::MemoryLimit(env.State()), 8u << 20);
  EXPECT_GT(bc::lua::MemoryInUse(env.State()), 0u);
  EXPECT_THROW(env.DoString("local s = string.rep('z', 16 * 1024 * 1024)"), bc::lua::LuaError);
}

}  // namespace
