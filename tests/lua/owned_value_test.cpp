// Native values that Lua owns (bound functions, property accessors, callbacks
// handed to scripts) are destroyed once, when Lua lets them go.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/lua/lua_binding.h"

namespace {

struct Lamp {
  int level = 1;
};

TEST(OwnedValue, BoundFunctionsAndAccessorsGoWithTheirMachine) {
  auto token = std::make_shared<int>(5);
  {
    bc::lua::Env env;
    bc::lua::Class<Lamp>(env, "T.Lamp")
        .Constructor<>()
        .Method("Boost", [token](Lamp& l, int by) { return l.level + by * *token; })
        .Property("bright", [token](const Lamp& l) { return l.level * *token; });
    EXPECT_EQ(env.DoString("local l = T.Lamp(); return l:Boost(2) + l.bright")[0].As<int>(), 16);
    EXPECT_EQ(token.use_count(), 3);
  }
  EXPECT_EQ(token.use_count(), 1);
}

TEST(OwnedValue, ACallbackHandedToAScriptGoesWhenTheScriptDropsIt) {
  auto token = std::make_shared<int>(3);
  bc::lua::Env env;
  env.Globals().Set("f", std::function<int(int)>([token](int x) { return x * *token; }));
  EXPECT_EQ(env.DoString("return f(4)")[0].As<int>(), 12);
  EXPECT_EQ(token.use_count(), 2);
  env.DoString("f = nil");
  env.FullGc();
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
