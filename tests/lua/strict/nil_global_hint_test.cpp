// A misspelt global is only found when a script uses it: Lua's error then
// names the nearest global, by whichever way the error reaches the core.
#include <gtest/gtest.h>

#include <string>

#include "platform/lua/lua_binding.h"
#include "platform/lua/strict/nil_global_hint.h"

namespace {

using bc::lua::Env;
using bc::lua::LuaError;

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const LuaError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(NilGlobalHint, CallsAndIndexesOfAMisspeltGlobalNameTheNearestOne) {
  Env env;
  env.DoString("gameState = {}");
  struct Case {
    const char* code;
    const char* says;  // "" where no hint is right
  } cases[] = {
      {"pirnt('x')", "attempt to call a nil value (global 'pirnt') (did you mean 'print'?)"},
      {"local n = gameStat.turn", "attempt to index a nil value (global 'gameStat') (did you mean 'gameState'?)"},
      {"strnig.format('%d', 1)", "(global 'strnig') (did you mean 'string'?)"},
      // A stranger, a local and a field get Lua's own words alone.
      {"quux()", "attempt to call a nil value (global 'quux')\n"},
      {"local prnt; prnt()", "attempt to call a nil value (local 'prnt')\n"},
      {"local t = {} t.pirnt()", "attempt to call a nil value (field 'pirnt')\n"},
  };
  for (const auto& c : cases) {
    const std::string direct = ErrorOf([&] { env.DoString(c.code, "chunk"); });
    EXPECT_NE(direct.find(c.says), std::string::npos) << c.code << "\n" << direct;
    // Raised inside a coroutine, the error reaches the core by its resume.
    bc::lua::Function body(env.DoString(std::string("return function() ") + c.code + " end", "chunk").at(0));
    const std::string resumed = ErrorOf([&] { bc::lua::Coroutine::Create(body).Resume(); });
    EXPECT_NE(resumed.find(c.says), std::string::npos) << c.code << "\n" << resumed;
  }
  EXPECT_EQ(bc::lua::NilGlobalHint(env.State(), "a message of a script's own naming (global 'pirnt')"), "");
}

}  // namespace
