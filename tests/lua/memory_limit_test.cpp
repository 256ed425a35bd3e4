#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/lua/lua_binding.h"
#include "platform/lua/runtime/lua_memory.h"

namespace {

using ::testing::HasSubstr;

TEST(LuaMemoryLimit, AnAllocatingScriptGetsNotEnoughMemoryWithItsTraceback) {
  bc::lua::Env env;
  // The limit is in bytes: 32 << 20 is 32 MiB. Each string in the loop holds at least 1 KiB, so
  // the script is stopped before 32768 rounds.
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
  // The default is shared by the whole process, so it is put back as soon as the Env exists. The
  // Env keeps the 8 MiB it was made with, and the 16 MiB string below cannot fit.
  bc::lua::SetDefaultMemoryLimit(saved);
  EXPECT_EQ(bc::lua::MemoryLimit(env.State()), 8u << 20);
  EXPECT_GT(bc::lua::MemoryInUse(env.State()), 0u);
  EXPECT_THROW(env.DoString("local s = string.rep('z', 16 * 1024 * 1024)"), bc::lua::LuaError);
}

// Every way native code hands Lua something that allocates, into a heap the
// script has filled: each fails as a LuaError (an abort before), and the
// machine and the handles stay usable once the script lets go.
TEST(LuaMemoryLimit, NativeCallsIntoAFullHeapFailWithNotEnoughMemory) {
  const std::string big(256u << 10, 'b');
  struct Case {
    const char* what;
    std::function<void(bc::lua::Env&)> op;
    int kept;  // values the script keeps in fill once it succeeds
  } cases[] = {
      {"a call with a string", [&](bc::lua::Env& env) {
         bc::lua::Function(env.Globals().Get("keep")).Call(big);
       }, 1},
      {"a call with a table", [&](bc::lua::Env& env) {
         bc::lua::Function(env.Globals().Get("keep")).Call(std::vector<std::string>(64, std::string(4096, 't')));
       }, 1},
      {"a resume with a string", [&](bc::lua::Env& env) {
         auto co = bc::lua::Coroutine::Create(bc::lua::Function(env.Globals().Get("waiter")));
         co.Resume();
         co.Resume(big);
       }, 1},
      {"a table set", [&](bc::lua::Env& env) { env.Globals().Set("extra", big); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bc::lua::Env env;
    bc::lua::SetMemoryLimit(env.State(), 16u << 20);
    env.DoString(R"(
      fill = {}
      function keep(v) fill[#fill + 1] = v end
      function waiter() while true do keep(coroutine.yield()) end end
      pcall(function() for i = 1, 1e9 do fill[i] = string.rep('f', 4096) .. i end end)
      collectgarbage())");
    // Full but for less than any of the values below: no garbage left to collect.
    bc::lua::SetMemoryLimit(env.State(), bc::lua::MemoryInUse(env.State()) + (64u << 10));
    std::string error;
    try {
      c.op(env);
    } catch (const bc::lua::LuaError& e) {
      error = e.what();
    }
    EXPECT_THAT(error, HasSubstr("not enough memory"));
    EXPECT_THAT(error, HasSubstr("stack traceback (where the memory ran out"));
    EXPECT_EQ(lua_gettop(env.State()), 1) << "only the handler Env keeps";
    env.DoString("fill = {} collectgarbage()");
    c.op(env);
    EXPECT_EQ(env.DoString("return #fill")[0].As<int>(), c.kept);
  }
}

}  // namespace
