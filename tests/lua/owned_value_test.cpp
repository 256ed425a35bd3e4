// Native values that Lua owns (bound functions, property accessors, callbacks
// handed to scripts) are destroyed once, when Lua lets them go.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/lua/lua_binding.h"

namespace {

struct Lamp {
  int level = 1;
  int hue = 7;
  int Level() const { return level; }
};

// Members without state of their own are one record for every machine; the
// record must still be told apart by name and by value, and a member that
// captures something keeps each machine's own.
void RegisterLamp(bc::lua::Env& env, int scale) {
  bc::lua::Class<Lamp>(env, "T.Lamp")
      .Constructor<>()
      .Method("Get", &Lamp::Level)
      .Method("Read", &Lamp::Level)
      .Field("level", &Lamp::level)
      .Field("hue", &Lamp::hue)
      .Method("Scaled", [scale](const Lamp& l) { return l.level * scale; });
}

TEST(SharedMember, EachMachineSeesItsOwnNamesValuesAndCaptures) {
  auto first = std::make_unique<bc::lua::Env>();
  RegisterLamp(*first, 10);
  bc::lua::Env second;
  RegisterLamp(second, 100);
  first.reset();  // the records outlive the machine that made them
  const std::string script = R"(
    local l = T.Lamp(); l.level = 3
    local okGet, getError = pcall(l.Get)
    local okRead, readError = pcall(l.Read)
    return l:Get(), l.hue, l:Scaled(), getError, readError)";
  auto r = second.DoString(script);
  EXPECT_EQ(r[0].As<int>(), 3);
  EXPECT_EQ(r[1].As<int>(), 7);
  EXPECT_EQ(r[2].As<int>(), 300);
  EXPECT_NE(r[3].As<std::string>().find("'T.Lamp:Get'"), std::string::npos) << r[3].As<std::string>();
  EXPECT_NE(r[4].As<std::string>().find("'T.Lamp:Read'"), std::string::npos) << r[4].As<std::string>();
  bc::lua::Env third;
  RegisterLamp(third, 1000);
  EXPECT_EQ(third.DoString("local l = T.Lamp(); l.hue = 2; return l:Scaled(), l.hue, l.level")[0].As<int>(), 1000);
  EXPECT_EQ(third.DoString("local l = T.Lamp(); l.hue = 2; return l.hue")[0].As<int>(), 2);
}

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
