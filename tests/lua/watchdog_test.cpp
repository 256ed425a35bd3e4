/*
 * Runs scripts under the two limits of the watchdog and checks what it reports. A deadline ends
 * the script with an error and marks the machine as expired, while a call budget only reports a
 * slow call and lets it finish. The options are set on the machine before the script runs, and
 * setting empty options takes the hook off again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/lua/lua_binding.h"

namespace {

using ::testing::HasSubstr;
using Clock = bc::lua::WatchdogOptions::Clock;

// Turns the script error into text so that a test can match it. A script that ends normally gives
// "(no error)", which then fails the match with a readable message.
std::string ErrorOf(bc::lua::Env& env, const std::string& code) {
  try {
    env.DoString(code, "=busy.lua");
  } catch (const bc::lua::LuaError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Watchdog, DeadlineStopsBusyLoopsEvenWhenTheyCatchErrors) {
  struct Case {
    const char* name;
    const char* code;
    const char* line;
  } cases[] = {
      {"loop", "local n = 0\nwhile true do n = n + 1 end", "busy.lua:2"},
      {"pcall", "while true do\n  pcall(function() while true do end end)\nend", "busy.lua:"},
      {"coroutine", "local co = coroutine.wrap(function()\n  while true do end\nend)\nco()", "busy.lua:2"},
  };
  for (const auto& c : cases) {
    bc::lua::Env env;
    std::string stopped;
    bc::lua::WatchdogOptions w;
    // The deadline is a point in time, not a duration, so it is taken anew for each case. One set
    // before the loop would have passed already for the second case.
    w.deadline = Clock::now() + std::chrono::milliseconds(50);
    w.deadlineReason = "the test's limit";
    w.stopped = [&](const std::string& m) { stopped = m; };
    env.SetWatchdog(w);
    std::string error = ErrorOf(env, c.code);
    EXPECT_THAT(error, HasSubstr("stopped by the test's limit: the script never returned to the engine; it was running "))
        << c.name;
    EXPECT_THAT(error, HasSubstr(c.line)) << c.name;
    EXPECT_TRUE(env.WatchdogExpired()) << c.name;
    EXPECT_THAT(stopped, HasSubstr("stack traceback")) << c.name;
  }
}

TEST(Watchdog, SlowCallsFromNativeCodeAreReportedOnceWithTheirTraceback) {
  bc::lua::Env env;
  std::vector<std::string> reports;
  bc::lua::WatchdogOptions w;
  w.callBudget = std::chrono::milliseconds(20);
  w.report = [&](const std::string& m) { reports.push_back(m); };
  env.SetWatchdog(w);
  env.DoString(R"(
    function slow()
      local t = os.clock()
      while os.clock() - t < 0.1 do end
    end
    function quick() return 1 end)", "=budget.lua");
  auto slow = env.Globals().GetFunction("slow");
  auto quick = env.Globals().GetFunction("quick");
  // Fifty short calls must not add up to one long one: the budget of 20 ms is for each call from
  // native code, not for their sum.
  for (int i = 0; i < 50; ++i) quick.Call();
  EXPECT_TRUE(reports.empty());
  slow.Call();
  ASSERT_EQ(reports.size(), 1u);  // once per call, however long it runs on
  EXPECT_THAT(reports[0], HasSubstr("longer than the frame budget of 20 ms; it is at budget.lua:"));
  EXPECT_THAT(reports[0], HasSubstr("in function 'slow'"));
  slow.Call();
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_FALSE(env.WatchdogExpired());
}

TEST(Watchdog, NoHookUnlessADeadlineOrBudgetIsSet) {
  bc::lua::Env env;
  EXPECT_EQ(lua_gethook(env.State()), nullptr);
  bc::lua::WatchdogOptions w;
  w.callBudget = std::chrono::milliseconds(5);
  env.SetWatchdog(w);
  EXPECT_NE(lua_gethook(env.State()), nullptr);
  env.SetWatchdog({});
  EXPECT_EQ(lua_gethook(env.State()), nullptr);
  // With the hook gone a long loop runs to its end: 1000000 * 1000001 / 2 = 500000500000.
  EXPECT_EQ(env.DoString("local n = 0 for i = 1, 1e6 do n = n + i end return n").at(0).As<int64_t>(), 500000500000);
}

}  // namespace
